/*
 * Shows past runs in two read-only dialogs and words a one-line notice about an unattended run.
 * The history becomes a table with one row per run; the report joins a run's summary, the end of
 * its log and the report file into one text. Both dialogs are made by closableDialog, filled, and
 * then laid out and shown by finish, which has to come last. Files are read once on opening, so an
 * open dialog does not follow a later run.
 */
#include "gui/RunHistoryView.h"

#include "files/LineFile.h"
#include "run/RunHistory.h"
#include "run/RunReport.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Application modality blocks the other windows without holding up the caller. Nobody keeps the
// pointer, so the dialog deletes itself on closing, or goes with its parent if that is destroyed
// first.
QDialog *closableDialog(QWidget *parent, const char *name, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

void finish(QDialog *dialog, QWidget *view)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // A Close button has the reject role, so pressing it emits rejected and not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    dialog->resize(640, 360);
    dialog->show();
}

QString summaryOf(const RunHistoryEntry &e)
{
    // Each arg call fills the lowest markers still open: the first takes %1 to %3, and the single
    // ones follow from %4 to %10. Their order therefore has to match the sentence.
    return QStringLiteral("Started %1 (%2): %3. Members: %4 in the run, %5 fetched, %6 failed. Files: %7 sent, %8 "
                          "unchanged, %9 failed. %10 s.")
        .arg(QLocale().toString(e.started, QLocale::ShortFormat), e.startedBy, e.outcome)
        .arg(e.members)
        .arg(e.fetched)
        .arg(e.membersFailed)
        .arg(e.filesSent)
        .arg(e.filesUnchanged)
        .arg(e.filesFailed)
        .arg(e.seconds);
}
} // namespace

void showRunHistory(QWidget *parent, const QString &workingFolder)
{
    const QList<RunHistoryEntry> runs = RunHistory::read(workingFolder);
    QDialog *dialog = closableDialog(parent, "dlgRunHistory", QStringLiteral("History"));
    // Ten headings, in the same order as the ten cells built for each row below; a column has to
    // be added in both places.
    const QStringList headers{QStringLiteral("Started"), QStringLiteral("How"),       QStringLiteral("Outcome"),
                              QStringLiteral("Members"), QStringLiteral("Fetched"),   QStringLiteral("Failed"),
                              QStringLiteral("Sent"),    QStringLiteral("Unchanged"), QStringLiteral("Files failed"),
                              QStringLiteral("Seconds")};
    auto *table = new QTableWidget(int(runs.size()), int(headers.size()), dialog);
    table->setObjectName(QStringLiteral("tblRunHistory"));
    table->setAccessibleName(QStringLiteral("The last runs, newest first"));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int row = 0; row < runs.size(); ++row) {
        // Reads the list from its end, so the last entry comes first: with 3 runs, row 0 shows
        // runs[2] and row 2 shows runs[0].
        const RunHistoryEntry &e = runs[runs.size() - 1 - row];
        const QStringList cells{QLocale().toString(e.started, QLocale::ShortFormat),
                                e.startedBy,
                                e.outcome,
                                QString::number(e.members),
                                QString::number(e.fetched),
                                QString::number(e.membersFailed),
                                QString::number(e.filesSent),
                                QString::number(e.filesUnchanged),
                                QString::number(e.filesFailed),
                                QString::number(e.seconds)};
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // Only now, as the widths are measured from the cells already in the table.
    table->resizeColumnsToContents();
    // Without runs the table has headings but no rows, and the tool tip says why.
    if (runs.isEmpty())
        table->setToolTip(QStringLiteral("No run has been recorded in this working folder yet."));
    finish(dialog, table);
}

void showUnattendedReport(QWidget *parent, const QString &workingFolder, const RunHistoryEntry &run)
{
    QString text = summaryOf(run) + QStringLiteral("\n");
    // A scheduled run's own output: the last run in unattended.log.
    const FileRead log = readWholeFile(QDir(workingFolder).filePath(QStringLiteral("unattended.log")), 8 << 20);
    // A log that cannot be read is left out silently; the summary above is shown in any case.
    if (log.ok) {
        // lastIndexOf gives -1 when no run start is found, and max turns that into 0, so the whole
        // log is shown. With the last marker at byte 5000, everything before it is skipped.
        const qsizetype at = log.data.lastIndexOf("==== run started ");
        text += QStringLiteral("\nunattended.log:\n") + QString::fromUtf8(log.data.mid(std::max<qsizetype>(0, at)));
    }
    // A missing or empty report adds nothing, not even its heading. Carriage returns are taken
    // out, leaving plain newlines between its lines.
    const FileRead report = readWholeFile(QDir(workingFolder).filePath(QString::fromLatin1(RunReport::FileName)));
    if (report.ok && !report.data.isEmpty())
        text += QStringLiteral("\n%1:\n").arg(QString::fromLatin1(RunReport::FileName))
                + QString::fromUtf8(report.data).remove(QLatin1Char('\r'));
    QDialog *dialog = closableDialog(parent, "dlgUnattendedReport", QStringLiteral("Unattended Run"));
    auto *view = new QPlainTextEdit(dialog);
    view->setObjectName(QStringLiteral("txtUnattendedReport"));
    view->setAccessibleName(QStringLiteral("Report of the unattended run"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setPlainText(text);
    finish(dialog, view);
}

// Meant for runs that did not go cleanly: an outcome of "finished" is worded as "finished with
// failures" without looking at the counts, so the caller has to leave out clean runs. Any other
// outcome is quoted in brackets.
QString unattendedNotice(const RunHistoryEntry &run)
{
    QString what = run.outcome == QLatin1String("finished") ? QStringLiteral("finished with failures")
                                                            : QStringLiteral("did not finish (%1)").arg(run.outcome);
    // Both texts go into one arg call, which fills the markers in a single pass, so a percent sign
    // inside the outcome is not taken for a marker.
    return QStringLiteral("The unattended run of %1 %2.")
        .arg(QLocale().toString(run.started, QLocale::ShortFormat), what);
}
