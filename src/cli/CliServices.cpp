#include "CliServices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <unistd.h>

namespace {
// The secrets of the services that print Qt's messages; one runner has one.
const CliServices *g_qtMessagesScrubbedBy = nullptr;

void printQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = qFormatLogMessage(type, context, message);
    if (g_qtMessagesScrubbedBy)
        text = g_qtMessagesScrubbedBy->scrub(text);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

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
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (auto tick = m_tick)
            tick();
    });
    m_sinceDraw.start();
}

CliServices::~CliServices()
{
    endProgressLine();
    if (g_qtMessagesScrubbedBy == this) {
        qInstallMessageHandler(nullptr);
        g_qtMessagesScrubbedBy = nullptr;
    }
}

void CliServices::addSecret(const Text &password)
{
    m_secrets.add(password);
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

void CliServices::wait(int ms)
{
    // The transfers under way and the run's timers go on meanwhile, as under a box.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void CliServices::finishedBox(const QString &text, const QString &title, const QString &, const QString &)
{
    // The runner prints the run's summary once it is over, however it ended.
    m_finished = true;
    print(QStringLiteral("%1: %2").arg(scrub(title), scrub(text)));
}

WindowServices::Answer CliServices::messageBox(const QString &shownText, const QString &shownTitle, Icon,
                                               Buttons buttons, const QuestionContext &context)
{
    // The failures are listed again at the end: they keep the masked text.
    const QString text = scrub(shownText);
    const QString title = scrub(shownTitle);
    switch (buttons) {
    case Buttons::Ok:
        print(QStringLiteral("%1: %2").arg(title, text));
        return Answer::Ok;
    case Buttons::YesNo:
        switch (context.kind) {
        case QuestionKind::Certificate:
            // Nobody is there to judge a certificate; only one trusted before is used.
            print(QStringLiteral("%1: %2").arg(title, text));
            print(QStringLiteral("Answered No. To trust this certificate, run an update once in the window "
                                 "on this working folder and accept it there; later unattended runs then use it."));
            return Answer::No;
        case QuestionKind::WorldRecords:
            // Shown, and the run goes on.
            print(QStringLiteral("%1\n%2").arg(title, QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))));
            return Answer::Yes;
        default:
            // Nothing is destroyed or trusted without a person.
            print(QStringLiteral("%1: %2 (answered No)").arg(title, text));
            return Answer::No;
        }
    case Buttons::AbortRetryIgnore:
    case Buttons::AbortRetryIgnoreAll: {
        print(text);
        // Counted per step, never per message: a server that answers a different
        // error each time must not be tried for ever.
        const QString step = context.step.isEmpty() ? title + QLatin1Char('\n') + m_status : context.step;
        const RetryPolicy::Decision d = m_policy.decide(step, context.retryable);
        switch (d.action) {
        case RetryPolicy::Action::Retry:
            print(QStringLiteral("Retrying in %1 s (%2 of %3)...")
                      .arg(d.waitMs / 1000.0, 0, 'g', 3)
                      .arg(d.attempt)
                      .arg(d.retries));
            wait(d.waitMs);
            return Answer::Retry;
        case RetryPolicy::Action::Abort:
            m_failures << text;
            m_aborted = true;
            print(QStringLiteral("Aborted."));
            return Answer::Abort;
        case RetryPolicy::Action::Ignore:
            m_failures << text;
            print(context.retryable ? QStringLiteral("Ignored.") : QStringLiteral("Ignored: a retry cannot mend this."));
            return Answer::Ignore;
        }
        return Answer::Ignore;
    }
    }
    return Answer::Ok;
}

QString CliServices::inputBox(const QString &, const QString &)
{
    return {};
}

void CliServices::yield()
{
    // No window waits to be drawn: every few milliseconds is often enough for the
    // transfers and timers, and a run yields before every member.
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < 5)
        return;
    m_sinceYield.start();
    QCoreApplication::processEvents();
}

void CliServices::setStatus(const QString &shownText)
{
    const QString text = scrub(shownText);
    if (text == m_status)
        return;
    m_status = text;
    if (m_tty)
        drawProgress();
    else
        m_log.status(text);
}

void CliServices::setBarMaximum(Bar bar, int maximum)
{
    m_max[bar] = maximum;
}

void CliServices::setBarValue(Bar bar, int value)
{
    m_value[bar] = value;
    if (value > 0 && bar != m_activeBar) {
        endProgressLine();
        m_activeBar = bar;
    }
    if (m_tty && value > 0)
        drawProgress();
    else if (!m_tty && value > 0 && bar == m_activeBar)
        m_log.progress(QString::fromLatin1(barName(bar)), value, m_max.count(bar) ? m_max[bar] : value);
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
    const int value = std::min(max, barValue(m_activeBar));
    if (m_sinceDraw.elapsed() < 50 && value != max && m_progressShown)
        return;
    m_sinceDraw.restart();
    constexpr int width = 24;
    const int filled = value * width / max;
    QString status = m_status;
    if (status.size() > 60)
        status = status.left(57) + QStringLiteral("...");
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
    m_progressShown = false;
}

void CliServices::armTimer(std::function<void()> onTick)
{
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
    return m_timer.isActive();
}
