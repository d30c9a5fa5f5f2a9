/*
 * Connects the window's buttons for unattended runs and, when called, shows a notice if the latest
 * unattended run did not end cleanly. The working folder is read once and copied into the history
 * and report handlers, while the dialog handler keeps references to state and ui, which must stay
 * valid as long as the button can be pressed.
 */
#include "gui/UnattendedLink.h"

#include "gui/RunHistoryView.h"
#include "gui/SettingsPage.h"
#include "gui/UnattendedDialog.h"
#include "gui/UpdatePage.h"
#include "run/RunHistory.h"
#include "state/AppState.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {
// The unattended run last told of, per working folder, so that it is told only once.
QString toldKey(const QString &folder)
{
    // The folder is hashed because QSettings reads the slashes of a path as group separators.
    return QStringLiteral("unattendedRunTold/")
           + QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex());
}
} // namespace

void linkUnattended(AppState &state, WindowServices &ui, SettingsPage &settings, UpdatePage &update, QWidget *window)
{
    const QString folder = state.workspace().folder();
    QObject::connect(settings.unattended, &QPushButton::clicked, window,
                     [&state, &ui, window] { showUnattendedDialog(state, ui, window); });
    QObject::connect(update.history, &QPushButton::clicked, window,
                     [folder, window] { showRunHistory(window, folder); });

    const QList<RunHistoryEntry> runs = RunHistory::read(folder);
    // Searches from the end and passes over runs from the window: of unattended, unattended,
    // window, the second is taken.
    const auto last = std::find_if(runs.rbegin(), runs.rend(), [](const RunHistoryEntry &e) { return e.unattended(); });
    if (last == runs.rend() || last->clean())
        return;
    QSettings told(QStringLiteral("quorvane"), QStringLiteral("quorvane-updater"));
    const QString stamp = last->started.toString(Qt::ISODate);
    if (told.value(toldKey(folder)).toString() == stamp)
        return;
    told.setValue(toldKey(folder), stamp);
    // A copy, because runs ends with this function and the button needs the entry later.
    const RunHistoryEntry run = *last;
    update.unattendedNotice->setText(unattendedNotice(run));
    update.unattendedNotice->show();
    update.unattendedReport->show();
    QObject::connect(update.unattendedReport, &QPushButton::clicked, window,
                     [folder, window, run] { showUnattendedReport(window, folder, run); });
}
