#include "reports/tools/document_upload.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <set>
#include <stdexcept>

#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/error_text.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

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
    // ticked: a hotel holds it when its database does.
    int stored = 0;
    std::set<std::string> databases;
    std::vector<std::string> holding;
    const std::vector<std::string>& codes = run.unit.SelectedLocCodes;
    // Said when the upload stops at hotel `at`: those past it count too.
    const auto holdingNow = [&](size_t at) {
        for (size_t next = at + 1; next < codes.size(); ++next)
            if (databases.count(run.databaseOf(codes[next]))) holding.push_back(codes[next]);
        if (holding.empty()) return std::string();
        std::string told = "Hotels that hold it now:";
        for (const std::string& code : holding) told += " " + code;
        return told + ".";
    };
    for (size_t at = 0; at < codes.size(); ++at) {
        HotelStep step;
        try {
            step = ConnectToHotel(run.unit, run.session, "UploadDocument", codes[at]);
        } catch (const std::exception& e) {
            const ErrorText shown = errorText(e);
            const std::string holds = holdingNow(at);
            throwHotelFailure({holds.empty() ? shown.text : shown.text + " " + holds, shown.details});
        }
        if (!step.code.empty()) run.show("Label7", "Processing " + step.code);
        if (!step.process) continue;
        const std::string database = run.session.databaseKey();
        if (databases.count(database)) {
            holding.push_back(codes[at]);
            continue;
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
            q->post();
            q->resolve();
        } catch (const std::exception& e) {
            throwHotelFailure(describeHotelFailure("The document was not stored in " + hotelLabel(step.code, step.name),
                                                   step.folder, e, kReportStatementRefused, holdingNow(at), access));
        }
        ++stored;
        databases.insert(database);
        holding.push_back(codes[at]);
    }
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
