// Shared and exclusive opens, within this process and against another one.

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12, std::variant in nested lists

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::column;
using testing::makeTable;
using testing::readBytes;
using testing::ScratchDir;

// Expects the open to throw an XbaseError whose message holds both the fragment and HOTELS.DBF. An
// open that succeeds is reported as a failure, and any other exception type escapes the test.
void expectRefused(Table& t, const std::string& fragment) {
    try {
        t.open();
        ADD_FAILURE() << "opened";
    } catch (const XbaseError& e) {
        EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("HOTELS.DBF"), std::string::npos) << e.what();
    }
    // Whether the open was refused or wrongly succeeded, the handle must end up inactive.
    EXPECT_FALSE(t.active());
}

TEST(Sharing, ExclusiveOpenIsRefusedWhileAnotherHolderHasTheTable) {
    ScratchDir dir;
    makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}}, {{Value("H1")}});
    // The bytes are taken before any open, so the last check shows that all these opens and closes
    // wrote nothing to the file.
    std::string before = readBytes(dir.path() / "HOTELS.DBF");

    Table shared(dir.str(), "HOTELS.DBF");
    shared.open();
    // A differently cased name reaches the same file and counts as a second shared holder.
    Table second(dir.str(), "hotels.dbf");
    second.open();  // shared opens go side by side
    Table excl(dir.str(), "HOTELS.DBF");
    excl.setExclusive(true);
    expectRefused(excl, "open elsewhere");
    shared.close();
    // Closing one of the two shared holders is not enough: the exclusive open is refused until the
    // last one closes.
    expectRefused(excl, "open elsewhere");
    second.close();
    excl.open();

    Table late(dir.str(), "HOTELS.DBF");
    // A shared open blocked by an exclusive holder gets a different message from the reverse case.
    expectRefused(late, "opened exclusively elsewhere");
    excl.close();
    late.open();
    EXPECT_EQ(readBytes(dir.path() / "HOTELS.DBF"), before);
}

TEST(Sharing, AnotherProcessHoldingTheTableBlocksExclusiveUse) {
    ScratchDir dir;
    makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}}, {{Value("H1")}});
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    // The two pipes order the processes: the child opens the table, writes 'o', and then blocks
    // until the parent writes. This makes every check below run while the child holds the table.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit code 1 means a throw, 2 a failed signal write and 3 a failed wait read. _exit ends
        // the child without the parent's exit handlers or test teardown.
        int rc = 0;
        try {
            Table t(dir.str(), "HOTELS.DBF");
            t.open();
            char c = 'o';
            if (::write(toParent[1], &c, 1) != 1) rc = 2;
            if (::read(toChild[0], &c, 1) != 1) rc = 3;
        } catch (...) {
            rc = 1;
        }
        ::_exit(rc);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    {
        Table excl(dir.str(), "HOTELS.DBF");
        excl.setExclusive(true);
        expectRefused(excl, "open elsewhere");
        Table shared(dir.str(), "HOTELS.DBF");
        shared.open();
        // addIndex needs sole use, so it fails while the child holds the table, and it must leave
        // no index file behind.
        EXPECT_THROW(shared.addIndex("LOCCODE", "LOCCODE"), XbaseError);  // needs sole use
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "HOTELS.CDX"));
    }
    // The parent's handles close at the end of the block above before the child is released. The
    // exclusive open below must then succeed, since the child's hold ended with its process.
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Table excl(dir.str(), "HOTELS.DBF");
    excl.setExclusive(true);
    excl.open();
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}

TEST(Sharing, SharedHandlesSeeEachOthersAppendsAndIndexChanges) {
    ScratchDir dir;
    makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}, {"LOCNAME", 'C', 10}},
              {{Value("H2"), Value("Beta")}, {Value("H1"), Value("Alpha")}}, DbfFlavor::FoxPro);
    {
        // This exclusive handle closes at the closing brace, so the two shared opens below are not
        // refused.
        Table t(dir.str(), "HOTELS.DBF");
        t.setExclusive(true);
        t.open();
        t.addIndex("LOCNAME", "LOCNAME");
    }
    Table a(dir.str(), "HOTELS.DBF");
    a.setIndexName("LOCNAME");
    a.open();
    Table b(dir.str(), "HOTELS.DBF");
    b.setIndexName("LOCNAME");
    b.open();
    b.append();
    b["LOCCODE"].setValue(Value("H3"));
    b["LOCNAME"].setValue(Value("Aaron"));
    b.post();
    a.append();
    a["LOCCODE"].setValue(Value("H4"));
    a["LOCNAME"].setValue(Value("Gamma"));
    a.post();
    // Neither handle is reopened, yet each walk in LOCNAME order includes the other's append. That
    // order, Aaron, Alpha, Beta, Gamma, matches the LOCCODE sequence H3, H1, H2, H4.
    EXPECT_EQ(column(a, "LOCNAME"), (std::vector<std::string>{"Aaron", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(column(b, "LOCNAME"), (std::vector<std::string>{"Aaron", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(column(b, "LOCCODE"), (std::vector<std::string>{"H3", "H1", "H2", "H4"}));
}

TEST(Sharing, ConcurrentWritersInTwoProcessesLoseNothing) {
    ScratchDir dir;
    makeTable(dir.path(), "LOG.DBF", {{"WHO", 'C', 2}, {"N", 'N', 5}, {"NOTE", 'M'}}, {}, DbfFlavor::FoxPro);
    {
        Table t(dir.str(), "LOG.DBF");
        t.setExclusive(true);
        t.open();
        // The key puts all of A's records before B's, each writer's ordered by N, and the final
        // walk depends on that order.
        t.addIndex("KEY", "WHO+STR(N,5)");
    }
    const int perWriter = 150;
    std::vector<pid_t> children;
    for (const char* who : {"A", "B"}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                Table t(dir.str(), "LOG.DBF");
                t.setIndexName("KEY");
                t.open();
                for (int i = 0; i < perWriter; ++i) {
                    t.append();
                    t["WHO"].setValue(Value(who));
                    t["N"].setValue(Value(i));
                    // The note length varies from 0 to 240 dots with i % 7, so memo sizes change
                    // from record to record.
                    t["NOTE"].setValue(Value(std::string(who) + std::to_string(i) + std::string(size_t(i % 7) * 40, '.')));
                    t.post();
                }
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Table t(dir.str(), "LOG.DBF");
    t.setIndexName("KEY");
    t.open();
    EXPECT_EQ(t.recordCount(), 2 * perWriter);
    int seen = 0;
    // For example, seen 151 expects WHO "B", N 1 and the note "B1" followed by 40 dots. ASSERT
    // stops at the first mismatch.
    for (t.first(); !t.eof(); t.next(), ++seen) {
        std::string who = seen < perWriter ? "A" : "B";
        int n = seen % perWriter;
        ASSERT_EQ(t["WHO"].asString(), who);
        ASSERT_EQ(t["N"].asInteger(), n);
        ASSERT_EQ(t["NOTE"].asString(), who + std::to_string(n) + std::string(size_t(n % 7) * 40, '.'));
    }
    EXPECT_EQ(seen, 2 * perWriter);
}

// Two users edit the same record: each stores only the fields it changed, over
// the record as it is when stored; one the other changed meanwhile is refused.
TEST(Sharing, AnEditStoresOnlyItsOwnFieldsAndRefusesOneAnotherUserChanged) {
    ScratchDir dir;
    makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}, {"ORDER", 'C', 2}, {"OWNER", 'C', 10}, {"NOTES", 'M', 10}},
              {{Value("H1"), Value("01"), Value("Ann"), Value("old")}, {Value("H2"), Value("02"), Value("Bob"), Value()}},
              DbfFlavor::FoxPro);
    // Both shared handles start on record H1.
    Table a(dir.str(), "HOTELS.DBF"), b(dir.str(), "HOTELS.DBF");
    a.open();
    b.open();
    // Reads through a fresh handle, so it shows what the file holds rather than either handle's
    // buffer.
    auto stored = [&](const char* field) {
        Table t(dir.str(), "HOTELS.DBF");
        t.open();
        return t[field].asString();
    };

    a.edit();
    a["ORDER"].setValue(Value("09"));
    b.edit();
    b["OWNER"].setValue(Value("Cy"));
    b["NOTES"].setValue(Value("new"));
    b.post();
    // a posts last from an older read but stored only ORDER, so b's OWNER and NOTES survive.
    a.post();
    EXPECT_EQ(stored("ORDER"), "09");
    EXPECT_EQ(stored("OWNER"), "Cy");
    EXPECT_EQ(stored("NOTES"), "new");

    a.edit();
    a["OWNER"].setValue(Value("Dee"));
    b.edit();
    b["OWNER"].setValue(Value("Eve"));
    b.post();
    try {
        // Both changed OWNER and b stored first, so a's post is refused, listing field 2 as read
        // (Cy), as stored (Eve) and as a set it (Dee).
        a.post();
        ADD_FAILURE() << "stored over another user's change";
    } catch (const ds::RecordChanged& e) {
        ASSERT_EQ(e.differences().size(), 1u);
        const auto& d = e.differences()[0];
        EXPECT_EQ(d.field, 2);
        EXPECT_EQ(d.asRead.toString() + d.stored.toString() + d.mine.toString(), "CyEveDee");
        EXPECT_EQ(stored("OWNER"), "Eve");
        // After rebasing with true, a's own value wins, so the next post stores Dee over Eve.
        a.rebase(e, true);
    }
    a.post();
    EXPECT_EQ(stored("OWNER"), "Dee");

    // A delete checks the record against the values shown; an edit of a deleted record is refused.
    a.next();
    // The values a last showed for record H2, with an empty memo.
    std::vector<Value> shown = {Value("H2"), Value("02"), Value("Bob"), Value()};
    b.next();
    b.edit();
    b["OWNER"].setValue(Value("Flo"));
    b.post();
    try {
        // The stored OWNER is now Flo, not the shown Bob, so the delete is refused with one
        // difference.
        a.remove(shown);
        ADD_FAILURE() << "deleted a record another user changed";
    } catch (const ds::RecordChanged& e) {
        ASSERT_EQ(e.differences().size(), 1u);
        EXPECT_EQ(e.differences()[0].stored.toString(), "Flo");
    }
    b.edit();
    b["ORDER"].setValue(Value("05"));
    shown[2] = Value("Flo");
    a.remove(shown);
    try {
        // b's edit began before a's delete, so its post is refused and marked as deleted.
        b.post();
        ADD_FAILURE() << "stored a deleted record";
    } catch (const ds::RecordChanged& e) {
        EXPECT_TRUE(e.deleted());
        EXPECT_NE(std::string(e.what()).find("deleted"), std::string::npos) << e.what();
    }
    // After the refused edit is dropped, the walk skips the deleted H2 and only H1 is left.
    b.cancel();
    EXPECT_EQ(column(b, "LOCCODE"), (std::vector<std::string>{"H1"}));
}

}  // namespace
}  // namespace xbase
