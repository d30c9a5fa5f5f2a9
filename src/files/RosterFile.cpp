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
} // namespace

std::optional<MemberTable> parseRoster(const Text &data, bool dropBanned)
{
    const qsizetype records = countLines(data) / LinesPerMember;
    MemberTable table;
    table.reserve(std::size_t(records));
    LineCursor lines(data);
    SharedTexts shared;
    while (!lines.atEnd()) {
        Text *fields[LinesPerMember - 1];
        MemberRecord m;
        fields[0] = &m.Alias;
        fields[1] = &m.Initials;
        fields[2] = &m.RealName;
        fields[3] = &m.Color;
        fields[4] = &m.Page;
        fields[5] = &m.Email;
        fields[6] = &m.Status;
        // Initials, Color and Status repeat from member to member.
        constexpr bool Repeats[LinesPerMember - 1] = {false, true, false, true, false, false, true};
        for (int f = 0; f < LinesPerMember - 1; ++f) {
            if (lines.atEnd())
                return std::nullopt; // the file ends inside a member
            const QByteArrayView line = lines.next();
            *fields[f] = Repeats[f] ? shared(line) : line.toByteArray();
        }
        if (lines.atEnd())
            return std::nullopt; // no separator line
        lines.next();            // the separator, whatever it holds
        if (dropBanned && m.Status == "B")
            continue;
        table.push_back(std::move(m));
    }
    return table;
}

Text formatRoster(const MemberTable &table, RosterOrder order)
{
    std::vector<std::size_t> index(table.size());
    std::iota(index.begin(), index.end(), 0);
    if (order == RosterOrder::Alias) {
        const AlphabeticalOrder alphabetical;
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
    const FileRead r = readRosterFile(path);
    if (!r.ok) {
        if (error)
            *error = r.error.text();
        return std::nullopt;
    }
    auto table = parseRoster(r.data, dropBanned);
    if (!table && error)
        *error = QStringLiteral("\"roster.txt\" ends inside a member.");
    return table;
}

QString WriteRoster(const QString &path, const MemberTable &table, RosterOrder order)
{
    return writeFileAtomic(path, formatRoster(table, order)).text();
}
