/*
 * Builds the data-folder chooser and runs its OK press. The constructor shows the folder from the
 * settings, then replaces it with the one stored in CRPATH.DBF and keeps that as shown_. browse
 * opens the folder dialog at the nearest existing folder. choose adds the separator and stores the
 * folder. When another user stored a folder meanwhile, it asks what to keep and retries with that
 * folder as the new baseline.
 */
#include "app/data_folder_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data_folder.h"
#include "app/error_box.h"
#include "app/record_change.h"
#include "platform/ui/prompts.h"
#include "platform/ui/heading.h"
#include "session/settings.h"

namespace app {

DataFolderWindow::DataFolderWindow(std::string programFolder, QWidget* parent)
    : QWidget(parent), programFolder_(std::move(programFolder)) {
    setObjectName("LocateFiles");
    setWindowTitle("ORVCR Data Path");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ui::makeHeading("ORVCR Data Path", this));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Data Directory:", this));
    // Starts with the settings' folder choice; the stored folder replaces it below when one is
    // read.
    edit_ = new QLineEdit(QString::fromStdString(session::settings().dataFolderChoice), this);
    edit_->setObjectName("Edit1");
    row->addWidget(edit_, 1);
    auto* browseButton = new QPushButton("...", this);
    browseButton->setObjectName("BitBtn1");
    browseButton->setAutoDefault(false);
    row->addWidget(browseButton);
    layout->addLayout(row);
    // A stored Windows name is shown with the folder it names here.
    auto* mapped = new QLabel(this);
    mapped->setObjectName("MappedFolder");
    mapped->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(mapped);
    // The label stays empty when mapping leaves the text as typed, so it only appears for a path
    // that names another place on this machine.
    const auto showMapped = [mapped](const QString& typed) {
        const std::string here = session::mapStoredPath(typed.toStdString());
        mapped->setText(here == typed.toStdString() ? QString() : "On this machine: " + QString::fromStdString(here));
    };
    connect(edit_, &QLineEdit::textChanged, this, showMapped);

    auto* buttons = new QHBoxLayout;
    auto* okButton = new QPushButton("OK", this);
    okButton->setObjectName("BitBtn2");
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton("Cancel", this);
    cancelButton->setObjectName("BitBtn3");
    cancelButton->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(browseButton, &QPushButton::clicked, this, [this] { browse(); });
    connect(okButton, &QPushButton::clicked, this, [this] { choose(); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { choose(); });
    connect(cancelButton, &QPushButton::clicked, this, &QWidget::close);

    try {
        // Read after the connections, so the label follows the stored text. A read failure leaves
        // shown_ empty and the settings' text in place.
        shown_ = readStoredDataFolder(programFolder_);
        if (shown_) edit_->setText(QString::fromStdString(*shown_));
    } catch (const std::exception& e) {
        showFailure(this, "The stored data folder cannot be read", e);
    }
    // Needed when the text never changed after the connection was made, because textChanged would
    // then not have fired.
    showMapped(edit_->text());
    resize(560, 150);
}

void DataFolderWindow::browse() {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, "Select a Folder", QString::fromStdString(chooserStartFolder(edit_->text().toStdString())));
    // A cancelled dialog returns an empty string and leaves the field as it was.
    if (!chosen.isEmpty()) edit_->setText(chosen);
}

bool DataFolderWindow::choose() {
    const std::string text = chooserFolderText(edit_->text().toStdString());
    // The field shows the text with its trailing separator, as it will be stored.
    edit_->setText(QString::fromStdString(text));
    DataFolderChoice result;
    try {
        result = storeDataFolder(text, programFolder_, shown_);
    } catch (const ds::RecordChanged& changed) {
        // A deleted record offers no values to choose between, so it is reported and nothing is
        // stored.
        if (changed.deleted()) {
            showFailure(this, "The data folder was not stored", changed);
            return false;
        }
        // Another user stored another folder since the window read it.
        const ChangeAnswer answer = askAboutChange(this, changed, [](int) { return QString("Data Directory"); });
        if (answer == ChangeAnswer::Cancel) return false;
        // The other user's folder becomes the new baseline, so the retry compares against it.
        // KeepTheirs also puts that folder in the field, so the retry stores the value it found.
        // The recursion ends once no newer change appears or the user cancels.
        const std::string theirs = changed.differences().front().stored.toString();
        shown_ = theirs;
        if (answer == ChangeAnswer::KeepTheirs) edit_->setText(QString::fromStdString(theirs));
        return choose();
    } catch (const std::exception& e) {
        showFailure(this, "The data folder was not stored", e);
        return false;
    }
    // The warning leaves the window open, with focus back in the field for another try.
    if (result == DataFolderChoice::PathNotFound) {
        ui::showWarning(this, "Error", "Path Not Found!");
        edit_->setFocus();
        return false;
    }
    close();
    return true;
}

}  // namespace app
