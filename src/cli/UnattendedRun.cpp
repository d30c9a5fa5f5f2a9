#include "UnattendedRun.h"

#include "CliServices.h"
#include "data/AppState.h"
#include "data/PasswordStore.h"
#include "update/Netrc.h"
#include "update/UpdateRun.h"

#include <QCoreApplication>

int runUnattended(const QString &folder, CliServices &ui)
{
    PasswordStore store;
    AppState state(folder, &store);
    state.LoadAll(ui);
    if (state.settings().Password.isEmpty()) {
        // The window reads the store in the background; here the run can simply wait.
        const PasswordResult pw = store.readBlocking(PasswordStore::keyFor(folder));
        if (pw.status == PasswordResult::Ok && !pw.password.isEmpty()) {
            Settings s = state.settings();
            s.Password = fromDisplay(pw.password);
            state.setSettings(s);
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
    run.setOptions(options);
    QObject::connect(&run, &UpdateRun::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    run.StartUpdate();
    if (run.running())
        QCoreApplication::exec();
    return ui.finished() ? state.stats()[3].trimmed().toInt() : 0;
}
