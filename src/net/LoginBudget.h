#pragma once
// The log-ins an upload may make in one run, over all its connections. Every new
// connection to the server is a log-in, whatever ended the one before (a refused
// password, a 421, a connection the server dropped): hosts block an address that keeps
// logging in. Shared by the connections of one upload; safe to take from any thread.
#include <atomic>

class LoginBudget
{
public:
    static constexpr int PerRun = 3;

    explicit LoginBudget(int limit = PerRun) : m_limit(limit) { }

    // Takes one log-in; false, and nothing taken, once the limit is reached.
    bool take()
    {
        int used = m_used.load();
        while (used < m_limit)
            if (m_used.compare_exchange_weak(used, used + 1))
                return true;
        return false;
    }
    int used() const { return m_used.load(); }
    int limit() const { return m_limit; }

private:
    const int m_limit;
    std::atomic<int> m_used{0};
};
