/*
 * Plays the user and the window for code under test. A question is counted as open, shown to the
 * test's hook, answered from the script and recorded; its reply then runs either before ask()
 * returns or later from the event loop. The hand-over timer is a stored function run by
 * fireTimer(), and a generation number makes automatic ticks of an earlier arming harmless.
 * Delayed work holds a weak pointer to m_alive, so it does nothing once the double is gone.
 */
#include "ScriptedServices.h"

#include <QPointer>
#include <QTimer>

WindowServices::Answer ScriptedServices::nextAnswer(Buttons buttons)
{
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    ++unexpectedBoxes;
    return buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::Yes : Answer::Abort;
}

void ScriptedServices::ask(const Question &q, const QObject *context, Reply reply)
{
    mostOpenBoxes = std::max(mostOpenBoxes, ++openBoxes);
    if (onQuestion)
        onQuestion(q);
    // Taken after the hook has run, so the hook can still add the answer to this very question.
    const Answer a = nextAnswer(q.buttons);
    boxes.append({q.text, q.title, q.icon, q.buttons, a, q.topic, q.informative, q.step, q.retryable});
    if (!q.openFile.isEmpty())
        sitePage = q.openFile;
    if (answerDelayMs < 0) {
        // Closed before the reply runs: a reply that asks the next question then counts as one
        // open box, not two.
        --openBoxes;
        if (reply)
            reply(a);
        return;
    }
    // A context that goes meanwhile takes the answer with it, as the window's does;
    // the box counts as closed all the same.
    std::weak_ptr<int> alive = m_alive;
    QPointer<const QObject> guard(context);
    // The application object is the timer's context, not the asker, so the box is still counted as
    // closed when the asker has gone.
    QTimer::singleShot(answerDelayMs, QCoreApplication::instance(),
                       [this, alive, guard, withContext = context != nullptr, a, reply = std::move(reply)] {
                           // Must come first, since every later line touches members of the
                           // double.
                           if (alive.expired())
                               return;
                           --openBoxes;
                           if (reply && (!withContext || guard))
                               reply(a);
                       });
}

void ScriptedServices::askText(const QString &, const QString &, const QObject *, TextReply reply)
{
    QString s;
    if (!inputs.empty()) {
        s = inputs.front();
        inputs.pop_front();
    }
    if (reply)
        reply(s);
}

void ScriptedServices::progress(const Progress &p)
{
    ++progressReports;
    progressHistory << p;
    setStatus(p.status);
}

void ScriptedServices::setStatus(const QString &text)
{
    status = text;
    statusHistory << text;
}

int ScriptedServices::barValue(Bar bar) const
{
    const auto it = values.find(bar);
    return it == values.end() ? 0 : it->second;
}

void ScriptedServices::armTimer(std::function<void()> onTick)
{
    m_tick = std::move(onTick);
    // Arming again replaces the tick and outdates a pending automatic one: if that one captured 1
    // and the number is now 2, it does nothing.
    const int generation = ++m_generation;
    if (autoTick) {
        std::weak_ptr<int> alive = m_alive;
        QTimer::singleShot(autoTickDelayMs, [this, generation, alive] {
            if (!alive.expired() && generation == m_generation)
                fireTimer();
        });
    }
}

void ScriptedServices::stopTimer()
{
    m_tick = nullptr;
    // Clearing the function is not enough: a later arming would set a new one, which the old
    // pending shot could then run early.
    ++m_generation;
}

bool ScriptedServices::fireTimer()
{
    if (!m_tick)
        return false;
    // Run from a copy, because stopTimer() empties m_tick and would destroy the function while it
    // is running.
    auto tick = m_tick; // the tick stops the timer itself, as the window's does
    tick();
    return true;
}

QStringList ScriptedServices::boxTexts() const
{
    QStringList out;
    for (const Box &b : boxes)
        out << b.text;
    return out;
}
