#pragma once
// Access keys for the buttons of the program's boxes, so that every answer can be
// given from the keyboard with Alt and a letter.
#include <QMessageBox>

class QDialogButtonBox;
class QInputDialog;

// The standard buttons' captions with an access key each ("&Abort", "&Retry" ...).
void giveAccessKeys(QMessageBox *box);
void giveAccessKeys(QDialogButtonBox *buttons);
void giveAccessKeys(QInputDialog *dialog);

// A box with one OK button, shown and waited for; for the boxes before the window
// exists (start-up refusals), where no event loop runs yet.
void showPlainBox(QMessageBox::Icon icon, const QString &title, const QString &text);
