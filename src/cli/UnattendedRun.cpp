#include "cli/UnattendedRun.h"

#include "cli/CliServices.h"
#include "files/LineFile.h"
#include "files/Netrc.h"
#include "files/SettingsFile.h"
#include "run/ConnectionTest.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"
#include "state/PasswordStore.h"
#include "state/UnattendedPassword.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>

namespace {
// Short: a store that does not answer at once will not answer a cron job either.
constexpr int StoreTimeoutMs = 3000;

// Calls go once the password is found (the store, settings.dat, ~/.netrc, in that
// order), with netrc true when the FTP client is to take it from ~/.netrc; without a
// password it says where to put one and calls nothing: no log-in is ever made with an
// empty password the server was not said to take.
void withPassword(AppState &state, PasswordStore &store, CliServices &ui, const QObject *context, bool required,
                  const std::function<void(bool netrc)> &go, const std::function<void()> &none)
{
    findUnattendedPassword(
        store, state.workspace().folder(), context, [&state, &ui, required, go, none](const UnattendedPassword &found) {
            Settings s = state.settings();
            s.Password = found.password;
            state.setSettings(s);
            switch (found.source) {
                case UnattendedPassword::Source::Store:
                case UnattendedPassword::Source::SettingsFile:
                case UnattendedPassword::Source::EmptyAllowed: go(false); return;
                case UnattendedPassword::Source::Netrc:
                case UnattendedPassword::Source::NotNeeded: go(true); return;
                case UnattendedPassword::Source::None:
                    if (!required) { // nothing to log in for
                        go(true);
                        return;
                    }
                    break;
            }
            QString text = noPasswordMessage(netrcHostOf(s.Server), toDisplay(s.Username));
            if (!found.storeError.isEmpty())
                text += QStringLiteral("\n(The password store could not be asked: %1.)").arg(found.storeError);
            ui.print(text);
            none();
        });
}

// The program's data as the runner gives it to the run: the program ends with the run,
// so nothing reads the data again and the reload at the run's end is left out.
class RunOnce : public RunSource
{
public:
    explicit RunOnce(AppState &state) : m_state(state) { }
    const MemberTable &members() const override { return m_state.members(); }
    const Settings &settings() const override { return m_state.settings(); }
    const Workspace &workspace() const override { return m_state.workspace(); }
    std::function<ReloadApply()> reloadReader() override
    {
        return [] { return ReloadApply([](WindowServices &) {}); };
    }
    void releaseMembers() override { m_state.releaseMembers(); }

private:
    AppState &m_state;
};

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

RunEnd runUnattended(const QString &folder, CliServices &ui, RunOptions options, const UnattendedChoices &choices,
                     RunHistoryEntry *record)
{
    const QDateTime started = QDateTime::currentDateTime();
    PasswordStore store(nullptr, StoreTimeoutMs);
    AppState state(folder, nullptr);
    RunOnce source(state);
    UpdateRun run(source, ui);
    RunEnd end;
    // Whichever way it ends, the run leaves its line in the history.
    const auto recordRun = qScopeGuard([&] {
        const RunHistoryEntry entry = RunHistory::entryFor(started, choices.startedBy, end, run.report());
        if (record)
            *record = entry;
        if (const FileError e = RunHistory::append(folder, entry); e.failed())
            ui.print(e.text());
    });
    state.LoadAll(ui);
    // The repair's defaults are no ground for publishing a site.
    if (reportRepairs(state, ui))
        return end = RunEnd{RunEnd::Outcome::Refused};
    if (choices.keepPages) {
        Settings s = state.settings();
        s.KeepPages = *choices.keepPages ? 1 : 0;
        state.setSettings(s); // for this run only: settings.dat is never written here
    }

    QObject::connect(&run, &UpdateRun::ended, &run, [&end](const RunEnd &e) {
        end = e;
        QCoreApplication::quit();
    });
    const auto start = [&](bool netrcFallback) {
        // Whatever the run prints, no password it knows: the log may go to a file anyone
        // can read, and a server's reply may repeat the password it was sent.
        ui.addSecret(state.settings().Password);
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
    // A run that sends nothing (no page chosen, no server set, or a dry run) logs in nowhere.
    const bool sends = !options.dryRun && !state.settings().Server.trimmed().isEmpty()
                       && uploadCountFromSettings(readWholeFile(state.workspace().settings()).data) > 0;
    withPassword(state, store, ui, &run, sends, start, [&] {
        end = RunEnd{RunEnd::Outcome::Refused};
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return end;
}

bool checkUnattended(const QString &folder, CliServices &ui)
{
    PasswordStore store(nullptr, StoreTimeoutMs);
    AppState state(folder, nullptr);
    state.LoadAll(ui);
    if (state.settings().Server.trimmed().isEmpty()) {
        std::printf("No FTP server is set (Settings tab).\n");
        return false;
    }

    ConnectionTest test(folder, ui);
    bool ok = false;
    QString report;
    QObject::connect(&test, &ConnectionTest::done, [&](bool success, const QString &text) {
        ok = success;
        report = ui.scrub(text);
        QCoreApplication::quit();
    });
    bool tested = false;
    withPassword(
        state, store, ui, &test, true,
        [&](bool netrc) {
            tested = true;
            ui.addSecret(state.settings().Password);
            test.setNetrcFallback(netrc);
            if (netrc)
                for (const Text &password : netrcPasswords(netrcHostOf(state.settings().Server)))
                    ui.addSecret(password);
            test.start(state.settings());
        },
        [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    if (!tested)
        return false;
    std::printf("%s\n",
                (ok ? report : QStringLiteral("The connection test failed: ") + report).toLocal8Bit().constData());
    return ok;
}
