#pragma once
// Preparing working folders: an empty one ready for a site, and a demo one.
#include <QString>
#include <QStringList>

// The empty data files as start-up creates them, templates/ with the default
// templates, download/ and upload/. Never overwrites an existing file; created lists
// what was made. dryRun makes nothing and lists in created what would be made.
// Returns an empty string or the reason.
QString initWorkingFolder(const QString &folder, QStringList *created = nullptr, bool dryRun = false);

// A working folder with a dozen sample members whose pages are already downloaded,
// "Do not download new pages" on and no page chosen for upload. Refuses a folder that
// already holds a roster. Returns an empty string or the reason.
QString makeDemoFolder(const QString &folder);
