// The demo built and run under a decimal-comma locale, set after start as a
// library or the desktop could set it: the books, the tables the tools write
// and the exports are the same as under "C", byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>
#include <unzip.h>

#include <QApplication>
#include <QCheckBox>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "platform/core/c_locale.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/testing/decimal_comma_locale.h"
#include "platform/workbook/workbook.h"
#include "reports/accounts/accounts_routines.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/report_form.h"
#include "reports/frame/run/report_run.h"
#include "reports/frame/unit_state.h"
#include "reports/groups/groups_routines.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"

namespace {

namespace fs = std::filesystem;

// The same date is the demo's today and the FixedClock's time, so both builds produce the same
// dates.
const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

// Every part of a book but its document properties, which hold the time of saving.
std::map<std::string, std::string> bookParts(const fs::path& file) {
    // Holds each zip entry's bytes keyed by its name in the archive, so two books compare part by
    // part and not by their compressed bytes.
    std::map<std::string, std::string> parts;
    unzFile zip = unzOpen64(file.c_str());
    if (!zip) throw std::runtime_error("cannot open " + file.string());
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // The docProps/ parts are skipped because they hold the time of saving, which differs
        // between the two runs.
        if (std::string_view(name).starts_with("docProps/")) continue;
        // The buffer is sized to the entry's uncompressed size, and a read that returns a
        // different count throws instead of comparing a partial part.
        std::string bytes(info.uncompressed_size, '\0');
        if (unzOpenCurrentFile(zip) != UNZ_OK ||
            unzReadCurrentFile(zip, bytes.data(), unsigned(bytes.size())) != int(bytes.size()))
            throw std::runtime_error("cannot read " + std::string(name) + " of " + file.string());
        unzCloseCurrentFile(zip);
        parts[name] = std::move(bytes);
    }
    unzClose(zip);
    return parts;
}

// Every file under `root` by its relative path; a book by its parts.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        // Keys are relative to root, so the "c" and "comma" trees produce matching names.
        const std::string name = fs::relative(e.path(), root).string();
        if (e.path().extension() == ".xlsx")
            for (auto& [part, bytes] : bookParts(e.path())) files[name + ":" + part] = std::move(bytes);
        else
            files[name] = core::readFile(e.path());
    }
    return files;
}

class DecimalComma : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The QApplication is created once per process. argc and argv are static because
        // QApplication keeps a reference to them beyond this call.
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "sample_decimal_comma_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
            // C numbers are kept before any test changes the process locale, in the same order the
            // program uses.
            core::keepCNumbers();  // as the program does
        }
        reports::registerAccountRoutines();
        reports::registerGroupRoutines();
    }
    // Leftovers from an earlier run are removed before the test and again after it.
    void SetUp() override { fs::remove_all(top_); }
    void TearDown() override {
        // buildAndRun installs the demo's settings, so the defaults are put back for the tests
        // that follow.
        session::useSettings(session::defaultSettings());
        fs::remove_all(top_);
    }

    // The demo built at `root`, the reports run on it with their books saved
    // into root/books, the account statistics rebuilt and the contacts exported.
    static void buildAndRun(const fs::path& root) {
        sample::DemoOptions o;
        o.today = kToday;
        o.rows = 300;
        sample::buildDemo(root, o);
        // Globals and report units are reset so that the second build starts from the same state
        // as the first.
        MyGlobals::ResetAll();
        reports::reportsUnit().reset();
        reports::reports2Unit().reset();
        session::Settings settings = session::loadSettings(root / "program" / session::kSettingsFileName);
        // The contact export is written under root, so filesUnder includes it in the comparison.
        settings.contactExportFile = (root / "contacts.csv").string();
        session::useSettings(settings);
        fs::create_directories(root / "books");

        // The first of January of the year before today, 2023-01-01 for 2024-06-15.
        const core::Date from = core::Date::fromYmd(kToday.year() - 1, 1, 1);
        struct Step {
            reports::ReportFormKind form;
            const char* code;
            std::function<void(reports::ReportForm&)> options;
            const char* book;  // saved under this name; none for a tool
        };
        const Step steps[] = {
            {reports::ReportFormKind::Reports2, "4", {}, "key-accounts"},
            {reports::ReportFormKind::Reports, "9",
             [&](reports::ReportForm& f) {
                 f.dateEdit("RzDateTimeEdit9")->setDate(from);
                 f.dateEdit("RzDateTimeEdit10")->setDate(kToday);
             },
             "new-groups"},
            {reports::ReportFormKind::Reports, "29", {}, nullptr},
            {reports::ReportFormKind::Reports, "28", {}, "account-stats"},
            {reports::ReportFormKind::Reports, "27",
             [](reports::ReportForm& f) { f.checkBox("CheckBox38")->setChecked(true); }, nullptr},
        };
        // The steps run in the listed order. Steps without a book name leave their effect only in
        // the files under root.
        for (const Step& s : steps) {
            SCOPED_TRACE(s.code);
            reports::ReportRequest r;
            r.form = s.form;
            r.code = s.code;
            // The data folder is passed with a trailing slash.
            r.dataFolder = (root / "data").string() + "/";
            r.options = s.options;
            const reports::ReportRun run = reports::runReport(r);
            // A failed ASSERT leaves only this helper, so the test checks HasFatalFailure after
            // both builds.
            ASSERT_TRUE(run.errors.empty()) << run.errors.front();
            // Each book is saved as root/books/NAME.xlsx, and these paths are the ones the test
            // later looks up.
            if (s.book) run.workbook().saveAs(root / "books" / (std::string(s.book) + ".xlsx"));
        }
    }

    // The process id keeps concurrent test processes out of each other's folders.
    static inline const fs::path top_ = fs::temp_directory_path() / ("decimal_comma_" + std::to_string(::getpid()));
    core::FixedClock clock{kToday};
};

TEST_F(DecimalComma, BooksTablesAndExportsAreAsUnderC) {
    // The decimal-comma locale name is fetched before either build. The first build then runs
    // under the locale the program set at start.
    const std::string comma = core::testing::decimalCommaLocale();
    buildAndRun(top_ / "c");
    {
        // The decimal-comma locale covers only the second build, inside this block.
        const core::testing::ProcessLocale set(comma);
        buildAndRun(top_ / "comma");
    }
    // If either build hit a fatal failure, its tree is incomplete and a file comparison would only
    // add noise.
    if (HasFatalFailure()) return;
    // Files missing from either side count as differing, as do files whose bytes are unequal.
    // Comparing against an empty vector prints every differing name.
    const auto underC = filesUnder(top_ / "c"), underComma = filesUnder(top_ / "comma");
    std::vector<std::string> names, differing;
    for (const auto& [name, bytes] : underC) {
        names.push_back(name);
        const auto other = underComma.find(name);
        if (other == underComma.end() || other->second != bytes) differing.push_back(name);
    }
    for (const auto& [name, bytes] : underComma)
        if (!underC.count(name)) differing.push_back(name);
    EXPECT_EQ(differing, std::vector<std::string>{});

    // What the reports and tools wrote is in the comparison.
    for (const char* part : {"books/key-accounts.xlsx:xl/worksheets/sheet1.xml", "books/new-groups.xlsx:xl/styles.xml",
                             "contacts.csv"})
        EXPECT_TRUE(underC.count(part)) << part;
    // This catches a cell value whose number has a comma after its digits, or a quoted formula
    // text such as ="12,5". Either one would mean the comma locale leaked into a saved book.
    const std::regex decimalComma(R"(<v>-?[0-9]+,[0-9]|="-?[0-9]+,[0-9]+")");
    for (const auto& [name, bytes] : underComma) {
        if (name.find(".xlsx:") == std::string::npos) continue;
        EXPECT_FALSE(std::regex_search(bytes, decimalComma)) << "a decimal comma in " << name;
    }
}

}  // namespace
