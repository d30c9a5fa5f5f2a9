#pragma once
// The front page, tavro.htm: the world-record cells with their holders, the record
// sums, the record-holder table and the best 100 ranks of both standings tables.
#include "model/RunData.h"
#include "pages/TemplatePage.h"

#include <array>
#include <vector>

// The members whose time equals the world record, for every level and difficulty, in
// roster order: found in one pass over the members.
class RecordHolders
{
public:
    explicit RecordHolders(const RunData &run);
    const std::vector<int> &of(int difficulty, int level) const { return m_holders[difficulty][level]; }

private:
    PerLevel<std::vector<int>> m_holders;
};

// The record cell of a pair: the record in minute form and the coloured initials of
// every holder, "<br>" after each fifth.
Text recordCell(const RunData &run, const RecordHolders &holders, int difficulty, int level);
// The Duel's cells on Agent and Special Agent: the record and the number of holders.
Text recordCountCell(const RunData &run, const RecordHolders &holders, int difficulty, int level);
// The rows of the record-holder table: the members scoring marked as holding a listed
// record, four cells a row.
void recordHolderRows(const RunData &run, PageText &page);
