/*
 * Runs the hotel index rebuild from a small window and reports how it went. rebuild calls
 * rebuildHotelsIndex under a wait cursor. When the table is held elsewhere, windowsHolding
 * searches this program's Hotels and table-browser windows for ones with the same HOTELS.DBF
 * active, so the message can name them. On success the window says it is done and offers only
 * Close.
 */
#include "app/index_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/error_box.h"
#include "app/hotels_index.h"
#include "app/hotels_window.h"
#include "app/local_files.h"
#include "app/table_browser.h"
#include "platform/core/files.h"
#include "platform/xbase/table.h"
#include "platform/ui/prompts.h"
#include "platform/ui/heading.h"

namespace app {
namespace {

// The titles of this program's windows that hold the folder's hotel list open.
QStringList windowsHolding(const std::string& dataFolder) {
    const auto hotels = core::findNoCase(dataFolder, kHotelsTable);
    // No hotel list file in the folder means no window can hold it.
    if (!hotels) return {};
    QStringList titles;
    for (QWidget* w : QApplication::allWidgets()) {
        ds::Dataset* set = nullptr;
        if (auto* form = dynamic_cast<HotelsWindow*>(w)) set = form->recordSet();
        if (auto* browser = dynamic_cast<TableBrowser*>(w)) set = browser->browsedTable();
        auto* table = dynamic_cast<xbase::Table*>(set);
        std::error_code ec;
        // Compared by file identity rather than path text, so different letter case or relative
        // paths still match. A failed comparison sets ec and counts as no match. A repeated title
        // is listed once.
        if (table && table->active() && std::filesystem::equivalent(table->path(), *hotels, ec) &&
            !titles.contains(w->windowTitle()))
            titles << w->windowTitle();
    }
    return titles;
}

}  // namespace

IndexWindow::IndexWindow(std::string dataFolder, QWidget* parent)
    : QWidget(parent), dataFolder_(std::move(dataFolder)) {
    setObjectName("Index");
    setWindowTitle("Index Files");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ui::makeHeading("Index Files", this));
    status_ = new QLabel(this);
    status_->setObjectName("Label2");
    layout->addWidget(status_);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("BitBtn1");
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("BitBtn2");
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    connect(okButton_, &QPushButton::clicked, this, [this] { rebuild(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QWidget::close);
    resize(360, 160);
}

bool IndexWindow::rebuild() {
    // Every exit below restores the cursor a matching number of times, so the override stack stays
    // balanced.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        rebuildHotelsIndex(dataFolder_);
    } catch (const xbase::TableInUseError&) {
        QApplication::restoreOverrideCursor();
        // Said with the window that holds it, here or in another copy, and what to do.
        const QStringList here = windowsHolding(dataFolder_);
        const QString where =
            here.isEmpty()
                ? QString("another copy of this program (its Hotels or Browse Files window) or another program has it "
                          "open. Close it there")
                : "this program's window \"" + here.join("\", \"") + "\" has it open. Close " +
                      (here.size() > 1 ? "them" : "that window");
        // The advice is wrapped in a runtime_error so it appears in the same failure box as other
        // errors, under the heading that the old file is unchanged.
        showFailure(this, "The hotel index was not rebuilt; the old index file is unchanged",
                    std::runtime_error(std::string(kHotelsTable) + " cannot be opened exclusively: " +
                                       where.toStdString() + " and press OK again."));
        return false;
    } catch (const xbase::StoredWithNote& e) {
        // Rebuilt all the same: told with what stands against it, never as not rebuilt.
        QApplication::restoreOverrideCursor();
        // The cursor is released while the message is shown, then set again before falling through
        // to the success steps.
        ui::showMessage(this, QString::fromUtf8(e.what()));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        showFailure(this, "The hotel index was not rebuilt; the old index file is unchanged", e);
        return false;
    }
    QApplication::restoreOverrideCursor();
    status_->setText("All Finished...");
    // OK is disabled after success so the rebuild cannot be started again from this window.
    okButton_->setEnabled(false);
    cancelButton_->setText("Close");
    return true;
}

}  // namespace app
