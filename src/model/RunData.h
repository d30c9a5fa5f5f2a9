#pragma once
// The plain data of one update run: its member table and the values scoring fixes
// for the page builder and the finish.
#include "model/MemberRecord.h"
#include "model/RecordEntry.h"

#include <QList>

#include <QString>
#include <cstdint>

struct RunParameters {
    Text PointColor;           // as typed, e.g. "yellow"
    std::int16_t PointMax = 0; // 0 when nothing is chosen
    std::int16_t PenaltySeconds = 0;
    Text TableAlign;      // "left", "center", "right" or empty
    bool Rank123 = false; // special colours for ranks 1, 2, 3
};

struct RunData {
    MemberTable Members; // the run's table, banned members left out
    std::int16_t UploadCount = 0;
    RunParameters Params;
    Text RunDate; // the system locale's long date
    Text RunTime; // "h:mm AM/PM"
    PerLevel<std::int16_t> WorldRecords{};
    // The record history before this run and what this run adds to it, worked out
    // once the pages are built; the finish appends the additions.
    QList<RecordEntry> RecordHistory;
    QList<RecordEntry> RecordChanges;
    bool RecordChangesKnown = false;

    // The date-and-time text every page shows.
    Text dateAndTime() const { return RunDate + " at " + RunTime; }
};

// The names of a member's files in download/, made from its SafeName. The download
// and the time finder must agree on them, so both take them from here.
inline QString pageFileName(const Text &safeName)
{
    return toDisplay(safeName) + QStringLiteral(".html");
}
inline QString backupFileName(const Text &safeName)
{
    return toDisplay(safeName) + QStringLiteral(".txt");
}
// Written after the last page; stands in for the page after the last member.
inline const QString EndMarkerName = QStringLiteral("EndOfRoster.html");
