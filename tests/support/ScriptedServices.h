#pragma once
// A window-services double for tests: boxes are answered from a script given in
// advance and every call is recorded; the hand-over timer is driven by the test
// (fireTimer) or, with autoTick, by a zero-delay timer on the event loop.
#include "data/WindowServices.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>

class ScriptedServices : public WindowServices
{
public:
    struct Box {
        QString text, title;
        Icon icon;
        Buttons buttons;
        Answer answer;
        QuestionContext context;
        QString informative; // the "Finished!" box's figures
    };

    // Answers for the next boxes, in order. A box with no scripted answer gets OK,
    // Yes, or Abort (and is recorded as unexpected).
    std::deque<Answer> answers;
    std::deque<QString> inputs;
    QList<Box> boxes;
    QStringList statusHistory;
    QStringList captionHistory;
    QString status = QStringLiteral("Ready");
    QString caption = QStringLiteral("Updater - Quorvane");
    bool tabsEnabled = true;
    int unexpectedBoxes = 0;
    int yields = 0;
    bool autoTick = false; // run an armed timer's tick from the event loop at once
    int autoTickDelayMs = 0;

    Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                      const QuestionContext &context = {}) override;
    // Recorded as an OK box of its own, with the informative text beside it.
    void finishedBox(const QString &text, const QString &title, const QString &informative,
                     const QString &sitePage) override;
    QString sitePage; // the page the last "Finished!" box offered to open
    QString inputBox(const QString &prompt, const QString &title) override;
    void yield() override;
    void setStatus(const QString &text) override;
    void setBarMaximum(Bar bar, int maximum) override { maxima[bar] = maximum; }
    void setBarValue(Bar bar, int value) override { values[bar] = value; }
    int barValue(Bar bar) const override;
    void setCaption(const QString &c) override { caption = c; captionHistory << c; }
    void setTabsEnabled(bool enabled) override { tabsEnabled = enabled; }
    void armTimer(std::function<void()> onTick) override;
    void stopTimer() override;
    bool timerArmed() const override { return static_cast<bool>(m_tick); }

    // Runs the armed timer's tick once; false when the timer is not armed.
    bool fireTimer();

    std::map<Bar, int> maxima;
    std::map<Bar, int> values;
    QStringList boxTexts() const;

private:
    std::function<void()> m_tick;
    int m_generation = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // guards pending ticks
};
