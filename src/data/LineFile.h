#pragma once
// Whole-file reads, line splitting and crash-safe writes shared by every data file.
#include "Text.h"

#include <QList>
#include <QString>
#include <optional>

// Lines of a data file: a line ends at CR LF or at a lone CR; a lone LF stays part of
// the text; the last line may lack its line end (a file ending in CR LF has no extra
// empty line after it).
QList<Text> splitLines(const Text &data);

// The lines joined back, every one followed by CR LF.
Text joinLines(const QList<Text> &lines);

struct FileRead {
    bool ok = false;
    Text data;
    QString error; // the reason in the operator's words when !ok
};

// Reads a whole file. A folder, a missing or unreadable file fails with its reason.
FileRead readWholeFile(const QString &path);

// Replaces the file whole and atomically (a crash leaves the old file or the new one).
// Returns an empty string on success, else the reason.
QString writeFileAtomic(const QString &path, const Text &data);

// Appends to the file (created when missing). Returns an empty string or the reason.
QString appendToFile(const QString &path, const Text &data);

// True when a plain file (not a folder) of that name exists.
bool fileExists(const QString &path);
