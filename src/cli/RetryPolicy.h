#pragma once
// How an unattended run answers a failure: each step (a member's fetch, the upload's
// connection, one file) is retried a few times with a wait before each try, whatever
// its message says, and then given up on. A failure that no retry can change (a
// refused certificate, a 404, a name too long) is given up on at once.
#include <QList>
#include <QSet>
#include <QString>
#include <map>
#include <optional>

class RetryPolicy
{
public:
    enum class Action { Retry, Ignore, Abort };
    struct Decision {
        Action action = Action::Ignore;
        int waitMs = 0;         // before the retry
        int attempt = 0;        // the retry's number, from 1
        int retries = 0;        // retries allowed in all
        bool sameCause = false; // given up at once: its cause was retried in vain before
    };

    // The waits before the first, second, ... retry (their count is the number of
    // retries); abortWhenGivenUp aborts the run instead of ignoring the failure.
    RetryPolicy(QList<int> waitsMs, bool abortWhenGivenUp);

    static QList<int> defaultWaitsMs() { return {5000, 30000}; }
    // "5,30" (seconds, fractions allowed; "" for no retry) into milliseconds.
    static std::optional<QList<int>> parseWaits(const QString &text);

    // cause (may be empty): a reason later steps may fail for too; one whose retries
    // were spent is not retried again at another step (sameCause is then set).
    Decision decide(const QString &step, bool retryable, const QString &cause = {});

private:
    QList<int> m_waits;
    bool m_abort;
    std::map<QString, int> m_retries; // per step, the retries made
    QSet<QString> m_spentCauses;
};
