#pragma once
// The few things the core asks of the window. The main window implements them with
// widgets, tests with a scripted double, the command-line runner without a person.
#include <QString>
#include <functional>

class WindowServices
{
public:
    enum class Icon { Error, Information, Question, Warning };
    enum class Buttons { Ok, YesNo, AbortRetryIgnore };
    enum class Answer { Ok, Yes, No, Abort, Retry, Ignore };
    enum class Bar { Download, FindTimes, Create, Upload };

    virtual ~WindowServices() = default;

    // Shows a box and waits for the operator; returns the button pressed.
    virtual Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons) = 0;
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
