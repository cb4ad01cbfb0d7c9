// The catalogue side of the login dialog on a real LOGPATHCR table: opening
// order and index, the maintenance buttons, Add/Edit/Copy/Delete, search.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/login/catalogue_grid.h"
#include "app/login/connection_catalogue.h"
#include "app/login/login_dialog.h"
#include "platform/ui/prompts.h"
#include "app/login/tests/login_fixture.h"
#include "platform/sql/database.h"
#include "platform/sql/table.h"

namespace {

using logintest::CatalogueRow;

// The catalogue tests never reach USERS.
class NoUsers : public login::UsersSource {
public:
    // The throw is how a test sees that Log In reached USERS: the LogIn case below expects this
    // text inside the message the dialog shows.
    ds::Dataset& openUsers() override { throw ds::DatasetError("not used here"); }
    void closeUsers() override {}
};

// Each test runs a dialog over a LOGPATHCR written into a temporary folder, with every prompt
// captured instead of shown.
class Catalogue : public ::testing::Test {
protected:
    // Writes the rows first, with or without the ALIASNAME index, then builds and shows the
    // dialog, so whatever it does on being shown has run before a test looks at it.
    void open(const std::vector<CatalogueRow>& rows, bool withIndex = true) {
        logintest::application();
        logintest::writeCatalogue(dir.path(), rows, withIndex);
        login::LoginServices services;
        services.openCatalogue = [this] { return login::openConnectionCatalogue(dir.path()); };
        services.users = std::make_unique<NoUsers>();
        dialog = std::make_unique<login::LoginDialog>(std::move(services));
        dialog->show();
    }
    // Finds a widget by the design's component name, reporting the name when none matches.
    template <class W>
    W* child(const char* name) {
        W* w = dialog->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Tests the widget's own hidden flag, not visibility through its parents, so a button inside a
    // hidden group still counts as shown unless it was hidden itself.
    bool shown(const char* name) { return !child<QWidget>(name)->isHidden(); }
    // Reads the table from disk through its own sql::Table in ALIASNAME order, so checks see what
    // is stored, not the dialog's dataset; with kThree, column("DATABASE") gives AA, MM, ZZ.
    std::vector<std::string> column(const char* field) {
        sql::Table t(dir.path(), "LOGPATHCR");
        t.setIndexName("ALIASNAME");
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.fieldByName(field).asString());
        return out;
    }
    // Display text of the grid; the columns follow the headers checked below: 0 Code, 1
    // Application Name, 3 IP Address, 4 Port.
    std::string gridText(int row, int column) {
        auto* m = dialog->grid()->model();
        return m->data(m->index(row, column)).toString().toStdString();
    }

    logintest::Folder dir;
    std::unique_ptr<login::LoginDialog> dialog;
    std::vector<QString> messages;
    // Questions are recorded as "caption|text" and answered with `answer`; plain messages are
    // recorded as their text alone. The lambda reads `answer` only when called, after it has been
    // initialised.
    ui::PromptOverride prompts{{[this](const QString& c, const QString& t) {
                                    messages.push_back(c + "|" + t);
                                    return answer;
                                },
                                [this](const QString&, const QString& t) { messages.push_back(t); }}};
    // No by default, so a Delete that does not set it asks and deletes nothing.
    bool answer = false;
};

// Another copy of the program, changing the catalogue through its own connection.
struct OtherCopy {
    // Each statement opens its own sql::Database on the folder, so the change bypasses the
    // dialog's dataset the way another copy of the program would.
    const logintest::Folder& dir;
    void run(const std::string& statement) const { sql::Database(dir.path()).execute(statement); }
};

// Stored Zulu, Alpha, Mike, but shown in name order, so grid row 1 is Mike and row 2 is Zulu; Mike
// alone names a transport, HTTP.
const std::vector<CatalogueRow> kThree = {{"ZZ", "Zulu", "Remote", "10.0.0.1", 81},
                                          {"AA", "Alpha", "Local", "", 0},
                                          {"MM", "Mike", "Remote", "10.0.0.3", 83, "HTTP"}};

// With no rows all four maintenance buttons show; the picture button then hides them, and a second
// press brings back only cxButton7.
TEST_F(Catalogue, EmptyCatalogueShowsTheFourButtonsAndThePictureButtonToggles) {
    open({});
    for (const char* b : {"cxButton5", "cxButton7", "cxButton8", "cxButton6"}) EXPECT_TRUE(shown(b)) << b;
    QTest::mouseClick(child<QPushButton>("cxButton9"), Qt::LeftButton);
    for (const char* b : {"cxButton5", "cxButton7", "cxButton8", "cxButton6"}) EXPECT_FALSE(shown(b)) << b;
    QTest::mouseClick(child<QPushButton>("cxButton9"), Qt::LeftButton);
    EXPECT_TRUE(shown("cxButton7"));
    for (const char* b : {"cxButton5", "cxButton8", "cxButton6"}) EXPECT_FALSE(shown(b)) << b;
}

// Opening without an index makes ALIASNAME the table's only index, and the dataset starts on its
// first row, Alpha.
TEST_F(Catalogue, MissingIndexIsCreatedAndRowsShowInApplicationNameOrder) {
    open(kThree, false);
    sql::Table t(dir.path(), "LOGPATHCR");
    ASSERT_EQ(t.indexDefs().size(), 1u);
    EXPECT_EQ(t.indexDefs()[0].name, "ALIASNAME");
    // Written Zulu, Alpha, Mike; shown Alpha, Mike, Zulu, with Zulu's code ZZ and port 81 as text
    // in row 2.
    EXPECT_EQ(gridText(0, 1), "Alpha");
    EXPECT_EQ(gridText(1, 1), "Mike");
    EXPECT_EQ(gridText(2, 1), "Zulu");
    EXPECT_EQ(gridText(2, 0), "ZZ");
    EXPECT_EQ(gridText(2, 4), "81");
    EXPECT_EQ(dialog->catalogue()->fieldByName("ALIASNAME").asString(), "Alpha");
    // With rows stored the maintenance buttons start hidden, unlike the empty catalogue above.
    for (const char* b : {"cxButton5", "cxButton7", "cxButton8", "cxButton6"}) EXPECT_FALSE(shown(b)) << b;
    auto* m = dialog->grid()->model();
    std::vector<std::string> headers;
    for (int c = 0; c < m->columnCount(); ++c) headers.push_back(m->headerData(c, Qt::Horizontal).toString().toStdString());
    // Seven columns; the last keeps the field name ALIASPATH as its caption.
    EXPECT_EQ(headers, (std::vector<std::string>{"Code", "Application Name", "Connection", "IP Address", "Port",
                                                 "Comment", "ALIASPATH"}));
}

// Add swaps the login group for the entry editor and hides Log In; cxButton3 is the editor's OK.
TEST_F(Catalogue, AddStartsWithRemoteStandardPort80AndOkStoresTheRow) {
    open(kThree);
    dialog->addEntry();
    EXPECT_TRUE(shown("cxGroupBox2"));
    EXPECT_FALSE(shown("cxGroupBox1"));
    EXPECT_FALSE(shown("cxButton1"));
    EXPECT_EQ(child<QComboBox>("cxDBComboBox1")->currentText(), "Remote");
    EXPECT_EQ(child<QComboBox>("cxDBComboBox2")->currentText(), "STANDARD");
    EXPECT_EQ(child<QLineEdit>("cxDBTextEdit4")->text(), "80");
    QTest::keyClicks(child<QLineEdit>("cxDBTextEdit1"), "bravo1");
    QTest::keyClicks(child<QLineEdit>("cxDBTextEdit2"), "Bravo");
    QTest::mouseClick(child<QPushButton>("cxButton3"), Qt::LeftButton);
    EXPECT_FALSE(shown("cxGroupBox2"));
    EXPECT_TRUE(shown("cxButton1"));
    // The code typed in lower case is stored upper case, and Bravo sorts between Alpha and Mike,
    // at index 1 of the name order.
    EXPECT_EQ(column("DATABASE"), (std::vector<std::string>{"AA", "BRAVO1", "MM", "ZZ"}));
    EXPECT_EQ(column("PORT")[1], "80");
    EXPECT_EQ(column("CONNECTIONTYPE")[1], "Remote");
    EXPECT_EQ(gridText(1, 1), "Bravo");
}

// Copy starts a new row from the selected one: address, port, type and transport come over, the
// code stays empty.
TEST_F(Catalogue, CopyTakesAddressPortTypeAndTransportOnly) {
    open(kThree);
    dialog->grid()->selectRow(1);  // Mike
    dialog->copyEntry();
    EXPECT_EQ(child<QLineEdit>("cxDBTextEdit1")->text(), "");
    EXPECT_EQ(child<QLineEdit>("cxDBTextEdit3")->text(), "10.0.0.3");
    QTest::keyClicks(child<QLineEdit>("cxDBTextEdit2"), "Mike copy");
    dialog->postEntry();
    sql::Table t(dir.path(), "LOGPATHCR");
    t.setIndexName("ALIASNAME");
    t.open();
    // Found by name, since the copied row's empty code cannot pick it out.
    ASSERT_TRUE(t.locate("ALIASNAME", core::Value("Mike copy")));
    EXPECT_EQ(t.fieldByName("PORT").asInteger(), 83);
    EXPECT_EQ(t.fieldByName("TRANSPORT").asString(), "HTTP");
    EXPECT_EQ(t.fieldByName("CONNECTIONTYPE").asString(), "Remote");
    EXPECT_EQ(t.fieldByName("DATABASE").asString(), "");
}

// Edit acts on the current row, Alpha, right after opening; Cancel must leave all three names as
// stored.
TEST_F(Catalogue, EditCancelKeepsTheRowAndABadPortKeepsEditing) {
    open(kThree);
    dialog->editEntry();
    child<QLineEdit>("cxDBTextEdit2")->setText("Changed");
    dialog->cancelEntry();
    EXPECT_EQ(column("ALIASNAME"), (std::vector<std::string>{"Alpha", "Mike", "Zulu"}));

    dialog->editEntry();
    // 70000 lies above 65535: OK must refuse it with one message naming the port, keep the editor
    // open and leave Alpha's stored port at 0.
    child<QLineEdit>("cxDBTextEdit4")->setText("70000");
    dialog->postEntry();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("port")) << messages[0].toStdString();
    EXPECT_TRUE(shown("cxGroupBox2"));
    EXPECT_EQ(column("PORT")[0], "0");
}

// Zulu is row 2; the question's exact caption and text are checked, then only a Yes removes the
// row from both table and grid.
TEST_F(Catalogue, DeleteAsksAndOnlyYesDeletes) {
    open(kThree);
    dialog->grid()->selectRow(2);  // Zulu
    answer = false;
    dialog->deleteEntry();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Delete Code|Delete This Code?");
    EXPECT_EQ(column("DATABASE").size(), 3u);
    answer = true;
    dialog->deleteEntry();
    EXPECT_EQ(column("DATABASE"), (std::vector<std::string>{"AA", "MM"}));
    EXPECT_EQ(dialog->grid()->model()->rowCount(), 2);
}

// Another copy of the program deleted the row shown and added one, which took
// its row id: neither an edit nor a delete of the row shown reaches that one,
// whichever field the edit changes. The user is told the connection shown is
// gone, the list shows what is stored, and the next edit is stored.
TEST_F(Catalogue, AnEditOrDeleteOfARowAnotherCopyReplacedChangesNothingAndSaysWhy) {
    // The same setup runs for an edit and then a delete, each with its own dialog.
    for (bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "edit");
        messages.clear();
        // Each pass writes kThree into a new table, so the row ids the assertion below relies on
        // are the same in both passes.
        sql::Database(dir.path()).execute("DROP TABLE IF EXISTS LOGPATHCR");
        open(kThree);
        dialog->grid()->selectRow(1);  // Mike, the last row stored
        // Mike was the last row written; the row inserted after its deletion takes Mike's row id
        // and matches its type, address and port, so only code and name tell them apart.
        OtherCopy{dir}.run("DELETE FROM LOGPATHCR WHERE DATABASE = 'MM'");
        // The same port as the row shown: only the fields the edit leaves alone tell the rows apart.
        OtherCopy{dir}.run(
            "INSERT INTO LOGPATHCR (DATABASE, ALIASNAME, CONNECTIONTYPE, IP, PORT) "
            "VALUES ('NN', 'November', 'Remote', '10.0.0.3', 83)");
        // Guards the premise: if November got a fresh row id the test would no longer show that a
        // row id alone is not enough.
        ASSERT_EQ(sql::Database(dir.path()).query("SELECT rowid FROM LOGPATHCR WHERE DATABASE = 'NN'").rows.value(0, 0).toInt(),
                  3) << "the fixture lost its point: the insert took a new row id";
        answer = true;
        if (deleting) {
            dialog->deleteEntry();
        } else {
            // The edit changes only the port, a field the two rows shared.
            dialog->editEntry();
            child<QLineEdit>("cxDBTextEdit4")->setText("3001");
            QTest::mouseClick(child<QPushButton>("cxButton3"), Qt::LeftButton);
        }
        // Nothing stored changed: Alpha, November and Zulu keep ports 0, 83 and 81.
        EXPECT_EQ(column("DATABASE"), (std::vector<std::string>{"AA", "NN", "ZZ"}));
        EXPECT_EQ(column("PORT"), (std::vector<std::string>{"0", "83", "81"}));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().toStdString(),
                  std::string(deleting ? "The record was not deleted" : "The record was not stored") +
                      ":\nAnother user deleted the connection \"Mike\" since it was read.");
        // Back to the list, which shows what is stored; the next edit lands.
        EXPECT_FALSE(shown("cxGroupBox2"));
        // The list is read again, so November now fills row 1 of the grid.
        EXPECT_EQ(gridText(1, 1), "November");
        if (!deleting) {
            // After a refused edit the dataset sits on the first row, Alpha, not on November,
            // which holds the edited row's id.
            EXPECT_EQ(dialog->catalogue()->fieldByName("ALIASNAME").asString(), "Alpha")
                << "not on the connection that took the row id";
        }
        // A fresh edit of the row now shown stores port 3002 both on disk and in the grid.
        dialog->grid()->selectRow(1);
        dialog->editEntry();
        child<QLineEdit>("cxDBTextEdit4")->setText("3002");
        dialog->postEntry();
        EXPECT_FALSE(shown("cxGroupBox2"));
        EXPECT_EQ(column("PORT"), (std::vector<std::string>{"0", "3002", "81"}));
        EXPECT_EQ(gridText(1, 4), "3002");
        // The dialog and its dataset go before the next pass drops the table.
        dialog.reset();
    }
}

// The list was empty when the dialog opened, then another copy added a row:
// Edit, Delete and Log In read the list again and show it, naming no file or
// folder, and the row the user then picks is edited, deleted or logged in through.
TEST_F(Catalogue, EditDeleteOrLogInOnAnEmptyListShowsTheRowsAnotherCopyAdded) {
    // The same empty-list situation is tried with each of the three buttons.
    enum class Press { Edit, Delete, LogIn };
    for (Press p : {Press::Edit, Press::Delete, Press::LogIn}) {
        const char* name = p == Press::Edit ? "Edit" : p == Press::Delete ? "Delete" : "Log In";
        SCOPED_TRACE(name);
        messages.clear();
        sql::Database(dir.path()).execute("DROP TABLE IF EXISTS LOGPATHCR");
        open({});
        ASSERT_EQ(dialog->grid()->model()->rowCount(), 0);
        // Added after the dialog read the empty list.
        OtherCopy{dir}.run(
            "INSERT INTO LOGPATHCR (DATABASE, ALIASNAME, CONNECTIONTYPE, IP, PORT) "
            "VALUES ('NN', 'November', 'Remote', '10.0.0.3', 83)");
        answer = true;
        const auto pressIt = [&] {
            if (p == Press::Edit) dialog->editEntry();
            else if (p == Press::Delete) dialog->deleteEntry();
            else dialog->logIn();
        };
        // Each press must read the list again and show the new row instead of acting: no editor,
        // one row in the grid, one message asking to press the same button again.
        pressIt();
        EXPECT_FALSE(shown("cxGroupBox2"));
        EXPECT_EQ(dialog->grid()->model()->rowCount(), 1);
        EXPECT_EQ(column("DATABASE"), std::vector<std::string>{"NN"});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains("press " + QString(name) + " again")) << messages[0].toStdString();
        // The message names no table, file extension or connection error.
        for (const char* word : {"LOGPATHCR", ".va1", "not found", "Problem Connecting"})
            EXPECT_FALSE(messages[0].contains(word)) << word;

        dialog->grid()->selectRow(0);
        // The first Delete removes November; a second Delete, with nothing stored, gets the plain
        // empty-list message instead of a reread.
        if (p == Press::Delete) {
            dialog->deleteEntry();
            EXPECT_TRUE(column("DATABASE").empty());
            EXPECT_EQ(dialog->grid()->model()->rowCount(), 0);
            // Nothing stored, nothing to act on: said so.
            messages.clear();
            dialog->deleteEntry();
            EXPECT_EQ(messages, std::vector<QString>{"There is no connection to delete: the list is empty."});
        } else if (p == Press::Edit) {
            // This time the editor opens on November and the port typed is stored.
            dialog->editEntry();
            ASSERT_TRUE(shown("cxGroupBox2"));
            child<QLineEdit>("cxDBTextEdit4")->setText("3002");
            dialog->postEntry();
            EXPECT_EQ(column("PORT"), std::vector<std::string>{"3002"});
        } else {
            // Through the row shown: its users are asked for (none here).
            messages.clear();
            // Logging in through November asks the users source, whose exception comes back to the
            // user as a message.
            dialog->logIn();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].contains("not used here")) << messages[0].toStdString();
        }
        dialog.reset();
    }
}

// Another copy changed the row shown: the field this edit changes or another
// one. OK asks as the other record windows do, naming the connection; Cancel
// goes back to the editor, whose Cancel shows what is stored, and the next edit
// is stored.
TEST_F(Catalogue, AnEditOfARowAnotherCopyChangedAsksKeepTheirsOverwriteOrCancel) {
    // `choice` is what the three-way question returns; `port` and `ip` are Mike's stored values
    // afterwards.
    struct Case {
        const char* name;
        const char* other;  // the other copy's change of Mike (port 83, address 10.0.0.3)
        int choice;         // 0 keep theirs, 1 overwrite, 2 cancel
        const char* asked;  // the lines of the question naming the fields
        const char *port, *ip;  // stored afterwards
    };
    // When both copies changed the port, the question gives theirs, the old value and yours; for
    // the address only the other copy changed, so it gives theirs and the old value. Keeping
    // theirs on a different field keeps both changes: port 3002 with address 10.9.9.9.
    const Case cases[] = {
        {"same field, keep theirs", "PORT = 3001", 0, "Port: \"3001\" (was \"83\"), yours \"3002\"", "3001", "10.0.0.3"},
        {"same field, overwrite", "PORT = 3001", 1, "Port: \"3001\" (was \"83\"), yours \"3002\"", "3002", "10.0.0.3"},
        {"same field, cancel", "PORT = 3001", 2, "Port: \"3001\" (was \"83\"), yours \"3002\"", "3001", "10.0.0.3"},
        {"other field, keep theirs", "IP = '10.9.9.9'", 0, "IP Address: \"10.9.9.9\" (was \"10.0.0.3\")", "3002",
         "10.9.9.9"},
        {"other field, overwrite", "IP = '10.9.9.9'", 1, "IP Address: \"10.9.9.9\" (was \"10.0.0.3\")", "3002",
         "10.0.0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        sql::Database(dir.path()).execute("DROP TABLE IF EXISTS LOGPATHCR");
        std::vector<std::string> asked;
        // Replaces the fixture's prompts for this pass: messages are recorded, and the three-way
        // question is recorded as "caption|text" and answered with the case's choice.
        ui::PromptOverride choices({nullptr, [&](const QString&, const QString& t) { messages.push_back(t); }, nullptr,
                                    [&](const QString& caption, const QString& t, const QStringList&) {
                                        asked.push_back((caption + "|" + t).toStdString());
                                        return c.choice;
                                    }});
        open(kThree);
        dialog->grid()->selectRow(1);  // Mike
        // Mike is changed after the dialog read it and before Edit is pressed.
        OtherCopy{dir}.run(std::string("UPDATE LOGPATHCR SET ") + c.other + " WHERE DATABASE = 'MM'");
        dialog->editEntry();
        child<QLineEdit>("cxDBTextEdit4")->setText("3002");
        QTest::mouseClick(child<QPushButton>("cxButton3"), Qt::LeftButton);
        ASSERT_EQ(asked.size(), 1u);
        // rfind from position 0 is a starts-with check: caption, connection name and the one
        // changed field, then a blank line; the rest of the text is not checked.
        EXPECT_EQ(asked[0].rfind("Record Changed|Another user changed the connection \"Mike\" since you began editing it:\n    " +
                                     std::string(c.asked) + "\n\n",
                                 0),
                  0u)
            << asked[0];
        // No plain message appears for any choice.
        EXPECT_TRUE(messages.empty());
        // Cancel keeps the typed 3002 in the editor; the editor's own Cancel (cxButton4) reads the
        // list again, so the grid shows 3001, and the next edit starts from 3001 and stores 3003
        // without another question.
        if (c.choice == 2) {
            // Back to editing with what was typed; the editor's Cancel shows what is stored.
            EXPECT_TRUE(shown("cxGroupBox2"));
            EXPECT_EQ(child<QLineEdit>("cxDBTextEdit4")->text(), "3002");
            QTest::mouseClick(child<QPushButton>("cxButton4"), Qt::LeftButton);
            EXPECT_EQ(gridText(1, 4), "3001");
            dialog->grid()->selectRow(1);
            dialog->editEntry();
            EXPECT_EQ(child<QLineEdit>("cxDBTextEdit4")->text(), "3001");
            child<QLineEdit>("cxDBTextEdit4")->setText("3003");
            QTest::mouseClick(child<QPushButton>("cxButton3"), Qt::LeftButton);
            EXPECT_EQ(asked.size(), 1u);
            EXPECT_EQ(column("PORT")[1], "3003");
            dialog.reset();
            continue;
        }
        // Keep and overwrite both close the editor, and disk and grid agree on the resulting port
        // and address.
        EXPECT_FALSE(shown("cxGroupBox2"));
        EXPECT_EQ(column("PORT")[1], c.port);
        EXPECT_EQ(column("IP")[1], c.ip);
        EXPECT_EQ(gridText(1, 4), c.port);
        EXPECT_EQ(gridText(1, 3), c.ip);
        dialog.reset();
    }
}

// Switching between the list and the entry editor leaves the dialog as it was:
// its Edit button stays where the user found it.
TEST_F(Catalogue, AnEntryEditLeavesTheDialogItsSizeAndTheEditButtonInPlace) {
    open(kThree);
    auto* edit = child<QPushButton>("cxButton7");
    // With rows stored the buttons start hidden, so this press shows them; processing events lets
    // the layout settle before size and position are recorded.
    QTest::mouseClick(child<QPushButton>("cxButton9"), Qt::LeftButton);
    QApplication::processEvents();
    const QSize size = dialog->size();
    const QPoint at = edit->mapTo(dialog.get(), QPoint());
    // Each pass opens the editor with Edit and closes it with Cancel, then with OK; after either,
    // the dialog's size and Edit's place within it must be unchanged.
    for (const char* close : {"cxButton4", "cxButton3"}) {  // Cancel, OK
        SCOPED_TRACE(close);
        QTest::mouseClick(edit, Qt::LeftButton);
        QApplication::processEvents();
        QTest::mouseClick(child<QPushButton>(close), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(dialog->size(), size);
        EXPECT_EQ(edit->mapTo(dialog.get(), QPoint()), at);
    }
}

TEST_F(Catalogue, TypingSearchesApplicationNameOrTheCodeAfterItsHeaderClick) {
    // Codes run in a different order from names: by name Alpha B2, Mike A9, Zulu C1.
    open({{"B2", "Alpha", "", "", 0}, {"A9", "Mike", "", "", 0}, {"C1", "Zulu", "", "", 0}});
    dialog->grid()->setFocus();
    // "m" finds Mike at row 1, and the dataset follows the grid to its code A9.
    dialog->grid()->keyboardSearch("m");
    EXPECT_EQ(dialog->grid()->currentIndex().row(), 1);
    EXPECT_EQ(dialog->catalogue()->fieldByName("DATABASE").asString(), "A9");
    // An item view joins keys typed within keyboardInputInterval into one search; waiting longer
    // makes "c" a new search rather than "mc".
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // Emitting the signal stands for a click on the Code header, which moves the search to codes,
    // where "c" finds C1 in row 2.
    emit dialog->grid()->horizontalHeader()->sectionClicked(0);
    dialog->grid()->keyboardSearch("c");
    EXPECT_EQ(dialog->grid()->currentIndex().row(), 2);
}

}  // namespace
