#pragma once
// The window services on the main window's real widgets: message and input boxes,
// the status line, the four bars, the caption, the tab lock and the hand-over timer.
// A box is application modal, as the operator knows it, but shown without a loop of
// its own: questions wait in turn, and each answer comes from the window's event loop.
#include "run/WindowServices.h"

#include <QPointer>
#include <array>
#include <deque>

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

class WidgetServices : public WindowServices
{
public:
    struct Widgets {
        QWidget *window = nullptr;
        QTabWidget *tabs = nullptr;
        QPushButton *cancel = nullptr;
        QLabel *status = nullptr;
        std::array<QProgressBar *, 4> bars{}; // in the order of Bar
    };

    // The timer is created as a child of timerParent, named tmrDownload.
    explicit WidgetServices(QWidget *timerParent);
    // A box still open goes with the services, unanswered.
    ~WidgetServices() override;
    void attach(const Widgets &widgets);

    void ask(const Question &question, const QObject *context, Reply reply) override;
    void askText(const QString &prompt, const QString &title, const QObject *context, TextReply reply) override;

    void setStatus(const QString &text) override;
    void setBarMaximum(Bar bar, int maximum) override;
    void setBarValue(Bar bar, int value) override;
    int barValue(Bar bar) const override;

    void setCaption(const QString &caption) override;
    void setTabsEnabled(bool enabled) override;

    void armTimer(std::function<void()> onTick) override;
    void stopTimer() override;
    bool timerArmed() const override;

    // The program is ending: the open box closes, no box is shown any more (each
    // question gets the answer that stops whatever asked), and the timer stays off.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }
    // A box is open or waiting its turn.
    bool questionPending() const { return m_open || !m_waiting.empty(); }

private:
    // A question or a text request, shown one at a time.
    struct Pending {
        bool text = false;
        Question question; // for a text request: its prompt and title
        bool hasContext = false;
        QPointer<const QObject> context;
        Reply reply;
        TextReply textReply;
    };
    void showNext();
    void answer(Pending &pending, Answer a, const QString &text);
    QWidget *boxParent() const;
    void showBar(Bar bar);

    std::deque<Pending> m_waiting;
    QPointer<QWidget> m_open; // the box on screen

    Widgets m_w;
    QTimer *m_timer;
    std::function<void()> m_onTick;
    std::array<int, 4> m_values{};
    std::array<int, 4> m_maxima{100, 100, 32, 100};
    bool m_shutDown = false;
};
