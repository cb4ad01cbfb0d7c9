// The consolidated account list of xBase hotels: what mastacct.DBF holds, the
// sheet walked in its ACCT_NAME order, and a failed or killed run leaving the
// old table with its index.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <set>

#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/run_folder.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/core/testing/held_modes.h"
#include "platform/xbase/table.h"
#include "reports/accounts/master_accounts.h"
#include "reports/accounts/tests/accounts_fixture.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/testing/cut_runs.h"

namespace reports::accounts::testing {
namespace {

Row account(const char* name, double lastRevenue = 0, double ytdRevenue = 0) {
    return {{"FILE_CODE", "F1"},        {"ACCT_NAME", name},         {"SALES_ID", "AB"},
            {"LAST_REV", lastRevenue}, {"YTD_RMREV", ytdRevenue}, {"LAST_CALL", day(2024, 3, 1)}};
}

class MasterAccounts : public AccountsFixture {
protected:
    void SetUp() override {
        AccountsFixture::SetUp();
        addHotel("X1", "Xenia", schema::Dialect::Xbase,
                 {{"ACCOUNT", {account("Acme", 1234.5, 1235.5), account("Zeta")}},
                  {"MASTPER", {{{"SALES_ID", "AB"}, {"SFIRST", "Ann"}, {"SLAST", "Bell"}}}}});
        addHotel("X2", "Yarrow", schema::Dialect::Xbase, {{"ACCOUNT", {account("ACME"), account("")}}});
        addHotel("X3", "Nothing", schema::Dialect::Xbase, {});
        fs::remove(core::resolveNoCase(xbaseFolder("X3"), "ACCOUNT.DBF"));
        folder = root / "master";
        fs::create_directories(folder);
    }
    // A run in a child, killed between its two moves: how it ended (as waitpid gives it).
    int runKilledBetweenMoves() {
        core::testing::ChildProcess killed([&] {
            setBetweenMovesCheck([] { std::raise(SIGKILL); });
            buildMasterAccounts(unit, folder);
        });
        return killed.wait();
    }
    int64_t masterRecords() {
        xbase::Table t(folder.string(), "mastacct.DBF");
        t.open();
        return t.recordCount();
    }
    fs::path folder;
};

TEST_F(MasterAccounts, CopiesNamedAccountsAndGroupsNamesIgnoringCase) {
    tick({"X1", "X2", "X3"});
    runAccountList(unit, folder, day(2024, 1, 1), day(2024, 3, 31), app);
    ASSERT_TRUE(screen.errors().empty());
    EXPECT_EQ(masterRecords(), 3);
    xbase::Table t(folder.string(), "mastacct.DBF");
    t.setIndexName("LOCCODE");
    t.open();
    ASSERT_TRUE(t.findKey(std::vector<core::Value>{"X1", "ACME"}));
    EXPECT_EQ(t.fieldByName("LOCNAME").asString(), "Xenia");
    EXPECT_EQ(t.fieldByName("SALES_NAME").asString(), "Ann Bell");
    EXPECT_EQ(t.fieldByName("LAST_REV").asInteger(), 1234);  // halves to the even number
    EXPECT_EQ(t.fieldByName("YTD_RMREV").asInteger(), 1236);
    EXPECT_EQ(t.fieldByName("LAST_CALL").asDate(), day(2024, 3, 1));

    EXPECT_EQ(text("A2"), "Account Report");
    EXPECT_EQ(text("A3"), "Date Range: 01/01/24 - 03/31/24");
    EXPECT_EQ(rowTexts(6, 1, 2), "Acme|Xenia");
    EXPECT_EQ(rowTexts(7, 1, 2), "|Yarrow");
    EXPECT_EQ(rowTexts(8, 1, 2), "|");
    EXPECT_EQ(rowTexts(9, 1, 2), "Zeta|Xenia");
}

TEST_F(MasterAccounts, ShowsTheHotelAndAccountItCopies) {
    tick({"X1", "X2"});
    std::vector<std::string> lines;
    buildMasterAccounts(unit, folder,
                        [&](const std::string& label, const std::string& line) { lines.push_back(label + "=" + line); });
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Label14=X1");
    EXPECT_EQ(lines[1], "Label14=X1-Acme") << "the first account at once, later ones at the label's pace";
    EXPECT_EQ(lines[lines.size() - 2], "Label14=Indexing...");
    EXPECT_EQ(lines.back(), "Label14=Finished...");
}

TEST_F(MasterAccounts, AFailedRunLeavesTheOldTable) {
    tick({"X1"});
    buildMasterAccounts(unit, folder);
    ASSERT_EQ(masterRecords(), 2);
    {  // not replaced under a reader or an editor
        xbase::Table open(folder.string(), "mastacct.DBF");
        open.open();
        tick({"X2"});
        try {
            buildMasterAccounts(unit, folder);
            ADD_FAILURE() << "replaced while open elsewhere";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("it cannot be rewritten while it is open. Close it where it is "
                                                 "open (in Browse Files, in another account list or in the other "
                                                 "program that has it) and run the list again; the table was left "
                                                 "as it was."),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(masterRecords(), 2);
    fs::remove(core::resolveNoCase(xbaseFolder("X2"), "mastper.dbf"));
    tick({"X1", "X2"});
    EXPECT_THROW(buildMasterAccounts(unit, folder), std::runtime_error);
    EXPECT_EQ(masterRecords(), 2);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 2u);  // the table and its index, no leftovers
}

// The new table's records cannot be flushed to the disk as it is closed: the
// run stops before anything is moved, whatever a later flush says (the
// system tells such a failure once), and the old table stays.
TEST_F(MasterAccounts, ARunWhoseNewTableCannotBeFlushedLeavesTheOldTable) {
    if (!core::testing::withFileCallFaults()) return;
    tick({"X1"});
    buildMasterAccounts(unit, folder);
    ASSERT_EQ(masterRecords(), 2);
    tick({"X1", "X2"});
    core::testing::failFlush("/mastacct.DBF", 1);
    std::string thrown;
    try {
        buildMasterAccounts(unit, folder);
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    core::testing::disarmFileCalls();
    EXPECT_NE(thrown.find("could not be flushed to the disk (input/output error)"), std::string::npos) << thrown;
    EXPECT_EQ(masterRecords(), 2);
}

// A run killed between moving the new index into place and moving its table
// (as many accounts as the old table, in another order): the sheet reads the
// old table in its own index's order, whether a reader or the next run comes
// first, and the next run puts the new table in place with its own.
TEST_F(MasterAccounts, ARunKilledBetweenItsMovesLeavesTheOldTableWithItsIndex) {
    addHotel("X4", "Wren", schema::Dialect::Xbase, {{"ACCOUNT", {account("Zulu"), account("Alpha")}}});
    const auto sheetAfter = [&](bool run) {
        if (run) buildMasterAccounts(unit, folder);
        {
            ExcelOutput out(app);
            writeMasterAccountSheet(out.sheet(), folder, {}, {});
        }
        return rowTexts(6, 1, 2) + "/" + rowTexts(8, 1, 2);
    };
    for (const bool runFirst : {false, true}) {
        SCOPED_TRACE(runFirst ? "the next run comes first" : "a reader comes first");
        tick({"X1"});
        buildMasterAccounts(unit, folder);
        tick({"X4"});
        const int status = runKilledBetweenMoves();
        ASSERT_TRUE(WIFSIGNALED(status)) << core::testing::fateOf(status);
        if (!runFirst) {
            EXPECT_EQ(sheetAfter(false), "Acme|Xenia/Zeta|Xenia");
        }
        EXPECT_EQ(sheetAfter(true), "Alpha|Wren/Zulu|Wren");
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) names.insert(e.path().filename().string());
        EXPECT_EQ(names.size(), 2u) << "the table and its index, no copies or list";
    }
}

// The same run cut between its moves as a member's who has since lost write
// to the table: its list and copies are his, and the table is narrowed to its
// owner's 0640. The old table's own file still shows the run begun, but no
// mark lets a read write what the member may not: the sheet is refused in
// words naming him, saying nothing was changed and advising a backup only
// for a table found half written, never read as the new table over the old
// index, and the table's files stay as the run left them.
TEST_F(MasterAccounts, AMembersRunKilledBetweenItsMovesIsRefusedInWordsAfterTheTableIsNarrowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs the superuser";
    constexpr uid_t kOwner = 1, kMember = 65534;  // "daemon" and "nobody"
    addHotel("X4", "Wren", schema::Dialect::Xbase, {{"ACCOUNT", {account("Zulu"), account("Alpha")}}});
    tick({"X1"});
    buildMasterAccounts(unit, folder);
    tick({"X4"});
    ASSERT_TRUE(WIFSIGNALED(runKilledBetweenMoves()));
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.find(".build-copy") != std::string::npos) {
            ASSERT_EQ(::chown(e.path().c_str(), kMember, 0), 0) << name;
        }
    }
    const fs::path table = core::resolveNoCase(folder, "mastacct.DBF"),
                   index = core::resolveNoCase(folder, "mastacct.CDX");
    ASSERT_EQ(::chown(table.c_str(), kOwner, 0), 0);
    ASSERT_EQ(::chmod(table.c_str(), 0640), 0);
    const std::string records = core::readFile(table), keys = core::readFile(index);
    std::string said;
    try {
        ExcelOutput out(app);
        writeMasterAccountSheet(out.sheet(), folder, {}, {});
    } catch (const std::exception& e) {
        said = e.what();
    }
    reports::testing::expectToldNotCertain(said, core::userName(kMember), "mastacct.DBF and mastacct.CDX", "mastacct");
    EXPECT_EQ(core::readFile(table), records);
    EXPECT_EQ(core::readFile(index), keys);
}

constexpr const char* kCutListFolder = "REPORTS_CUT_ACCOUNT_LIST";

// Run only by the test below (which sets kCutListFolder): a list of the two
// hotels built there.
TEST_F(MasterAccounts, CutRun) {
    const char* into = std::getenv(kCutListFolder);
    if (!into) return;
    tick({"X1", "X2"});
    buildMasterAccounts(unit, into);
}

// A list killed at each of its file steps over an older one, then a shared
// open appending an account and the sheet's read of the table: the account is
// read, or the append was refused in words while the run's copies wait to be
// put back.
TEST_F(MasterAccounts, AChangeAfterARunKilledAtAnyStepIsKeptOrRefused) {
    reports::testing::CutRunWalk walk;
    walk.folder = folder;
    walk.table = "mastacct.DBF";
    walk.run = {"--gtest_filter=MasterAccounts.CutRun"};
    walk.settings = {std::string(kCutListFolder) + "=" + folder.string()};
    const fs::path older = root / "older";
    fs::create_directories(older);
    tick({"X1"});
    buildMasterAccounts(unit, older);
    walk.prepare = [&] {
        fs::remove_all(folder);
        fs::copy(older, folder);
    };
    walk.change = [](xbase::Table& t) {
        t.append();
        t["ACCT_NAME"].setValue("Written");
        t.post();
    };
    walk.changed = [&] {
        {
            ExcelOutput out(app);
            writeMasterAccountSheet(out.sheet(), folder, {}, {});
        }
        for (int row = 6; row < 20; ++row)
            if (rowTexts(row, 1, 1) == "Written") return true;
        return false;
    };
    EXPECT_GT(reports::testing::walkCutRun(walk), 10);
}

// A run builds in a folder of its own with a new name, never one a member could
// have put a link or a folder at. What a killed run left is removed by the
// next run; a live run's folder and a link standing at such a name are not.
TEST_F(MasterAccounts, TheNextRunClearsAKilledRunsFolderAndNothingElse) {
    tick({"X1"});
    ASSERT_TRUE(WIFSIGNALED(runKilledBetweenMoves()));
    const auto runFolders = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().rfind(".mastacct-", 0) == 0) names.insert(e.path().filename().string());
        return names;
    };
    ASSERT_EQ(runFolders().size(), 2u) << "the killed run's folder and the lock file beside it";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    (void)core::writeFileAtomically(elsewhere / "kept", "x");
    fs::create_directory_symlink(elsewhere, folder / ".mastacct-link");
    const core::RunFolder live(folder, ".mastacct-");

    buildMasterAccounts(unit, folder);
    const std::string held = live.path().filename().string();
    EXPECT_EQ(runFolders(), (std::set<std::string>{".mastacct-link", held, held + ".lock"}));
    EXPECT_TRUE(fs::exists(elsewhere / "kept"));
    EXPECT_EQ(masterRecords(), 2);
}

// The new table is built in a folder of the run's own, under its umask, and
// moved over the old one: it takes the old table's group and bits, or the
// folder's where there was none. Built under umask 077 in a folder its group
// shares, another member reads it; built under umask 022 over a 0660 table in
// a folder others may list, a user outside the group reads none of it; in a
// sticky folder its group shares, every member still writes it.
TEST_F(MasterAccounts, TheNewTableTakesTheOldTablesModesOrTheFolders) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing another user needs the superuser";
    constexpr gid_t kNobodys = 65534;  // the group of "nobody", whom the modes stop
    tick({"X1"});
    const auto run = [&](mode_t umask) {
        core::testing::ChildProcess built([&] {
            ::umask(umask);
            buildMasterAccounts(unit, folder);
        });
        ASSERT_EQ(built.wait(), 0);
    };
    const auto files = [&] {
        return std::vector<fs::path>{core::resolveNoCase(folder, "mastacct.DBF"),
                                     core::resolveNoCase(folder, "mastacct.CDX")};
    };
    {
        SCOPED_TRACE("no old table, a member reads it");
        ASSERT_EQ(::chown(folder.c_str(), 0, kNobodys), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
        run(077);
        std::string all;
        for (const auto& file : files()) all += file.filename().string() + "; ";
        const auto readable = core::testing::readableWhereModesHold(files());
        if (!readable) GTEST_SKIP() << "no user whom the files' modes stop";
        EXPECT_EQ(*readable, all);
    }
    {
        SCOPED_TRACE("over a 0660 table, where others may list the folder");
        ASSERT_TRUE((core::testing::NarrowTable{02775, 0, 0660, false}.give(folder, files())));
        run(022);
        for (const auto& file : files()) {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0660u) << file.filename();
            EXPECT_EQ(st.st_gid, 0u) << file.filename();
        }
        EXPECT_EQ(core::testing::readableWhereModesHold(files()), "");
    }
    {
        SCOPED_TRACE("over a 0660 table in a sticky folder its group shares, whose own new files lack group write");
        ASSERT_TRUE((core::testing::NarrowTable{03775, kNobodys, 0660, true}.give(folder, files())));
        run(022);
        for (const auto& file : files()) {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0660u) << file.filename();
            EXPECT_EQ(st.st_gid, kNobodys) << file.filename();
        }
    }
}

// The old table is replaced only by a user who may write it and whose new
// file keeps its group: a member who may only read it (0640, in a folder the
// group shares) and a user outside its group who may write it (0666, in a
// folder anyone may write) are told why and who may, and the table stays as
// it was, the group's.
TEST_F(MasterAccounts, TheOldTableIsReplacedOnlyByOneWhoMayWriteItInItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    constexpr gid_t kMembers = 65534;  // the group of "nobody"
    struct Case {
        const char* who;
        uid_t uid;
        gid_t group;
        mode_t folderMode, tableMode;
        std::string said;
    };
    const Case cases[] = {
        {"a member who may only read it", 65534, kMembers, 02770, 0640,
         core::userName(65534) + " may not write it"},
        {"a user outside its group", 2, 2, 0777, 0666,
         "is of " + core::groupName(kMembers) + ", which " + core::userName(2) + " is not in"},
    };
    tick({"X1"});
    buildMasterAccounts(unit, folder);
    const fs::path dbf = core::resolveNoCase(folder, "mastacct.DBF"), cdx = core::resolveNoCase(folder, "mastacct.CDX");
    tick({"X1", "X2"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        ASSERT_EQ(::chown(folder.c_str(), 0, kMembers), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        for (const fs::path& file : {dbf, cdx}) {
            ASSERT_EQ(::chown(file.c_str(), 0, kMembers), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.tableMode), 0);
        }
        const std::string before = core::readFile(dbf);
        const auto said = core::testing::asUser(c.uid, {c.group}, [&] {
            try {
                buildMasterAccounts(unit, folder);
                return std::string("built");
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
        ASSERT_TRUE(said.has_value());
        EXPECT_EQ(said->find("Cannot replace " + dbf.filename().string() + " in '" + folder.string() + "': "), 0u)
            << *said;
        EXPECT_NE(said->find(c.said), std::string::npos) << *said;
        EXPECT_TRUE(core::readFile(dbf) == before) << "replaced";
        struct stat st {};
        ASSERT_EQ(::lstat(dbf.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, kMembers);
        EXPECT_EQ(st.st_uid, 0u);
    }
}

TEST_F(MasterAccounts, ADamagedOldTableIsReplaced) {
    tick({"X1"});
    buildMasterAccounts(unit, folder);
    (void)core::writeFileAtomically(core::resolveNoCase(folder, "mastacct.DBF"), "not a table");
    buildMasterAccounts(unit, folder);
    EXPECT_EQ(masterRecords(), 2);
}

TEST_F(MasterAccounts, NoHotelGivesAnEmptyIndexedTable) {
    tick({});
    runAccountList(unit, folder, {}, {}, app);
    EXPECT_EQ(masterRecords(), 0);
    xbase::Table t(folder.string(), "mastacct.DBF");
    t.open();
    EXPECT_TRUE(t.hasIndexTag("ACCT_NAME"));
    EXPECT_TRUE(t.hasIndexTag("LOCCODE"));
    EXPECT_EQ(text(6, 1), "");
}

}  // namespace
}  // namespace reports::accounts::testing
