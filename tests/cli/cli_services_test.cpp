// The command line's answers: decided by a question's topic alone (never its title
// or icon), given before ask() returns except for a retry, which comes after its wait;
// an error retried as often as the policy says at the same place, then ignored.
#include "cli/CliServices.h"
#include "support/TestFtpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {
using Answer = WindowServices::Answer;
using Buttons = WindowServices::Buttons;
using Icon = WindowServices::Icon;
using Topic = WindowServices::Topic;

std::optional<Answer> askNow(CliServices &ui, Topic topic, Icon icon, Buttons buttons, const char *text = "a\nb")
{
    std::optional<Answer> answer;
    ui.ask({topic, QString::fromLatin1(text), QStringLiteral("Some title"), icon, buttons}, nullptr,
           [&](Answer a) { answer = a; });
    return answer;
}

// The answer, waiting for it (a retry's comes after its wait) up to a deadline.
std::optional<Answer> askAndWait(CliServices &ui, Topic topic, Buttons buttons, const char *text)
{
    auto answer = std::make_shared<std::optional<Answer>>();
    ui.ask({topic, QString::fromLatin1(text), QStringLiteral("Some title"), Icon::Error, buttons}, nullptr,
           [answer](Answer a) { *answer = a; });
    QElapsedTimer clock;
    clock.start();
    while (!*answer && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return *answer;
}
} // namespace

TEST(CliServices, AnswersByTopicAtOnce)
{
    ensureCoreApplication();
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const struct {
        const char *name;
        Topic topic;
        Icon icon; // deliberately not the icon the topic usually has
        Buttons buttons;
        Answer expected;
    } cases[] = {
        {"certificate", Topic::Certificate, Icon::Information, Buttons::YesNo, Answer::No},
        {"world records", Topic::WorldRecords, Icon::Question, Buttons::YesNo, Answer::Yes},
        {"delete", Topic::Delete, Icon::Information, Buttons::YesNo, Answer::No},
        {"finished", Topic::Finished, Icon::Error, Buttons::Ok, Answer::Ok},
        {"notice", Topic::StartUp, Icon::Question, Buttons::Ok, Answer::Ok},
    };
    CliServices ui(RetryPolicy(RetryPolicy::defaultWaitsMs(), false), out);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(askNow(ui, c.topic, c.icon, c.buttons), c.expected);
    }
    // Only the refused certificate counts as a failure, by its first line.
    EXPECT_EQ(ui.failures(), QStringList{QStringLiteral("a")});
    std::fclose(out);
}

TEST(CliServices, AnErrorIsRetriedTwiceAtOnePlaceThenIgnored)
{
    ensureCoreApplication();
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    CliServices ui(RetryPolicy({0, 0}, false), out);
    const auto fail = [&] { return askAndWait(ui, Topic::DownloadError, Buttons::AbortRetryIgnore, "x"); };
    ui.progress({WindowServices::Stage::Download, QStringLiteral("Downloading page (1 of 2): joe"), 0, 2});
    EXPECT_EQ(fail(), Answer::Retry);
    EXPECT_EQ(fail(), Answer::Retry);
    EXPECT_EQ(fail(), Answer::Ignore);
    // The same failure at the next member is a new one.
    ui.progress({WindowServices::Stage::Download, QStringLiteral("Downloading page (2 of 2): ann"), 1, 2});
    EXPECT_EQ(fail(), Answer::Retry);
    EXPECT_EQ(ui.failures(), QStringList{QStringLiteral("x")});

    CliServices strict(RetryPolicy({}, true), out);
    for (const Topic topic : {Topic::DownloadError, Topic::PageError, Topic::UploadError})
        EXPECT_EQ(askNow(strict, topic, Icon::Error, Buttons::AbortRetryIgnore), Answer::Abort);
    std::fclose(out);
}
