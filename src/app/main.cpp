// The window program: opens frmMain on the working folder (the current folder, or the
// one given as the only argument).
#include "AppResources.h"
#include "MainWindow.h"
#include "UpdateRunLink.h"
#include "WorkingFolder.h"
#include "data/AppState.h"
#include "data/FolderLock.h"
#include "data/PasswordStore.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane-updater"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvane-updater"));
    QApplication::setWindowIcon(programIcon());

    const FolderChoice choice = chooseWorkingFolder(QApplication::arguments());
    if (!choice.error.isEmpty()) {
        std::fprintf(stderr, "quorvane-updater: %s\n", qPrintable(choice.error));
        QMessageBox::critical(nullptr, QStringLiteral("Error"), choice.error);
        return 2;
    }
    // Before anything reads or creates a file: a second window on the folder ends here.
    FolderLock lock(choice.folder);
    if (!lockForWindow(lock))
        return 2;
    QDir::setCurrent(choice.folder);

    PasswordStore store;
    AppState state(choice.folder, &store);
    MainWindow window(state);
    const std::unique_ptr<QObject> run = linkUpdateRun(state, window);

    state.LoadAll(window.services());
    window.show();
    return app.exec();
}
