#include "UnattendedRun.h"

#include "CliServices.h"
#include "data/AppState.h"
#include "data/PasswordStore.h"
#include "update/Netrc.h"
#include "update/UpdateRun.h"

#include <QCoreApplication>

namespace {
const QString StoreUnavailable = QStringLiteral(
    "No credential store answers (%1). The FTP password is taken from line 3 of settings.dat, or else from "
    "~/.netrc: a line \"machine HOST login USER password PASSWORD\" for the FTP server (or \"default\"), in a file "
    "only you can read.");

// Says what start-up repaired; true when anything was.
bool reportRepairs(const AppState &state, CliServices &ui)
{
    for (const AppState::Repair &r : state.repairs()) {
        const QString kept = r.keptCopy.isEmpty()
                                 ? QStringLiteral("its content was lost")
                                 : QStringLiteral("the faulty file is kept as %1").arg(r.keptCopy);
        ui.print(QStringLiteral("%1 was faulty and has been repaired (%2). Nothing was fetched, built or uploaded: "
                                "check %1 (in the window or by hand) and run again.")
                     .arg(r.file, kept));
    }
    return !state.repairs().isEmpty();
}
} // namespace

UnattendedOutcome runUnattended(const QString &folder, CliServices &ui)
{
    UnattendedOutcome outcome;
    PasswordStore store;
    AppState state(folder, &store);
    state.setStoreUnavailableText(StoreUnavailable);
    state.LoadAll(ui);
    if (reportRepairs(state, ui))
        return outcome;
    if (state.settings().Password.isEmpty()) {
        // The window reads the store in the background; here the run can simply wait.
        const PasswordResult pw = store.readBlocking(PasswordStore::keyFor(folder));
        if (pw.status == PasswordResult::Ok && !pw.password.isEmpty()) {
            Settings s = state.settings();
            s.Password = fromDisplay(pw.password);
            state.setSettings(s);
        } else if (pw.status == PasswordResult::Unavailable) {
            state.reportStoreUnavailable(ui, pw.error);
        }
    }

    // Whatever the run prints, no password it knows: the log may go to a file anyone
    // can read, and a server's reply may repeat the password it was sent.
    ui.addSecret(state.settings().Password);
    const bool netrcFallback = state.settings().Password.isEmpty();
    if (netrcFallback) {
        for (const Text &password : netrcPasswords(netrcHostOf(state.settings().Server)))
            ui.addSecret(password);
    }

    UpdateRun run(state, ui);
    RunOptions options;
    options.eagerPasses = true;
    options.netrcFallback = netrcFallback;
    options.finishOnlyWhenPublished = true;
    run.setOptions(options);
    QObject::connect(&run, &UpdateRun::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    run.StartUpdate();
    outcome.started = true;
    if (run.running())
        QCoreApplication::exec();
    if (run.report().begun())
        outcome.summary = run.report().summaryLines();
    outcome.failedMembers = ui.finished() ? state.stats()[3].trimmed().toInt() : 0;
    return outcome;
}
