/*
 * Turns the window services' callbacks into plain return values by running a local event loop
 * until the answer arrives.
 */
#include "ModalQuestion.h"

#include <QEventLoop>
#include <optional>

WindowServices::Answer askAndWait(WindowServices &ui, const WindowServices::Question &question)
{
    std::optional<WindowServices::Answer> answer;
    QEventLoop loop;
    ui.ask(question, &loop, [&](WindowServices::Answer a) {
        answer = a;
        loop.quit();
    });
    // With an answer already given, quit() came too early and exec() would never return.
    if (!answer)
        loop.exec();
    return *answer;
}

QString askTextAndWait(WindowServices &ui, const QString &prompt, const QString &title)
{
    std::optional<QString> text;
    QEventLoop loop;
    ui.askText(prompt, title, &loop, [&](const QString &t) {
        text = t;
        loop.quit();
    });
    if (!text)
        loop.exec();
    return *text;
}
