#pragma once
// A window-services double for tests: questions are answered from a script given in
// advance, at once or (answerDelayMs) later from the event loop as if a box stood open
// that long, and every call is recorded; the hand-over timer is driven by the test
// (fireTimer) or, with autoTick, by a zero-delay timer on the event loop.
#include "run/WindowServices.h"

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
        Topic topic = Topic::Notice;
        QString informative; // the "Finished!" box's figures
        QString step;        // the failure's step, for a retry
        bool retryable = true;
    };
    QString sitePage; // the file the last box with "Open Site" offered to open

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
    bool autoTick = false; // run an armed timer's tick from the event loop at once
    int autoTickDelayMs = 0;
    int answerDelayMs = -1; // -1: a question is answered before ask() returns
    int openBoxes = 0;      // asked and not yet answered
    int mostOpenBoxes = 0;  // the most that were ever open at once
    int progressReports = 0;
    QList<Progress> progressHistory;
    // Called as a question comes, before its answer is taken: plays the world's part
    // while the box is up (mends a fault, presses Cancel).
    std::function<void(const Question &)> onQuestion;

    void ask(const Question &question, const QObject *context, Reply reply) override;
    void askText(const QString &prompt, const QString &title, const QObject *context, TextReply reply) override;
    void progress(const Progress &p) override;

    void setStatus(const QString &text) override;
    void setBarMaximum(Bar bar, int maximum) override { maxima[bar] = maximum; }
    void setBarValue(Bar bar, int value) override { values[bar] = value; }
    int barValue(Bar bar) const override;
    void setCaption(const QString &c) override
    {
        caption = c;
        captionHistory << c;
    }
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
    Answer nextAnswer(Buttons buttons);
    std::function<void()> m_tick;
    int m_generation = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // guards pending ticks
};
