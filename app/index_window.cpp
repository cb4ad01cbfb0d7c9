#include "app/index_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/error_box.h"
#include "app/hotels_index.h"
#include "platform/ui/prompts.h"
#include "platform/ui/heading.h"

namespace app {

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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        rebuildHotelsIndex(dataFolder_);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        showFailure(this, "The hotel index was not rebuilt; the old index file is unchanged", e);
        return false;
    }
    QApplication::restoreOverrideCursor();
    status_->setText("All Finished...");
    okButton_->setEnabled(false);
    cancelButton_->setText("Close");
    return true;
}

}  // namespace app
