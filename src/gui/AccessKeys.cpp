/*
 * Gives the standard buttons of message boxes, button boxes and input dialogs captions with an
 * access key. The three overloads draw on one caption table, so a button reads the same in each
 * kind of box, and showPlainBox runs its own message box through the first of them.
 */
#include "gui/AccessKeys.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>

namespace {

// One caption per standard button; no two buttons that share a box share a key.
QString captionOf(QMessageBox::StandardButton button)
{
    switch (button) {
        case QMessageBox::Ok: return QStringLiteral("&OK");
        case QMessageBox::Yes: return QStringLiteral("&Yes");
        case QMessageBox::No: return QStringLiteral("&No");
        case QMessageBox::Abort: return QStringLiteral("&Abort");
        case QMessageBox::Retry: return QStringLiteral("&Retry");
        case QMessageBox::Ignore: return QStringLiteral("&Ignore");
        case QMessageBox::Cancel: return QStringLiteral("&Cancel");
        // L is the key here because Cancel already takes C.
        case QMessageBox::Close: return QStringLiteral("C&lose");
        // The empty caption makes the loops below leave a button's own text alone, as for one
        // added with a custom caption.
        default: return {};
    }
}

} // namespace

void giveAccessKeys(QMessageBox *box)
{
    for (QAbstractButton *b : box->buttons())
        if (const QString caption = captionOf(box->standardButton(b)); !caption.isEmpty())
            b->setText(caption);
}

void giveAccessKeys(QDialogButtonBox *buttons)
{
    for (QAbstractButton *b : buttons->buttons()) {
        // The cast holds because Qt gives equally named buttons the same value in both enums.
        const auto standard = static_cast<QMessageBox::StandardButton>(buttons->standardButton(b));
        if (const QString caption = captionOf(standard); !caption.isEmpty())
            b->setText(caption);
    }
}

void giveAccessKeys(QInputDialog *dialog)
{
    dialog->setOkButtonText(captionOf(QMessageBox::Ok));
    dialog->setCancelButtonText(captionOf(QMessageBox::Cancel));
}

void showPlainBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    // With Qt's default, text that looks like HTML would be rendered as markup instead of shown as
    // written.
    box.setTextFormat(Qt::PlainText);
    giveAccessKeys(&box);
    box.exec();
}
