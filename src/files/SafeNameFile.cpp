#include "files/SafeNameFile.h"

#include "files/GroupFile.h"
#include "model/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
constexpr int GroupLines = 3;
using Group = std::array<QByteArrayView, GroupLines>;

// The number's decimal text without blanks: "3" for 3.
Text numberName(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return plainDecimal(static_cast<std::int64_t>(value));
    return Text::number(value, 'g', 15); // only a hand-edited file gets here
}

std::int32_t listedNumber(QByteArrayView line)
{
    const auto v = roundHalfEven(LeadingNumber(line)).value_or(0);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The groups of the file without those of `drop` (none when null), written whole.
Text keptGroups(const Text &data, const Text *drop, bool keepLinesAsRead)
{
    Text out;
    out.reserve(data.size());
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        if (!keptGroup<GroupLines>(count) || (drop && g[0] == QByteArrayView(*drop)))
            return;
        appendLine(out, g[0]);
        appendLine(out, g[1]);
        appendLine(out, keepLinesAsRead ? g[2] : QByteArrayView());
    });
    return out;
}

QString readForEdit(const QString &path, Text &data)
{
    if (!pathExists(path)) {
        data.clear();
        return {};
    }
    FileRead r = readDataFile(path);
    if (!r.ok)
        return r.error.text();
    data = std::move(r.data);
    return {};
}
} // namespace

bool needsAliasNumberIn(const Text &data, const Text &alias)
{
    if (IsUnsafeAlias(alias) || IsReservedAlias(alias))
        return true;
    // An alias that is the name of another alias's number would share its files.
    bool taken = false;
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        if (keptGroup<GroupLines>(count) && g[0] != QByteArrayView(alias))
            taken = taken || numberName(LeadingNumber(g[1])) == alias;
    });
    return taken;
}

bool NeedsAliasNumber(const QString &path, const Text &alias)
{
    const FileRead r = readDataFile(path);
    return needsAliasNumberIn(r.ok ? r.data : Text(), alias);
}

FileEdit assignAliasNumberIn(const Text &data, const Text &alias, const QList<Text> &memberAliases)
{
    std::vector<std::int32_t> numbers;
    // A member's alias that reads as a number takes that number: its files bear the name.
    for (const Text &other : memberAliases) {
        bool ok = false;
        const int n = other.toInt(&ok);
        if (ok && n > 0 && plainDecimal(n) == other)
            numbers.push_back(n);
    }
    bool listed = false;
    forEachGroup<GroupLines>(data, [&](const Group &g, int count) {
        if (!keptGroup<GroupLines>(count))
            return;
        listed = listed || g[0] == QByteArrayView(alias);
        numbers.push_back(listedNumber(g[1]));
    });
    if (listed)
        return {{}, true};

    // The smallest positive number no group holds: walk the sorted numbers.
    std::sort(numbers.begin(), numbers.end());
    std::int64_t candidate = 1;
    for (std::int32_t n : numbers)
        if (n == candidate)
            candidate = std::int64_t(n) + 1;

    Text group;
    appendField(group, alias);
    appendLine(group, numberLine(candidate));
    appendLine(group, {});
    if (appendableGroups<GroupLines>(data))
        return {group, true};
    // Cut inside a group by hand: write the whole groups again, then the new one.
    FileEdit edit{keptGroups(data, nullptr, true), false};
    edit.data += group;
    return edit;
}

Text releaseAliasNumberIn(const Text &data, const Text &alias, bool keepLinesAsRead)
{
    return keptGroups(data, &alias, keepLinesAsRead);
}

Text SafeName(const QString &path, const Text &alias)
{
    return SafeNameTable::read(path)(alias);
}

SafeNameTable::SafeNameTable(const Text &data)
{
    // Every alias at once: a line sets the name of the alias it holds from the line
    // after it, unless that alias's previous match took the line as its number.
    std::vector<QByteArrayView> lines;
    LineCursor cursor(data);
    while (!cursor.atEnd())
        lines.push_back(cursor.next());
    QHash<QByteArrayView, qsizetype> numberLineOf; // the line an alias's last match took
    for (qsizetype i = 0; i + 1 < qsizetype(lines.size()); ++i) {
        auto taken = numberLineOf.find(lines[i]);
        if (taken != numberLineOf.end() && *taken == i)
            continue;
        numberLineOf.insert(lines[i], i + 1);
        m_names.insert(lines[i].toByteArray(), numberName(LeadingNumber(lines[i + 1])));
    }
}

SafeNameTable SafeNameTable::read(const QString &path)
{
    const FileRead r = readDataFile(path);
    return r.ok ? SafeNameTable(r.data) : SafeNameTable();
}

QString AssignAliasNumber(const QString &path, const Text &alias, const QList<Text> &memberAliases)
{
    Text data;
    if (QString error = readForEdit(path, data); !error.isEmpty())
        return error;
    const FileEdit edit = assignAliasNumberIn(data, alias, memberAliases);
    if (edit.append)
        return edit.data.isEmpty() ? QString() : appendToFile(path, edit.data).text();
    return writeFileAtomic(path, edit.data).text();
}

QString ReleaseAliasNumber(const QString &path, const Text &alias, bool keepLinesAsRead)
{
    Text data;
    if (QString error = readForEdit(path, data); !error.isEmpty())
        return error;
    return writeFileAtomic(path, releaseAliasNumberIn(data, alias, keepLinesAsRead)).text();
}
