// The window program: opens frmMain on the working folder (the current folder, or the
// one given as the only argument).
#include "AppResources.h"
#include "MainWindow.h"
#include "WorkingFolder.h"
#include "data/AppState.h"
#include "data/PasswordStore.h"
#include "update/UpdateRun.h"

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
    QDir::setCurrent(choice.folder);

    PasswordStore store;
    AppState state(choice.folder, &store);
    MainWindow window(state);
    UpdateRun run(state, window.services());
    QObject::connect(&window, &MainWindow::updateRequested, &run, &UpdateRun::StartUpdate);
    QObject::connect(&window, &MainWindow::cancelRequested, &run, &UpdateRun::cancel);

    state.LoadAll(window.services());
    window.show();
    return app.exec();
}
