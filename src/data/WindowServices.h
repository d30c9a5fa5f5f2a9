#pragma once
// The few things the core asks of the window. The main window implements them with
// widgets, tests with a scripted double, the command-line runner without a person.
#include <QString>
#include <functional>

// What a question is about, so that a front end without a person (the command line)
// can answer it by its kind rather than by its words.
enum class QuestionKind { DownloadError, UploadError, WorldRecords, Certificate, Delete, Other };

// What the asker knows about a question beyond its text.
struct QuestionContext {
    QuestionKind kind = QuestionKind::Other;
    // The step that failed (a member's fetch, the upload's connection, one file): a
    // Retry asks again with the same step, whatever the message then says.
    QString step;
    // False when a retry cannot change the outcome (a refused certificate, a 404).
    bool retryable = true;
    // An upload connection fault: whatever the answer, no further file is sent.
    bool endsUpload = false;
};

class WindowServices
{
public:
    enum class Icon { Error, Information, Question, Warning };
    // AbortRetryIgnoreAll adds "Ignore All": ignore this and every later failure of its kind.
    enum class Buttons { Ok, YesNo, AbortRetryIgnore, AbortRetryIgnoreAll };
    enum class Answer { Ok, Yes, No, Abort, Retry, Ignore, IgnoreAll };
    enum class Bar { Download, FindTimes, Create, Upload };

    virtual ~WindowServices() = default;

    // Shows a box and waits for the operator; returns the button pressed.
    virtual Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                              const QuestionContext &context = {}) = 0;
    // The box that ends a finished run: title and text, the run's figures as its
    // informative text, and a way to open sitePage (a local file) in the browser.
    virtual void finishedBox(const QString &text, const QString &title, const QString &informative,
                             const QString &sitePage)
    {
        Q_UNUSED(sitePage);
        messageBox(informative.isEmpty() ? text : text + QStringLiteral("\n\n") + informative, title,
                   Icon::Information, Buttons::Ok);
    }
    // Asks for a text; empty when the operator cancels.
    virtual QString inputBox(const QString &prompt, const QString &title) = 0;
    // Lets the window handle its pending events once.
    virtual void yield() = 0;

    virtual void setStatus(const QString &text) = 0;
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
