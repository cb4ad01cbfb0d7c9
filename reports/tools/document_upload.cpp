#include "reports/tools/document_upload.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <stdexcept>

#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/error_text.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/tools/hotel_words.h"
#include "reports/tools/reached_databases.h"
#include "platform/sql/errors.h"

namespace reports::tools {
namespace {

std::optional<std::string> desktopChooser(const FileDialogRequest& r) {
    QString chosen = QFileDialog::getOpenFileName(nullptr, QString::fromStdString(r.title),
                                                  QString::fromStdString(r.folder), QString::fromStdString(r.filter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

FileChooser& chooserSlot() {
    static FileChooser chooser = desktopChooser;
    return chooser;
}

// The design statement of the documents query: it selects no real document.
const char* kDocumentsStatement = "select * from Documents where document = '9999'";

constexpr std::string_view kUploadStatementRefused =
    "The hotel's database lacks the DOCUMENTS table or a column the upload writes: have it brought up to date, or "
    "untick the hotel.";

std::string uploadFailed(const std::string& code, const std::string& name) {
    return "Cannot upload the document to " + hotelLabel(code, name);
}

// What the ticked hotels hold when the upload stopped at hotel `code`, of
// database `stopped`: the hotels whose databases hold it, to untick before OK
// is pressed again, and those that may (`stoppedMayHold`: the stopped hotel's
// database may have stored it; the reason says so), to look at once those that
// may be theirs and hold none have it.
std::string holdersNow(const ReachedDatabases& holding, const std::string& code, const DatabaseName& stopped,
                       bool stoppedMayHold, const std::vector<TickedDatabase>& past) {
    std::vector<std::string> holders = holding.hotels(), unknown, none;
    // Its row may reach a database that took it through another hotel, or a later hotel's.
    switch (holding.standOf(stopped, nullptr, false)) {
        case Stand::Took: holders.push_back(code); break;
        case Stand::Unknown: unknown.push_back(code); break;
        default:
            if (!stopped.known && !mayShareItsDatabase(holding, past, stopped).empty()) unknown.push_back(code);
            break;
    }
    for (const TickedDatabase& hotel : past) {
        switch (holding.standOf(hotel.database, &stopped, stoppedMayHold)) {
            case Stand::Took: holders.push_back(hotel.code); break;
            case Stand::Stopped:
                if (stoppedMayHold) unknown.push_back(hotel.code);
                break;
            case Stand::Unknown: unknown.push_back(hotel.code); break;
            case Stand::Untouched:
                if (!hotel.database.absent) none.push_back(hotel.code);
                break;
        }
    }
    const bool one = holders.size() == 1, oneUnknown = unknown.size() == 1;
    const std::string mayBe =
        (holders.empty() && !stoppedMayHold ? "" : "one that holds the document") +
        std::string(none.empty() ? "" : (holders.empty() && !stoppedMayHold ? "that of " : " or that of ") + hotelsNamed(none, "or"));
    // Nothing may have been sent to the unknown ones: the words ask for no upload "again".
    return sentences(
        {holders.empty() ? ""
                         : capitalised(hotelsNamed(holders)) + (one ? " holds" : " hold") + " it now: untick " +
                               (one ? "it" : "them") + " before pressing OK again.",
         unknown.empty() ? ""
                         : "Which database " + hotelsNamed(unknown) + (oneUnknown ? " is" : " are") +
                               " kept in cannot be told here, and it may be " + mayBe + ": " +
                               (none.empty() ? "" : "upload the document to " + hotelsNamed(none) +
                                                        " first, in a run without " + hotelsNamed(unknown) + ", then ") +
                               "look at the DOCUMENTS " + (oneUnknown ? "table of " : "tables of ") +
                               hotelsNamed(unknown) + " before uploading it there."});
}

}  // namespace

const FileChooser& documentChooser() { return chooserSlot(); }

DocumentChooserOverride::DocumentChooserOverride(FileChooser chooser) : previous_(std::move(chooserSlot())) {
    chooserSlot() = std::move(chooser);
}
DocumentChooserOverride::~DocumentChooserOverride() { chooserSlot() = std::move(previous_); }

std::string fileNamePart(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

int StoreDocument(const ToolRun& run, const Document& document) {
    const std::string name = fileNamePart(document.path);
    if (name.empty()) {
        screen().message(kNoDocumentChosen);
        return 0;
    }
    if (run.unit.SelectedLocCodes.empty()) {
        screen().message(kNoHotelTicked);
        return 0;
    }
    std::string bytes;
    try {
        bytes = core::readFile(session::mapStoredPath(document.path));
    } catch (const std::exception& e) {
        throw std::runtime_error("The document " + document.path + " could not be read (" + e.what() +
                                 "); nothing was stored.");
    }
    // The document goes once into each database, whichever of its hotels are
    // ticked and however their rows reach it: a hotel holds it when its database does.
    int stored = 0;
    ReachedDatabases holding;
    // What stands against a document stored at a hotel (its flush to the disk
    // failed there): told with the upload's end, or with its failure.
    std::vector<std::string> savedNotes;
    const std::vector<std::string>& codes = run.unit.SelectedLocCodes;
    for (size_t at = 0; at < codes.size(); ++at) {
        HotelStep step;
        try {
            step = ConnectToHotel(run.unit, run.session, "UploadDocument", codes[at]);
        } catch (const std::exception& e) {
            const UnreachedHotel unreached = unreachedHotel(run, at);
            const THotelEntry* entry = run.unit.findHotel(codes[at]);
            throwHotelFailure(describeHotelFailure(uploadFailed(codes[at], entry ? entry->name() : ""), {}, e,
                                                   kUploadStatementRefused,
                                                   holdersNow(holding, codes[at], unreached.database, false,
                                                              unreached.past),
                                                   HotelAccess::Write, Untick::CallerSays));
        }
        if (!step.code.empty()) run.show("Label7", "Processing " + step.code);
        if (!step.process) continue;
        // Nothing is stored where the database cannot be reached, nor, where it
        // is not told by what it is, where it may be another ticked hotel's.
        const auto stopUnstored = [&](const DatabaseName& stopped, const std::vector<TickedDatabase>& past,
                                      const std::exception& cause) {
            throwHotelFailure(describeHotelFailure(uploadFailed(step.code, step.name), step.folder, cause,
                                                   kUploadStatementRefused,
                                                   holdersNow(holding, codes[at], stopped, false, past),
                                                   HotelAccess::Write, Untick::CallerSays));
        };
        DatabaseName database;
        try {
            database = run.session.database();
        } catch (const sql::NotSent& e) {
            stopUnstored(run.session.databaseOrSpelling(), databasesFrom(run, at + 1), e);
        }
        if (holding.holds(database)) {
            holding.took(codes[at], database);
            continue;
        }
        if (!database.known) {
            const std::vector<TickedDatabase> past = databasesFrom(run, at + 1);
            if (!mayShareItsDatabase(holding, past, database).empty())
                stopUnstored(database, past, std::runtime_error(database.why));
        }
        HotelAccess access = HotelAccess::Read;
        try {
            auto q = run.hotelQuery(kDocumentsStatement, "DOCUMENTS", "AUTOID");
            q->open();
            access = HotelAccess::Write;
            q->append();
            (*q)["document"].setValue(name);
            (*q)["description"].setValue(document.description);
            (*q)["uploadedby"].setValue(MyGlobals::UserFullName);
            (*q)["uploaddate"].setValue(core::today());
            (*q)["mergefrom"].setValue(document.mergeFrom);
            (*q)["documentimage"].setValue(core::Value(bytes));
            try {
                q->post();
                q->resolve();
            } catch (const sql::SavedWithNote& saved) {
                savedNotes.push_back("At " + hotelLabel(step.code, step.name) + ": " + saved.what());
            }
        } catch (const std::exception& e) {
            // A connection lost once the row went whole may have stored it: the reason says so.
            const bool mayHold = dynamic_cast<const sql::ConnectionError*>(&e) && !dynamic_cast<const sql::NotSent*>(&e);
            std::vector<std::string> told{holdersNow(holding, codes[at], database, mayHold, databasesFrom(run, at + 1))};
            told.insert(told.end(), savedNotes.begin(), savedNotes.end());
            throwHotelFailure(describeHotelFailure(uploadFailed(step.code, step.name), step.folder, e,
                                                   kUploadStatementRefused, sentences(told), access,
                                                   Untick::CallerSays));
        }
        ++stored;
        holding.took(codes[at], database);
    }
    if (!savedNotes.empty()) screen().message(sentences(savedNotes));
    return stored;
}

void UploadDocument(TReports2& form) {
    HotelSession session;
    Document document{form.text("Edit1"), form.text("Edit3"), form.text("cxComboBox1")};
    if (StoreDocument(formRun(form, session), document) > 0) screen().message(kDocumentStored);
    cxButton5Click(form);
    form.setProgress("Label7", "All Finished");
}

void BitBtn3Click(TReports2& form) {
    try {
        FileDialogRequest request{"Select a document to upload", session::settings().documentFolder,
                                  "Document files (*.doc*)"};
        if (auto chosen = documentChooser()(request)) form.edit("Edit1")->setText(QString::fromStdString(*chosen));
    } catch (const std::exception&) {
        screen().message(kDocumentParseError);
    }
}

void cxButton5Click(TReports2& form) {
    form.edit("Edit1")->clear();
    form.edit("Edit3")->clear();
    form.groupBox("cxGroupBox1")->hide();
}

}  // namespace reports::tools
