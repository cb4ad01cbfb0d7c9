#pragma once
// The document upload (code "3" of the second report form): the chosen file is
// stored byte for byte, with its name, description, uploader, date and
// merge-from folder, as one new DOCUMENTS row in every ticked hotel.
//
// The file dialog goes through a seam so tests never block:
//
//   reports::tools::DocumentChooserOverride pick(
//       [](const reports::tools::FileDialogRequest&) { return std::optional<std::string>("/tmp/a.doc"); });

#include <functional>
#include <optional>
#include <string>

#include "reports/tools/tool_run.h"

namespace reports {
class TReports2;
}

namespace reports::tools {

inline constexpr const char* kDocumentStored = "Document Stored";
inline constexpr const char* kNoDocumentChosen = "No document was chosen: nothing was stored.";
inline constexpr const char* kNoHotelTicked = "No hotel was ticked: nothing was stored.";
inline constexpr const char* kDocumentParseError = "There was an error in the parsing of this document.";

struct FileDialogRequest {
    std::string title;
    std::string folder;  // where the dialog starts
    std::string filter;  // "Document files (*.doc*)"
};
// The chosen file's full path, or nothing when the user cancelled.
using FileChooser = std::function<std::optional<std::string>(const FileDialogRequest&)>;

// The chooser in use: the desktop's open-file dialog unless a test installed another.
const FileChooser& documentChooser();

class DocumentChooserOverride {
public:
    explicit DocumentChooserOverride(FileChooser chooser);
    ~DocumentChooserOverride();
    DocumentChooserOverride(const DocumentChooserOverride&) = delete;
    DocumentChooserOverride& operator=(const DocumentChooserOverride&) = delete;

private:
    FileChooser previous_;
};

struct Document {
    std::string path;         // Edit1
    std::string description;  // Edit3
    std::string mergeFrom;    // cxComboBox1
};

// The text after the last folder separator ("\" or "/").
std::string fileNamePart(const std::string& path);

// Stores the document in every ticked hotel; returns how many rows were stored.
// The file is read once, before any hotel; an unreadable file stores nothing.
int StoreDocument(const ToolRun& run, const Document& document);

void UploadDocument(TReports2& form);
void BitBtn3Click(TReports2& form);  // the browse button
void cxButton5Click(TReports2& form);  // Cancel: clears the fields, hides the group box

}  // namespace reports::tools
