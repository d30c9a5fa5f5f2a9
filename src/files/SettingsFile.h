#pragma once
// settings.dat: 19 lines, or 20 with the directory line, then lines "name=state" for
// choices added since, which older copies ignore.
#include "model/Settings.h"

#include <QString>
#include <QStringList>
#include <span>

// One line of settings.dat, in file order: the value it holds and how it is written.
struct SettingsLine {
    enum class Kind {
        Typed,         // as typed
        Password,      // written empty; a clear-text one in an older file is still read
        List,          // a list position, -1 to entries - 1
        DirectoryFlag, // the check state that decides whether the directory line is there
        DirectoryText, // present only when the flag is 1
        Check,         // a check state, 0 to 2
    };
    Kind kind;
    ::Text Settings::*text = nullptr; // Text, Password, DirectoryText
    int Settings::*state = nullptr;   // List, DirectoryFlag, Check
    int entries = 0;                  // List: how many entries it has
    // A page choice: the files a checked box uploads, names[i] with %1 running from 1
    // to count (a count of 1 names one file as written).
    const char *names[2] = {};
    int count = 0;
};
// Every line, in file order: the reader, the writer, the upload count and the upload
// all walk this one table.
std::span<const SettingsLine> settingsLines();
// The files of a page choice in upload order; none for any other line.
QStringList pageFiles(const SettingsLine &line);

struct SettingsRead {
    bool ok = true;                // false: the file is faulty (start-up sets it aside)
    bool empty = false;            // a 0-byte file: settings never saved, nothing was applied
    bool passwordLineRead = false; // the file reached line 3
    bool hadClearPassword = false; // line 3 held a password in clear text
    QString error;
};

// Applies the file's lines onto `settings` in file order; values before a faulty line
// stay applied, as the controls keep them. An empty line 3 leaves the password alone
// (it comes from the credential store); a clear-text one sets it.
SettingsRead applySettingsFile(const Text &data, Settings &settings);
// The file's bytes; line 3 (the password) is always empty. An added choice's line is
// written only when it differs from its default.
Text formatSettings(const Settings &settings);
// Writes settings.dat atomically. Returns an empty string or the reason.
QString writeSettingsFile(const QString &path, const Settings &settings);

// The directory rule: only a checked "Upload to Directory" keeps a directory text.
void applyDirectoryRule(Settings &settings);

// The number of files an upload sends by the saved page check boxes: each box's
// state times its number of files. Read leniently: the directory line is there when
// the flag's LeadingNumber is 1, lines missing from a short file count as 0, and the
// sum is held to the signed 16-bit range.
int uploadCountFromSettings(const Text &data);
