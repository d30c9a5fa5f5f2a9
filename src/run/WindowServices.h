#pragma once
// The few things the core asks of the window. The main window implements them with
// widgets, tests with a scripted double, the command-line runner without a person.
//
// Nothing here waits: a question is shown and its answer comes back later through a
// call back, so the core never runs an event loop of its own. The window answers from
// its event loop once the operator presses a button; a front end with nobody to ask
// may answer before ask() returns. Callers must cope with both.
#include "model/Operator.h"

#include <functional>

class QObject;

class WindowServices
{
public:
    enum class Icon { Error, Information, Question, Warning };
    // AbortRetryIgnoreAll adds "Ignore All": ignore this and every later failure of its kind.
    enum class Buttons { Ok, YesNo, AbortRetryIgnore, AbortRetryIgnoreAll };
    using Answer = Operator::Answer;
    using Bar = Operator::Bar;
    using Topic = Operator::Topic;
    struct Question {
        Topic topic = Topic::Notice;
        QString text;
        QString title;
        Icon icon = Icon::Information;
        Buttons buttons = Buttons::Ok;
        // Shown under the text in smaller type (the run's figures in the Finished box).
        QString informative;
        // A local file the box offers to open in the browser ("Open Site"); empty: none.
        QString openFile;
        // A failure's step (a member's fetch, the upload's connection, one file): asked
        // again after a Retry with the same step, whatever the message then says.
        QString step;
        // False when a retry cannot change the outcome (a refused certificate, a 404).
        bool retryable = true;
        // A reason the failure shares with the steps after it (a full disk): once its
        // retries were spent in vain, the next step failing for it is not retried.
        QString cause;
    };

    using Reply = std::function<void(Answer)>;
    using TextReply = std::function<void(const QString &)>;
    using Stage = Operator::Stage;
    using Progress = Operator::Progress;

    virtual ~WindowServices() = default;

    // Shows the question and returns at once. reply (may be empty) is called exactly
    // once with the button pressed; a box closed without a button answers as its
    // "stop" button does (Ok, No, Abort). reply is never called once context (may be
    // null) is destroyed. Questions asked while one is open wait their turn and are
    // shown in the order asked.
    virtual void ask(const Question &question, const QObject *context, Reply reply) = 0;
    // Asks for a text; reply gets an empty text when the operator cancels.
    virtual void askText(const QString &prompt, const QString &title, const QObject *context, TextReply reply) = 0;
    // A question whose answer nobody waits for.
    void tell(const Question &question) { ask(question, nullptr, {}); }

    virtual void setStatus(const QString &text) = 0;
    // The run's progress; the status line shows its text.
    virtual void progress(const Progress &p) { setStatus(p.status); }
    virtual void setBarMaximum(Bar bar, int maximum) = 0;
    virtual void setBarValue(Bar bar, int value) = 0;
    virtual int barValue(Bar bar) const = 0;

    // The run's lock on the window: caption and tabs (and the Cancel button, which is
    // usable exactly while the tabs are not).
    virtual void setCaption(const QString &caption) = 0;
    virtual void setTabsEnabled(bool enabled) = 0;

    // The hand-over timer: armed, it calls onTick once after 1000 ms (the tick's first
    // act is to stop the timer, so an armed timer fires once). Arming again replaces
    // the pending tick.
    virtual void armTimer(std::function<void()> onTick) = 0;
    virtual void stopTimer() = 0;
    virtual bool timerArmed() const = 0;

    void advanceBar(Bar bar) { setBarValue(bar, barValue(bar) + 1); }
};
