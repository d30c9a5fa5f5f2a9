#pragma once
// Which member's page is fetched next. Fetches start in member order, never more than
// a limit in all nor more than a limit to one host; a member whose host has all its
// connections busy is passed over until one ends, and the host that frees a connection
// takes up its own first waiting member. The pages are handled (written) strictly in
// member order, so pages that arrive ahead of their turn wait in memory: once they
// reach the byte budget no fetch ahead starts, though the member handled next is
// always fetched. A member fetched again (a Retry) goes before any other.
//
// Plain bookkeeping: it starts nothing itself and knows nothing of the network.
#include <QHash>
#include <QString>

#include <functional>
#include <set>
#include <vector>

class FetchScheduler
{
public:
    // The host and port a member's page connects to: the one the limit per host counts.
    using HostOf = std::function<QString(int member)>;

    struct Limits {
        int inFlight = 64;
        int perHost = 6;
        qint64 byteBudget = qint64(64) * 1024 * 1024;
    };

    // What next() answers instead of a member.
    static constexpr int NoneNow = -1; // wait for a fetch to end or a page to be handled
    static constexpr int Later = -2;   // ask again from the event loop: the step is used up

    // How many members one step puts in their hosts' queues (asking hostOf), so that
    // working out the hosts of a long roster never holds the window.
    static constexpr int QueueStep = 512;

    // Members 0..count-1, none fetched yet; the member handled next is 0.
    void reset(int count, HostOf hostOf, Limits limits);

    // The member whose fetch starts now, counted in flight from here on; NoneNow or Later.
    int next();
    // Member's fetch ended (well or not); bytes of its page now wait in memory.
    void ended(int member, qint64 bytes);
    // The member handled next is done (written or passed over): its bytes, as given to
    // ended(), leave memory and the next member's turn comes.
    void handled(qint64 bytes);
    // Member's fetch starts again before any other, as soon as its host has room. Its
    // last fetch's bytes must have been handed on (a failure brings none).
    void retry(int member);

    int cursor() const { return m_cursor; } // the member handled next
    int inFlight() const { return m_inFlight; }
    qint64 held() const { return m_held; } // bytes of pages arrived and not yet handled
    qint64 peakHeld() const { return m_peakHeld; }

private:
    // The members of one host not yet fetched, in member order.
    struct Host {
        std::vector<int> waiting;
        std::size_t next = 0; // the first of waiting not yet started
        int inFlight = 0;
        int listedAs = -1; // its key in m_open, while listed
    };

    bool canStartAhead() const { return m_held < m_limits.byteBudget; }
    int perHost() const;
    void unlist(int host);
    void relist(int host);
    int hostIndex(int member);
    int start(int member);

    HostOf m_hostOf;
    Limits m_limits;
    int m_count = 0;
    int m_cursor = 0;
    int m_queued = 0;       // members before it are in their host's queue
    int m_queuedInStep = 0; // since next() last answered Later
    int m_retry = -1;
    int m_inFlight = 0;
    qint64 m_held = 0;
    qint64 m_peakHeld = 0;
    std::vector<int> m_hostOfMember; // once queued
    std::vector<Host> m_hosts;
    QHash<QString, int> m_hostIds;
    // (first waiting member, host) of every host with room and a member waiting: its
    // first entry is the next fetch in member order.
    std::set<std::pair<int, int>> m_open;
};
