/*
 * Decides between another retry and giving up, from a list of waits and two memories: retries made
 * per step, and causes whose retries ran out.
 */
#include "cli/RetryPolicy.h"

#include <QStringList>
#include <cmath>

RetryPolicy::RetryPolicy(QList<int> waitsMs, bool abortWhenGivenUp)
    : m_waits(std::move(waitsMs)), m_abort(abortWhenGivenUp)
{ }

std::optional<QList<int>> RetryPolicy::parseWaits(const QString &text)
{
    QList<int> waits;
    if (text.trimmed().isEmpty())
        return waits;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const double seconds = part.trimmed().toDouble(&ok);
        // A day is more than any server needs to come back.
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
            return std::nullopt;
        // "2.5" becomes 2500; an empty part, as in "5,,30", has already failed as a number.
        waits << int(std::lround(seconds * 1000));
    }
    return waits;
}

RetryPolicy::Decision RetryPolicy::decide(const QString &step, bool retryable, const QString &cause)
{
    Decision d;
    d.retries = int(m_waits.size());
    int &made = m_retries[step];
    // A spent cause blocks only a step's first retry; a step already retrying uses up its waits.
    d.sameCause = made == 0 && m_spentCauses.contains(cause);
    if (retryable && made < d.retries && !d.sameCause) {
        d.action = Action::Retry;
        // With waits 5000 and 30000, the third failure in a row gives up.
        d.waitMs = m_waits[made];
        d.attempt = ++made;
        return d;
    }
    if (retryable && !cause.isEmpty() && made > 0)
        m_spentCauses.insert(cause);
    m_retries.erase(step); // the step is over; the same step later starts afresh
    d.action = m_abort ? Action::Abort : Action::Ignore;
    return d;
}
