// Tables and indexes we write, read back by other xBase readers: Debian's
// python3-dbfread (records) and libdbd-xbase-perl (index order). Skipped where
// those packages are not installed.

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12, std::variant in nested lists

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/core/text.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Date;
using core::Value;
using testing::ScratchDir;

// Runs the command through the shell and collects everything it writes to standard output;
// `status` gets pclose's wait-style status. If popen fails, the result is empty and `status` is
// left as it was.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

// `rc` starts at -1, so a probe that could not be started counts as missing. Only an exit status
// of zero means the package is there.
bool available(const std::string& probe) {
    int rc = -1;
    run(probe + " >/dev/null 2>&1", &rc);
    return rc == 0;
}

// Splits on newlines. A trailing newline adds no empty last element, so a reader's output compares
// straight against `expected`.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Writes GOALS.DBF with `rows` records (some notes edited, one deleted and packed away) and three tags.
void writeSample(const ScratchDir& dir, DbfFlavor flavor, int rows, std::vector<std::string>& expected) {
    std::vector<FieldSpec> fields = {{"SALES_ID", 'C', 4}, {"HOT_CODE", 'C', 5}, {"GOAL", 'N', 7, 1},
                                     {"DAY", 'D'},         {"DONE", 'L'},       {"NOTE", 'M'}};
    // Only the Visual FoxPro table gets the integer field, and the expected lines and the Python
    // dump then carry a seventh column.
    if (flavor == DbfFlavor::VisualFoxPro) fields.push_back({"QTY", 'I'});
    Table::create(dir.path(), "GOALS.DBF", fields, flavor);
    Table t(dir.str(), "GOALS.DBF");
    t.setExclusive(true);
    t.open();
    // Two of these names hold non-ASCII letters, so each reader must decode the text the way it
    // was stored.
    const char* ids[] = {"JS", "ABC", "Zoë", "AB", "MÜ"};
    for (int i = 0; i < rows; ++i) {
        // For example, i = 7 gives ids[2] plus "1", which is "Zoë1".
        std::string id = std::string(ids[i % 5]) + std::to_string(i % 3);
        std::string hot = "H" + std::to_string(i % 13);
        // For example, i = 30 gives 1110 % 1000 = 110, halved to a goal of 55.0.
        double goal = (i * 37 % 1000) / 2.0;
        Date day = Date::fromYmd(2024, 1, 1).addDays(i * 7 % 400);
        // Every fourth record (i % 4 == 0) gets an empty note, which the dump script also prints
        // as ''.
        std::string note = i % 4 ? "note é " + std::to_string(i) : std::string();
        t.append();
        t["SALES_ID"].setValue(Value(id));
        t["HOT_CODE"].setValue(Value(hot));
        t["GOAL"].setValue(Value(goal));
        t["DAY"].setValue(Value(day));
        t["DONE"].setValue(Value(i % 2 == 0));
        t["NOTE"].setValue(Value(note));
        if (flavor == DbfFlavor::VisualFoxPro) t["QTY"].setValue(Value(i - 50));
        t.post();
        // These edits happen only in the first 40 records. The expected line then uses the note
        // with " again", since that is the last value saved.
        if (i < 40 && i % 4 == 1) {  // a note edited twice: to fresh blocks, then to those it left
            for (const std::string& text : {std::string(200, 'x'), note + " again"}) {
                t.edit();
                t["NOTE"].setValue(Value(text));
                t.post();
            }
            note += " again";
        }
        // Record 3 is appended and then deleted, so it never enters `expected`; the pack below
        // takes it out of the file.
        if (i == 3) {
            t.remove();  // readers skip it
            continue;
        }
        char g[32];
        std::snprintf(g, sizeof g, "%.1f", goal);
        // The columns follow the field order and the dump script's formatting: one decimal place,
        // an ISO date, and Python's True/False for logicals.
        std::string line = id + "|" + hot + "|" + g + "|" + core::isoDate(day) + "|" + (i % 2 == 0 ? "True" : "False") + "|" + note;
        if (flavor == DbfFlavor::VisualFoxPro) line += "|" + std::to_string(i - 50);
        expected.push_back(line);
    }
    t.pack();  // the memo file's new one carries the pack's mark in its header
    t.addIndex("SALES_ID", "SALES_ID+HOT_CODE");
    t.addIndex("GOAL", "GOAL");
    t.addIndex("DAY", "DAY", {true, false, ""});
}

TEST(Interop, DbfreadReadsOurRecords) {
    if (!available("/usr/bin/python3 -c 'import dbfread'")) GTEST_SKIP() << "python3-dbfread is not installed";
    // Each flavor is written into a fresh scratch folder, so no files carry over between flavors.
    for (DbfFlavor flavor : {DbfFlavor::FoxPro, DbfFlavor::VisualFoxPro, DbfFlavor::DBase3}) {
        ScratchDir dir;
        std::vector<std::string> expected;
        writeSample(dir, flavor, 300, expected);
        // Its reformatting of columns 2, 3 and 5 matches how writeSample builds each expected
        // line.
        std::string script =
            "import dbfread,sys\n"
            "t=dbfread.DBF(sys.argv[1],encoding='cp1252')\n"
            "for r in t:\n"
            "  v=list(r.values())\n"
            "  v[2]='%.1f'%v[2]; v[3]=v[3].isoformat(); v[5]=v[5] or ''\n"
            "  sys.stdout.buffer.write(('|'.join(str(x) for x in v)+'\\n').encode('utf-8'))\n";
        testing::writeBytes(dir.path() / "dump.py", script);
        std::string out = run("/usr/bin/python3 " + (dir.path() / "dump.py").string() + " " + (dir.path() / "GOALS.DBF").string());
        // The two vectors compare in order, so dbfread must also return the records in the order
        // they were written.
        EXPECT_EQ(lines(out), expected);
    }
}

TEST(Interop, PerlXBaseWalksOurTagsInOurOrder) {
    if (!available("perl -MXBase::Index -e 1")) GTEST_SKIP() << "libdbd-xbase-perl is not installed";
    ScratchDir dir;
    std::vector<std::string> expected;
    writeSample(dir, DbfFlavor::FoxPro, 3000, expected);  // deep enough for interior nodes
    // The `type` argument gives the key type: 'C' for the character tag, and 'N' for both GOAL and
    // DAY.
    std::string script =
        "use XBase; use XBase::Index;\n"
        "my ($dbf, $cdx, $tag) = @ARGV;\n"
        "my $t = new XBase $dbf or die XBase->errstr;\n"
        "my $i = new XBase::Index($cdx, tag => $tag, dbf => $t, type => ($tag eq 'SALES_ID' ? 'C' : 'N')) or die XBase::Index->errstr;\n"
        "$i->prepare_select;\n"
        "while (my ($key, $val) = $i->fetch) { print \"$val\\n\"; }\n";
    testing::writeBytes(dir.path() / "walk.pl", script);

    // The table is opened in its own scope so that it closes again before the index is read; only
    // its header is kept.
    DbfHeader header;
    {
        Table t(dir.str(), "GOALS.DBF");
        t.open();
        header = t.header();
    }
    CompoundIndex cdx = CompoundIndex::read(dir.path() / "GOALS.CDX", &header);
    for (const char* tag : {"SALES_ID", "GOAL", "DAY"}) {
        SCOPED_TRACE(tag);
        const IndexTag* tg = cdx.findTag(tag);
        ASSERT_TRUE(tg);
        std::vector<std::string> ours;
        // Our order is the record number of each key, taken in the tag's key order.
        for (size_t i = 0; i < tg->keys.size(); ++i) ours.push_back(std::to_string(tg->keys.recno(i)));
        // Perl's errors are merged into `out`, so a failing walk shows them in the size
        // assertion's message.
        std::string out = run("perl " + (dir.path() / "walk.pl").string() + " " + (dir.path() / "GOALS.DBF").string() +
                              " " + (dir.path() / "GOALS.CDX").string() + " " + tag + " 2>&1");
        std::vector<std::string> theirs = lines(out);
        // The sizes are checked first, so a reader that failed stops here with the start of its
        // output, before the lists are compared line by line.
        ASSERT_EQ(theirs.size(), ours.size()) << out.substr(0, 300);
        EXPECT_EQ(theirs, ours);
    }
}

}  // namespace
}  // namespace xbase
