#include "cli/UnattendedRun.h"

#include "cli/CliServices.h"
#include "files/Netrc.h"
#include "run/ConnectionTest.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"
#include "state/PasswordStore.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {
// Calls go once the password is known: from settings.dat, or else from the credential
// store once it has answered (or its time-out has passed).
void withPassword(AppState &state, PasswordStore &store, const QObject *context, const std::function<void()> &go)
{
    if (!state.settings().Password.isEmpty()) {
        QTimer::singleShot(0, context, go);
        return;
    }
    store.read(PasswordStore::keyFor(state.workspace().folder()), context, [&state, go](const PasswordResult &pw) {
        if (pw.status == PasswordResult::Ok && !pw.password.isEmpty()) {
            Settings s = state.settings();
            s.Password = fromDisplay(pw.password);
            state.setSettings(s);
        }
        go();
    });
}
} // namespace

RunEnd runUnattended(const QString &folder, CliServices &ui, RunOptions options)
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
        options.eagerPasses = true;
        options.netrcFallback = netrcFallback;
        run.setOptions(options);
        run.StartUpdate(); // a refused start has ended already
    };
    withPassword(state, store, &run, start);
    QCoreApplication::exec();
    return end;
}

bool checkUnattended(const QString &folder, CliServices &ui)
{
    PasswordStore store;
    AppState state(folder, &store);
    state.LoadAll(ui);

    ConnectionTest test(folder, ui);
    bool ok = false;
    QString report;
    QObject::connect(&test, &ConnectionTest::done, [&](bool success, const QString &text) {
        ok = success;
        report = ui.scrub(text);
        QCoreApplication::quit();
    });
    withPassword(state, store, &test, [&] {
        ui.addSecret(state.settings().Password);
        test.setNetrcFallback(state.settings().Password.isEmpty());
        if (state.settings().Password.isEmpty())
            for (const Text &password : netrcPasswords(netrcHostOf(state.settings().Server)))
                ui.addSecret(password);
        test.start(state.settings());
    });
    QCoreApplication::exec();
    std::printf("%s\n", (ok ? report : QStringLiteral("The connection test failed: ") + report).toLocal8Bit().constData());
    return ok;
}
