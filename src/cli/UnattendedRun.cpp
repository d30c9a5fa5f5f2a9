/*
 * Drives an update or a connection test to its end without a window, by waiting in a local event
 * loop for a signal. Both entry points load the state, let withPassword find the password, start
 * the work from its callback and stay in exec() until the ending signal stores the result and
 * quits the loop. The store and the state are locals that outlive the loop, so the callbacks may
 * hold references to them. A QCoreApplication must exist before either function is called.
 */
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
const QString StoreUnavailable = QStringLiteral(
    "No credential store answers (%1). The FTP password is taken from line 3 of settings.dat, or else from "
    "~/.netrc: a line \"machine HOST login USER password PASSWORD\" for the FTP server (or \"default\"), in a file "
    "only you can read.");

// Calls go once the password is known: from settings.dat, or else from the credential
// store once it has answered (or its time-out has passed).
void withPassword(AppState &state, PasswordStore &store, CliServices &ui, const QObject *context,
                  const std::function<void()> &go)
{
    if (!state.settings().Password.isEmpty()) {
        // Queued, not called directly: go may end the run at once, and a quit() issued before
        // exec() has begun has no effect, so the loop would then wait for ever.
        QTimer::singleShot(0, context, go);
        return;
    }
    store.read(PasswordStore::keyFor(state.workspace().folder()), context, [&state, &ui, go](const PasswordResult &pw) {
        if (pw.status == PasswordResult::Ok && !pw.password.isEmpty()) {
            Settings s = state.settings();
            // Settings hold Windows-1252 bytes, so the store's Unicode text is encoded first.
            s.Password = fromDisplay(pw.password);
            state.setSettings(s);
        } else if (pw.status == PasswordResult::Unavailable) {
            state.reportStoreUnavailable(ui, pw.error);
        }
        // Reached whatever the store answered: with no password found the setting stays empty, and
        // that is what makes both callers turn on the ~/.netrc fallback.
        go();
    });
}

// Says what start-up repaired; true when anything was.
bool reportRepairs(const AppState &state, CliServices &ui)
{
    for (const AppState::Repair &r : state.repairs()) {
        const QString kept = r.keptCopy.isEmpty() ? QStringLiteral("its content was lost")
                                                  : QStringLiteral("the faulty file is kept as %1").arg(r.keptCopy);
        ui.print(QStringLiteral("%1 was faulty and has been repaired (%2). Nothing was fetched, built or uploaded: "
                                "check %1 (in the window or by hand) and run again.")
                     .arg(r.file, kept));
    }
    return !state.repairs().isEmpty();
}
} // namespace

RunEnd runUnattended(const QString &folder, CliServices &ui, RunOptions options)
{
    PasswordStore store;
    AppState state(folder, &store);
    state.setStoreUnavailableText(StoreUnavailable);
    state.LoadAll(ui);
    // The repair's defaults are no ground for publishing a site.
    if (reportRepairs(state, ui))
        return RunEnd{RunEnd::Outcome::Refused};

    UpdateRun run(state, ui);
    RunEnd end;
    // Connected before the start, because a refused start emits ended before StartUpdate()
    // returns; a missed signal would leave exec() waiting.
    QObject::connect(&run, &UpdateRun::ended, &run, [&end](const RunEnd &e) {
        end = e;
        QCoreApplication::quit();
    });
    const auto start = [&] {
        // Whatever the run prints, no password it knows: the log may go to a file anyone
        // can read, and a server's reply may repeat the password it was sent.
        ui.addSecret(state.settings().Password);
        // Read inside the callback, after the store has answered: empty here means that neither
        // settings.dat nor the store gave a password.
        const bool netrcFallback = state.settings().Password.isEmpty();
        if (netrcFallback) {
            for (const Text &password : netrcPasswords(netrcHostOf(state.settings().Server)))
                ui.addSecret(password);
        }
        options.eagerPasses = true;
        options.netrcFallback = netrcFallback;
        options.finishOnlyWhenPublished = true;
        run.setOptions(options);
        run.StartUpdate(); // a refused start has ended already
    };
    withPassword(state, store, ui, &run, start);
    QCoreApplication::exec();
    return end;
}

bool checkUnattended(const QString &folder, CliServices &ui)
{
    PasswordStore store;
    AppState state(folder, &store);
    state.setStoreUnavailableText(StoreUnavailable);
    state.LoadAll(ui);

    ConnectionTest test(folder, ui);
    bool ok = false;
    QString report;
    QObject::connect(&test, &ConnectionTest::done, [&](bool success, const QString &text) {
        ok = success;
        // The report is printed with printf below and does not pass through ui again, so a
        // password repeated by the server has to be taken out here.
        report = ui.scrub(text);
        QCoreApplication::quit();
    });
    withPassword(state, store, ui, &test, [&] {
        ui.addSecret(state.settings().Password);
        test.setNetrcFallback(state.settings().Password.isEmpty());
        if (state.settings().Password.isEmpty())
            for (const Text &password : netrcPasswords(netrcHostOf(state.settings().Server)))
                ui.addSecret(password);
        test.start(state.settings());
    });
    QCoreApplication::exec();
    std::printf("%s\n",
                (ok ? report : QStringLiteral("The connection test failed: ") + report).toLocal8Bit().constData());
    return ok;
}
