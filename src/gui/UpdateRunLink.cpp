/*
 * Creates the update run and ties it to the window: a request notes the time and starts the run, a
 * cancel request goes to the run, and the end of a run is written to the history, with a warning
 * if that fails.
 */
#include "gui/UpdateRunLink.h"

#include "gui/MainWindow.h"
#include "run/RunHistory.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"

#include <QDateTime>
#include <memory>

std::unique_ptr<QObject> linkUpdateRun(AppState &state, MainWindow &window)
{
    auto run = std::make_unique<UpdateRun>(state, window.services());
    // Each run from the window leaves its line in run-history.txt, as the command line's do.
    auto started = std::make_shared<QDateTime>();
    // Connected before StartUpdate below: slots run in the order of connection, so the start time
    // is set before the run can begin, or even end.
    QObject::connect(&window, &MainWindow::updateRequested, run.get(),
                     [started] { *started = QDateTime::currentDateTime(); });
    QObject::connect(
        run.get(), &UpdateRun::ended, &window, [&state, &window, started, r = run.get()](const RunEnd &end) {
            const RunHistoryEntry entry = RunHistory::entryFor(*started, QStringLiteral("window"), end, r->report());
            if (const FileError e = RunHistory::append(state.workspace().folder(), entry); e.failed())
                window.services().tell({WindowServices::Topic::RunProblems, e.text(), QStringLiteral("Run history"),
                                        WindowServices::Icon::Warning, WindowServices::Buttons::Ok});
        });
    QObject::connect(&window, &MainWindow::updateRequested, run.get(), &UpdateRun::StartUpdate);
    QObject::connect(&window, &MainWindow::cancelRequested, run.get(), &UpdateRun::cancel);
    return run;
}
