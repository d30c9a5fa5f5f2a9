/*
 * Turns an ended run into one line of text and back, and keeps these lines in a file of bounded
 * length. The figures go from the run's report through entryFor into an entry, which append
 * formats and adds behind the lines already there. read goes the other way and drops what does not
 * give a valid start time. Writer and parser share the Figures table, so a count added there is
 * both written and read. Nothing is held between calls; the file is the only state.
 */
#include "run/RunHistory.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"

#include <QDir>

namespace {
// Each figure under its own key, so a reader (or grep) never counts columns.
struct Field {
    // Also the text in the file: after a change of key, the counts in lines already written read
    // back as 0.
    const char *key;
    int RunHistoryEntry::*value;
};
const Field Figures[] = {
    {"members", &RunHistoryEntry::members},
    {"fetched", &RunHistoryEntry::fetched},
    {"members-failed", &RunHistoryEntry::membersFailed},
    {"sent", &RunHistoryEntry::filesSent},
    {"unchanged", &RunHistoryEntry::filesUnchanged},
    {"files-failed", &RunHistoryEntry::filesFailed},
};

// Values hold no tab or line end.
QByteArray clean(const QString &text)
{
    QString t = text;
    // The line end becomes a space and the carriage return goes, so "\r\n" ends as one space, not
    // two.
    t.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.remove(QLatin1Char('\r'));
    return t.toUtf8();
}
} // namespace

namespace RunHistory {

QString outcomeName(RunEnd::Outcome outcome)
{
    switch (outcome) {
        case RunEnd::Outcome::Finished: return QStringLiteral("finished");
        case RunEnd::Outcome::Refused: return QStringLiteral("refused");
        case RunEnd::Outcome::Stopped: return QStringLiteral("stopped");
        case RunEnd::Outcome::Aborted: return QStringLiteral("aborted");
        case RunEnd::Outcome::Declined: return QStringLiteral("declined");
        case RunEnd::Outcome::Cancelled: return QStringLiteral("cancelled");
        case RunEnd::Outcome::Unpublished: return QStringLiteral("unpublished");
    }
    return QStringLiteral("unknown");
}

RunHistoryEntry entryFor(const QDateTime &started, const QString &startedBy, const RunEnd &end, const RunReport &report)
{
    RunHistoryEntry e;
    e.started = started;
    e.startedBy = startedBy;
    e.outcome = outcomeName(end.outcome);
    // A run that ended before its report began keeps the zeros of a new entry.
    if (report.begun()) {
        e.members = report.memberCount();
        // With 120 members and 3 not fetched this is 117; a run on kept pages fetched none.
        e.fetched = report.fetching() ? e.members - report.notFetchedCount() : 0;
        e.membersFailed = report.failedCount();
        e.filesSent = report.upload().sent;
        e.filesUnchanged = report.upload().unchanged;
        // Skipped files count as failed here, so a single one is enough to make the entry's
        // clean() false.
        e.filesFailed = report.upload().failed + report.upload().skipped;
    }
    // A clock set back during the run would give a negative span, hence the floor of 0.
    e.seconds = started.isValid() ? std::max<qint64>(0, started.secsTo(QDateTime::currentDateTime())) : 0;
    return e;
}

QByteArray formatLine(const RunHistoryEntry &e)
{
    // Qt leaves the offset out of a local time's ISO text. Fixed to its own offset first, the time
    // is written with it and means the same moment in another time zone.
    QByteArray line = "started=" + e.started.toOffsetFromUtc(e.started.offsetFromUtc()).toString(Qt::ISODate).toUtf8();
    line += "\tby=" + clean(e.startedBy) + "\toutcome=" + clean(e.outcome);
    for (const Field &f : Figures)
        line += '\t' + QByteArray(f.key) + '=' + QByteArray::number(e.*f.value);
    line += "\tseconds=" + QByteArray::number(e.seconds);
    return line;
}

RunHistoryEntry parseLine(QByteArrayView line)
{
    RunHistoryEntry e;
    for (const QByteArray &field : line.toByteArray().trimmed().split('\t')) {
        const qsizetype eq = field.indexOf('=');
        // Skips a field without "=" or with nothing before it. The first "=" divides, so a value
        // may hold more of them.
        if (eq <= 0)
            continue;
        const QByteArray key = field.left(eq);
        const QString value = QString::fromUtf8(field.mid(eq + 1));
        if (key == "started")
            e.started = QDateTime::fromString(value, Qt::ISODate);
        else if (key == "by")
            e.startedBy = value;
        else if (key == "outcome")
            e.outcome = value;
        else if (key == "seconds")
            e.seconds = value.toLongLong();
        // A key that matches nothing is ignored, and a count that is not a number becomes 0.
        for (const Field &f : Figures)
            if (key == f.key)
                e.*f.value = value.toInt();
    }
    return e;
}

FileError append(const QString &workingFolder, const RunHistoryEntry &entry)
{
    const QString path = QDir(workingFolder).filePath(QString::fromLatin1(FileName));
    const FileRead old = readWholeFile(path, 4 << 20);
    QList<QByteArray> lines;
    if (old.ok) // a missing file starts empty; an unreadable one is replaced
        for (const QByteArray &l : old.data.split('\n'))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
    lines << formatLine(entry);
    // Oldest lines stand first, so with 1000 kept and one added, the first is removed.
    if (lines.size() > MaxRuns)
        lines.remove(0, lines.size() - MaxRuns);
    return writeFileAtomic(path, lines.join("\n") + '\n');
}

QList<RunHistoryEntry> read(const QString &workingFolder)
{
    QList<RunHistoryEntry> entries;
    const FileRead r = readWholeFile(QDir(workingFolder).filePath(QString::fromLatin1(FileName)), 4 << 20);
    if (!r.ok)
        return entries;
    // The empty piece after the last line end has no start time and drops out here too.
    for (const QByteArray &l : r.data.split('\n'))
        if (const RunHistoryEntry e = parseLine(l); e.started.isValid())
            entries << e;
    return entries;
}
} // namespace RunHistory
