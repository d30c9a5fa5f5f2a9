#pragma once
// Window services for unattended runs: no person answers, so every question is
// answered by its kind (failures by the retry policy); status and progress go to
// standard error, as a progress bar on a terminal and as a quiet log elsewhere.
#include "ProgressLog.h"
#include "RetryPolicy.h"
#include "data/Secrets.h"
#include "data/WindowServices.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <map>

class CliServices : public WindowServices
{
public:
    explicit CliServices(RetryPolicy policy, std::FILE *out = stderr);
    ~CliServices() override;

    Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                      const QuestionContext &context = {}) override;
    void finishedBox(const QString &text, const QString &title, const QString &informative,
                     const QString &sitePage) override;
    QString inputBox(const QString &prompt, const QString &title) override;
    void yield() override;
    void setStatus(const QString &text) override;
    void setBarMaximum(Bar bar, int maximum) override;
    void setBarValue(Bar bar, int value) override;
    int barValue(Bar bar) const override;
    void setCaption(const QString &) override {}
    void setTabsEnabled(bool) override {}
    void armTimer(std::function<void()> onTick) override;
    void stopTimer() override;
    bool timerArmed() const override;

    // Failures that were ignored (after the retries) or that aborted the run.
    const QStringList &failures() const { return m_failures; }
    bool finished() const { return m_finished; }
    bool aborted() const { return m_aborted; }

    void print(const QString &line);

    // A password the run knows: from here on it is masked in every text printed,
    // the failures listed and Qt's own messages.
    void addSecret(const Text &password);
    QString scrub(const QString &text) const { return m_secrets.scrub(text); }

private:
    void drawProgress();
    void endProgressLine();
    void wait(int ms);

    Secrets m_secrets;
    RetryPolicy m_policy;
    std::FILE *m_out;
    bool m_tty;
    ProgressLog m_log;
    QString m_status;
    Bar m_activeBar = Bar::Download;
    std::map<Bar, int> m_max, m_value;
    QStringList m_failures;
    bool m_finished = false;
    bool m_aborted = false;
    bool m_progressShown = false;
    QElapsedTimer m_sinceDraw;
    QElapsedTimer m_sinceYield;
    QTimer m_timer;
    std::function<void()> m_tick;
};
