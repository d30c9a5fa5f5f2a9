#include "Text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

QString toDisplay(const Text &bytes)
{
    // ASCII reads the same in Windows-1252, and it needs no converter, which costs
    // more than most texts: a run shows and names a file for every member.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

namespace {
// One character (a surrogate pair counts as one) as its single byte, or nothing.
std::optional<char> storedByte(QStringEncoder &encoder, QStringView ch)
{
    const QByteArray b = encoder.encode(ch);
    if (b.size() == 1 && !(b[0] == '\x1a' && ch != QStringView(u"\x1a")))
        return b[0];
    return std::nullopt;
}

qsizetype characterLength(const QString &text, qsizetype i)
{
    return (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
}
} // namespace

QString unstorableCharacters(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    QString out;
    for (qsizetype i = 0; i < text.size(); i += characterLength(text, i)) {
        const QString ch = text.mid(i, characterLength(text, i));
        if (!storedByte(encoder, ch) && !out.contains(ch))
            out += ch;
    }
    return out;
}

Text fromDisplay(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    Text out;
    out.reserve(text.size());
    // Encode character by character: the encoder writes 0x1A for what it cannot map,
    // and the files want "?" there instead.
    for (qsizetype i = 0; i < text.size(); i += characterLength(text, i)) {
        const std::optional<char> b = storedByte(encoder, QStringView(text).mid(i, characterLength(text, i)));
        out.append(b ? *b : '?');
    }
    return out;
}
