/*
 * Builds the front page's marker table, whose entries are functions that run as the template is
 * filled. The first record cell that asks for holders triggers a single scan of the roster, and
 * later cells read the same result through a shared pointer. Sums, rows and standings are worked
 * out from the run at that moment, so the table keeps a reference to the run, which must outlive
 * it.
 */
#include "pages/MainPage.h"

#include "pages/PageFormats.h"
#include "pages/Pages.h"
#include "pages/Standings.h"

#include <memory>
#include <optional>

namespace {
constexpr int TheDuel = 20;
constexpr int HoldersPerLine = 5;
constexpr int CellsPerRow = 4;
} // namespace

RecordHolders::RecordHolders(const RunData &run)
{
    const int n = int(run.Members.size());
    for (int i = 0; i < n; ++i) {
        const PerLevel<std::int16_t> &times = run.Members[i].Times;
        // Tied members all enter the list, in roster order; a record that no member's time equals
        // keeps an empty list.
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                if (times[d][l] == run.WorldRecords[d][l])
                    m_holders[d][l].push_back(i);
    }
}

Text recordCell(const RunData &run, const RecordHolders &holders, int difficulty, int level)
{
    Text cell = minuteForm(run.WorldRecords[difficulty][level]) + "<br><font size=2>";
    int onLine = 0;
    for (int i : holders.of(difficulty, level)) {
        const MemberRecord &m = run.Members[i];
        cell += "<font color=";
        cell += m.Color;
        cell += '>';
        cell += m.Initials;
        // With seven holders the break follows the fifth and two stand on the second line; with
        // exactly five the cell ends in the break.
        if (++onLine == HoldersPerLine) {
            cell += "<br>";
            onLine = 0;
        }
    }
    return cell;
}

Text recordCountCell(const RunData &run, const RecordHolders &holders, int difficulty, int level)
{
    return minuteForm(run.WorldRecords[difficulty][level]) + "<br><font size=2>("
           + Text::number(qsizetype(holders.of(difficulty, level).size())) + " people)";
}

void recordHolderRows(const RunData &run, PageText &page)
{
    int cells = 0;
    for (const MemberRecord &m : run.Members) {
        if (!m.HoldsListedRecord)
            continue;
        if (cells == 0)
            page << "<tr>";
        page << "<td><font size=2><font color=" << m.Color << '>' << m.Initials << "</font> - " << m.Alias << "</td>";
        if (++cells == CellsPerRow) {
            page << "</tr>";
            page.endLine();
            cells = 0;
        }
    }
    // Closes a row left short: six listed members give a row of four and one of two. After eight
    // the count is back at 0 and no empty row is written.
    if (cells > 0) {
        page << "</tr>";
        page.endLine();
    }
}

MarkerTable MainPageMarkers(const RunData &run)
{
    MarkerTable t;
    t[0] = Marker::text([&run] { return Text::number(qsizetype(run.Members.size())); });
    // The holders of every record, found once when the first cell is met.
    auto found = std::make_shared<std::optional<RecordHolders>>();
    // The markers' copies of this function share the one optional and keep it alive after the
    // table is returned. It is filled without a lock, so one table belongs to one rendering
    // thread.
    auto holders = [&run, found]() -> const RecordHolders & {
        if (!*found)
            found->emplace(run);
        return **found;
    };
    // 1 to 60: levels 0 to 19, Agent, Special Agent, Perfect Agent within a level.
    for (int marker = 1; marker <= 60; ++marker) {
        // Marker 5 gives level 1, difficulty 1; marker 60 gives level 19, difficulty 2.
        const int level = (marker - 1) / 3, difficulty = (marker - 1) % 3;
        t[marker] =
            Marker::text([&run, holders, difficulty, level] { return recordCell(run, holders(), difficulty, level); });
    }
    t[61] = Marker::text([&run, holders] { return recordCountCell(run, holders(), 0, TheDuel); });
    t[62] = Marker::text([&run, holders] { return recordCountCell(run, holders(), 1, TheDuel); });
    t[63] = Marker::text([&run, holders] { return recordCell(run, holders(), 2, TheDuel); });
    for (int d = 0; d < DifficultyCount; ++d) {
        t[64 + d] = Marker::text([&run, d] {
            // A sum of 4000 seconds reads 66:40 here, but 1:06:40 in marker 67, which uses the
            // hour form.
            int sum = 0;
            for (int l = 0; l < LevelCount; ++l)
                sum += run.WorldRecords[d][l];
            return minuteForm(sum);
        });
    }
    t[67] = Marker::text([&run] {
        int sum = 0;
        for (const auto &perLevel : run.WorldRecords)
            for (std::int16_t w : perLevel)
                sum += w;
        return timeText(sum);
    });
    t[68] = Marker::stream([&run](PageText &page) { recordHolderRows(run, page); });
    t[69] = Marker::stream([&run](PageText &page) { WriteStandingsTable(run, StandingsTable::Points, 100, page); });
    t[70] = Marker::stream([&run](PageText &page) { WriteStandingsTable(run, StandingsTable::Time, 100, page); });
    t[71] = Marker::text([&run] { return run.dateAndTime(); });
    return t;
}
