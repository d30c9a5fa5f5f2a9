#pragma once
// Texts between the editors' boxes and the data files.
#include "data/Text.h"

#include <QString>
#include <QStringList>
#include <initializer_list>

// The bytes a box's text is stored as. A CR would end the line early and shift every
// field after it in the file, so it is dropped; everything else goes through the code page.
inline Text fieldText(const QString &shown)
{
    Text bytes = fromDisplay(shown);
    bytes.replace('\r', QByteArray());
    return bytes;
}

// A box's text, named as the program knows the box (txtRealName ...).
struct BoxText {
    QString name;
    QString text;
    bool secret = false; // a password: the box is named, its characters are not shown
};

// The single-byte files cannot hold every character: a Save that would turn one into
// "?" is refused instead. The message for the boxes that hold such characters, naming
// the characters and the box; empty when every text can be stored.
inline QString unstorableTextMessage(std::initializer_list<BoxText> boxes)
{
    QStringList lines;
    for (const BoxText &box : boxes) {
        const QString bad = unstorableCharacters(box.text);
        if (bad.isEmpty())
            continue;
        QStringList shown;
        for (qsizetype i = 0; i < bad.size(); i += bad[i].isHighSurrogate() && i + 1 < bad.size() ? 2 : 1)
            shown << QStringLiteral("\"%1\"").arg(bad.mid(i, bad[i].isHighSurrogate() ? 2 : 1));
        lines << (box.secret ? QStringLiteral("%1: characters that cannot be stored").arg(box.name)
                             : QStringLiteral("%1: %2").arg(box.name, shown.join(QStringLiteral(", "))));
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("The data files hold Western European characters only (Windows-1252), so these cannot "
                          "be saved:\n\n%1\n\nNothing was saved.")
        .arg(lines.join(QLatin1Char('\n')));
}
