#include "platform/xbase/table_impl.h"

namespace xbase {

void Table::addIndex(const std::string& tag, const std::string& keyExpression, const TagOptions& options) {
    if (!active()) d_->fail("cannot add an index tag: the table is not open");
    if (state() != State::Browse) d_->fail("cannot add an index tag while a record is being edited");
    d_->requireWritable("add an index tag");
    std::string name = core::toUpper(core::trimmed(tag));
    if (name.empty() || name.size() > 10) d_->fail("invalid index tag name '" + tag + "' (1 to 10 characters)");
    if (core::trimmed(keyExpression).size() + core::trimmed(options.forExpression).size() > 500)
        d_->fail("the key and FOR expressions of tag " + name + " are too long for the index file (500 characters)");
    Expression key, forExpr;
    try {
        key = Expression::compile(keyExpression, d_->header, d_.get());
        if (!options.forExpression.empty()) {
            forExpr = Expression::compile(options.forExpression, d_->header, d_.get());
            if (forExpr.type() != ExprType::Logical) d_->fail("the FOR expression '" + options.forExpression + "' is not a condition");
        }
    } catch (const ExpressionError& e) {
        throw ExpressionError(d_->name() + ": " + e.what(), e.position());
    }
    if (key.width() <= 0 || key.width() > 240) d_->fail("the key expression '" + keyExpression + "' gives keys of width " + std::to_string(key.width()) + " (1 to 240 allowed)");
    d_->withSoleAccess("add an index tag", [&] {
        if (d_->hasCdx) d_->reloadIndexIfChanged();
        IndexTag tg;
        tg.info.name = name;
        tg.info.keyExpression = core::trimmed(keyExpression);
        tg.info.forExpression = core::trimmed(options.forExpression);
        tg.info.descending = options.descending;
        tg.info.unique = options.unique;
        tg.info.keyLength = key.width();
        tg.info.keyType = key.type();
        d_->buildTag(tg, key, forExpr);
        std::string active = d_->tag() ? d_->tag()->info.name : std::string();
        d_->cdx.putTag(std::move(tg));
        d_->saveIndex();
        d_->hasCdx = true;
        d_->setStructuralFlag();
        d_->compileTags();
        d_->selectTag(active);
    });
    d_->countCache = -1;
    first();
}

void Table::reindex() {
    if (!active()) d_->fail("cannot rebuild the index: the table is not open");
    if (state() != State::Browse) d_->fail("cannot rebuild the index while a record is being edited");
    d_->requireWritable("rebuild the index");
    if (!d_->hasCdx) return;
    d_->withSoleAccess("rebuild the index", [&] {
        for (size_t t = 0; t < d_->cdx.tags().size(); ++t)
            d_->buildTag(d_->cdx.tags()[t], d_->tagKeys[t], d_->tagFors[t]);
        d_->saveIndex();
    });
    d_->countCache = -1;
    first();
}

void Table::pack() {
    if (!active()) d_->fail("cannot pack: the table is not open");
    if (state() != State::Browse) d_->fail("cannot pack while a record is being edited");
    d_->requireExclusive("pack");
    d_->requireWritable("pack");
    Impl& d = *d_;
    std::string head(d.header.headerLength, '\0');
    d.dbf.readAt(0, head.data(), head.size());
    std::string out = head;
    uint32_t kept = 0;
    d.blockCount = 0;
    for (uint32_t r = 1; r <= d.count(); ++r) {
        const char* rr = d.rec(r);
        if (rr[0] == '*') continue;
        out.append(rr, d.header.recordLength);
        ++kept;
    }
    out.push_back('\x1A');
    encodeCountAndDate(out.data(), kept, core::today());
    d.dbf.close();
    try {
        core::writeFileAtomically(d.dbfPath, out);
    } catch (const std::exception& e) {
        d.reopenAfterReplace();
        d.fail(std::string("cannot pack: ") + e.what());
    }
    d.reopenAfterReplace();
    d.header.recordCount = kept;
    d.header.lastUpdate = core::today();
    if (d.hasCdx) {
        for (size_t t = 0; t < d.cdx.tags().size(); ++t) d.buildTag(d.cdx.tags()[t], d.tagKeys[t], d.tagFors[t]);
        d.saveIndex();
    }
    d.countCache = -1;
    first();
}

void Table::zap() {
    if (!active()) d_->fail("cannot empty the table: it is not open");
    if (state() != State::Browse) d_->fail("cannot empty the table while a record is being edited");
    d_->requireExclusive("empty the table");
    d_->requireWritable("empty the table");
    Impl& d = *d_;
    d.header.recordCount = 0;
    d.writeCountAndDate();  // the header first: a crash leaves unreferenced bytes, not missing records
    d.dbf.truncate(d.header.headerLength);
    d.dbf.writeAt(d.header.headerLength, "\x1A", 1);
    d.blockCount = 0;
    if (d.memo.isOpen()) {
        d.memo.file().writeAt(0, MemoFile::emptyImage(d.header.memo, d.memo.blockSize()));
        d.memo.file().truncate(512);
    }
    if (d.hasCdx) {
        for (auto& t : d.cdx.tags()) t.keys.clear();
        d.saveIndex();
    }
    d.countCache = -1;
    first();
}

void Table::create(const std::filesystem::path& folder, std::string_view tableName, const std::vector<ds::FieldDef>& defs,
                   DbfFlavor flavor) {
    create(folder, tableName, specsFromDefs(defs, flavor), flavor);
}

void Table::create(const std::filesystem::path& folder, std::string_view tableName, const std::vector<FieldSpec>& fields,
                   DbfFlavor flavor) {
    std::string file = withDbfExtension(std::string(tableName));
    if (core::findNoCase(folder, file)) throw XbaseError(file + ": a table of that name already exists");
    DbfHeader h = makeHeader(fields, flavor, file);
    h.lastUpdate = core::today();
    std::string bytes = serializeHeader(h);
    bytes.push_back('\x1A');
    try {
        if (h.memo != MemoKind::None) {
            std::string memoName = siblingName(file, h.memo == MemoKind::Fpt ? "fpt" : "dbt");
            core::writeFileAtomically(folder / memoName, MemoFile::emptyImage(h.memo));
        }
        core::writeFileAtomically(folder / file, bytes);
    } catch (const std::exception& e) {
        throw XbaseError(file + ": cannot create the table (" + e.what() + ")");
    }
}

}  // namespace xbase
