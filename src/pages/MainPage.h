#pragma once
// The front page, tavro.htm: the world-record cells with their holders, the record
// sums, the record-holder table and the best 100 ranks of both standings tables.
// Its markers also work out what later pages read: HoldsListedRecord and the totals.
#include "update/RunData.h"

// The record cell of a pair: the record in minute form and the coloured initials of
// every holder, "<br>" after each fifth. Marks every holder's HoldsListedRecord.
Text recordCell(RunData &run, int difficulty, int level);
// The Duel's cells on Agent and Special Agent: the record and the number of holders.
Text recordCountCell(const RunData &run, int difficulty, int level);
// The rows of the record-holder table: the marked members, four cells a row.
void recordHolderRows(const RunData &run, QList<Text> &rows);
