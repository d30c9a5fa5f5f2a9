#pragma once
// settings.dat: 19 lines, or 20 with the directory line, then the added lines that
// later versions keep (today "Upload only changed files").
#include "Settings.h"

#include <QString>

struct SettingsRead {
    bool ok = true;       // false: the file is faulty (start-up sets it aside)
    bool empty = false;   // a 0-byte file: settings never saved, nothing was applied
    bool passwordLineRead = false; // the file reached line 3
    bool hadClearPassword = false; // line 3 held a password in clear text
    QString error;
};

// Applies the file's lines onto `settings` in file order; values before a faulty line
// stay applied, as the controls keep them. An empty line 3 leaves the password alone
// (it comes from the credential store); a clear-text one sets it.
SettingsRead applySettingsFile(const Text &data, Settings &settings);
// The file's bytes; line 3 (the password) is always empty.
Text formatSettings(const Settings &settings);
// Writes settings.dat atomically. Returns an empty string or the reason.
QString writeSettingsFile(const QString &path, const Settings &settings);

// The directory rule: only a checked "Upload to Directory" keeps a directory text.
void applyDirectoryRule(Settings &settings);

// The number of files an upload sends by the saved page check boxes (line 8 and the
// 8 page states after it, weights 1, 1, 21, 6, 1, 1, 1, 1). Lines missing from a
// short file count as 0; the sum is held to the signed 16-bit range.
int uploadCountFromSettings(const Text &data);
