/*
 * Writes a run's progress as time-stamped lines, sparse enough for a log file. progress() names a
 * stage when it first meets it, and after that lets a counted line through only when the interval
 * has passed on a clock that the stages share. Everything goes out through line(), which flushes
 * at once.
 */
#include "cli/ProgressLog.h"

#include <QDateTime>

using Stage = WindowServices::Stage;

ProgressLog::ProgressLog(std::FILE *out, int intervalMs) : m_out(out), m_intervalMs(intervalMs)
{
    m_sinceProgress.start();
}

QString ProgressLog::stageName(Stage stage)
{
    switch (stage) {
        case Stage::Download: return QStringLiteral("Downloading pages");
        case Stage::FindTimes: return QStringLiteral("Finding times");
        case Stage::Scoring: return QStringLiteral("Calculating");
        case Stage::Pages: return QStringLiteral("Creating pages");
        case Stage::Upload: return QStringLiteral("Uploading");
        case Stage::Idle:
        case Stage::Finish: break;
    }
    return {};
}

void ProgressLog::progress(const WindowServices::Progress &p)
{
    const QString name = stageName(p.stage);
    if (name.isEmpty())
        return;
    if (!m_stagesShown.contains(int(p.stage))) {
        m_stagesShown.insert(int(p.stage));
        line(name);
        m_sinceProgress.restart(); // a stage line says as much as a progress line
        return;
    }
    if (p.item < 0 || p.count <= 0 || m_sinceProgress.elapsed() < m_intervalMs)
        return;
    m_sinceProgress.restart();
    // Items count from 0, so item 4 of 20 is logged as "5 of 20".
    line(QStringLiteral("progress: %1, %2 of %3").arg(name.toLower()).arg(p.item + 1).arg(p.count));
}

// Leaves the clock alone, so lines from other callers do not delay the next progress line.
void ProgressLog::line(const QString &text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    std::fprintf(m_out, "%s %s\n", stamp.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(m_out);
}
