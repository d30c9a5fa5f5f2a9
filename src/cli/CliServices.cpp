/*
 * Answers the run's questions with nobody present and writes its messages and progress to one
 * stream. A question goes through ask to decide, which either returns an answer at once or, for a
 * retry, returns nothing and leaves the reply to a delayed call. Status text and bar values meet
 * in drawProgress, which redraws a single line on a terminal, and print closes that line before
 * writing its own. Text is masked as it passes through, so a password must be added before
 * anything that may contain it.
 */
#include "cli/CliServices.h"

#include <QPointer>
#include <unistd.h>

namespace {
// The secrets of the services that print Qt's messages; one runner has one.
const CliServices *g_qtMessagesScrubbedBy = nullptr;

// Takes the place of Qt's own handler once addSecret has a password to mask, so it has to format
// and write the message itself.
void printQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Formatting comes first so that the masking covers the whole line, not only the message part.
    QString text = qFormatLogMessage(type, context, message);
    if (g_qtMessagesScrubbedBy)
        text = g_qtMessagesScrubbedBy->scrub(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The longest name, "create pages", has 12 characters, the width drawProgress pads to, so the bar
// starts in the same column for each phase.
const char *barName(WindowServices::Bar bar)
{
    switch (bar) {
        case WindowServices::Bar::Download: return "download";
        case WindowServices::Bar::FindTimes: return "find times";
        case WindowServices::Bar::Create: return "create pages";
        case WindowServices::Bar::Upload: return "upload";
    }
    return "";
}
} // namespace

CliServices::CliServices(RetryPolicy policy, std::FILE *out)
    : m_policy(std::move(policy)), m_out(out), m_tty(isatty(fileno(out)) == 1), m_log(out)
{
    // One tick per armTimer, a second later; whoever wants another tick arms the timer again.
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The callback may call armTimer or stopTimer, which replace m_tick while it runs; the
        // copy keeps the running function alive.
        if (auto tick = m_tick)
            tick();
    });
    // drawProgress reads the elapsed time, which has no meaning until the clock has been started.
    m_sinceDraw.start();
}

CliServices::~CliServices()
{
    endProgressLine();
    // Only the object Qt's messages go through removes the handler; left in place, it would scrub
    // through a destroyed object.
    if (g_qtMessagesScrubbedBy == this) {
        qInstallMessageHandler(nullptr);
        g_qtMessagesScrubbedBy = nullptr;
    }
}

void CliServices::addSecret(const Text &password)
{
    m_secrets.add(password);
    // The first object to hold a secret installs the handler; further passwords need no new
    // installation, as the handler reads the current set through the pointer.
    if (!m_secrets.isEmpty() && !g_qtMessagesScrubbedBy) {
        g_qtMessagesScrubbedBy = this;
        qInstallMessageHandler(printQtMessage);
    }
}

void CliServices::print(const QString &line)
{
    if (!m_tty) {
        m_log.line(scrub(line));
        return;
    }
    endProgressLine();
    std::fprintf(m_out, "%s\n", scrub(line).toLocal8Bit().constData());
    std::fflush(m_out);
}

void CliServices::ask(const Question &question, const QObject *context, Reply reply)
{
    // Except for a retry, the reply runs before ask returns, so callers must be ready for that.
    // Without a reply the decision is still printed and counted.
    const std::optional<Answer> a = decide(question, context, reply);
    if (a && reply)
        reply(*a);
}

std::optional<WindowServices::Answer> CliServices::decide(const Question &asked, const QObject *context,
                                                          const Reply &reply)
{
    // The failures are listed again at the end: they keep the masked text.
    Question q = asked;
    q.text = scrub(asked.text);
    q.title = scrub(asked.title);
    switch (q.topic) {
        case Topic::Certificate:
            // Nobody is there to judge a certificate; only one trusted before is used.
            print(QStringLiteral("%1: %2").arg(q.title, q.text));
            print(QStringLiteral("Answered No. To trust this certificate, run an update once in the window "
                                 "on this working folder and accept it there; later unattended runs then use it."));
            // The whole text was printed above; the list of failures takes only its first line.
            m_failures << q.text.section(QLatin1Char('\n'), 0, 0);
            return Answer::No;
        case Topic::HostKey:
            // Nor an SSH host key: only one known_hosts holds already is used.
            print(QStringLiteral("%1: %2").arg(q.title, q.text));
            print(
                QStringLiteral("Answered No. To accept this key, test the connection once in the window and accept it "
                               "there (or log in once with ssh); later unattended runs then use it."));
            m_failures << q.text.section(QLatin1Char('\n'), 0, 0);
            return Answer::No;
        case Topic::WorldRecords:
            // Shown, and the run goes on.
            if (!m_quiet)
                print(QStringLiteral("%1\n%2").arg(
                    q.title, QString(q.text).replace(QLatin1String("\r\n"), QLatin1String("\n"))));
            return Answer::Yes;
        case Topic::DownloadError:
        case Topic::PageError:
        case Topic::UploadError: {
            print(q.text);
            if (q.buttons == Buttons::Ok) { // a failure that is told, not asked (the log-in given up)
                m_failures << q.text;
                return Answer::Ok;
            }
            // Counted per step, never per message: a server that answers a different error
            // each time must not be tried for ever.
            const QString step = q.step.isEmpty() ? m_progressKey : q.step;
            // The topic number is part of the key, so a download and an upload failure at the same
            // step have separate retry counts.
            const RetryPolicy::Decision d =
                m_policy.decide(QString::number(int(q.topic)) + QLatin1Char(' ') + step, q.retryable, q.cause);
            switch (d.action) {
                case RetryPolicy::Action::Retry: {
                    // Three significant digits: 5000 ms is shown as "5" and 2500 ms as "2.5".
                    print(QStringLiteral("Retrying in %1 s (%2 of %3)...")
                              .arg(d.waitMs / 1000.0, 0, 'g', 3)
                              .arg(d.attempt)
                              .arg(d.retries));
                    // The transfers under way and the run's timers go on meanwhile, as under a box.
                    const bool hasContext = context != nullptr;
                    // The asker may be destroyed during the wait, and its reply must then not run.
                    // hasContext tells a destroyed context from one that was never given, whose
                    // reply is still delivered.
                    QPointer<const QObject> guard(context);
                    QTimer::singleShot(d.waitMs, [hasContext, guard, reply] {
                        if ((!hasContext || guard) && reply)
                            reply(Answer::Retry);
                    });
                    return std::nullopt;
                }
                case RetryPolicy::Action::Abort:
                    m_failures << q.text;
                    print(QStringLiteral("Aborted."));
                    return Answer::Abort;
                case RetryPolicy::Action::Ignore:
                    m_failures << q.text;
                    print(d.sameCause   ? QStringLiteral("Ignored: the same failure was just retried in vain.")
                          : q.retryable ? QStringLiteral("Ignored.")
                                        : QStringLiteral("Ignored: a retry cannot mend this."));
                    return Answer::Ignore;
            }
            return Answer::Ignore;
        }
        // These questions are printed even in quiet mode but do not enter the list of failures.
        default:
            print(QStringLiteral("%1: %2").arg(q.title, q.text));
            // Nothing is deleted or trusted without a person.
            switch (q.buttons) {
                case Buttons::Ok: return Answer::Ok;
                case Buttons::YesNo: return Answer::No;
                case Buttons::AbortRetryIgnore:
                case Buttons::AbortRetryIgnoreAll: return Answer::Abort;
            }
            return Answer::Ok;
    }
}

void CliServices::askText(const QString &, const QString &, const QObject *, TextReply reply)
{
    if (reply)
        reply(QString());
}

void CliServices::progress(const Progress &p)
{
    // Set before the quiet check, because decide falls back on this key to count retries in quiet
    // runs too.
    m_progressKey = QStringLiteral("%1:%2").arg(int(p.stage)).arg(p.item);
    if (m_quiet)
        return;
    if (!m_tty)
        m_log.progress(p);
    setStatus(p.status);
}

void CliServices::setStatus(const QString &shownText)
{
    // Compared after masking, so an unchanged visible text causes no redraw.
    const QString text = scrub(shownText);
    if (text == m_status)
        return;
    m_status = text;
    if (m_tty && !m_quiet)
        drawProgress(); // elsewhere the quiet log has had the progress already
}

void CliServices::setBarMaximum(Bar bar, int maximum)
{
    m_max[bar] = maximum;
}

void CliServices::setBarValue(Bar bar, int value)
{
    m_value[bar] = value;
    // A bar becomes the active one at its first value above 0, so resetting the others to 0 does
    // not disturb the line. The finished bar stays on a line of its own.
    if (value > 0 && bar != m_activeBar) {
        endProgressLine();
        m_activeBar = bar;
    }
    if (m_tty && value > 0 && !m_quiet)
        drawProgress();
}

int CliServices::barValue(Bar bar) const
{
    const auto it = m_value.find(bar);
    return it == m_value.end() ? 0 : it->second;
}

void CliServices::drawProgress()
{
    // Redraw at most every 50 ms, but always at a phase's last step.
    const int max = std::max(1, m_max.count(m_activeBar) ? m_max[m_activeBar] : 1);
    // The maximum is at least 1 and the value is capped by it, which rules out a division by zero
    // and a bar wider than its brackets.
    const int value = std::min(max, barValue(m_activeBar));
    // After print has closed the line, m_progressShown is false and the bar is drawn again without
    // waiting.
    if (m_sinceDraw.elapsed() < 50 && value != max && m_progressShown)
        return;
    m_sinceDraw.restart();
    constexpr int width = 24;
    // With value 50 of 200, 50 * 24 / 200 gives 6 marks and 18 blanks.
    const int filled = value * width / max;
    QString status = m_status;
    if (status.size() > 60)
        status = status.left(57) + QStringLiteral("...");
    // The carriage return overwrites the previous drawing and the escape sequence clears what a
    // longer one left behind. The status is inserted last, so a "%1" inside it is not taken for a
    // placeholder.
    const QString line = QStringLiteral("\r%1 [%2%3] %4/%5 %6\x1b[K")
                             .arg(QString::fromLatin1(barName(m_activeBar)), -12)
                             .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char(' ')))
                             .arg(value)
                             .arg(max)
                             .arg(status);
    std::fputs(line.toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
    m_progressShown = true;
}

void CliServices::endProgressLine()
{
    if (m_tty && m_progressShown) {
        std::fputs("\n", m_out);
        std::fflush(m_out);
    }
    // Clearing the flag makes repeated calls harmless: one drawn line gets one newline.
    m_progressShown = false;
}

void CliServices::armTimer(std::function<void()> onTick)
{
    // Arming again replaces the earlier callback and restarts the full second.
    m_tick = std::move(onTick);
    m_timer.start();
}

void CliServices::stopTimer()
{
    m_timer.stop();
    m_tick = nullptr;
}

bool CliServices::timerArmed() const
{
    // False again once the single shot has fired, although m_tick still holds the callback.
    return m_timer.isActive();
}
