#pragma once
// Texts between the editors' boxes and the data files.
#include "model/Text.h"

#include <QLineEdit>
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

// A box being saved, with the label the operator sees beside it ("Real Name").
struct EditedBox {
    QLineEdit *box;
    QString label;
    bool secret = false; // a password: the box is named, its characters are not shown
};

// The single-byte files cannot hold every character: a Save that would turn one into
// "?" is refused instead. The message for the boxes that hold such characters, naming
// the characters and the box by its label; empty when every text can be stored. The
// first such box gets the keyboard focus, so the operator lands where the fault is.
inline QString refuseUnstorableText(std::initializer_list<EditedBox> boxes)
{
    QStringList lines;
    QLineEdit *first = nullptr;
    for (const EditedBox &edited : boxes) {
        const QString bad = unstorableCharacters(edited.box->text());
        if (bad.isEmpty())
            continue;
        if (!first)
            first = edited.box;
        QStringList shown;
        for (qsizetype i = 0; i < bad.size(); i += bad[i].isHighSurrogate() && i + 1 < bad.size() ? 2 : 1)
            shown << QStringLiteral("\"%1\"").arg(bad.mid(i, bad[i].isHighSurrogate() ? 2 : 1));
        lines << (edited.secret ? QStringLiteral("%1: characters that cannot be stored").arg(edited.label)
                                : QStringLiteral("%1: %2").arg(edited.label, shown.join(QStringLiteral(", "))));
    }
    if (!first)
        return {};
    first->setFocus(Qt::OtherFocusReason);
    return QStringLiteral("The data files hold Western European characters only (Windows-1252), so these cannot "
                          "be saved:\n\n%1\n\nNothing was saved.")
        .arg(lines.join(QLatin1Char('\n')));
}
