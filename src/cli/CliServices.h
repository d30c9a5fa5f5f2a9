#pragma once
// Window services for unattended runs: no person answers, so every question has a
// fixed answer by its topic, given at once; status and progress go to standard error.
#include "model/Secrets.h"
#include "run/WindowServices.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <map>

class CliServices : public WindowServices
{
public:
    enum class OnError { RetryThenIgnore, Abort };

    explicit CliServices(OnError onError, std::FILE *out = stderr);
    ~CliServices() override;

    void ask(const Question &question, const QObject *context, Reply reply) override;
    void askText(const QString &prompt, const QString &title, const QObject *context, TextReply reply) override;
    void progress(const Progress &p) override;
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

    void print(const QString &line);

    // A password the run knows: from here on it is masked in every text printed,
    // the failures listed and Qt's own messages.
    void addSecret(const Text &password);
    QString scrub(const QString &text) const { return m_secrets.scrub(text); }

private:
    Answer decide(const Question &question);
    Answer retryThenIgnore(const QString &text);
    void drawProgress();
    void endProgressLine();

    Secrets m_secrets;
    OnError m_onError;
    std::FILE *m_out;
    bool m_tty;
    QString m_status;
    QString m_progressKey; // the stage and item under way: a failure's place
    Bar m_activeBar = Bar::Download;
    std::map<Bar, int> m_max, m_value;
    QStringList m_failures;
    QString m_lastFailureKey;
    int m_retries = 0;
    bool m_progressShown = false;
    QElapsedTimer m_sinceDraw;
    QTimer m_timer;
    std::function<void()> m_tick;
};
