#pragma once
// settings.dat: 19 lines, or 20 with the directory line.
#include "Settings.h"

#include <QString>

struct SettingsRead {
    bool ok = true;       // false: the file is faulty (Part of the start-up's recovery)
    bool empty = false;   // a 0-byte file: settings never saved, nothing was applied
    bool hadClearPassword = false; // line 3 held a password in clear text
    QString error;
};

// Applies the file's lines onto `settings` in file order; values before a faulty line
// stay applied, as the controls keep them.
SettingsRead applySettingsFile(const Text &data, Settings &settings);
// The file's bytes; line 3 (the password) is always empty.
Text formatSettings(const Settings &settings);
// Writes settings.dat atomically. Returns an empty string or the reason.
QString writeSettingsFile(const QString &path, const Settings &settings);

// The number of files an upload sends by the saved page check boxes.
int uploadCountFromSettings(const Text &data);
