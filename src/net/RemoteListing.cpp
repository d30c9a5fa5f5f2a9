/*
 * Turns the text of a remote directory listing into a hash from file name to size, passing over
 * lines that do not describe a file. Both parsers take their lines from one splitter, and a name
 * that appears twice keeps the size from its last line.
 */
#include "net/RemoteListing.h"

#include <QList>
#include <QRegularExpression>

namespace {

// Splitting at LF and cutting one trailing CR lets both line endings through; empty lines are
// dropped.
QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out.append(line);
    }
    return out;
}

} // namespace

RemoteFiles parseMlsd(const QByteArray &text)
{
    RemoteFiles files;
    for (const QByteArray &line : lines(text)) {
        // The facts end at the first blank; the name is everything after it.
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        const QByteArray name = line.mid(blank + 1);
        QByteArray type;
        // -1 means no size fact was seen, which leaves the line out, while an empty file with
        // size=0 is kept.
        qint64 size = -1;
        for (const QByteArray &fact : line.left(blank).split(';')) {
            const qsizetype eq = fact.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = fact.left(eq).toLower();
            if (key == "type")
                type = fact.mid(eq + 1).toLower();
            else if (key == "size")
                size = fact.mid(eq + 1).toLongLong();
        }
        if (type == "file" && size >= 0 && !name.isEmpty())
            files.insert(name, size);
    }
    return files;
}

// The first pattern needs a leading "-", so lines starting with "d" or "l" fail it; the second
// needs digits after the time, so "<DIR>" fails there.
RemoteFiles parseLongListing(const QByteArray &text)
{
    // Owner and group may be one field or two; the date is three fields.
    static const QRegularExpression unix(QStringLiteral("^-\\S*\\s+\\d+\\s+\\S+(?:\\s+\\S+)?\\s+(\\d+)\\s+"
                                                        "\\S+\\s+\\S+\\s+\\S+\\s(.+)$"));
    static const QRegularExpression windows(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d+\\s+\\S+\\s+(\\d+)\\s+(.+)$"));
    RemoteFiles files;
    for (const QByteArray &line : lines(text)) {
        const QString shown = QString::fromLatin1(line); // byte for byte, whatever the names' encoding
        QRegularExpressionMatch m = unix.match(shown);
        if (!m.hasMatch())
            m = windows.match(shown);
        if (m.hasMatch())
            files.insert(m.captured(2).toLatin1(), m.captured(1).toLongLong());
    }
    return files;
}
