/*
 * Streams generated tables into xBase files. XbaseFolderWriter receives beginTable, then addRow
 * for each row, then endTable; it keeps only the columns present and in the xBase form, and sends
 * each row to a DbfAppender for the table's file, or, for tables split by year, to the file named
 * for the row's YEAR. DbfAppender creates the empty table, encodes records into an in-memory
 * buffer starting from a blank record, and writes that buffer at computed offsets; memo text goes
 * to the .FPT file. Its finish call writes the end mark, patches the header's count and date, then
 * reopens the table exclusively to build every tag in one pass.
 */
#include "tools/sample-data/xbase_writer.h"

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/xbase/dbf_format.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/table.h"

namespace sample {

namespace fs = std::filesystem;

// Appends records to a table just created, then writes its header and tags.
class DbfAppender {
public:
    DbfAppender(const fs::path& folder, const std::string& fileName, const std::vector<ds::FieldDef>& defs)
        : folder_(folder), fileName_(fileName) {
        // The table is created through xbase::Table and its header read back, so offsets and field
        // layout come from the library; fields_ maps each definition to its header position, in
        // definition order.
        xbase::Table::create(folder, fileName, defs);
        file_ = xbase::File::open(folder / fileName, true);
        const std::string bytes = file_.readAll();
        header_ = xbase::parseHeader(bytes, bytes.size(), fileName);
        for (const ds::FieldDef& d : defs) fields_.push_back(header_.fieldIndex(d.name));
        if (header_.memo != xbase::MemoKind::None) {
            const fs::path dbf(fileName);
            const std::string ext = dbf.extension().string();
            // The memo file's case follows the DBF extension: "sales.dbf" gets "sales.fpt", and
            // "SALES.DBF" gets "SALES.FPT".
            const bool lower = ext.size() > 1 && ext[1] >= 'a' && ext[1] <= 'z';
            memo_ = xbase::MemoFile::open(folder / (dbf.stem().string() + (lower ? ".fpt" : ".FPT")), header_.memo, true);
        }
        blank_ = xbase::blankRecord(header_);
    }

    // One value per definition given to the constructor.
    void add(const std::vector<const core::Value*>& values) {
        // The record pointer is taken only after the append, because += may move buffer_'s
        // storage.
        const size_t at = buffer_.size();
        buffer_ += blank_;
        char* record = buffer_.data() + at;
        for (size_t i = 0; i < values.size(); ++i) {
            const core::Value& v = *values[i];
            // A null value leaves the blank record's field as it is.
            if (v.isNull()) continue;
            const xbase::DbfField& f = header_.fields[static_cast<size_t>(fields_[i])];
            if (f.isMemo()) {
                const std::string text = v.toString();
                if (!text.empty()) xbase::setMemoBlock(f, record, memo_.write(text, 0, false));
            } else {
                xbase::encodeField(f, record, v, header_);
            }
        }
        ++count_;
        // Writing in blocks of about 1 MiB bounds the memory a large table needs.
        if (buffer_.size() >= kFlushBytes) flush();
    }

    void finish(const std::vector<schema::IndexTag>& tags) {
        flush();
        // After the flush, offset() is the end of the last record, where the 0x1A end mark goes.
        file_.writeAt(offset(), "\x1A", 1);
        std::string head(xbase::kHeaderPrefix, '\0');
        file_.readAt(0, head.data(), head.size());
        // The record count is set only here, once every record is on disk.
        xbase::encodeCountAndDate(head.data(), count_, core::today());
        file_.writeAt(0, head);
        file_.close();
        memo_.close();
        if (tags.empty()) return;
        xbase::Table t(folder_.string(), fileName_);
        t.setExclusive(true);
        t.open();
        for (const schema::IndexTag& tag : tags) t.addIndex(tag.name, tag.keyExpression);
        t.close();
    }

private:
    static constexpr size_t kFlushBytes = 1 << 20;
    // headerLength plus written records times recordLength; e.g. a header of 322, records of 50
    // and 3 written gives 472.
    uint64_t offset() const { return header_.headerLength + uint64_t(written_) * header_.recordLength; }
    void flush() {
        if (buffer_.empty()) return;
        file_.writeAt(offset(), buffer_);
        // The buffer always holds exactly the records after written_, so a flush brings written_
        // up to count_.
        written_ = count_;
        buffer_.clear();
    }

    fs::path folder_;
    std::string fileName_;
    xbase::File file_;
    xbase::MemoFile memo_;
    xbase::DbfHeader header_;
    std::vector<int> fields_;
    std::string blank_, buffer_;
    uint32_t count_ = 0, written_ = 0;
};

XbaseFolderWriter::XbaseFolderWriter(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
}

XbaseFolderWriter::~XbaseFolderWriter() = default;

void XbaseFolderWriter::beginTable(const TableShape& shape) {
    table_ = nullptr;
    current_ = nullptr;
    keep_.clear();
    defs_.clear();
    const schema::Table& t = *shape.table;
    // A table with no xBase form leaves table_ null, so addRow and endTable then do nothing.
    if (!t.hasForm(schema::Dialect::Xbase)) return;
    table_ = &t;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        // keep_ and defs_ run in parallel: full-row indices and their field definitions, in column
        // order.
        if (!shape.present[i] || !t.columns[i].inForm(schema::Dialect::Xbase)) continue;
        keep_.push_back(static_cast<int>(i));
        defs_.push_back(t.columns[i].fieldDef());
    }
    yearColumn_ = -1;
    currentYear_.clear();
    if (t.xbaseFilePerYear) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (t.columns[i].name == "YEAR") yearColumn_ = static_cast<int>(i);
    } else {
        current_ = &fileFor(t.xbaseFileName());
    }
}

DbfAppender& XbaseFolderWriter::fileFor(const std::string& fileName) {
    auto& slot = files_[fileName];
    // One appender per file name, made on first use with the current table's defs_.
    if (!slot) slot = std::make_unique<DbfAppender>(folder_, fileName, defs_);
    return *slot;
}

void XbaseFolderWriter::addRow(const std::vector<core::Value>& row) {
    if (!table_) return;
    if (yearColumn_ >= 0) {
        const std::string year = row[static_cast<size_t>(yearColumn_)].toString();
        // Files of earlier years stay open in files_, so rows for 2024, 2025, then 2024 again all
        // reach the one 2024 file.
        if (year != currentYear_ || !current_) {
            currentYear_ = year;
            int64_t y = 0;
            core::parseInt(year, y);
            current_ = &fileFor(table_->xbaseFileName(static_cast<int>(y)));
        }
    }
    std::vector<const core::Value*> values;
    values.reserve(keep_.size());
    // The pointers refer into row and are used only during this add.
    for (int i : keep_) values.push_back(&row[static_cast<size_t>(i)]);
    current_->add(values);
}

void XbaseFolderWriter::endTable() {
    if (!table_) return;
    // Every file of the table, each year's file included, gets all of the table's tags.
    for (auto& [name, file] : files_) file->finish(table_->tags);
    files_.clear();
    current_ = nullptr;
    table_ = nullptr;
}

}  // namespace sample
