#pragma once
// The window program's one optional argument: the working folder.
#include <QString>
#include <QStringList>

struct FolderChoice {
    QString folder; // absolute; empty when refused
    QString error;  // why, in the operator's words
};

// arguments as QCoreApplication::arguments() gives them (the program first).
FolderChoice chooseWorkingFolder(const QStringList &arguments);
