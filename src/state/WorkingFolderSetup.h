#pragma once
// Making a working folder ready for a new site.
#include <QString>
#include <QStringList>

#include "model/Settings.h"

// The settings of a folder the program makes: no server or account yet, working choices
// for the page lists and every page chosen for upload, so that the first Update! runs.
Settings newFolderSettings();

// The empty data files as start-up creates them (settings.dat with newFolderSettings), templates/ with the default
// templates, download/ and upload/. Adds only what is missing and never overwrites an
// existing file; created lists what was made. dryRun makes nothing and lists in created
// what would be made. Returns an empty string or the reason.
QString initWorkingFolder(const QString &folder, QStringList *created = nullptr, bool dryRun = false);
