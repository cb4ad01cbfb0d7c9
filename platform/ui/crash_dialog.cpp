#include "platform/ui/crash_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/core/files.h"

namespace ui {

CrashDialog::CrashDialog(CrashReport report, std::filesystem::path reportFolder, bool canContinue,
                         QWidget* parent)
    : QDialog(parent), report_(std::move(report)), folder_(std::move(reportFolder)),
      canContinue_(canContinue) {
    setObjectName("CrashDialog");
    setWindowTitle(QApplication::applicationName());
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("An error occurred that the program did not handle:"), this);
    auto* message = new QLabel(QString::fromStdString(report_.error), this);
    message->setObjectName("errorText");
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);

    auto* details = new QPlainTextEdit(QString::fromStdString(formatCrashReport(report_)), this);
    details->setObjectName("reportText");
    details->setReadOnly(true);
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    details->setMinimumSize(560, 220);

    status_ = new QLabel(this);
    status_->setObjectName("saveStatus");
    status_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* continueButton = nullptr;
    if (canContinue) {
        continueButton = buttons->addButton(tr("Continue"), QDialogButtonBox::AcceptRole);
        continueButton->setObjectName("continueButton");
        connect(continueButton, &QPushButton::clicked, this, [this] { done(Continue); });
    }
    auto* closeButton = buttons->addButton(tr("Close Program"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName("closeButton");
    auto* saveButton = buttons->addButton(tr("Save Report"), QDialogButtonBox::ActionRole);
    saveButton->setObjectName("saveButton");
    (canContinue ? continueButton : closeButton)->setDefault(true);

    connect(closeButton, &QPushButton::clicked, this, [this] { done(CloseProgram); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveReport(); });

    layout->addWidget(heading);
    layout->addWidget(message);
    layout->addWidget(details, 1);
    layout->addWidget(status_);
    layout->addWidget(buttons);
}

void CrashDialog::reject() { done(canContinue_ ? Continue : CloseProgram); }

bool CrashDialog::saveReport() {
    const auto path = reportPath();
    try {
        core::writeFileAtomically(path, formatCrashReport(report_));
        status_->setText(tr("Report saved to %1").arg(QString::fromStdString(path.string())));
        return true;
    } catch (const std::exception& e) {
        status_->setText(tr("The report could not be saved: %1").arg(QString::fromStdString(e.what())));
        return false;
    }
}

}  // namespace ui
