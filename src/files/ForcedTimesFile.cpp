/*
 * Reads and edits times.dat, with byte-level functions that work on text in memory and path-level
 * functions that wrap them in a read and a write. The readers and edits walk the data in groups of
 * five lines and hold views into it, so the data must outlive the walk. The readers for lists and
 * tables take complete groups only, while lookups and edits also accept a group that lacks just
 * its separator. An edit reads the file, builds the new bytes, then either appends one group or
 * replaces the file.
 */
#include "files/ForcedTimesFile.h"

#include "files/GroupFile.h"
#include "model/Levels.h"
#include "model/NumberText.h"
#include "model/TextOrder.h"

#include <QFileInfo>
#include <algorithm>

namespace {
constexpr int GroupLines = 5;
using Group = std::array<QByteArrayView, GroupLines>;

bool matches(const Group &g, const Text &alias, int level, int difficulty)
{
    // The alias is compared byte for byte, so letter case counts; level and difficulty are
    // compared as numbers, not as stored text.
    return g[0] == QByteArrayView(alias) && LeadingNumber(g[1]) == level && LeadingNumber(g[2]) == difficulty;
}

QString nameOf(int index, int count, const std::string_view *names, const char *kind)
{
    // A file may hold a number with no name in the table. With a count of 3, index 7 and kind
    // "level" the result is "level 7", so the array is never read out of range.
    if (index >= 0 && index < count)
        return QString::fromLatin1(names[index].data(), qsizetype(names[index].size()));
    return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(index);
}

Text newGroup(const Text &alias, int level, int difficulty, const Text &time)
{
    Text out;
    // Alias and time go through appendField because a CR in either would add a line and shift the
    // groups after it. The numbers need no such care.
    appendField(out, alias);
    appendLine(out, numberLine(level));
    appendLine(out, numberLine(difficulty));
    appendField(out, time);
    appendLine(out, {});
    return out;
}

// Reads times.dat for an edit; a missing file is an empty one.
bool readForEdit(const QString &path, Text &data, QString &error)
{
    // A folder or a dangling link counts as present here, so it reaches readDataFile and comes
    // back as an error instead of being edited as an empty file.
    if (!pathExists(path)) {
        data.clear();
        return true;
    }
    FileRead r = readDataFile(path);
    if (!r.ok) {
        error = r.error.text();
        return false;
    }
    data = std::move(r.data);
    return true;
}
} // namespace

ForcedRecords parseForcedRecords(const Text &data, bool *cutShort)
{
    ForcedRecords records;
    bool cut = false;
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        // A group of four lines counts as cut here too, although lookups and edits accept it
        // through keptGroup.
        if (count < GroupLines) {
            cut = true; // only the last group can be short
            return;
        }
        // The views point into data, so the fields are copied for records that outlive it.
        records.push_back({g[0].toByteArray(), g[1].toByteArray(), g[2].toByteArray(), g[3].toByteArray()});
    });
    if (cutShort)
        *cutShort = cut;
    return records;
}

ForcedRecordsRead readForcedRecords(const QString &path)
{
    ForcedRecordsRead result;
    if (!fileExists(path))
        return result;
    FileRead read = readDataFile(path);
    if (read.ok)
        result.records = parseForcedRecords(read.data);
    else
        result.error = read.error.text();
    return result;
}

bool forcedTimesOverCap(const Text &data)
{
    // The division drops a group cut short: 5,000,004 lines make 1,000,000 groups and pass,
    // 5,000,005 make 1,000,001 and do not.
    return countLines(data) / GroupLines > MaxForcedTimes;
}

std::optional<ForcedTable> parseForcedTable(const Text &data)
{
    // Checked before parsing, so an oversized file is refused before any record is allocated.
    if (forcedTimesOverCap(data))
        return std::nullopt;
    bool cutShort = false;
    ForcedRecords records = parseForcedRecords(data, &cutShort);
    if (cutShort)
        return std::nullopt;
    ForcedTable table;
    table.reserve(records.size());
    for (ForcedRecord &r : records) {
        const auto level = leadingInt16(r.Level);
        const auto difficulty = leadingInt16(r.Difficulty);
        // One number that does not fit refuses the whole table, so a shown table never silently
        // lacks a row.
        if (!level || !difficulty)
            return std::nullopt;
        table.push_back({std::move(r.Alias), *level, *difficulty, std::move(r.Time)});
    }
    return table;
}

QStringList forcedListLines(const ForcedTable &table)
{
    QStringList lines;
    lines.reserve(qsizetype(table.size()));
    for (const ForcedTime &f : table)
        lines << toDisplay(f.Alias) + QStringLiteral(" - ")
                     + nameOf(f.Level, LevelCount, LevelShortNames.data(), "level") + QStringLiteral(" - ")
                     + nameOf(f.Difficulty, DifficultyCount, DifficultyNames.data(), "difficulty")
                     + QStringLiteral(" - ") + toDisplay(f.Time);
    // Complete lines are compared, so the alias decides first. The sort is stable: lines that
    // compare equal stay in file order.
    const AlphabeticalOrder alphabetical;
    std::stable_sort(lines.begin(), lines.end(), alphabetical);
    return lines;
}

QString forcedCaption(int count)
{
    if (count == 1)
        return QStringLiteral("1 forced time in effect:");
    return QStringLiteral("%1 forced times in effect:").arg(count);
}

Text showForcedTimeIn(const Text &data, const Text &alias, int level, int difficulty)
{
    Text time;
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        if (keptGroup<GroupLines>(count) && matches(g, alias, level, difficulty))
            time = g[3].toByteArray(); // the last match wins
    });
    return time;
}

FileEdit setForcedTimeIn(const Text &data, const Text &alias, int level, int difficulty, const Text &time)
{
    // A first pass only looks for a match, because the choice between appending and rewriting must
    // be made before output is built.
    bool any = false;
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        any = any || (keptGroup<GroupLines>(count) && matches(g, alias, level, difficulty));
    });
    const bool remove = time.isEmpty();
    // The cheap path: with no match and a file of whole groups, only the new group is returned and
    // the existing bytes need no rewriting.
    if (!remove && !any && appendableGroups<GroupLines>(data))
        return {newGroup(alias, level, difficulty, time), true};

    FileEdit edit;
    edit.data.reserve(data.size() + 64);
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        // Two leftover lines of a 7-line file are dropped here; the fourth line of a 9-line file
        // makes its last group complete enough to keep.
        if (!keptGroup<GroupLines>(count))
            return;
        const bool match = matches(g, alias, level, difficulty);
        // Every matching group goes, not just the one a lookup would return.
        if (remove && match)
            return;
        // Alias, level and difficulty are copied as read, so a level's stored spelling survives an
        // edit. They cannot hold a CR, since the cursor splits lines there.
        for (int i = 0; i < 3; ++i)
            appendLine(edit.data, g[i]);
        // On a replacement each duplicate gets the new time, so whichever match a reader picks
        // gives the same answer.
        appendField(edit.data, match ? QByteArrayView(time) : g[3]);
        appendLine(edit.data, {});
    });
    if (!remove && !any) // a file cut inside a group, now whole again, and the new one
        edit.data += newGroup(alias, level, difficulty, time);
    return edit;
}

Text purgeForcedTimesIn(const Text &data, const Text &alias)
{
    Text out;
    out.reserve(data.size());
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        // The alias alone decides, whatever the level and difficulty.
        if (!keptGroup<GroupLines>(count) || g[0] == QByteArrayView(alias))
            return;
        for (const QByteArrayView &line : g) // all five as read (a missing separator empty)
            appendLine(out, line);
    });
    return out;
}

Text ShowForcedTime(const QString &path, const Text &alias, int level, int difficulty)
{
    // A missing or unreadable file gives the same empty text as a combination with no forced time.
    const FileRead r = readDataFile(path);
    return r.ok ? showForcedTimeIn(r.data, alias, level, difficulty) : Text();
}

QString SetForcedTime(const QString &path, const Text &alias, int level, int difficulty, const Text &time)
{
    Text data;
    QString error;
    // Returning before the write matters: going on with empty data would replace an unreadable
    // file with just the new group.
    if (!readForEdit(path, data, error))
        return error;
    const FileEdit edit = setForcedTimeIn(data, alias, level, difficulty, time);
    // The append flag must be obeyed: in that case edit.data is one group, and writing it as the
    // whole file would lose the others.
    return (edit.append ? appendToFile(path, edit.data) : writeFileAtomic(path, edit.data)).text();
}

QString PurgeForcedTimes(const QString &path, const Text &alias)
{
    Text data;
    QString error;
    if (!readForEdit(path, data, error))
        return error;
    return writeFileAtomic(path, purgeForcedTimesIn(data, alias)).text();
}
