/*
 * Builds the modal crash dialog from a report: the error in bold, the whole formatted report
 * read-only, a status label and a row of buttons. It also carries out Save, Print and Mail, each
 * putting its outcome in the status label. The print step and the mail program are process-wide
 * statics that can be replaced. Mail saves the report first and only then starts the mail program
 * on the saved file. Continue is offered, and made the default, only when the caller allows going
 * on; closing the window gives the same outcome as that default.
 */
#include "platform/ui/crash_dialog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTextDocument>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/core/files.h"

namespace ui {
namespace {

bool printWithDialog(QWidget* parent, const QString& text) {
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    // Cancelling prints nothing and answers false, which leaves the status label as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    QTextDocument document;
    document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    document.setPlainText(text);
    document.print(&printer);
    return true;
}

CrashDialog::Printer& printer() {
    static CrashDialog::Printer p = printWithDialog;
    return p;
}

std::string& mailProgram() {
    static std::string program = "xdg-email";
    return program;
}

}  // namespace

// An empty Printer puts back the system print dialog rather than leaving an empty function that
// would throw bad_function_call when called.
void CrashDialog::setPrinter(Printer p) { printer() = p ? std::move(p) : Printer(printWithDialog); }
void CrashDialog::setMailProgram(std::string program) { mailProgram() = std::move(program); }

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

    // NoWrap keeps each stack frame on one line of the report view.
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
        // done(Continue) makes exec() answer 1, which reportUnhandledError treats as going on.
        connect(continueButton, &QPushButton::clicked, this, [this] { done(Continue); });
    }
    auto* closeButton = buttons->addButton(tr("Close Program"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName("closeButton");
    auto* saveButton = buttons->addButton(tr("Save Report"), QDialogButtonBox::ActionRole);
    saveButton->setObjectName("saveButton");
    auto* printButton = buttons->addButton(tr("Print"), QDialogButtonBox::ActionRole);
    printButton->setObjectName("printButton");
    auto* mailButton = buttons->addButton(tr("Mail"), QDialogButtonBox::ActionRole);
    mailButton->setObjectName("mailButton");
    (canContinue ? continueButton : closeButton)->setDefault(true);

    connect(closeButton, &QPushButton::clicked, this, [this] { done(CloseProgram); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveReport(); });
    connect(printButton, &QPushButton::clicked, this, [this] { printReport(); });
    connect(mailButton, &QPushButton::clicked, this, [this] { mailReport(); });

    layout->addWidget(heading);
    layout->addWidget(message);
    layout->addWidget(details, 1);
    layout->addWidget(status_);
    layout->addWidget(buttons);
}

// Escape and the close box come here instead of QDialog's rejected result of 0, so exec() only
// ever answers one of the two choices: Continue where going on is allowed, else CloseProgram.
void CrashDialog::reject() { done(canContinue_ ? Continue : CloseProgram); }

bool CrashDialog::saveReport() {
    const auto path = reportPath();
    try {
        // A nonzero answer adds core::notFlushed's note after the path in the status text; zero
        // adds nothing.
        const int unflushed = core::writeFileAtomically(path, formatCrashReport(report_));
        const std::string note = unflushed ? core::notFlushed("it", unflushed, "it may be lost") : std::string();
        status_->setText(
            tr("Report saved to %1%2").arg(QString::fromStdString(path.string()), QString::fromStdString(note)));
        return true;
    } catch (const std::exception& e) {
        status_->setText(tr("The report could not be saved: %1").arg(QString::fromStdString(e.what())));
        return false;
    }
}

}  // namespace ui

namespace ui {

bool CrashDialog::printReport() {
    // Goes through the replaceable print step; only a true answer changes the status label.
    const bool printed = printer()(this, QString::fromStdString(formatCrashReport(report_)));
    if (printed) status_->setText(tr("The report was sent to the printer."));
    return printed;
}

bool CrashDialog::mailReport() {
    // The mail program needs the file on disk; a failed save has already put its reason in the
    // status label.
    if (!saveReport()) return false;
    const QString saved = QString::fromStdString(reportPath().string());
    // Owned by the application: a mail program still running when the dialog
    // closes must not be killed with it.
    auto* mail = new QProcess(qApp);
    mail->setProgram(QString::fromStdString(mailProgram()));
    // Matches the documented calling form PROGRAM --subject S --attach FILE, with the subject
    // taken from the application name.
    mail->setArguments({"--subject", QApplication::applicationName() + tr(" error report"), "--attach", saved});
    mail->setStandardOutputFile(QProcess::nullDevice());
    mail->setStandardErrorFile(QProcess::nullDevice());
    // A process that never starts emits no finished signal, so it is deleted on FailedToStart
    // instead; one that ran is deleted when it finishes.
    QObject::connect(mail, &QProcess::finished, mail, &QObject::deleteLater);
    QObject::connect(mail, &QProcess::errorOccurred, mail, [mail](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) mail->deleteLater();
    });
    mail->start();
    // One still running after a few seconds has answered; one that cannot
    // start or ends with a failure has not.
    bool answered = mail->waitForStarted(3000);
    // Up to 3000 ms to start, then 3000 ms more to finish: a program that exits with code 1 after
    // one second leaves answered false, while one still open after both waits leaves it true.
    if (answered && mail->waitForFinished(3000))
        answered = mail->exitStatus() == QProcess::NormalExit && mail->exitCode() == 0;
    if (!answered) {
        status_->setText(tr("No mail program answered. The report is saved as %1; attach it to a mail yourself.").arg(saved));
        return false;
    }
    status_->setText(tr("The report is attached to a new mail (%1).").arg(saved));
    return true;
}

}  // namespace ui
