#pragma once
// Whole-file reads and line splitting shared by every data file; the writes are in
// FileWrite.h.
#include "files/FileError.h"
#include "files/FileWrite.h"
#include "files/PlainFile.h"
#include "model/Text.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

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
    explicit LineCursor(QByteArrayView data) : m_data(data) { }

    bool atEnd() const { return m_pos >= m_data.size(); }
    // The next line without its line end; an empty view at the end of the data.
    QByteArrayView next();
    // Whether the data ends with a line end (or is empty): what is appended then
    // starts a line of its own.
    bool endsWithLineEnd() const
    {
        return m_data.isEmpty() || m_data.back() == '\r'
               || (m_data.back() == '\n' && m_data.size() > 1 && m_data[m_data.size() - 2] == '\r');
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// The number of lines of the data, by the rules above.
qsizetype countLines(QByteArrayView data);

// The lines of data that comes in pieces (a file read a block at a time), by the
// rules above: each piece is fed in its turn, then finish() gives the last line.
// Only a line cut by a piece's end is copied.
class LineStream
{
public:
    template <typename Line>
    void feed(QByteArrayView piece, Line &&line)
    {
        qsizetype pos = 0;
        if (std::exchange(m_afterCr, false) && !piece.isEmpty() && piece[0] == '\n')
            pos = 1; // the LF of a CR LF that the last piece ended inside
        const char *d = piece.data();
        while (pos < piece.size()) {
            const void *cr = std::memchr(d + pos, '\r', size_t(piece.size() - pos));
            if (!cr) {
                m_pending.append(piece.sliced(pos));
                return;
            }
            const qsizetype at = static_cast<const char *>(cr) - d;
            if (m_pending.isEmpty()) {
                line(piece.sliced(pos, at - pos));
            } else {
                m_pending.append(piece.sliced(pos, at - pos));
                line(QByteArrayView(m_pending));
                m_pending.resize(0);
            }
            pos = at + 1;
            if (pos == piece.size())
                m_afterCr = true;
            else if (d[pos] == '\n')
                ++pos;
        }
    }
    template <typename Line>
    void finish(Line &&line)
    {
        if (!m_pending.isEmpty())
            line(QByteArrayView(m_pending));
        m_pending.clear();
        m_afterCr = false;
    }

private:
    Text m_pending; // the start of a line the next piece ends
    bool m_afterCr = false;
};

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
    FileError error; // why, when !ok
};

// Data files bigger than this are not read: no real roster comes near it, and a
// stray huge file must not eat the machine's memory.
inline constexpr qint64 MaxDataFileBytes = 64 * 1024 * 1024;

// Templates are a page's fixed text; none comes near this.
inline constexpr qint64 MaxTemplateBytes = 16 * 1024 * 1024;

// Reads a whole file. A symbolic link (unless links says Follow), a folder, a device
// or pipe, a missing or unreadable file, or one bigger than maxBytes (when not
// negative) fails with its reason; a file over the limit is never read.
FileRead readWholeFile(const QString &path, qint64 maxBytes = -1, Links links = Links::Refuse);
// readWholeFile a block at a time: each block of the file's bytes goes to take, in
// order, and data stays empty. The same refusals, limit and reasons; a file over the
// limit is refused before its first block.
FileRead readFileInPieces(const QString &path, qint64 maxBytes, const std::function<void(QByteArrayView)> &take,
                          Links links = Links::Refuse);
// readWholeFile limited to MaxDataFileBytes.
inline FileRead readDataFile(const QString &path)
{
    return readWholeFile(path, MaxDataFileBytes);
}

// True when a plain file (not a folder) of that name exists.
bool fileExists(const QString &path);
// True when the folder holds anything of that name (a file, a folder, a link).
bool pathExists(const QString &path);
