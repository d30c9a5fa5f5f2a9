#pragma once
// The window program's command line, and the working folder it opens.
#include <QString>
#include <QStringList>

class FolderLock;

struct StartOptions {
    enum class Action { Open, Help, Version, Usage };
    // Pointed at by the operator (an argument, or the current folder), the menu entry's
    // default folder, or a folder the program is told to make.
    enum class Source { Given, Default, New };

    Action action = Action::Open;
    Source source = Source::Given;
    QString folder; // absolute, for Open
    QString error;  // a wrong argument (Usage), or a folder that cannot be opened (Open)
};

// arguments as main() receives them (the program first). Qt's own options (-platform,
// -style ...) are passed over; QApplication takes them.
StartOptions parseCommandLine(const QStringList &arguments, const QString &defaultFolder);
QString usageText();
// ~/Quorvane
QString defaultWorkingFolder();

struct Preparation {
    bool newSite = false; // the program made the data files: the operator gets a welcome
    QString error;
};

// A folder the program makes (a new default folder, or one it is told to make) is made
// complete, as "quorvane-update init" does, so that it opens without the "was not
// found" messages. A folder the operator points at is left as it is: start-up deals
// with it.
Preparation prepareWorkingFolder(const StartOptions &options);

// The one short message after the program made a new working folder.
QString welcomeText(const QString &folder);

// Takes the working folder's lock for the window's lifetime. false when another copy
// holds it: the operator has been told, and the program ends without touching the
// folder. A lock that cannot be made at all (a read-only folder) is reported and the
// window comes up all the same.
// With the folder given, a window already open on it is asked to come to the front
// first; *raised then says whether it did (and no box is shown).
bool lockForWindow(FolderLock &lock, const QString &folder = {}, bool *raised = nullptr);
