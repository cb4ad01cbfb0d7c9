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
    int stored = 0;
    std::string storedIn;
    for (const std::string& code : run.unit.SelectedLocCodes) {
        HotelStep step = ConnectToHotel(run.unit, run.session, "UploadDocument", code);
        if (!step.code.empty()) run.show("Label7", "Processing " + step.code);
        if (!step.process) continue;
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
            throwHotelFailure(describeHotelFailure(
                "The document was not stored in " + hotelLabel(step.code, step.name), step.folder, e,
                kReportStatementRefused, storedIn.empty() ? "" : "Hotels that hold it now:" + storedIn + ".", access));
        }
        ++stored;
        storedIn += " " + step.code;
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
