#include "MainPage.h"

#include "PageFormats.h"
#include "Pages.h"
#include "Standings.h"

namespace {
constexpr int TheDuel = 20;
constexpr int HoldersPerLine = 5;
constexpr int CellsPerRow = 4;
} // namespace

Text recordCell(RunData &run, int difficulty, int level)
{
    const std::int16_t record = run.WorldRecords[difficulty][level];
    Text cell = minuteForm(record) + "<br><font size=2>";
    int onLine = 0;
    for (MemberRecord &m : run.Members) {
        if (m.Times[difficulty][level] != record)
            continue;
        m.HoldsListedRecord = true;
        cell += "<font color=";
        cell += m.Color;
        cell += '>';
        cell += m.Initials;
        if (++onLine == HoldersPerLine) {
            cell += "<br>";
            onLine = 0;
        }
    }
    return cell;
}

Text recordCountCell(const RunData &run, int difficulty, int level)
{
    const std::int16_t record = run.WorldRecords[difficulty][level];
    int holders = 0;
    for (const MemberRecord &m : run.Members)
        holders += m.Times[difficulty][level] == record;
    return minuteForm(record) + "<br><font size=2>(" + Text::number(holders) + " people)";
}

void recordHolderRows(const RunData &run, QList<Text> &rows)
{
    Text row;
    int cells = 0;
    for (const MemberRecord &m : run.Members) {
        if (!m.HoldsListedRecord)
            continue;
        if (cells == 0)
            row = "<tr>";
        row += "<td><font size=2><font color=";
        row += m.Color;
        row += '>';
        row += m.Initials;
        row += "</font> - ";
        row += m.Alias;
        row += "</td>";
        if (++cells == CellsPerRow) {
            rows.append(row + "</tr>");
            cells = 0;
        }
    }
    if (cells > 0)
        rows.append(row + "</tr>");
}

MarkerTable MainPageMarkers(RunData &run)
{
    MarkerTable t;
    t[0] = Marker::text([&run] { return Text::number(qsizetype(run.Members.size())); });
    // 1 to 60: levels 0 to 19, Agent, Special Agent, Perfect Agent within a level.
    for (int marker = 1; marker <= 60; ++marker) {
        const int level = (marker - 1) / 3, difficulty = (marker - 1) % 3;
        t[marker] = Marker::text([&run, difficulty, level] { return recordCell(run, difficulty, level); });
    }
    t[61] = Marker::text([&run] { return recordCountCell(run, 0, TheDuel); });
    t[62] = Marker::text([&run] { return recordCountCell(run, 1, TheDuel); });
    t[63] = Marker::text([&run] { return recordCell(run, 2, TheDuel); });
    for (int d = 0; d < DifficultyCount; ++d) {
        t[64 + d] = Marker::text([&run, d] {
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
    t[68] = Marker::rows([&run](QList<Text> &rows) { recordHolderRows(run, rows); });
    t[69] = Marker::rows([&run](QList<Text> &rows) {
        SumPointTotals(run.Members);
        WriteStandingsTable(run, StandingsTable::Points, 100, rows);
    });
    t[70] = Marker::rows([&run](QList<Text> &rows) {
        SumTimeTotals(run.Members);
        WriteStandingsTable(run, StandingsTable::Time, 100, rows);
    });
    t[71] = Marker::text([&run] { return run.dateAndTime(); });
    return t;
}
