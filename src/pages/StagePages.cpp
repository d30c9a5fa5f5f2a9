#include "pages/StagePages.h"

#include "pages/PageFormats.h"
#include "pages/Pages.h"
#include "pages/Ranks.h"

#include <functional>
#include <string>

namespace {

void put(std::string &out, const Text &t)
{
    out.append(t.constData(), size_t(t.size()));
}

int levelPoints(const MemberRecord &m, int level)
{
    return m.Points[0][level] + m.Points[1][level] + m.Points[2][level];
}

} // namespace

std::vector<int> stageTopRanks(const RunData &run, int level)
{
    std::vector<int> points(run.Members.size());
    for (size_t i = 0; i < run.Members.size(); ++i)
        points[i] = levelPoints(run.Members[i], level);
    return competitionRanks(points, std::greater<int>());
}

PerDifficulty<std::vector<int>> stageTimeRanks(const RunData &run, int level)
{
    PerDifficulty<std::vector<int>> ranks;
    for (int d = 0; d < DifficultyCount; ++d) {
        std::vector<int> times(run.Members.size());
        for (size_t i = 0; i < run.Members.size(); ++i)
            times[i] = run.Members[i].Times[d][level];
        ranks[d] = competitionRanks(times, std::less<int>());
    }
    return ranks;
}

void writeStageTopTen(const RunData &run, int level, QList<Text> &rows)
{
    for (int i : rankOrder(stageTopRanks(run, level), 10)) {
        const MemberRecord &m = run.Members[i];
        rows.append("<font color=" + m.Color + '>' + m.Alias + "</font> - <font color=" + run.Params.PointColor + '>'
                    + Text::number(levelPoints(m, level)) + "</font> points<br>");
    }
}

namespace {
// What one member's three cells of a level need, packed so that a cell is one read.
struct StageEntry {
    std::uint32_t nameStart; // " color=...>alias" in the names buffer
    std::uint32_t nameSize;
    std::int16_t time[DifficultyCount];
    std::int16_t points[DifficultyCount];
};
} // namespace

void writeStageTable(const RunData &run, int level, PageText &page)
{
    const MemberTable &members = run.Members;
    const RunParameters &p = run.Params;
    const int n = int(members.size());
    // One pass over the members gathers what the cells need: the level's times and
    // points and every member's " color=...>alias" in one buffer. The rows, made in
    // place order, then read only these, which stay in the cache where the member
    // table would not.
    std::vector<StageEntry> entries(n);
    std::string names;
    names.reserve(std::size_t(n) * 24);
    for (int i = 0; i < n; ++i) {
        const MemberRecord &m = members[i];
        StageEntry &e = entries[i];
        e.nameStart = std::uint32_t(names.size());
        names += " color=";
        put(names, m.Color);
        names += '>';
        put(names, m.Alias);
        e.nameSize = std::uint32_t(names.size() - e.nameStart);
        for (int d = 0; d < DifficultyCount; ++d) {
            e.time[d] = m.Times[d][level];
            e.points[d] = m.Points[d][level];
        }
    }

    std::vector<int> order[DifficultyCount];
    {
        const PerDifficulty<std::vector<int>> ranks = stageTimeRanks(run, level);
        for (int d = 0; d < DifficultyCount; ++d)
            order[d] = rankOrder(ranks[d]);
    }

    // Row q holds the q-th place of each difficulty: name, then time and points. The
    // places jump about the entries, so the ones a few rows ahead are fetched early.
    constexpr int Ahead = 16;
    for (int q = 0; q < n; ++q) {
        page << "<tr align=" << p.TableAlign << '>';
        for (int d = 0; d < DifficultyCount; ++d) {
            if (q + 2 * Ahead < n)
                __builtin_prefetch(&entries[order[d][q + 2 * Ahead]]);
            if (q + Ahead < n)
                __builtin_prefetch(names.data() + entries[order[d][q + Ahead]].nameStart);
            const StageEntry &e = entries[order[d][q]];
            const int time = e.time[d], pts = e.points[d];
            page << "<td><font size=" << (pts == p.PointMax ? '5' : '3');
            page.put(names.data() + e.nameStart, qsizetype(e.nameSize));
            // The N/A test comes first: a penalty time reads N/A even from an hour on.
            if (time == p.PenaltySeconds) {
                page << "</td><td>N/A / <font color=";
            } else {
                page << "</td><td>";
                putTimeText(page, time);
                page << " / <font color=";
            }
            page << p.PointColor << '>' << pts << "</td>";
        }
        page << "</tr>";
        page.endLine();
    }
}

void writeStageTable(const RunData &run, int level, QList<Text> &rows)
{
    Text out;
    {
        PageText page(out);
        writeStageTable(run, level, page);
    }
    // Every row ends with CR LF; a text of the roster never holds a CR.
    for (qsizetype at = 0, end; (end = out.indexOf("\r\n", at)) >= 0; at = end + 2)
        rows.append(out.mid(at, end - at));
}

MarkerTable StagePageMarkers(const RunData &run, int level)
{
    const std::string_view name = LevelFullNames[level];
    const Text fullName(name.data(), qsizetype(name.size()));
    return {
        {1, Marker::value(fullName)},
        {2, Marker::value(fullName)},
        {3, Marker::rows([&run, level](QList<Text> &rows) { writeStageTopTen(run, level, rows); })},
        {4, Marker::stream([&run, level](PageText &page) { writeStageTable(run, level, page); })},
        {5, Marker::text([&run] { return run.dateAndTime(); })},
    };
}
