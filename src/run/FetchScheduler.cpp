/*
 * Keeps the books for fetching pages in member order under a total limit, a limit per host and a
 * byte budget. next() moves members into their hosts' queues only when no listed host can supply
 * one, then starts the lowest waiting member from m_open. The caller reports each end through
 * ended() and each page dealt with through handled(), which free the connection and the memory
 * that next() checks.
 */
#include "run/FetchScheduler.h"

#include <algorithm>
#include <utility>

void FetchScheduler::reset(int count, HostOf hostOf, Limits limits)
{
    *this = FetchScheduler();
    m_hostOf = std::move(hostOf);
    m_limits = limits;
    m_limits.inFlight = std::max(1, m_limits.inFlight);
    m_count = count;
    m_hostOfMember.assign(std::size_t(count), -1);
}

int FetchScheduler::perHost() const
{
    return std::max(1, std::min(m_limits.perHost, m_limits.inFlight));
}

// m_open is keyed by the waiting member, so a host must be unlisted before its queue or in-flight
// count changes and relisted after; otherwise its entry would go stale.
void FetchScheduler::unlist(int host)
{
    Host &h = m_hosts[std::size_t(host)];
    if (h.listedAs >= 0)
        m_open.erase({h.listedAs, host});
    h.listedAs = -1;
}

void FetchScheduler::relist(int host)
{
    Host &h = m_hosts[std::size_t(host)];
    if (h.listedAs >= 0 || h.next == h.waiting.size() || h.inFlight >= perHost())
        return;
    h.listedAs = h.waiting[h.next];
    m_open.insert({h.listedAs, host});
}

int FetchScheduler::hostIndex(int member)
{
    const QString key = m_hostOf(member);
    if (const auto it = m_hostIds.constFind(key); it != m_hostIds.cend())
        return *it;
    m_hosts.emplace_back();
    m_hostIds.insert(key, int(m_hosts.size()) - 1);
    return int(m_hosts.size()) - 1;
}

int FetchScheduler::start(int member)
{
    const int host = m_hostOfMember[std::size_t(member)];
    unlist(host);
    ++m_hosts[std::size_t(host)].inFlight;
    relist(host);
    ++m_inFlight;
    return member;
}

int FetchScheduler::next()
{
    while (m_inFlight < m_limits.inFlight) {
        // A retry needs room at its host but skips the byte budget check.
        if (m_retry >= 0 && m_hosts[std::size_t(m_hostOfMember[std::size_t(m_retry)])].inFlight < perHost())
            return start(std::exchange(m_retry, -1));
        if (!m_open.empty()) {
            // Over budget, only the member handled next may start. With the cursor at 5, a first
            // entry of 5 starts, while 7 has to wait; without the exception, pages held behind
            // member 5 could never be handled.
            if (m_open.begin()->first != m_cursor && !canStartAhead())
                return NoneNow;
            const int host = m_open.begin()->second;
            Host &h = m_hosts[std::size_t(host)];
            unlist(host);
            const int member = h.waiting[h.next++];
            if (h.next == h.waiting.size()) {
                h.waiting.clear();
                h.next = 0;
            }
            return start(member);
        }
        // Reached when no queued member can start. With one connection per host and members 0 and
        // 1 on the same host, 1 is queued but not listed while 0 runs, so the loop goes on to
        // queue and start member 2 from another host.
        if (m_queued == m_count || (m_queued != m_cursor && !canStartAhead()))
            return NoneNow;
        // The count runs on across calls and restarts only when Later is answered.
        if (++m_queuedInStep > QueueStep) {
            m_queuedInStep = 0;
            return Later;
        }
        const int member = m_queued++;
        const int host = hostIndex(member);
        m_hostOfMember[std::size_t(member)] = host;
        unlist(host);
        m_hosts[std::size_t(host)].waiting.push_back(member);
        relist(host);
    }
    return NoneNow;
}

void FetchScheduler::ended(int member, qint64 bytes)
{
    const int host = m_hostOfMember[std::size_t(member)];
    --m_inFlight;
    unlist(host);
    --m_hosts[std::size_t(host)].inFlight;
    relist(host);
    // Must be matched by the same number in handled(), or the budget drifts.
    m_held += bytes;
    m_peakHeld = std::max(m_peakHeld, m_held);
}

void FetchScheduler::handled(qint64 bytes)
{
    m_held -= bytes;
    ++m_cursor;
}

void FetchScheduler::retry(int member)
{
    m_retry = member;
}
