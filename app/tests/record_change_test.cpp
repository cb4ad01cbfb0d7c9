// Two users on one data folder: what the windows that edit stored records do
// when the other user changed or deleted the record since the window read it.
// The other user is a second open of the same table.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTableView>

#include <functional>
#include <map>
#include <memory>

#include "app/call_codes_window.h"
#include "app/data_folder.h"
#include "app/data_folder_window.h"
#include "app/hotels_window.h"
#include "app/table_browser.h"
#include "app/tests/test_support.h"
#include "platform/ui/prompts.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/local_tables.h"
#include "session/my_globals.h"

using apptest::TempFolder;
using core::Value;

namespace {

// Every prompt answered by the test and written down.
struct Answers {
    // Returned for every multi-choice question whatever its caption; the default 2 means an
    // unexpected question cancels.
    int choice = 2;             // the changed-record box: 0 keep theirs, 1 overwrite, 2 cancel
    // Returned only for yes/no questions captioned "Record Changed"; every other yes/no question
    // is answered true.
    bool overwriteOrDelete = false;  // the yes/no box about a changed record
    // asked records "caption|text" for both kinds of question; told records the text of plain
    // messages.
    std::vector<std::string> asked, told;
    // Slots by position: yes/no questions, messages, an empty third slot, then the multi-choice
    // question with its list of choices.
    ui::PromptOverride override_{{
        [this](const QString& caption, const QString& text) {
            asked.push_back((caption + "|" + text).toStdString());
            return caption == "Record Changed" ? overwriteOrDelete : true;
        },
        [this](const QString&, const QString& text) { told.push_back(text.toStdString()); },
        nullptr,
        [this](const QString& caption, const QString& text, const QStringList&) {
            asked.push_back((caption + "|" + text).toStdString());
            return choice;
        },
    }};
    // rfind at position 0 is a prefix test: it counts questions whose caption is exactly "Record
    // Changed", from either kind of prompt.
    size_t changeQuestions() const {
        size_t n = 0;
        for (const auto& a : asked) n += a.rfind("Record Changed|", 0) == 0;
        return n;
    }
};

// The other user's change or delete of record `recno` of the table.
void otherUser(const std::string& folder, const char* table, int64_t recno, const char* field, const char* value) {
    // A second open of the table plays the other user; a null field deletes the record instead of
    // editing it.
    xbase::Table t(folder, table);
    t.open();
    ASSERT_TRUE(t.gotoRecord(recno));
    if (!field) {
        t.remove();
        return;
    }
    t.edit();
    t[field].setValue(Value(value));
    t.post();
}

// The other user's new record.
void otherAppends(const std::string& folder, const char* table, const char* field, const char* value) {
    // The new record goes to the end of the physical file whatever the index order.
    xbase::Table t(folder, table);
    t.open();
    t.append();
    t[field].setValue(Value(value));
    t.post();
}

// Every live record's value of a field, by record number.
std::map<int64_t, std::string> storedValues(const std::string& folder, const char* table, const char* field) {
    // Walks from first to eof, keyed by physical record number, so two results compare equal
    // whatever order the rows were read in.
    xbase::Table t(folder, table);
    t.open();
    std::map<int64_t, std::string> out;
    for (t.first(); !t.eof(); t.next()) out[t.physicalRecNo()] = t[field].asString();
    return out;
}

// The stored value of a field of record `recno`; "(deleted)" when it is gone.
std::string storedValue(const std::string& folder, const char* table, int64_t recno, const char* field) {
    // gotoRecord failing is reported as "(deleted)", which tests compare against like any stored
    // value.
    xbase::Table t(folder, table);
    t.open();
    return t.gotoRecord(recno) ? t[field].asString() : "(deleted)";
}

// The cast relies on every detail editor used here being a QLineEdit; the text is set directly,
// without keystrokes.
void setText(QWidget* edit, const char* text) { static_cast<QLineEdit*>(edit)->setText(text); }

// A record form window over a two-row table of its own: the user changes
// `mine`, the other user `theirs` or `mine` too.
struct FormKind {
    // Names the case in SCOPED_TRACE output.
    const char* name;
    const char* table;
    std::function<std::unique_ptr<app::RecordForm>(const TempFolder&)> open;
    // mine/myValue are the field and value the user edits; theirSameValue is the other user's
    // value for that field; theirs/theirValue are a different field and value the other user
    // changes.
    const char *mine, *myValue, *theirSameValue, *theirs, *theirValue;
    // Hotels use 2 because CHI01, record 2, comes first in the grid, so the selected second row is
    // NYC01, record 1.
    int64_t firstRowRecno;                   // the record the grid's first row shows
    const char *sortingField, *sortingFirst;  // a new record with this value comes first in the grid's order
    // When false, the CellEdit change is skipped for this form.
    bool editableInPlace;
    const char* shownAs;  // how messages name the record of the grid's second row
};

// Creates a two-record HOTELS.DBF, NYC01 as record 1 and CHI01 as record 2, both with MISC2 "Ann",
// then opens the window on it.
std::unique_ptr<app::RecordForm> openHotels(const TempFolder& folder) {
    const auto& hotels = schema::local::hotels();
    xbase::Table::create(folder.path(), "HOTELS.DBF", hotels.fieldDefs(schema::Dialect::Xbase));
    {
        xbase::Table t(folder.text(), "HOTELS.DBF");
        t.open();
        for (auto [code, name, order] : {std::array{"NYC01", "New York", "02"}, {"CHI01", "Chicago", "01"}}) {
            t.append();
            t["LOCCODE"].setValue(code);
            t["LOCNAME"].setValue(name);
            t["ORDER"].setValue(order);
            t["MISC2"].setValue("Ann");
            t.post();
        }
        // The tags are built once both records exist.
        for (const auto& tag : hotels.tags) t.addIndex(tag.name, tag.keyExpression);
    }
    auto w = std::make_unique<app::HotelsWindow>();
    EXPECT_TRUE(w->openTable(folder.text()));
    return w;
}

// makeTable writes TEL as record 1 and APT as record 2; the grid's second row is APT.
std::unique_ptr<app::RecordForm> openCallCodes(const TempFolder& folder) {
    apptest::makeTable(folder.path(), "CALLCODE.DBF", schema::local::callCodes().fieldDefs(schema::Dialect::Xbase),
                       {{"TEL", "Telephone"}, {"APT", "Appointment"}});
    auto w = std::make_unique<app::CallCodesWindow>();
    EXPECT_TRUE(w->openTables(folder.text()));
    return w;
}

// Hotels: the user sets ORDER to "09" while the other user sets it to "05" or MISC2 to "Bea". Call
// codes: SALE_DESC "Phone" against "Call", and SALE_CODE "TLF" as the other field.
const FormKind kForms[] = {
    {"hotels", "HOTELS.DBF", openHotels, "ORDER", "09", "05", "MISC2", "Bea", 2, "LOCNAME", "Aaa Hotel", true,
     "the hotel NYC01 \"New York\""},
    {"call codes", "CALLCODE.DBF", openCallCodes, "SALE_DESC", "Phone", "Call", "SALE_CODE", "TLF", 1, "SALE_CODE", "AAA",
     false, "the call code APT"},
};

// A form on the second row of its table, the other user and the answers.
struct FormRun {
    // Refers to a kForms entry, which outlives every run.
    const FormKind& kind;
    QApplication& app = apptest::application();
    TempFolder folder;
    Answers answers;
    // Members initialise in declaration order, so kind, the application, folder and answers are
    // ready before open runs; moving w above them would open against an unconstructed folder.
    std::unique_ptr<app::RecordForm> w = kind.open(folder);
    int64_t recno = 0;

    // Selecting the second row at the column of mine makes it current; physicalRecNo then gives
    // its record, 1 for NYC01 and 2 for APT.
    explicit FormRun(const FormKind& k) : kind(k) {
        w->grid()->setCurrentIndex(w->model()->index(1, w->recordSet()->fieldIndex(kind.mine)));
        // The cast expects the record set to be an xbase::Table.
        recno = static_cast<xbase::Table*>(w->recordSet())->physicalRecNo();
    }
    // Acts on this run's own record and table in its folder.
    void other(const char* field, const char* value) { otherUser(folder.text(), kind.table, recno, field, value); }
    std::string stored(const char* field) const { return storedValue(folder.text(), kind.table, recno, field); }
};

// What the other user does between the window reading the record and the user's store.
enum class Other { ChangesAnotherField, ChangesTheSameField, Deletes };

struct EditCase {
    const char* name;
    Other other;
    // Only consulted when the other user changed the same field; other cases never ask it.
    int choice;          // the answer to the changed-record box
    // Also the opposite of editing() afterwards: a store that fails leaves the form in edit mode.
    bool stored;         // ok() says stored
    bool mineStays;      // the user's value is stored (else the other user's)
};

// In "both changes kept" choice 2 would cancel, but no question is asked, so both values are
// stored.
const EditCase kEdits[] = {
    {"both changes kept", Other::ChangesAnotherField, 2, true, true},
    {"keep theirs", Other::ChangesTheSameField, 0, true, false},
    {"overwrite with mine", Other::ChangesTheSameField, 1, true, true},
    {"cancel", Other::ChangesTheSameField, 2, false, false},
    {"deleted meanwhile", Other::Deletes, 2, false, false},
};

TEST(RecordChange, AFormStoresOnlyWhatItsUserChangedAndAsksAboutTheSameField) {
    for (const FormKind& kind : kForms) {
        for (const EditCase& c : kEdits) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            FormRun run(kind);
            // The edit starts and the user's value is typed before the other user acts, so the
            // window holds the record as it was first read.
            run.w->edit();
            ASSERT_TRUE(run.w->editing());
            setText(run.w->detailEdit(kind.mine), kind.myValue);
            if (c.other == Other::ChangesAnotherField) run.other(kind.theirs, kind.theirValue);
            if (c.other == Other::ChangesTheSameField) run.other(kind.mine, kind.theirSameValue);
            if (c.other == Other::Deletes) run.other(nullptr, nullptr);
            run.answers.choice = c.choice;

            EXPECT_EQ(run.w->ok(), c.stored);
            EXPECT_EQ(run.w->editing(), !c.stored);
            // One question only when both users changed the same field; a change to another field
            // merges silently.
            EXPECT_EQ(run.answers.changeQuestions(), c.other == Other::ChangesTheSameField ? 1u : 0u);
            // A record deleted meanwhile is not recreated; the message names it through shownAs.
            if (c.other == Other::Deletes) {
                EXPECT_EQ(run.stored(kind.mine), "(deleted)");
                EXPECT_EQ(run.answers.told, std::vector<std::string>{"The record was not stored:\nAnother user deleted " +
                                                                     std::string(kind.shownAs) + " since it was read."});
                continue;
            }
            EXPECT_EQ(run.answers.told, std::vector<std::string>{});
            // Hotels, "keep theirs" and "cancel" leave ORDER "05"; "overwrite with mine" and "both
            // changes kept" store "09".
            EXPECT_EQ(run.stored(kind.mine), c.mineStays ? kind.myValue : kind.theirSameValue);
            if (c.other == Other::ChangesAnotherField) {
                EXPECT_EQ(run.stored(kind.theirs), kind.theirValue);
            }
            // The question must quote both values, their "05" and yours "09" for hotels.
            if (c.other == Other::ChangesTheSameField && !run.answers.asked.empty()) {
                const std::string& question = run.answers.asked.back();
                EXPECT_NE(question.find(std::string("\"") + kind.theirSameValue + "\""), std::string::npos) << question;
                EXPECT_NE(question.find(std::string("yours \"") + kind.myValue + "\""), std::string::npos) << question;
            }
        }
    }
}

TEST(RecordChange, AFormDeletesAChangedRecordOnlyWhenToldToAndSaysWhenItIsGone) {
    struct DeleteCase {
        const char* name;
        bool deleted;  // the other user deleted it (else changed it)
        bool anyway;   // the answer to "delete it anyway?"
    };
    for (const FormKind& kind : kForms) {
        for (const DeleteCase& c : {DeleteCase{"changed, kept", false, false}, DeleteCase{"changed, deleted", false, true},
                                    DeleteCase{"deleted meanwhile", true, false}}) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            FormRun run(kind);
            // A changed record gets theirValue in theirs; a deleted one gets nullptr as the field,
            // which deletes it.
            run.other(c.deleted ? nullptr : kind.theirs, kind.theirValue);
            run.answers.overwriteOrDelete = c.anyway;
            run.w->remove();
            // A changed record asks one "Record Changed" question; a record already gone asks none
            // and says so instead.
            EXPECT_EQ(run.answers.changeQuestions(), c.deleted ? 0u : 1u);
            EXPECT_EQ(run.answers.told.size(), c.deleted ? 1u : 0u);
            if (c.deleted) {
                EXPECT_EQ(run.answers.told.at(0), "The record was not deleted:\nAnother user deleted " +
                                                      std::string(kind.shownAs) + " since it was read.");
            }
            // Call codes "changed, kept": SALE_CODE stays "TLF"; "changed, deleted" and "deleted
            // meanwhile" both read "(deleted)".
            EXPECT_EQ(run.stored(kind.theirs), c.deleted || c.anyway ? "(deleted)" : kind.theirValue);
        }
    }
}

// What another copy of the program did to the other records since the window read the table.
enum class Moved { AddedOneSortingFirst, DeletedTheFirstRow };

// The window's change of the record it shows, through its grid's row.
enum class Change { EditAndOk, CellEdit, Delete };

// Stores the window's change and tells whether it went through.
bool changeShown(FormRun& run, Change change) {
    // Returns whether the window reports the change as stored; Delete always returns true and is
    // judged by the stored values alone.
    switch (change) {
        case Change::EditAndOk:
            run.w->edit();
            // If edit mode did not start, nothing is typed and the change counts as failed.
            if (!run.w->editing()) return false;
            setText(run.w->detailEdit(run.kind.mine), run.kind.myValue);
            return run.w->ok();
        case Change::CellEdit: {
            // Goes through the grid's model on the second row, not through the detail editor.
            auto* model = run.w->grid()->model();
            return model->setData(model->index(1, run.w->recordSet()->fieldIndex(run.kind.mine)),
                                  QString(run.kind.myValue), Qt::EditRole);
        }
        case Change::Delete: run.w->remove(); return true;
    }
    return false;
}

TEST(RecordChange, AFormChangesTheRecordItShowsAfterAnotherCopyAddedOrDeletedOthers) {
    for (const FormKind& kind : kForms) {
        for (Moved moved : {Moved::AddedOneSortingFirst, Moved::DeletedTheFirstRow}) {
            for (Change change : {Change::EditAndOk, Change::CellEdit, Change::Delete}) {
                // Call codes do not edit in place, so the hotels form alone runs CellEdit.
                if (change == Change::CellEdit && !kind.editableInPlace) continue;
                SCOPED_TRACE(std::string(kind.name) + (moved == Moved::AddedOneSortingFirst ? ", added" : ", deleted") +
                             ", change " + std::to_string(int(change)));
                FormRun run(kind);
                // Either a record that sorts first is added or the first row's record is deleted;
                // both move the shown record to another row index.
                if (moved == Moved::AddedOneSortingFirst)
                    otherAppends(run.folder.text(), kind.table, kind.sortingField, kind.sortingFirst);
                else
                    otherUser(run.folder.text(), kind.table, kind.firstRowRecno, nullptr, nullptr);
                // Hotels after an add hold records 1 to 3; expected sets record 1's ORDER to "09",
                // or drops record 1 for Delete.
                auto expected = storedValues(run.folder.text(), kind.table, kind.mine);
                if (change == Change::Delete) expected.erase(run.recno);
                else expected[run.recno] = kind.myValue;

                EXPECT_TRUE(changeShown(run, change));
                // Only the delete confirmation is asked: the shown record itself was not changed,
                // so no Record Changed question.
                EXPECT_EQ(run.answers.asked.size(), change == Change::Delete ? 1u : 0u) << "only: delete this record?";
                EXPECT_EQ(run.answers.told, std::vector<std::string>{});
                // The whole map is compared, so a change stored on the wrong record fails.
                EXPECT_EQ(storedValues(run.folder.text(), kind.table, kind.mine), expected);
            }
        }
    }
}

// Browse Files edits cells in place and deletes at once.
struct BrowserRun {
    // Declared before the folders and w so the application exists when the browser is built.
    QApplication& app = apptest::application();
    TempFolder data, hotel;
    Answers answers;
    std::unique_ptr<app::TableBrowser> w;

    // HOTELS.DBF in data has one record, NYC01, whose DATAPATH names the hotel folder holding
    // FILES.DBF with a.doc as record 1 and b.doc as record 2.
    BrowserRun() {
        const auto& hotels = schema::local::hotels();
        xbase::Table::create(data.path(), "HOTELS.DBF", hotels.fieldDefs(schema::Dialect::Xbase));
        {
            xbase::Table t(data.text(), "HOTELS.DBF");
            t.open();
            t.append();
            t["LOCCODE"].setValue("NYC01");
            t["DATAPATH"].setValue(hotel.text());
            t.post();
            for (const auto& tag : hotels.tags) t.addIndex(tag.name, tag.keyExpression);
        }
        apptest::makeTable(hotel.path(), "FILES.DBF",
                           {{"FILE_NAME", ds::FieldType::String, 12}, {"FILE_DESC", ds::FieldType::String, 30}},
                           {{"a.doc", "First"}, {"b.doc", "Second"}});
        w = std::make_unique<app::TableBrowser>(data.text(), data.text());
        EXPECT_TRUE(w->fillHotelList());
        w->hotelList()->item(0)->setCheckState(Qt::Checked);
        w->tableNameEdit()->setText("FILES.DBF");
        EXPECT_TRUE(w->openTable());
        // The browser then shows b.doc, record 2, on the selected second row.
        w->grid()->setCurrentIndex(w->grid()->model()->index(1, 0));
    }
    // Always targets record 2, the one the browser shows.
    void other(const char* field, const char* value) { otherUser(hotel.text(), "FILES.DBF", 2, field, value); }
    std::string stored(const char* field) const { return storedValue(hotel.text(), "FILES.DBF", 2, field); }
    // Column 1 is FILE_DESC, as the stored checks after each edit show.
    bool editCell(int column, const char* value) {
        auto* model = w->grid()->model();
        return model->setData(model->index(1, column), QString(value), Qt::EditRole);
    }
};

TEST(RecordChange, BrowseFilesCellEditsKeepAnotherUsersChangeOrAsk) {
    struct CellCase {
        const char* name;
        Other other;
        bool overwrite;
        // For "both changes kept" the other user's "c.doc" and the user's "Mine" are both stored.
        const char *name0, *desc;  // stored afterwards; name0 "(deleted)" when gone
    };
    for (const CellCase& c : {CellCase{"both changes kept", Other::ChangesAnotherField, false, "c.doc", "Mine"},
                              CellCase{"keep theirs", Other::ChangesTheSameField, false, "b.doc", "Theirs"},
                              CellCase{"overwrite with mine", Other::ChangesTheSameField, true, "b.doc", "Mine"},
                              CellCase{"deleted meanwhile", Other::Deletes, false, "(deleted)", "(deleted)"}}) {
        SCOPED_TRACE(c.name);
        BrowserRun run;
        if (c.other == Other::ChangesAnotherField) run.other("FILE_NAME", "c.doc");
        if (c.other == Other::ChangesTheSameField) run.other("FILE_DESC", "Theirs");
        if (c.other == Other::Deletes) run.other(nullptr, nullptr);
        run.answers.overwriteOrDelete = c.overwrite;
        // The cell edit reports true only when the value was stored.
        EXPECT_EQ(run.editCell(1, "Mine"), c.other == Other::ChangesAnotherField || c.overwrite);
        EXPECT_EQ(run.answers.changeQuestions(), c.other == Other::ChangesTheSameField ? 1u : 0u);
        EXPECT_EQ(run.answers.told.size(), c.other == Other::Deletes ? 1u : 0u);
        if (c.other == Other::Deletes) {
            // The record is named by the FILE_NAME value read earlier, "b.doc", and its table.
            EXPECT_EQ(run.answers.told.at(0), "The change was not stored:\nAnother user deleted the record FILE_NAME "
                                              "\"b.doc\" in FILES.DBF since it was read.");
        }
        EXPECT_EQ(run.stored("FILE_NAME"), c.name0);
        EXPECT_EQ(run.stored("FILE_DESC"), c.desc);
        // After "keep theirs" the grid is refreshed to show "Theirs", not the user's rejected
        // value.
        if (c.other == Other::ChangesTheSameField && !c.overwrite) {
            EXPECT_EQ(run.w->grid()->model()->index(1, 1).data().toString(), "Theirs") << "the grid shows theirs";
        }
    }
}

TEST(RecordChange, BrowseFilesDeletesAChangedRecordOnlyWhenToldTo) {
    for (bool anyway : {false, true}) {
        BrowserRun run;
        run.other("FILE_DESC", "Theirs");
        run.answers.overwriteOrDelete = anyway;
        // Delete returns true only when told to delete anyway; either way one "Record Changed"
        // question is asked.
        EXPECT_EQ(run.w->deleteRecord(), anyway);
        EXPECT_EQ(run.answers.changeQuestions(), 1u);
        EXPECT_EQ(run.stored("FILE_DESC"), anyway ? "(deleted)" : "Theirs");
    }
    // A record deleted meanwhile is reported and deleteRecord returns false.
    BrowserRun run;
    run.other(nullptr, nullptr);
    EXPECT_FALSE(run.w->deleteRecord());
    EXPECT_EQ(run.answers.told, std::vector<std::string>{"The record was not deleted:\nAnother user deleted the record "
                                                         "FILE_NAME \"b.doc\" in FILES.DBF since it was read."});
}

TEST(RecordChange, BrowseFilesChangesTheRowItShowsAfterAnotherCopyAddedOrDeletedOthers) {
    // The table's order is the records' own: a new record comes last, after the row shown.
    for (bool alsoAdds : {false, true}) {
        for (bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(alsoAdds ? "deleted one, added one" : "deleted one") +
                         (deleting ? ", delete" : ", cell edit"));
            BrowserRun run;
            // Record 1 goes first, so the shown record moves from the second row to the first.
            otherUser(run.hotel.text(), "FILES.DBF", 1, nullptr, nullptr);
            if (alsoAdds) otherAppends(run.hotel.text(), "FILES.DBF", "FILE_NAME", "0.doc");
            auto expected = storedValues(run.hotel.text(), "FILES.DBF", "FILE_DESC");
            if (deleting) expected.erase(2);
            else expected[2] = "Mine";

            EXPECT_TRUE(deleting ? run.w->deleteRecord() : run.editCell(1, "Mine"));
            // No question at all, not even for deleting: Browse Files deletes at once.
            EXPECT_EQ(run.answers.asked, std::vector<std::string>{});
            EXPECT_EQ(run.answers.told, std::vector<std::string>{});
            EXPECT_EQ(storedValues(run.hotel.text(), "FILES.DBF", "FILE_DESC"), expected);
        }
    }
}

TEST(RecordChange, TheDataFolderChooserAsksBeforeReplacingAnotherUsersChoice) {
    struct FolderCase {
        const char* name;
        bool typed;   // the user typed another folder (else left the one shown)
        int choice;
        bool closed;  // choose() stored and the window closes
        bool mineStored;
        // 'b' means the data folder stays "/before/" because nothing was chosen.
        char used;  // the folder the program then reads: 's'hown, 'm'ine, 't'heirs, 'b'efore
    };
    for (const FolderCase& c : {FolderCase{"left as shown", false, 2, true, false, 's'},
                                FolderCase{"keep theirs", true, 0, true, false, 't'},
                                FolderCase{"overwrite with mine", true, 1, true, true, 'm'},
                                FolderCase{"cancel", true, 2, false, false, 'b'}}) {
        SCOPED_TRACE(c.name);
        apptest::application();
        TempFolder program, shown, mine, theirs;
        // Every candidate folder holds the same hotels.dbf file, so the cases differ only in which
        // folder is chosen.
        for (const TempFolder* f : {&shown, &mine, &theirs}) apptest::writeText(f->path() / "hotels.dbf", "");
        apptest::makeTable(program.path(), "CRPATH.DBF", schema::local::crPath().fieldDefs(schema::Dialect::Xbase),
                           {{shown.text()}});
        Answers answers;
        answers.choice = c.choice;
        app::DataFolderWindow w(program.text());
        // The other user rewrites PROG_PATH after the window read CRPATH and before the user
        // chooses.
        otherUser(program.text(), "CRPATH.DBF", 1, "PROG_PATH", theirs.text().c_str());
        if (c.typed) w.folderEdit()->setText(QString::fromStdString(mine.text()));
        // A distinct value that only a cancelled choice leaves in place.
        MyGlobals::DataFolder = "/before/";

        EXPECT_EQ(w.choose(), c.closed);
        // A question is asked only when the user typed a folder; left as shown, the window stores
        // nothing and theirs stays in CRPATH.
        EXPECT_EQ(answers.changeQuestions(), c.typed ? 1u : 0u);
        EXPECT_EQ(storedValue(program.text(), "CRPATH.DBF", 1, "PROG_PATH"), c.mineStored ? mine.text() : theirs.text());
        // "left as shown" reads the shown folder although CRPATH now holds theirs; "cancel" keeps
        // "/before/".
        EXPECT_EQ(MyGlobals::DataFolder, c.used == 's'   ? shown.text()
                                         : c.used == 'm' ? mine.text()
                                         : c.used == 't' ? theirs.text()
                                                         : std::string("/before/"));
    }
}

}  // namespace
