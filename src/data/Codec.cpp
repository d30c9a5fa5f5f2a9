#include "Text.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString toDisplay(const Text &bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

Text fromDisplay(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    Text out;
    out.reserve(text.size());
    // Encode character by character: the encoder writes 0x1A for what it cannot map,
    // and the files want "?" there instead.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView ch(text.constData() + i, len);
        const QByteArray b = encoder.encode(ch);
        if (b.size() == 1 && !(b[0] == '\x1a' && ch != QStringView(u"\x1a")))
            out.append(b);
        else
            out.append('?');
        i += len - 1;
    }
    return out;
}
