#pragma once
// Answers the real message and input boxes of the window from a script, the way an
// operator would: it watches for the application's modal dialog, records what it
// showed and presses a button.
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>

class ModalAnswerer : public QObject
{
public:
    struct Seen {
        QString text, title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton pressed;
        QString informative;
        QStringList extraButtons; // the texts of buttons that are not standard ones
        QString pressedText;      // the extra button pressed, if one was
        QStringList captions;     // every button's caption, access key mark included
    };

    std::deque<QMessageBox::StandardButton> answers; // empty: the box's default button
    // When the front is not empty, the next box's button of that text is pressed
    // instead of a standard one (an empty front: the standard answer).
    std::deque<QString> pressByText;
    // Other modal dialogs that came up, by objectName, with the text of their plain-text
    // view if they have one; each is closed once seen.
    QStringList dialogs;
    QStringList dialogTexts;
    std::deque<QString> inputs; // a null QString cancels the input box
    QList<Seen> seen;
    QStringList prompts;
    QStringList inputTitles;
    QStringList inputCaptions; // the input boxes' button captions, access key marks included

    ModalAnswerer()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << s.text;
        return out;
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QStringList captions;
            for (const QAbstractButton *b : box->buttons())
                captions << b->text();
            QStringList extra;
            QAbstractButton *byText = nullptr;
            const QString wanted = pressByText.empty() ? QString() : pressByText.front();
            if (!pressByText.empty())
                pressByText.pop_front();
            for (QAbstractButton *b : box->buttons()) {
                if (box->standardButton(b) != QMessageBox::NoButton)
                    continue;
                // Compared as shown, without the access key's mark.
                const QString shown = QString(b->text()).remove(QLatin1Char('&'));
                extra << shown;
                if (!wanted.isEmpty() && shown == wanted)
                    byText = b;
            }
            if (!wanted.isEmpty()) {
                seen.append({box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                             QMessageBox::NoButton, box->informativeText(), extra, wanted, captions});
                if (byText)
                    byText->click();
                else
                    box->reject();
                return;
            }
            QMessageBox::StandardButton answer = box->standardButton(box->defaultButton());
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            seen.append({box->text(),
                         box->windowTitle(),
                         box->icon(),
                         box->standardButtons(),
                         answer,
                         box->informativeText(),
                         extra,
                         {},
                         captions});
            if (QAbstractButton *b = box->button(answer))
                b->click();
            else
                box->reject(); // asked for a button the box does not have: the test sees it in `seen`
        } else if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && !qobject_cast<QInputDialog *>(modal)) {
            dialogs << dialog->objectName();
            const auto *view = dialog->findChild<QPlainTextEdit *>();
            dialogTexts << (view ? view->toPlainText() : QString());
            dialog->reject();
        } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            prompts << input->labelText();
            for (const QPushButton *b : input->findChildren<QPushButton *>())
                inputCaptions << b->text();
            inputTitles << input->windowTitle();
            const QString text = inputs.empty() ? QString() : inputs.front();
            if (!inputs.empty())
                inputs.pop_front();
            if (text.isNull()) {
                input->reject();
            } else {
                input->setTextValue(text);
                input->accept();
            }
        }
    }

    QTimer m_timer;
};
