// The contact quick save: the bytes of the file for awkward values, with and
// without the optional columns, and what a failure leaves behind.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "reports/accounts/contact_csv.h"
#include "reports/accounts/tests/accounts_fixture.h"
#include "session/settings.h"

namespace reports::accounts::testing {
namespace {

// Seventeen quoted column names ending in CRLF; every expected file starts with this line.
const std::string kHeader =
    "\"PROPERTY\",\"C_SAL\",\"C_FIRST\",\"C_LAST\",\"ACCT_NAME\",\"EMAIL\",\"DONOTEMAIL\",\"ADDR1\",\"ADDR2\","
    "\"CITY\",\"STATE\",\"ZIP\",\"C_TITLE\",\"C_PHONE\",\"SALES_ID\",\"SEGMENT\",\"WEBSITE\"\r\n";

TEST(ContactCsvValue, EscapesCutsAndConverts) {
    struct Case {
        std::string value;
        size_t width;
        std::string written;
    };
    // Each value is quoted; a quote doubles, a percent sign doubles, CR becomes %c, LF %n and NUL
    // %0. The width cut happens before escaping, so "%\"" cut to 1 keeps only "%" and writes "%%".
    const std::vector<Case> cases = {
        {"", 10, "\"\""},
        {"Acme, Inc", 50, "\"Acme, Inc\""},
        {"O\"Neil", 20, "\"O\"\"Neil\""},
        {"100%", 10, "\"100%%\""},
        {"a\r\nb", 10, "\"a%c%nb\""},
        {std::string("a\0b", 3), 10, "\"a%0b\""},
        {"NYC", 2, "\"NY\""},
        {"%\"", 1, "\"%%\""},  // cut first, then escaped
        {"Z\xC3\xBCrich", 10, "\"Z\xFCrich\""},   // in code page 1252
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", 10, "\"?\xF3" "d?\""},  // outside it: "?"
    };
    // The value is streamed as the failure note so a failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(csvValue(c.value, c.width), c.written) << c.value;
}

class QuickSave : public AccountsFixture {
protected:
    void SetUp() override {
        AccountsFixture::SetUp();
        // The settings are global, so the previous ones are kept and restored in TearDown.
        previous_ = session::settings();
        session::Settings s = previous_;
        s.contactExportFile = (root / "out" / "ContactExport.csv").string();
        session::useSettings(s);
        fs::create_directories(root / "out");
        // One SQL hotel: account F1 with a website and an account with an empty FILE_CODE; contact
        // Jo links to F1 and carries awkward values, contact Al has no FILE_CODE, no email and
        // DONOTEMAIL "YES".
        addHotel("H1", "Harbor", schema::Dialect::Sql,
                 {{"ACCOUNT", {{{"FILE_CODE", "F1"}, {"WEBSITE", "acme.com"}}, {{"FILE_CODE", ""}, {"WEBSITE", "none"}}}},
                  {"CONTACTS",
                   {{{"FILE_CODE", "F1"}, {"C_FIRST", "Jo"}, {"C_LAST", "O\"Neil"}, {"ACCT_NAME", "Acme, Inc"},
                     {"EMAIL", "jo@acme.com"}, {"DONOTEMAIL", "Y"}, {"ADDR1", "100% Main"}, {"ADDR2", "Line\r\nTwo"},
                     {"CITY", "\xC5\x81\xC3\xB3" "d\xC5\xBA"}, {"STATE", "NY"}, {"SALES_ID", "AB"}},
                    {{"FILE_CODE", ""}, {"C_FIRST", "Al"}, {"EMAIL", ""}, {"DONOTEMAIL", "YES"}}}}});
    }
    void TearDown() override {
        session::useSettings(previous_);
        AccountsFixture::TearDown();
    }
    std::string saved() { return core::readFile(session::settings().contactExportFile); }

    session::Settings previous_;
};

TEST_F(QuickSave, GoldenBytes) {
    tick({"H1"});
    runListContacts2(unit, {});
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Contacts Saved!"});
    // Without options the ten columns from ADDR1 to WEBSITE are bare empty fields, and Al's
    // DONOTEMAIL "YES" comes out as an empty quoted field.
    EXPECT_EQ(saved(), kHeader +
                           "\"Harbor\",\"\",\"Jo\",\"O\"\"Neil\",\"Acme, Inc\",\"jo@acme.com\",\"Y\",,,,,,,,,,\r\n"
                           "\"Harbor\",\"\",\"Al\",\"\",\"\",\"\",\"\",,,,,,,,,,\r\n");

    QuickSaveOptions o;
    o.includeAddress = o.includeWebsite = true;
    // With address and website every column is quoted except Al's empty WEBSITE; ZIP, C_TITLE,
    // C_PHONE and SEGMENT have no value and come out as "".
    runListContacts2(unit, o);
    // The contact without a FILE_CODE finds no website, not even an account's without one.
    EXPECT_EQ(saved(), kHeader +
                           "\"Harbor\",\"\",\"Jo\",\"O\"\"Neil\",\"Acme, Inc\",\"jo@acme.com\",\"Y\",\"100%% Main\","
                           "\"Line%c%nTwo\",\"?\xF3" "d?\",\"NY\",\"\",\"\",\"\",\"AB\",\"\",\"acme.com\"\r\n"
                           "\"Harbor\",\"\",\"Al\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\r\n");

    o.withEmailOnly = true;
    runListContacts2(unit, o);
    // Al has an empty EMAIL, so the email-only save drops his line; the header is skipped before
    // searching.
    EXPECT_EQ(saved().substr(kHeader.size()).find("Al"), std::string::npos);
}

// With no hotel ticked the file still gets its header and the usual message.
TEST_F(QuickSave, NoHotelTickedSavesTheHeaderLine) {
    tick({});
    runListContacts2(unit, {});
    EXPECT_EQ(saved(), kHeader);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Contacts Saved!"});
}

// An export that took its name in a folder that then cannot be flushed is
// saved: told so, with what a power cut may do, never "Cannot save".
TEST_F(QuickSave, AnExportInPlaceWhoseFolderFlushFailsIsToldSaved) {
    // Where file calls cannot be made to fail, the test passes without checking.
    if (!core::testing::withFileCallFaults()) return;
    tick({});
    const std::string file = session::settings().contactExportFile;
    // Only flushes of the folder fail; the file itself is still written and put in place.
    core::testing::failFolderFlushes("/out");
    std::string thrown;
    try {
        runListContacts2(unit, {});
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    // Faults are disarmed before the checks so reading the file back works.
    core::testing::disarmFileCalls();
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(saved(), kHeader);
    EXPECT_EQ(screen.messages(),
              std::vector<std::string>{"The contact export is saved as " + file +
                                       ", but it could not be flushed to the disk (input/output error): after a "
                                       "power cut it may be as it was before."});
}

// Both missing parent folders must be created for the save to succeed.
TEST_F(QuickSave, AMissingExportFolderIsCreated) {
    session::Settings s = session::settings();
    s.contactExportFile = (root / "fresh" / "ORVR" / "ContactExport.csv").string();
    session::useSettings(s);
    tick({});
    runListContacts2(unit, {});
    EXPECT_EQ(saved(), kHeader);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Contacts Saved!"});
}

TEST_F(QuickSave, AFailureLeavesTheEarlierFileAndShowsNoMessage) {
    (void)core::writeFileAtomically(session::settings().contactExportFile, "earlier");
    addHotel("H2", "Broken", schema::Dialect::Sql, {});
    // With CONTACTS gone from H2's database, reading H2 fails after H1 was read; the file still
    // reading "earlier" shows a failure partway leaves the earlier export.
    fs::remove(sqlFolder("H2") / "CONTACTS.va1");
    tick({"H1", "H2"});
    EXPECT_THROW(runListContacts2(unit, {}), std::runtime_error);
    EXPECT_EQ(saved(), "earlier");
    EXPECT_TRUE(screen.messages().empty());

    // A file-size limit names the export, its folder, the limit and what to
    // do, in the wording a workbook save uses.
    tick({"H1"});
    auto attempt = [&]() -> std::string {
        try {
            runListContacts2(unit, {});
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "saved";
    };
    // A 16-byte limit is smaller than the header line, so the write cannot complete.
    const auto limited = core::testing::underFileSizeLimit(16, attempt);
    ASSERT_TRUE(limited);
    EXPECT_EQ(*limited, "Cannot save the contact export ContactExport.csv in the folder " + (root / "out").string() +
                            ": the file is larger than this user may write (a file-size limit). Ask for the limit "
                            "to be raised (ulimit -f) or write a smaller file, and try again.");
    EXPECT_EQ(saved(), "earlier");

    // A folder the user may read but not write.
    fs::permissions(root / "out", fs::perms(0555));
    // whereModesHold gives nothing where the user is not stopped by folder modes; the mode is
    // restored before any skip or check so the folder can be written and removed again.
    const auto readOnly = core::testing::whereModesHold(attempt);
    fs::permissions(root / "out", fs::perms(0755));
    if (!readOnly) GTEST_SKIP() << "no user here whom a folder's mode stops";
    // Only the start of the message is fixed here; the rest depends on how the write failed.
    EXPECT_EQ(readOnly->rfind("Cannot save the contact export ContactExport.csv in the folder " + (root / "out").string(), 0),
              0u) << *readOnly;
    EXPECT_EQ(saved(), "earlier");
    EXPECT_TRUE(screen.messages().empty());
}

}  // namespace
}  // namespace reports::accounts::testing
