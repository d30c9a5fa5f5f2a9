/*
 * Builds the update run on the window's own services and makes it the receiver of both signals, so
 * destroying it disconnects them.
 */
#include "gui/UpdateRunLink.h"

#include "gui/MainWindow.h"
#include "run/UpdateRun.h"
#include "state/AppState.h"

std::unique_ptr<QObject> linkUpdateRun(AppState &state, MainWindow &window)
{
    auto run = std::make_unique<UpdateRun>(state, window.services());
    QObject::connect(&window, &MainWindow::updateRequested, run.get(), &UpdateRun::StartUpdate);
    QObject::connect(&window, &MainWindow::cancelRequested, run.get(), &UpdateRun::cancel);
    return run;
}
