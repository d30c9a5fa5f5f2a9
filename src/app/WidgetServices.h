#pragma once
// The window services on the main window's real widgets: message and input boxes,
// the status line, the four bars, the caption, the tab lock and the hand-over timer.
#include "data/WindowServices.h"

#include <QPointer>
#include <array>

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
    void attach(const Widgets &widgets);

    Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                      const QuestionContext &context = {}) override;
    // "Open Site" beside OK opens sitePage in the desktop's browser.
    void finishedBox(const QString &text, const QString &title, const QString &informative,
                     const QString &sitePage) override;
    QString inputBox(const QString &prompt, const QString &title) override;
    void yield() override;

    void setStatus(const QString &text) override;
    void setBarMaximum(Bar bar, int maximum) override;
    void setBarValue(Bar bar, int value) override;
    int barValue(Bar bar) const override;

    void setCaption(const QString &caption) override;
    void setTabsEnabled(bool enabled) override;

    void armTimer(std::function<void()> onTick) override;
    void stopTimer() override;
    bool timerArmed() const override;

    // The program is ending: no box is shown any more (each returns the answer that
    // stops whatever asked), and the timer stays off.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

private:
    void showBar(Bar bar);

    Widgets m_w;
    QTimer *m_timer;
    std::function<void()> m_onTick;
    std::array<int, 4> m_values{};
    std::array<int, 4> m_maxima{100, 100, 32, 100};
    bool m_shutDown = false;
};
