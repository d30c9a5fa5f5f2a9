#include "ProgressLog.h"

#include <QDateTime>

ProgressLog::ProgressLog(std::FILE *out, int intervalMs) : m_out(out), m_intervalMs(intervalMs)
{
    m_sinceProgress.start();
}

QString ProgressLog::phaseOf(const QString &status)
{
    static const std::pair<QLatin1String, QLatin1String> phases[] = {
        {QLatin1String("Downloading page"), QLatin1String("Downloading pages")},
        {QLatin1String("Finding times"), QLatin1String("Finding times")},
        {QLatin1String("Calculating"), QLatin1String("Calculating")},
        {QLatin1String("Creating file"), QLatin1String("Creating pages")},
        {QLatin1String("Uploading file"), QLatin1String("Uploading")},
    };
    for (const auto &[prefix, phase] : phases)
        if (status.startsWith(prefix))
            return phase;
    return {};
}

void ProgressLog::status(const QString &text)
{
    const QString phase = phaseOf(text);
    if (phase.isEmpty() || m_phasesShown.contains(phase))
        return;
    m_phasesShown.insert(phase);
    line(phase);
    m_sinceProgress.restart(); // a phase line says as much as a progress line
}

void ProgressLog::progress(const QString &barName, int value, int maximum)
{
    if (m_sinceProgress.elapsed() < m_intervalMs)
        return;
    m_sinceProgress.restart();
    line(QStringLiteral("progress: %1 %2 of %3").arg(barName).arg(value).arg(maximum));
}

void ProgressLog::line(const QString &text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    std::fprintf(m_out, "%s %s\n", stamp.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(m_out);
}
