// The demo copied elsewhere, its original gone: the copy's program folder
// leads to its own data alone. Its data-folder pointer, its login database and
// every hotel a report reads resolve inside the copy, as the program resolves
// them (settings of the program folder, CRPATH.DBF, the catalogue's local row).

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <set>

#include "app/local_files.h"
#include "app/login/connection_catalogue.h"
#include "app/login/connection_entry.h"
#include "app/login/local_data_module.h"
#include "platform/core/c_locale.h"
#include "platform/core/clock.h"
#include "platform/sql/table.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/calls/call_stats_report.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/report_form.h"
#include "reports/frame/run/report_run.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"

namespace {

namespace fs = std::filesystem;

const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

QApplication& application() {
    static int argc = 1;
    static char name[] = "app_demo_copy_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        core::keepCNumbers();  // as the program does
        return made;
    }();
    return *app;
}

bool inside(const fs::path& path, const fs::path& folder) {
    const std::string p = fs::weakly_canonical(path).string() + "/";
    return p.starts_with(fs::weakly_canonical(folder).string() + "/");
}

TEST(DemoCopy, ReadsItsOwnDataOnceTheOriginalIsGone) {
    application();
    const core::FixedClock clock{kToday};
    const fs::path top = fs::temp_directory_path() / ("demo_copy_" + std::to_string(::getpid()));
    fs::remove_all(top);
    const fs::path original = top / "laid out" / "demo";
    const fs::path copy = top / "copied" / "elsewhere" / "demo";
    sample::DemoOptions o;
    o.today = kToday;
    o.rows = 60;
    sample::buildDemo(original, o);
    fs::create_directories(copy.parent_path());
    fs::copy(original, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(original.parent_path());

    const fs::path program = copy / "program";
    MyGlobals::ResetAll();
    session::useSettings(session::loadSettings(program / session::kSettingsFileName));

    // The data-folder pointer, as start-up reads it.
    MyGlobals::DataFolder = app::readDataFolder(program.string() + "/");
    EXPECT_TRUE(inside(MyGlobals::DataFolder, copy / "data")) << MyGlobals::DataFolder;

    // The login database of the catalogue's row on this computer.
    auto catalogue = login::openConnectionCatalogue(program);
    for (catalogue->first(); !catalogue->eof(); catalogue->next())
        if ((*catalogue)["CONNECTIONTYPE"].asString() != "Remote") login::applyToCurrentConnection(login::currentEntry(*catalogue));
    const fs::path loginFolder = login::localDatabaseFolder();
    EXPECT_TRUE(inside(loginFolder, copy / "data")) << loginFolder;
    sql::Table users(loginFolder, "USERS");
    EXPECT_NO_THROW(users.open()) << loginFolder;

    // Every hotel of the list, read by a report.
    reports::registerCallStatsRoutines();
    reports::ReportRequest r;
    r.code = "1";
    r.options = [](reports::ReportForm& f) {
        f.dateEdit("RzDateTimeEdit1")->setDate(core::Date::fromYmd(2023, 1, 1));
        f.dateEdit("RzDateTimeEdit2")->setDate(kToday);
    };
    const reports::ReportRun run = reports::runReport(r);
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    std::set<std::string> shown;
    for (int row = 1; row < 400; ++row) shown.insert(run.sheet().cells(row, 1).value().toString());
    xbase::Table list(MyGlobals::DataFolder, "HOTELS.DBF");
    list.open();
    EXPECT_EQ(list.recordCount(), 8);
    for (list.first(); !list.eof(); list.next()) EXPECT_TRUE(shown.count(list["LOCNAME"].asString())) << list["LOCNAME"].asString();

    users.close();
    login::LocalDataModule::discard();
    session::useSettings(session::defaultSettings());
    fs::remove_all(top);
}

}  // namespace
