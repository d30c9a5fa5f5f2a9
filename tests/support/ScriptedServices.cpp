#include "ScriptedServices.h"

#include <QTimer>

WindowServices::Answer ScriptedServices::messageBox(const QString &text, const QString &title, Icon icon,
                                                    Buttons buttons, const QuestionContext &context)
{
    Answer a;
    if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
    } else {
        ++unexpectedBoxes;
        a = buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::Yes : Answer::Abort;
    }
    boxes.append({text, title, icon, buttons, a, context, {}});
    return a;
}

void ScriptedServices::finishedBox(const QString &text, const QString &title, const QString &informative,
                                   const QString &page)
{
    messageBox(text, title, Icon::Information, Buttons::Ok);
    boxes.last().informative = informative;
    sitePage = page;
}

QString ScriptedServices::inputBox(const QString &, const QString &)
{
    if (inputs.empty())
        return {};
    QString s = inputs.front();
    inputs.pop_front();
    return s;
}

void ScriptedServices::yield()
{
    ++yields;
    QCoreApplication::processEvents();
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
    ++m_generation;
}

bool ScriptedServices::fireTimer()
{
    if (!m_tick)
        return false;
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
