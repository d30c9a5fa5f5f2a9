/*
 * Turns the command line into one folder to open and takes that folder's lock before the window
 * comes up. The caller looks at the error first: when it is not empty there is no folder to lock.
 * Both functions only report their result, so ending the program is left to the caller.
 */
#include "WorkingFolder.h"

#include "data/FolderLock.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

FolderChoice chooseWorkingFolder(const QStringList &arguments)
{
    // The program's name comes first in the list, so a size of 1 means that no folder was given.
    if (arguments.size() <= 1)
        return {QDir::currentPath(), {}};
    if (arguments.size() > 2)
        return {{}, QStringLiteral("Give at most one working folder.\nUsage: quorvane-updater [FOLDER]")};
    const QFileInfo info(arguments.at(1));
    // Tested before isDir(), which is also false for a missing path and would lead to the wrong
    // message.
    if (!info.exists())
        return {{}, QStringLiteral("The working folder \"%1\" does not exist.").arg(arguments.at(1))};
    if (!info.isDir())
        return {{}, QStringLiteral("\"%1\" is not a folder. Give the working folder, or start the "
                                   "program inside it.").arg(arguments.at(1))};
    // Made absolute, so the path still holds after the caller changes the current folder.
    return {info.absoluteFilePath(), {}};
}

bool lockForWindow(FolderLock &lock)
{
    switch (lock.acquire()) {
    case FolderLock::State::Held:
        return true;
    case FolderLock::State::Busy: {
        // A command-line run holds the folder only while it works; say so, so the
        // operator knows to wait rather than look for a window.
        const FolderLock::Holder holder = lock.holder();
        const QString text = holder.program == QLatin1String("quorvane-update")
                                 ? QStringLiteral("An unattended update run (process %1) is working in this folder. "
                                                  "Open it again when the run has finished.")
                                       .arg(holder.pid)
                                 : QStringLiteral("This working folder is already open in another window.");
        // Written before the box opens, because the box blocks until it is dismissed.
        std::fprintf(stderr, "quorvane-updater: %s\n", qPrintable(text));
        QMessageBox::critical(nullptr, QStringLiteral("Error"), text);
        return false;
    }
    case FolderLock::State::Failed:
        QMessageBox::warning(nullptr, QStringLiteral("Warning"),
                             QStringLiteral("The working folder cannot be locked against a second copy of the "
                                            "program: %1")
                                 .arg(lock.error()));
        return true;
    }
    return true;
}
