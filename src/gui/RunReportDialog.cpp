/*
 * Shows the last run's report in a read-only dialog, or a sentence in its place when the file is
 * missing, unreadable or empty.
 */
#include "gui/RunReportDialog.h"

#include "files/LineFile.h"
#include "gui/AccessKeys.h"
#include "run/RunReport.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QVBoxLayout>

void showRunReport(QWidget *parent, const QString &workingFolder)
{
    const QString path = QDir(workingFolder).filePath(QString::fromLatin1(RunReport::FileName));
    QString text;
    // Tested before reading, so that a folder without any run gets this sentence and not a read
    // error.
    if (!QFileInfo::exists(path)) {
        text = QStringLiteral("No run has been reported in this working folder yet.");
    } else if (const FileRead read = readWholeFile(path); !read.ok) {
        text = read.error.text();
    } else if (read.data.isEmpty()) {
        // An empty file is a result of its own: a run took place and had nothing to report about
        // any member.
        text = QStringLiteral("Every member of the last run was fetched and read without a fault.");
    } else {
        text = QString::fromUtf8(read.data);
    }

    // Shown without a loop of its own, as every box of the window is.
    auto *dialog = new QDialog(parent);
    // show returns at once and no pointer is kept, so the dialog has to delete itself when Close,
    // through reject, ends it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("dlgRunReport"));
    dialog->setWindowTitle(QStringLiteral("Last Update - Details"));
    dialog->setWindowModality(Qt::ApplicationModal);
    auto *view = new QPlainTextEdit(dialog);
    view->setObjectName(QStringLiteral("txtRunReport"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setPlainText(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    giveAccessKeys(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    dialog->resize(520, 360);
    dialog->show();
}
