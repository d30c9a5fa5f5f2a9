#include "UnattendedRun.h"

#include "CliServices.h"
#include "data/AppState.h"
#include "data/PasswordStore.h"
#include "update/ConnectionTest.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
// The saved settings, with the password from the credential store when the file has none.
void loadWithPassword(AppState &state, PasswordStore &store, CliServices &ui, const QString &folder)
{
    state.LoadAll(ui);
    if (!state.settings().Password.isEmpty())
        return;
    // The window reads the store in the background; here the run can simply wait.
    const PasswordResult pw = store.readBlocking(PasswordStore::keyFor(folder));
    if (pw.status == PasswordResult::Ok && !pw.password.isEmpty()) {
        Settings s = state.settings();
        s.Password = fromDisplay(pw.password);
        state.setSettings(s);
    }
}
} // namespace

int runUnattended(const QString &folder, CliServices &ui, RunOptions options)
{
    PasswordStore store;
    AppState state(folder, &store);
    loadWithPassword(state, store, ui, folder);

    UpdateRun run(state, ui);
    options.eagerPasses = true;
    options.netrcFallback = state.settings().Password.isEmpty();
    run.setOptions(options);
    QObject::connect(&run, &UpdateRun::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    run.StartUpdate();
    if (run.running())
        QCoreApplication::exec();
    return ui.finished() ? state.stats()[3].trimmed().toInt() : 0;
}

bool checkUnattended(const QString &folder, CliServices &ui)
{
    PasswordStore store;
    AppState state(folder, &store);
    loadWithPassword(state, store, ui, folder);

    ConnectionTest test(folder, ui);
    test.setNetrcFallback(state.settings().Password.isEmpty());
    bool ok = false;
    QString report;
    bool over = false;
    QObject::connect(&test, &ConnectionTest::done, [&](bool success, const QString &text) {
        ok = success;
        report = text;
        over = true;
        QCoreApplication::quit();
    });
    test.start(state.settings());
    if (!over)
        QCoreApplication::exec();
    std::printf("%s\n", (ok ? report : QStringLiteral("The connection test failed: ") + report).toLocal8Bit().constData());
    return ok;
}
