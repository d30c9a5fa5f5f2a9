#pragma once
// The record history's pages, built after the site's 32 pages from their own
// templates: history.htm (the records that fell, newest first, and each record's
// progression) and records.xml (an Atom feed of the last 50 changes). A folder
// without a page's template gets no such page and no question.
#include "pages/PageBuilder.h"

inline const QString HistoryTemplate = QStringLiteral("history.html");
inline const QString FeedTemplate = QStringLiteral("records.xml");
inline constexpr int FeedEntries = 50;

// history.htm: 1 the fallen records (rows), 2 the progressions (sections), 3 the
// date-and-time text.
MarkerTable HistoryPageMarkers(const RunData &run);
// records.xml: 1 the feed's id, 2 its updated time, 3 the entries.
MarkerTable FeedMarkers(const RunData &run);

// The pages whose templates the folder holds, in build order.
std::vector<PageSpec> HistoryPages(const Workspace &ws);

// Works out what this run adds to records-history.txt (kept in the run for the
// finish), before the pages of HistoryPages() are built. Returns the problem to tell
// the operator when the old history cannot be read; the run then adds nothing to it.
QString PrepareRecordHistory(RunData &run, const Workspace &ws);
