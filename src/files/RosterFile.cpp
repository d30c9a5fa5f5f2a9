#include "files/RosterFile.h"

#include "files/LineFile.h"
#include "model/TextOrder.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace {
constexpr int LinesPerMember = 8;

// The fields many members share (a colour, the status, initials) held once: each
// member's text is a shared copy of the first one read, not a block of its own. A
// million members would otherwise hold three million small blocks.
class SharedTexts
{
public:
    Text operator()(QByteArrayView field)
    {
        if (field.isEmpty() || field.size() > MaxBytes)
            return field.toByteArray();
        if (const auto it = m_known.constFind(field); it != m_known.cend())
            return *it;
        Text text = field.toByteArray();
        if (m_known.size() < MaxTexts)
            m_known.insert(QByteArrayView(text), text); // the key views the value's own bytes
        return text;
    }

private:
    static constexpr qsizetype MaxBytes = 24;
    static constexpr qsizetype MaxTexts = 4096; // a roster of all-different initials stops growing it
    QHash<QByteArrayView, Text> m_known;
};

// Members made from the roster's lines as they come, 8 lines each.
class RosterLines
{
public:
    explicit RosterLines(bool dropBanned, qsizetype lines) : m_dropBanned(dropBanned)
    {
        m_table.reserve(std::size_t(lines / LinesPerMember));
    }

    void operator()(QByteArrayView line)
    {
        // Initials, Color and Status repeat from member to member.
        constexpr bool Repeats[LinesPerMember - 1] = {false, true, false, true, false, false, true};
        Text *const fields[LinesPerMember - 1] = {&m_member.Alias, &m_member.Initials, &m_member.RealName,
                                                  &m_member.Color, &m_member.Page,     &m_member.Email,
                                                  &m_member.Status};
        if (m_field < LinesPerMember - 1) {
            *fields[m_field] = Repeats[m_field] ? m_shared(line) : line.toByteArray();
            ++m_field;
            return;
        }
        // The separator, whatever it holds.
        m_field = 0;
        if (!(m_dropBanned && m_member.Status == "B"))
            m_table.push_back(std::move(m_member));
        m_member = MemberRecord();
    }

    // Empty when the data ended inside a member, or without its separator line.
    std::optional<MemberTable> take()
    {
        if (m_field != 0)
            return std::nullopt;
        return std::move(m_table);
    }

private:
    bool m_dropBanned;
    int m_field = 0; // the next line's place in its member
    MemberRecord m_member;
    SharedTexts m_shared;
    MemberTable m_table;
};
} // namespace

std::optional<MemberTable> parseRoster(const Text &data, bool dropBanned)
{
    RosterLines members(dropBanned, countLines(data));
    LineCursor lines(data);
    while (!lines.atEnd())
        members(lines.next());
    return members.take();
}

std::pair<FileRead, std::optional<MemberTable>> readRosterTable(const QString &path, bool dropBanned)
{
    // Once to count the lines, for a table made at its size, and once to read them.
    qsizetype count = 0;
    LineStream counter;
    FileRead r = readFileInPieces(path, MaxRosterBytes, [&](QByteArrayView piece) {
        counter.feed(piece, [&count](QByteArrayView) { ++count; });
    });
    if (!r.ok)
        return {std::move(r), std::nullopt};
    counter.finish([&count](QByteArrayView) { ++count; });

    RosterLines members(dropBanned, count);
    LineStream lines;
    r = readFileInPieces(path, MaxRosterBytes, [&](QByteArrayView piece) { lines.feed(piece, members); });
    if (!r.ok)
        return {std::move(r), std::nullopt};
    lines.finish(members);
    std::optional<MemberTable> table = members.take();
    if (!table)
        r = readRosterFile(path); // the faulty file's bytes, for its copy
    return {std::move(r), std::move(table)};
}

Text formatRoster(const MemberTable &table, RosterOrder order)
{
    // Positions are sorted instead of records, which leaves the caller's table untouched. For an
    // order other than Alias they stay 0, 1, 2 and so on.
    std::vector<std::size_t> index(table.size());
    std::iota(index.begin(), index.end(), 0);
    if (order == RosterOrder::Alias) {
        const AlphabeticalOrder alphabetical;
        // Each alias is converted once here, not again at every comparison.
        std::vector<QString> shown;
        shown.reserve(table.size());
        for (const MemberRecord &m : table)
            shown.push_back(toDisplay(m.Alias));
        // Stable: members with the same alias keep their table order.
        std::stable_sort(index.begin(), index.end(),
                         [&](std::size_t a, std::size_t b) { return alphabetical(shown[a], shown[b]); });
    }
    qsizetype size = 0;
    for (const MemberRecord &m : table)
        size += m.Alias.size() + m.Initials.size() + m.RealName.size() + m.Color.size() + m.Page.size() + m.Email.size()
                + m.Status.size() + 2 * LinesPerMember;
    Text out;
    out.reserve(size);
    for (std::size_t i : index) {
        const MemberRecord &m = table[i];
        for (const Text *field : {&m.Alias, &m.Initials, &m.RealName, &m.Color, &m.Page, &m.Email, &m.Status})
            appendField(out, *field);
        appendLine(out, {});
    }
    return out;
}

FileRead readRosterFile(const QString &path)
{
    return readWholeFile(path, MaxRosterBytes);
}

std::optional<MemberTable> ReadRoster(const QString &path, QString *error, bool dropBanned)
{
    auto [r, table] = readRosterTable(path, dropBanned);
    if (!r.ok) {
        if (error)
            *error = r.error.text();
        return std::nullopt;
    }
    if (!table && error)
        *error = QStringLiteral("\"roster.txt\" ends inside a member.");
    return table;
}

QString WriteRoster(const QString &path, const MemberTable &table, RosterOrder order)
{
    return writeFileAtomic(path, formatRoster(table, order)).text();
}
