#pragma once
// The window program's one optional argument: the working folder.
#include <QString>
#include <QStringList>

class FolderLock;

struct FolderChoice {
    QString folder; // absolute; empty when refused
    QString error;  // why, in the operator's words
};

// arguments as QCoreApplication::arguments() gives them (the program first).
FolderChoice chooseWorkingFolder(const QStringList &arguments);

// Takes the working folder's lock for the window's lifetime. false when another copy
// holds it: the operator has been told, and the program ends without touching the
// folder. A lock that cannot be made at all (a read-only folder) is reported and the
// window comes up all the same.
bool lockForWindow(FolderLock &lock);
