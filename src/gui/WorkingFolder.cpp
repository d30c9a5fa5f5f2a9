/*
 * Turns the command line into one folder to open, fills that folder when the program is the one
 * making it, and takes its lock for the window. Parsing only looks at the disk and returns a
 * StartOptions; main then acts on its action, error and source. The source decides whether
 * preparation may write anything. Locking comes before preparation when the folder exists, and
 * after it when preparation has to make the folder first.
 */
#include "gui/WorkingFolder.h"

#include "net/WindowChannel.h"

#include "files/FolderLock.h"
#include "files/Workspace.h"
#include "gui/AccessKeys.h"
#include "state/WorkingFolderSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

namespace {

// Options QApplication consumes itself, with whether they take a value.
bool isQtOption(const QString &arg, bool *takesValue)
{
    // These take the next argument as their value, so the parser must step over two arguments.
    // Without that, "offscreen" in "-platform offscreen" would be counted as a working folder.
    static const QStringList withValue = {"-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
                                          "-style",           "-stylesheet",         "-session",       "-display",
                                          "-qwindowgeometry", "-qwindowtitle",       "-qwindowicon"};
    static const QStringList flags = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};
    *takesValue = withValue.contains(arg);
    return *takesValue || flags.contains(arg);
}

// Builds the result for a malformed command line. main prints it with the usage text and exits
// with 2 before QApplication exists, whereas an unusable folder keeps the action Open and is also
// shown in a box.
StartOptions wrong(const QString &error)
{
    StartOptions o;
    o.action = StartOptions::Action::Usage;
    o.error = error;
    return o;
}

// A default folder counts as new while it holds none of the data files: the menu
// entry of earlier versions made it empty.
bool holdsNoDataFiles(const QString &folder)
{
    const Workspace ws(folder);
    // One existing file out of the five is enough to make the folder count as used. A missing
    // folder, or one holding only unrelated files, counts as new.
    for (const QString &path : {ws.roster(), ws.settings(), ws.invalidChars(), ws.times(), ws.stats()})
        if (QFileInfo::exists(path))
            return false;
    return true;
}

} // namespace

QString usageText()
{
    return QStringLiteral("Usage: quorvane-updater [FOLDER]\n"
                          "       quorvane-updater --default-folder [FOLDER]\n"
                          "       quorvane-updater --new FOLDER\n"
                          "\n"
                          "Opens the window on a working folder: FOLDER, or else the current folder.\n"
                          "\n"
                          "  --default-folder  without FOLDER, open the working folder Quorvane in the home\n"
                          "                    folder, made ready to use when it is new\n"
                          "  --new FOLDER      make FOLDER a complete working folder (files that are there\n"
                          "                    are never overwritten) and open it\n"
                          "  -h, --help        show this help\n"
                          "  -v, --version     show the version\n");
}

QString defaultWorkingFolder()
{
    return QDir::home().filePath(QStringLiteral("Quorvane"));
}

StartOptions parseCommandLine(const QStringList &arguments, const QString &defaultFolder)
{
    bool useDefault = false;
    QString newFolder;
    QStringList folders;
    // Element 0 is the program itself. Arguments are judged left to right and the first help,
    // version or error returns at once: "--help --bogus" shows the help, "--bogus --help" reports
    // the unknown option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        bool takesValue = false;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            StartOptions o;
            o.action = StartOptions::Action::Help;
            return o;
        }
        if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            StartOptions o;
            o.action = StartOptions::Action::Version;
            return o;
        }
        if (arg == QLatin1String("--default-folder")) {
            useDefault = true;
        } else if (arg == QLatin1String("--new")) {
            if (i + 1 >= arguments.size())
                return wrong(QStringLiteral("--new needs the folder to make."));
            // The next argument is taken as it stands, even with a leading dash, so "--new --help"
            // names a folder "--help". When --new is repeated, the last one counts.
            newFolder = arguments.at(++i);
        } else if (isQtOption(arg, &takesValue)) {
            // If the value is missing at the end of the line, the index only moves past the size
            // and the loop ends.
            i += takesValue ? 1 : 0;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // A lone "-" is not an option; it falls through and is taken as a folder name.
            return wrong(QStringLiteral("Unknown option \"%1\".").arg(arg));
        } else {
            folders << arg;
        }
    }
    // A folder after --new counts like a plain one: "--new a b" gives 1 + 1 = 2 and is refused.
    // --default-folder is not counted, since a folder given with it simply takes its place.
    if (folders.size() + (newFolder.isEmpty() ? 0 : 1) > 1)
        return wrong(QStringLiteral("Give at most one working folder."));

    StartOptions o;
    if (!newFolder.isEmpty()) {
        o.source = StartOptions::Source::New;
        o.folder = QFileInfo(newFolder).absoluteFilePath();
        // A folder that does not exist yet is fine here, because prepareWorkingFolder makes it;
        // only something else under that name stops the start.
        if (QFileInfo::exists(o.folder) && !QFileInfo(o.folder).isDir())
            o.error = QStringLiteral("\"%1\" is not a folder.").arg(newFolder);
        return o;
    }
    // --default-folder matters only here, with no folder named. The current folder keeps the
    // source Given, so preparation leaves it untouched.
    if (folders.isEmpty()) {
        o.source = useDefault ? StartOptions::Source::Default : StartOptions::Source::Given;
        o.folder = useDefault ? QFileInfo(defaultFolder).absoluteFilePath() : QDir::currentPath();
        if (useDefault && QFileInfo::exists(o.folder) && !QFileInfo(o.folder).isDir())
            o.error = QStringLiteral("\"%1\" is not a folder.").arg(QDir::toNativeSeparators(o.folder));
        return o;
    }
    // The source stays Given, even beside --default-folder. Nothing will create this folder later,
    // so it must already exist.
    const QFileInfo info(folders.first());
    o.folder = info.absoluteFilePath();
    if (!info.exists())
        o.error = QStringLiteral("The working folder \"%1\" does not exist.").arg(folders.first());
    else if (!info.isDir())
        o.error = QStringLiteral("\"%1\" is not a folder. Give the working folder, or start the program inside it.")
                      .arg(folders.first());
    return o;
}

Preparation prepareWorkingFolder(const StartOptions &options)
{
    Preparation p;
    // A default folder with even one data file is left alone, so missing files there are not
    // filled in. A folder given with --new always goes on to initWorkingFolder.
    if (options.source == StartOptions::Source::Given
        || (options.source == StartOptions::Source::Default && !holdsNoDataFiles(options.folder)))
        return p;
    QStringList created;
    p.error = initWorkingFolder(options.folder, &created);
    // Only a newly made roster earns the welcome; a folder that already had one gets none, even if
    // other files were added. The caller checks the error first.
    p.newSite = created.contains(Workspace(options.folder).roster());
    return p;
}

QString welcomeText(const QString &folder)
{
    return QStringLiteral("Welcome! The working folder \"%1\" is ready.\n\n"
                          "To begin: add the members on the Members tab, then press Update! on the Update tab "
                          "to build the pages. To publish them, enter the FTP server and account on the "
                          "Settings tab and press Save.")
        .arg(QDir::toNativeSeparators(folder));
}

bool lockForWindow(FolderLock &lock, const QString &folder, bool *raised)
{
    // Set before any return, so the caller can tell a raised window (main exits with 0) from a
    // plain refusal (exit 2).
    if (raised)
        *raised = false;
    const FolderLock::State state = lock.acquire();
    // Nothing to ask: the operator only needs to know why an old lock no longer counts.
    if (!lock.takenOver().isEmpty())
        std::fprintf(stderr, "quorvane-updater: %s\n", qPrintable(lock.takenOver()));
    switch (state) {
        case FolderLock::State::Held: return true;
        case FolderLock::State::Busy: {
            // A command-line run holds the folder only while it works; say so, so the
            // operator knows to wait rather than look for a window.
            const FolderLock::Holder holder = lock.holder();
            const QString text =
                holder.program == QLatin1String("quorvane-update")
                    ? QStringLiteral("An unattended update run (process %1) is working in this folder. "
                                     "Open it again when the run has finished.")
                          .arg(holder.pid)
                    : QStringLiteral("This working folder is already open in another window.");
            // A command-line run has no window to raise, so only other holders are asked. If no
            // folder was given or nobody answers, control falls through to the error box.
            if (holder.program != QLatin1String("quorvane-update") && !folder.isEmpty()
                && WindowChannel(folder).askToRaise()) {
                std::fprintf(stderr, "quorvane-updater: %s\n",
                             qPrintable(text + QStringLiteral(" It was brought to the front.")));
                if (raised)
                    *raised = true;
                return false;
            }
            std::fprintf(stderr, "quorvane-updater: %s\n", qPrintable(text));
            showPlainBox(QMessageBox::Critical, QStringLiteral("Error"), text);
            return false;
        }
        case FolderLock::State::Failed:
            showPlainBox(QMessageBox::Warning, QStringLiteral("Warning"),
                         QStringLiteral("The working folder cannot be locked against a second copy of the "
                                        "program: %1")
                             .arg(lock.error()));
            // True means the window may open, not that the lock is held.
            return true;
    }
    return true;
}
