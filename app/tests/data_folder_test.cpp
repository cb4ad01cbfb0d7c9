/*
 * Tests how a data folder is chosen and stored. chooserFolderText appends a separator.
 * storeDataFolder writes the folder into the first CRPATH.DBF record and into
 * MyGlobals::DataFolder, but only when the folder holds a hotel list. DataFolderWindow shows the
 * stored folder, refuses a folder without a hotel list, and opens its chooser at the folder a
 * stored name maps to through the settings' path mappings. Prompts go into a vector, so the tests
 * read the error text instead of showing it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/data_folder.h"
#include "app/data_folder_window.h"
#include "session/my_globals.h"
#include "platform/ui/prompts.h"
#include "session/settings.h"
#include "app/tests/test_support.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/local_tables.h"

namespace fs = std::filesystem;
using apptest::TempFolder;

namespace {

// Reads PROG_PATH from every CRPATH.DBF record in table order, so a test can see which record
// changed.
std::vector<std::string> storedPaths(const TempFolder& program) {
    xbase::Table t(program.text(), "CRPATH.DBF");
    t.open();
    std::vector<std::string> paths;
    for (t.first(); !t.eof(); t.next()) paths.push_back(t["PROG_PATH"].asString());
    return paths;
}

void makeCrPath(const TempFolder& program, std::vector<std::vector<core::Value>> rows) {
    apptest::makeTable(program.path(), "CRPATH.DBF", schema::local::crPath().fieldDefs(schema::Dialect::Xbase), rows);
}

}  // namespace

TEST(DataFolder, TrailingSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "/"}, {"/srv/data", "/srv/data/"}, {"/srv/data/", "/srv/data/"}, {"C:\\ORVR\\", "C:\\ORVR\\"}};
    for (const auto& [typed, expected] : cases) EXPECT_EQ(app::chooserFolderText(typed), expected) << typed;
}

TEST(DataFolder, StoresOnlyAFolderWithTheHotelList) {
    session::useSettings(session::defaultSettings());
    TempFolder program, data, empty;
    // An empty file named Hotels.DBF is enough to make data acceptable; the window test below uses
    // hotels.dbf, so both spellings are accepted.
    apptest::writeText(data.path() / "Hotels.DBF", "");
    // A sentinel value, so a refused or failed store can be seen to leave the global alone.
    MyGlobals::DataFolder = "/before/";

    // Empty table: the record is added.
    makeCrPath(program, {});
    EXPECT_EQ(app::storeDataFolder(empty.text(), program.text()), app::DataFolderChoice::PathNotFound);
    EXPECT_TRUE(storedPaths(program).empty());
    EXPECT_EQ(MyGlobals::DataFolder, "/before/");
    EXPECT_EQ(app::storeDataFolder(data.text(), program.text()), app::DataFolderChoice::Stored);
    EXPECT_EQ(storedPaths(program), std::vector<std::string>{data.text()});
    EXPECT_EQ(MyGlobals::DataFolder, data.text());

    // Two records: the first is updated, the second kept.
    TempFolder program2;
    makeCrPath(program2, {{"/old/first/"}, {"/old/second/"}});
    EXPECT_EQ(app::storeDataFolder(data.text(), program2.text()), app::DataFolderChoice::Stored);
    EXPECT_EQ(storedPaths(program2), (std::vector<std::string>{data.text(), "/old/second/"}));

    // No CRPATH.DBF: an error, nothing changed.
    TempFolder program3;
    MyGlobals::DataFolder = "/before/";
    EXPECT_THROW(app::storeDataFolder(data.text(), program3.text()), std::exception);
    EXPECT_EQ(MyGlobals::DataFolder, "/before/");
}

TEST(DataFolderWindow, ShowsStoredFolderAndRefusesAFolderWithoutHotels) {
    apptest::application();
    TempFolder program, data;
    makeCrPath(program, {{"/stored/folder/"}});
    std::vector<std::string> messages;
    ui::PromptOverride prompts({nullptr, [&](const QString& caption, const QString& text) {
                                     messages.push_back((caption + "|" + text).toStdString());
                                 }});
    app::DataFolderWindow w(program.text());
    EXPECT_EQ(w.folderEdit()->text(), "/stored/folder/");
    // path().string() lacks the trailing separator that text() carries, so the check after
    // choose() sees the separator being added.
    w.folderEdit()->setText(QString::fromStdString(data.path().string()));
    EXPECT_FALSE(w.choose());
    EXPECT_EQ(messages, std::vector<std::string>{"Error|Path Not Found!"});
    EXPECT_EQ(w.folderEdit()->text().toStdString(), data.text()) << "the separator is appended";
    EXPECT_EQ(storedPaths(program), std::vector<std::string>{"/stored/folder/"});

    // Once the folder holds a hotel list, the same choice succeeds and replaces the stored folder.
    apptest::writeText(data.path() / "hotels.dbf", "");
    EXPECT_TRUE(w.choose());
    EXPECT_EQ(storedPaths(program), std::vector<std::string>{data.text()});
}

TEST(DataFolderWindow, TheChooserOpensAtTheFolderAStoredNameMapsTo) {
    apptest::application();
    TempFolder program, root;
    fs::create_directories(root.path() / "DEMO");
    session::Settings settings = session::defaultSettings();
    settings.pathMappings = {{"C:\\ORVR\\", root.text()}};
    session::useSettings(settings);
    makeCrPath(program, {{"C:\\ORVR\\DEMO\\"}});
    app::DataFolderWindow w(program.text());
    EXPECT_EQ(w.folderEdit()->text(), "C:\\ORVR\\DEMO\\");
    const QLabel* mapped = w.findChild<QLabel*>("MappedFolder");
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->text().toStdString(), "On this machine: " + root.text() + "DEMO/");

    // The button runs a modal file dialog, so a timer firing every 10 ms inside that dialog's loop
    // records the folder it opened at and rejects it, which lets click() return.
    QString opened;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            opened = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    watch.start(10);
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(opened.toStdString(), (root.path() / "DEMO").string());
    EXPECT_EQ(w.folderEdit()->text(), "C:\\ORVR\\DEMO\\") << "a cancelled choice leaves the field";

    // A folder that is gone opens the chooser at the nearest one above it.
    EXPECT_EQ(app::chooserStartFolder("C:\\ORVR\\DEMO\\GONE\\"), (root.path() / "DEMO").string());
    // Restores the default settings so this test's path mapping does not reach later tests.
    session::useSettings(session::defaultSettings());
}
