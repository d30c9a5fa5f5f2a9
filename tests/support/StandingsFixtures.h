#pragma once
// Small run fixtures for the page tests: members with chosen times and points, and
// templates of one "***" per line.
#include "model/RunData.h"
#include "model/ScoreTotals.h"
#include "pages/TemplatePage.h"

#include <QList>
#include <ostream>

inline MemberRecord makeMember(const char *alias, const char *initials = "XX", const char *color = "white",
                               std::int16_t time = 100)
{
    MemberRecord m;
    m.Alias = alias;
    m.Initials = initials;
    m.Color = color;
    for (auto &perLevel : m.Times)
        perLevel.fill(time);
    return m;
}

inline RunData makeRun(MemberTable members)
{
    RunData run;
    run.Members = std::move(members);
    run.Params.PointColor = "yellow";
    run.Params.PointMax = 100;
    run.Params.PenaltySeconds = 3600;
    run.Params.TableAlign = "center";
    run.RunDate = "Tuesday, March 5, 2024";
    run.RunTime = "3:07 PM";
    return run;
}

// Finishes scoring as the run does, from the times and points the test set: the
// world records (the lowest time of every pair), then the totals and record marks
// every page reads.
inline void scoreRun(RunData &run)
{
    for (int d = 0; d < DifficultyCount; ++d)
        for (int l = 0; l < LevelCount; ++l) {
            std::int16_t w = 10000;
            for (const MemberRecord &m : run.Members)
                w = std::min(w, m.Times[d][l]);
            run.WorldRecords[d][l] = w;
        }
    ComputeStandings(run);
}

// The output's lines without their CR LF (the output always ends with one).
inline QList<Text> outputLines(const Text &out)
{
    QList<Text> lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (Text &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// A template of `count` lines, line k holding "<k>=***", so line k shows marker
// firstMarker + k.
inline Text numberedTemplate(int count)
{
    Text t;
    for (int k = 0; k < count; ++k)
        t += Text::number(k) + "=***\r\n";
    return t;
}
