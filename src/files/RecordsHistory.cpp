/*
 * Keeps a history of the records as lines of tab-separated text, and works out what a run adds to
 * it. The stored entries are replayed into the last known state of every level and difficulty,
 * which is compared with the records of the run; the differences become new entries. These are
 * appended to the file, so earlier lines stay as they are. Reading skips malformed lines instead
 * of failing, while the file errors are passed back as text for the caller to show.
 */
#include "files/RecordsHistory.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"
#include "files/PlainFile.h"
#include "files/Workspace.h"
#include "model/Levels.h"
#include "model/TimeText.h"

#include <QFileInfo>
#include <QStringList>
#include <unistd.h>

namespace {

// Indexed by RecordEntry::Kind when writing and cast back to it when reading, so the order must
// match the enum's. Changing a word makes the lines already stored with it unreadable.
const char *const KindNames[] = {"start", "fell", "set"};

QString timeField(int seconds)
{
    return seconds < 0 ? QStringLiteral("N/A") : QString::fromLatin1(timeText(seconds));
}

// "m:ss" or "h:mm:ss" back to seconds; "N/A" is -1; anything else fails.
std::optional<int> parseTime(const QString &field)
{
    if (field == QLatin1String("N/A"))
        return -1;
    const QStringList parts = field.split(QLatin1Char(':'));
    // At least one colon is needed, so a bare number or an empty field fails.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int total = 0;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0)
            return std::nullopt;
        // Each further part moves the sum up by a factor of 60: "1:02:03" goes 1, 62, 3723. Parts
        // above 59 are accepted, so "0:75" reads as 75.
        total = total * 60 + v;
    }
    return total;
}

template <size_t N>
int indexOf(const std::array<std::string_view, N> &names, const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i].data(), qsizetype(names[i].size())))
            return int(i);
    return -1;
}

// A field never holds the separators of the file.
QString cleanField(QString s)
{
    for (QChar &c : s)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return s;
}

} // namespace

// Level and difficulty must be valid indexes, as they pick the names without a check. A start
// entry has nothing before it, so its two "before" fields are left empty but still written, which
// keeps the count at 8.
Text formatRecordLine(const RecordEntry &e)
{
    const bool start = e.kind == RecordEntry::Kind::Start;
    const QStringList fields = {
        e.when.toString(Qt::ISODate),
        QString::fromLatin1(KindNames[int(e.kind)]),
        QString::fromLatin1(LevelShortNames[e.level].data(), qsizetype(LevelShortNames[e.level].size())),
        QString::fromLatin1(DifficultyNames[e.difficulty].data(), qsizetype(DifficultyNames[e.difficulty].size())),
        start ? QString() : timeField(e.before.time),
        timeField(e.after.time),
        start ? QString() : cleanField(e.before.holders),
        cleanField(e.after.holders),
    };
    return fields.join(QLatin1Char('\t')).toUtf8();
}

QList<RecordEntry> parseRecordsHistory(const Text &data)
{
    QList<RecordEntry> entries;
    for (const QByteArray &raw : data.split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList f = line.split(QLatin1Char('\t'));
        // This also passes over the empty piece that follows the last line end.
        if (f.size() != 8)
            continue;
        RecordEntry e;
        e.when = QDateTime::fromString(f[0], Qt::ISODate);
        int kind = -1;
        for (int k = 0; k < 3; ++k)
            if (f[1] == QLatin1String(KindNames[k]))
                kind = k;
        e.level = indexOf(LevelShortNames, f[2]);
        e.difficulty = indexOf(DifficultyNames, f[3]);
        if (!e.when.isValid() || kind < 0 || e.level < 0 || e.difficulty < 0)
            continue;
        e.kind = RecordEntry::Kind(kind);
        const auto after = parseTime(f[5]);
        // The empty "before" field of a start line would fail in parseTime and lose the entry, so
        // it is taken as -1 without parsing.
        const auto before = e.kind == RecordEntry::Kind::Start ? std::optional<int>(-1) : parseTime(f[4]);
        if (!after || !before)
            continue;
        e.before = {*before, f[6]};
        e.after = {*after, f[7]};
        entries.append(e);
    }
    return entries;
}

// An empty list has two meanings: no history yet, or a failed read, which only *error tells apart.
// Callers need to check it, because recordChanges takes an empty history as a first run and makes
// start entries for everything.
QList<RecordEntry> readRecordsHistory(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path))
        return {};
    const FileRead read = readDataFile(path);
    if (!read.ok) {
        if (error)
            *error = read.error.text();
        return {};
    }
    return parseRecordsHistory(read.data);
}

PerLevel<RecordState> recordsOfRun(const RunData &run)
{
    PerLevel<RecordState> records;
    for (int d = 0; d < DifficultyCount; ++d)
        for (int l = 0; l < LevelCount; ++l) {
            const int wr = run.WorldRecords[d][l];
            RecordState &r = records[d][l];
            // A record at the penalty (or the empty table's 10000) is no time at all.
            if (run.Members.empty() || (run.Params.PenaltySeconds > 0 && wr >= run.Params.PenaltySeconds))
                continue;
            r.time = wr;
            QStringList holders;
            // Everyone who equals the record is a holder, listed in the table's order.
            for (const MemberRecord &m : run.Members)
                if (m.Times[d][l] == wr)
                    holders << toDisplay(m.Alias);
            r.holders = holders.join(QStringLiteral(", "));
        }
    return records;
}

PerLevel<RecordState> recordsOfHistory(const QList<RecordEntry> &history)
{
    PerLevel<RecordState> records;
    // Later entries overwrite earlier ones, so the list must be in the order of the file, oldest
    // first.
    for (const RecordEntry &e : history)
        records[e.difficulty][e.level] = e.after;
    return records;
}

QList<RecordEntry> recordChanges(const QList<RecordEntry> &history, const RunData &run, const QDateTime &now)
{
    const PerLevel<RecordState> current = recordsOfRun(run);
    QList<RecordEntry> changes;
    // A first run records every pair, even those without a time, so that later runs have a state
    // to compare with.
    if (history.isEmpty()) {
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                changes.append({now, RecordEntry::Kind::Start, l, d, {}, current[d][l]});
        return changes;
    }
    const PerLevel<RecordState> last = recordsOfHistory(history);
    for (int d = 0; d < DifficultyCount; ++d)
        for (int l = 0; l < LevelCount; ++l) {
            const RecordState &was = last[d][l];
            const RecordState &is = current[d][l];
            if (was == is)
                continue;
            // A first time or a faster one is a fall: 95 to 90 seconds. Every other difference is
            // Set, such as 90 to 95 or a record that is gone.
            const bool fell = is.time >= 0 && (was.time < 0 || is.time < was.time);
            changes.append({now, fell ? RecordEntry::Kind::Fell : RecordEntry::Kind::Set, l, d, was, is});
        }
    return changes;
}

QString appendRecordsHistory(const QString &path, const QList<RecordEntry> &entries)
{
    // Returning here leaves the file untouched, without even adding a missing line end.
    if (entries.isEmpty())
        return {};
    Text bytes;
    for (const RecordEntry &e : entries)
        appendLine(bytes, formatRecordLine(e));
    // A file cut short inside a line gets its line end first, so the new lines
    // stand on lines of their own.
    if (const PlainFile f = openPlainFile(path); f.ok() && f.size() > 0) {
        char last = 0;
        if (::pread(f.file.fd, &last, 1, f.size() - 1) == 1 && last != '\n')
            bytes.prepend("\r\n");
    }
    // A failed append is undone: the history stays as the last finished run left it.
    return appendToFile(path, bytes).text();
}

QString saveRecordsHistory(const Workspace &ws, const RunData &run)
{
    // Without known changes there is nothing to write, and the empty result counts as success.
    if (!run.RecordChangesKnown)
        return {};
    const QString error = appendRecordsHistory(ws.file(RecordsHistoryName), run.RecordChanges);
    if (error.isEmpty())
        return {};
    // The promise holds because the next comparison starts from the file, which still ends in the
    // older state.
    return error + QStringLiteral("\n\nThe record history is unchanged; the next run adds these changes.");
}
