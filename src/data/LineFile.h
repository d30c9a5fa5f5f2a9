#pragma once
// Whole-file reads, line splitting and crash-safe writes shared by every data file.
#include "Text.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <optional>

// Lines of a data file: a line ends at CR LF or at a lone CR; a lone LF stays part of
// the text; the last line may lack its line end (a file ending in CR LF has no extra
// empty line after it).
QList<Text> splitLines(const Text &data);

// The lines joined back, every one followed by CR LF.
Text joinLines(const QList<Text> &lines);

// Walks the lines of a data file (same rules as splitLines) without copying them, so
// a file of millions of tiny lines costs no more memory than its bytes.
class LineCursor
{
public:
    explicit LineCursor(QByteArrayView data) : m_data(data) {}

    bool atEnd() const { return m_pos >= m_data.size(); }
    // The next line without its line end; an empty view at the end of the data.
    QByteArrayView next();
    // Whether the data ends with a line end (or is empty): what is appended then
    // starts a line of its own.
    bool endsWithLineEnd() const { return m_data.isEmpty() || m_data.back() == '\r'
                                          || (m_data.back() == '\n' && m_data.size() > 1
                                              && m_data[m_data.size() - 2] == '\r'); }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// The number of lines of the data, by the rules above.
qsizetype countLines(QByteArrayView data);

// Each line of the data followed by CR LF: the line-for-line copy of a file. The line
// numbered emptyLine (counting from 0) is written empty.
Text copyLineForLine(QByteArrayView data, qsizetype emptyLine = -1);

// Appends a line and its CR LF.
inline void appendLine(Text &out, QByteArrayView line)
{
    out.append(line.data(), line.size());
    out.append("\r\n", 2);
}

// A field written by the program: a CR would end the line early and shift every
// group after it, so it is written as a blank.
inline void appendField(Text &out, QByteArrayView field)
{
    const qsizetype start = out.size();
    appendLine(out, field);
    for (qsizetype i = start; i < out.size() - 2; ++i)
        if (out[i] == '\r')
            out[i] = ' ';
}

struct FileRead {
    bool ok = false;
    Text data;
    QString error; // the reason in the operator's words when !ok
};

// Data files bigger than this are not read: no real roster comes near it, and a
// stray huge file must not eat the machine's memory.
inline constexpr qint64 MaxDataFileBytes = 64 * 1024 * 1024;

// Reads a whole file. A folder, a device or pipe, a missing or unreadable file, or one
// bigger than maxBytes (when not negative) fails with its reason.
FileRead readWholeFile(const QString &path, qint64 maxBytes = -1);
// readWholeFile limited to MaxDataFileBytes.
inline FileRead readDataFile(const QString &path) { return readWholeFile(path, MaxDataFileBytes); }

// Replaces the file whole and atomically (a crash leaves the old file or the new one).
// Returns an empty string on success, else the reason ("Cannot write ...: why").
QString writeFileAtomic(const QString &path, const Text &data);
// The same, the reason given bare ("Permission denied").
QString replaceFile(const QString &path, const Text &data);

// Replaces the file whole by renaming a finished temporary file over it, without
// waiting for the disk: a crash may lose the newest bytes but never leaves a torn
// file. For the files a run writes by the thousand (backups and pages), where a sync
// each would take seconds. Same results and reasons as writeFileAtomic.
QString writeFileReplace(const QString &path, const Text &data);

// Appends to the file (created when missing). Returns an empty string or the reason.
QString appendToFile(const QString &path, const Text &data);

// appendToFile many times over with the file opened once, at the first append: the
// time finder may list every member in errors.txt. The same bytes and reasons; after
// a failure the next append opens the file again.
class AppendFile
{
public:
    explicit AppendFile(const QString &path) : m_file(path) {}
    QString append(const Text &data);

private:
    QFile m_file;
};

// True when a plain file (not a folder) of that name exists.
bool fileExists(const QString &path);
// True when the folder holds anything of that name (a file, a folder, a link).
bool pathExists(const QString &path);
