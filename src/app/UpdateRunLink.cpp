#include "UpdateRunLink.h"

#include "MainWindow.h"

// The update run is not part of this build yet: "Update!" has nothing to start.
std::unique_ptr<QObject> linkUpdateRun(AppState &, MainWindow &)
{
    return nullptr;
}
