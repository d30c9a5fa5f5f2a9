// Which fetch starts next, without a network: members on hosts named by one letter
// each, fetches started, ended and handled in the order a download meets them.
#include "run/FetchScheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr qint64 NoBudget = qint64(1) << 40;

struct Step {
    enum Kind { Start, End, Handle, Retry };
    Kind kind;
    std::vector<int> members; // Start: what next() gives until it has nothing; End, Retry: these
    qint64 bytes = 0;         // End: each page's size; Handle: the page handled
};

Step start(std::vector<int> members)
{
    return {Step::Start, std::move(members)};
}
Step end(std::vector<int> members, qint64 bytes = 0)
{
    return {Step::End, std::move(members), bytes};
}
Step handle(qint64 bytes = 0)
{
    return {Step::Handle, {}, bytes};
}
Step retry(int member)
{
    return {Step::Retry, {member}};
}

struct Case {
    const char *name;
    std::string hosts; // member i's host is hosts[i]
    FetchScheduler::Limits limits;
    std::vector<Step> steps;
};

std::string repeated(char host, int count)
{
    return std::string(std::size_t(count), host);
}

std::vector<int> upTo(int last)
{
    std::vector<int> out;
    for (int i = 0; i <= last; ++i)
        out.push_back(i);
    return out;
}

TEST(FetchScheduler, StartsInMemberOrderWithinTheLimitsAndTheByteBudget)
{
    const Case cases[] = {
        {"one host: six at once, refilled in member order",
         "AAAAAAAA",
         {64, 6, NoBudget},
         {start({0, 1, 2, 3, 4, 5}), end({2}), start({6}), end({0, 1}), start({7}), start({})}},
        {"a busy host is passed over and takes up its own member when it frees",
         "AABAB",
         {64, 1, NoBudget},
         {start({0, 2}), end({2}), start({4}), end({0}), start({1}), end({1}), start({3})}},
        {"hosts that free at once start in member order",
         "AABB",
         {64, 1, NoBudget},
         {start({0, 2}), end({2}), end({0}), start({1, 3})}},
        {"the overall limit",
         "ABCDE",
         {3, 6, NoBudget},
         {start({0, 1, 2}), end({1}), start({3}), start({}), end({0, 2}), start({4})}},
        {"one host never gets more than the overall limit", "AAAA", {2, 6, NoBudget}, {start({0, 1})}},
        {"past the byte budget nothing ahead starts until pages are handled",
         "ABCDEF",
         {2, 6, 100},
         {start({0, 1}), end({1}, 60), start({2}), end({2}, 60), start({}), end({0}, 10), start({}), handle(10),
          start({}), handle(60), start({3, 4}), end({3}, 60), handle(60), start({5})}},
        {"the member handled next is fetched whatever the budget",
         "AAB",
         {64, 1, 50},
         {start({0, 2}), end({2}, 80), end({0}, 5), start({}), handle(5), start({1})}},
        {"a retry goes before any other member of its host",
         "ABAB",
         {64, 1, NoBudget},
         {start({0, 1}), end({0}), retry(0), end({1}), start({0, 3}), end({0}), start({2})}},
        {"a retry waits for its host to have room",
         "AAAAAAAB",
         {64, 6, NoBudget},
         {start({0, 1, 2, 3, 4, 5, 7}), end({0}), start({6}), retry(0), start({}), end({1}), start({0})}},
        {"a long roster on one host: the same six, with breaks while the rest is queued",
         repeated('A', 2000),
         {64, 6, NoBudget},
         {start(upTo(5)), end({0}), start({6})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked(c.hosts.size());
        FetchScheduler schedule;
        schedule.reset(
            int(c.hosts.size()),
            [&](int member) {
                ++asked[std::size_t(member)];
                return QString(QChar::fromLatin1(c.hosts[std::size_t(member)]));
            },
            c.limits);
        int breaks = 0;
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "step " << s + 1);
            const Step &step = c.steps[s];
            switch (step.kind) {
                case Step::Start: {
                    std::vector<int> started;
                    for (int member = schedule.next(); member != FetchScheduler::NoneNow; member = schedule.next()) {
                        if (member == FetchScheduler::Later)
                            ++breaks;
                        else
                            started.push_back(member);
                    }
                    EXPECT_EQ(started, step.members);
                    break;
                }
                case Step::End:
                    for (int member : step.members)
                        schedule.ended(member, step.bytes);
                    break;
                case Step::Handle: schedule.handled(step.bytes); break;
                case Step::Retry: schedule.retry(step.members.front()); break;
            }
        }
        // The hosts of a long roster are worked out a step at a time, each member once.
        EXPECT_EQ(breaks > 0, c.hosts.size() > std::size_t(FetchScheduler::QueueStep));
        for (std::size_t m = 0; m < asked.size(); ++m)
            ASSERT_LE(asked[m], 1) << "member " << m;
    }
}

TEST(FetchScheduler, CountsTheBytesWaitingAndTheirPeak)
{
    FetchScheduler schedule;
    schedule.reset(3, [](int) { return QStringLiteral("A"); }, {64, 6, NoBudget});
    ASSERT_EQ(schedule.next(), 0);
    ASSERT_EQ(schedule.next(), 1);
    ASSERT_EQ(schedule.next(), 2);
    EXPECT_EQ(schedule.inFlight(), 3);
    schedule.ended(1, 300);
    schedule.ended(0, 100);
    EXPECT_EQ(schedule.held(), 400);
    schedule.handled(100);
    schedule.ended(2, 200);
    schedule.handled(300);
    EXPECT_EQ(schedule.held(), 200);
    EXPECT_EQ(schedule.peakHeld(), 500);
    EXPECT_EQ(schedule.cursor(), 2);
    EXPECT_EQ(schedule.inFlight(), 0);
}

} // namespace
