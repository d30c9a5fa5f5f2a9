#pragma once
// One line of records-history.txt: the state of one world record after a run, and
// what it was before.
#include <QDateTime>
#include <QString>

struct RecordState {
    int time = -1;   // whole seconds; -1: no time (every member at the N/A penalty)
    QString holders; // the holders' aliases, joined by ", "
    bool operator==(const RecordState &) const = default;
};

struct RecordEntry {
    enum class Kind {
        Start, // the record as it stood on the first run: the starting point
        Fell,  // a faster time took the record
        Set,   // anything else that changed (a tie, a time withdrawn): kept so the next
               // run compares with this run's records, never shown as a fall
    };
    QDateTime when;
    Kind kind = Kind::Start;
    int level = 0;      // 0-20
    int difficulty = 0; // 0-2
    RecordState before; // empty for a starting point
    RecordState after;
};
