#include "cli/UnattendedRun.h"

#include "cli/CliServices.h"
#include "files/Netrc.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"
#include "state/PasswordStore.h"

#include <QCoreApplication>
#include <QTimer>

RunEnd runUnattended(const QString &folder, CliServices &ui)
{
    PasswordStore store;
    AppState state(folder, &store);
    state.LoadAll(ui);

    UpdateRun run(state, ui);
    RunEnd end;
    QObject::connect(&run, &UpdateRun::ended, &run, [&end](const RunEnd &e) {
        end = e;
        QCoreApplication::quit();
    });
    const auto start = [&] {
        // Whatever the run prints, no password it knows: the log may go to a file anyone
        // can read, and a server's reply may repeat the password it was sent.
        ui.addSecret(state.settings().Password);
        const bool netrcFallback = state.settings().Password.isEmpty();
        if (netrcFallback) {
            for (const Text &password : netrcPasswords(netrcHostOf(state.settings().Server)))
                ui.addSecret(password);
        }
        RunOptions options;
        options.eagerPasses = true;
        options.netrcFallback = netrcFallback;
        run.setOptions(options);
        run.StartUpdate(); // a refused start has ended already
    };
    if (state.settings().Password.isEmpty()) {
        // The run starts once the store has answered (or its time-out has passed).
        store.read(PasswordStore::keyFor(folder), &run, [&](const PasswordResult &pw) {
            if (pw.status == PasswordResult::Ok && !pw.password.isEmpty()) {
                Settings s = state.settings();
                s.Password = fromDisplay(pw.password);
                state.setSettings(s);
            }
            start();
        });
    } else {
        QTimer::singleShot(0, &run, start);
    }
    QCoreApplication::exec();
    return end;
}
