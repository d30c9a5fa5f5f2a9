#pragma once
// Window services for unattended runs: no person answers, so every question has a
// fixed answer by its topic (failures by the retry policy, whose waits are the only
// answers not given at once); status and progress go to standard error, as a progress
// bar on a terminal and as a quiet log elsewhere.
#include "cli/ProgressLog.h"
#include "cli/RetryPolicy.h"
#include "model/Secrets.h"
#include "run/WindowServices.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <map>
#include <optional>

class CliServices : public WindowServices
{
public:
    explicit CliServices(RetryPolicy policy, std::FILE *out = stderr);
    ~CliServices() override;

    void ask(const Question &question, const QObject *context, Reply reply) override;
    void askText(const QString &prompt, const QString &title, const QObject *context, TextReply reply) override;
    void progress(const Progress &p) override;
    void setStatus(const QString &text) override;
    void setBarMaximum(Bar bar, int maximum) override;
    void setBarValue(Bar bar, int value) override;
    int barValue(Bar bar) const override;
    void setCaption(const QString &) override { }
    void setTabsEnabled(bool) override { }
    void armTimer(std::function<void()> onTick) override;
    void stopTimer() override;
    bool timerArmed() const override;

    // Failures that were ignored (after the retries) or that aborted the run.
    const QStringList &failures() const { return m_failures; }

    void print(const QString &line);
    // Only faults and the summary: no progress, no stage lines.
    void setQuiet(bool quiet) { m_quiet = quiet; }

    // A password the run knows: from here on it is masked in every text printed,
    // the failures listed and Qt's own messages.
    void addSecret(const Text &password);
    QString scrub(const QString &text) const { return m_secrets.scrub(text); }

private:
    // The answer, or nothing when it comes after a wait (the retry's).
    std::optional<Answer> decide(const Question &question, const QObject *context, const Reply &reply);
    void drawProgress();
    void endProgressLine();

    Secrets m_secrets;
    RetryPolicy m_policy;
    std::FILE *m_out;
    bool m_tty;
    ProgressLog m_log;
    QString m_status;
    QString m_progressKey; // the stage and item under way: a failure's place
    Bar m_activeBar = Bar::Download;
    std::map<Bar, int> m_max, m_value;
    QStringList m_failures;
    bool m_progressShown = false;
    bool m_quiet = false;
    QElapsedTimer m_sinceDraw;
    QTimer m_timer;
    std::function<void()> m_tick;
};
