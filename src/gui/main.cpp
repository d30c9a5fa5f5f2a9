// The window program: opens frmMain on the working folder (the current folder, the one
// given, or the menu entry's default folder).
#include "files/FolderLock.h"
#include "files/LinkedFolders.h"
#include "gui/AccessKeys.h"
#include "gui/AppResources.h"
#include "gui/MainWindow.h"
#include "gui/UpdateRunLink.h"
#include "gui/WorkingFolder.h"
#include "net/WindowChannel.h"
#include "state/AppState.h"
#include "state/PasswordStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char **argv)
{
    // Help, version and a wrong argument are answered before Qt looks for a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = parseCommandLine(arguments, defaultWorkingFolder());
    switch (options.action) {
        case StartOptions::Action::Help: std::fputs(qPrintable(usageText()), stdout); return 0;
        case StartOptions::Action::Version: std::printf("quorvane-updater %s\n", QUORVANE_VERSION); return 0;
        case StartOptions::Action::Usage:
            std::fprintf(stderr, "quorvane-updater: %s\n\n%s", qPrintable(options.error), qPrintable(usageText()));
            return 2;
        case StartOptions::Action::Open: break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane-updater"));
    QApplication::setOrganizationName(QStringLiteral("quorvane"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvane-updater"));
    QApplication::setWindowIcon(programIcon());

    // Started from a menu there is no terminal to read: the reason is also shown.
    const auto refuse = [](const QString &why) {
        std::fprintf(stderr, "quorvane-updater: %s\n", qPrintable(why));
        showPlainBox(QMessageBox::Critical, QStringLiteral("Error"), why);
        return 2;
    };
    if (!options.error.isEmpty())
        return refuse(options.error);
    // Read-only, so before the lock: nothing at all is written into such a folder.
    if (const QString linked = linkedFoldersProblem(options.folder); !linked.isEmpty())
        return refuse(linked);
    // Before anything reads or creates a file: a second window on the folder ends here.
    // A folder the program is still to make is locked as soon as it is there.
    FolderLock lock(options.folder);
    // A window already open there is brought to the front instead (and that is no fault).
    const bool existed = QFileInfo(options.folder).isDir();
    bool raised = false;
    if (existed && !lockForWindow(lock, options.folder, &raised))
        return raised ? 0 : 2;
    const Preparation prepared = prepareWorkingFolder(options);
    if (!prepared.error.isEmpty())
        return refuse(prepared.error);
    if (!existed && !lockForWindow(lock, options.folder, &raised))
        return raised ? 0 : 2;
    QDir::setCurrent(options.folder);

    PasswordStore store;
    AppState state(options.folder, &store);
    MainWindow window(state);
    const std::unique_ptr<QObject> run = linkUpdateRun(state, window);

    // A second start on this folder brings this window forward.
    WindowChannel channel(options.folder);
    if (!channel.listen())
        std::fprintf(stderr, "quorvane-updater: a second start on this folder cannot bring this window forward: %s\n",
                     qPrintable(channel.error()));
    QObject::connect(&channel, &WindowChannel::raiseRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
    });

    state.LoadAll(window.services());
    window.show();
    if (prepared.newSite)
        window.welcome();
    return app.exec();
}
