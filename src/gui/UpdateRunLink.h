#pragma once
// Connects the window's "Update!" and "Cancel" to the update run.
#include <QObject>
#include <memory>

class AppState;
class MainWindow;

// The run object, owned by the caller; it must go before the window does.
std::unique_ptr<QObject> linkUpdateRun(AppState &state, MainWindow &window);
