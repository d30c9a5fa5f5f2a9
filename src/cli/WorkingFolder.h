#pragma once
// Preparing working folders: an empty one ready for a site, and a demo one.
#include "data/WorkingFolderSetup.h"

#include <QString>

// A working folder with a dozen sample members whose pages are already downloaded,
// "Do not download new pages" on and no page chosen for upload. Refuses a folder that
// already holds a roster. Returns an empty string or the reason.
QString makeDemoFolder(const QString &folder);
