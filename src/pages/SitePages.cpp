/*
 * Lists the pages of a run as template, output name, first marker and a function that makes the
 * marker table later, when the page is rendered. The order of the list is the order in which
 * PageBuild puts the pages in place.
 */
#include "pages/HistoryPages.h"
#include "pages/PageBuilder.h"
#include "pages/Pages.h"

#include "model/Levels.h"

std::vector<PageSpec> SitePages()
{
    std::vector<PageSpec> pages;
    pages.push_back({QStringLiteral("tavro.html"), QStringLiteral("tavro.htm"), 0, MainPageMarkers});
    pages.push_back({QStringLiteral("tavro2.html"), QStringLiteral("tavro2.htm"), 1, FullRankingsMarkers});
    // One template serves all the levels. The level is captured by value because the function runs
    // after this loop has ended; level 0 becomes stage1.htm.
    for (int l = 0; l < LevelCount; ++l)
        pages.push_back({QStringLiteral("stage.html"), QStringLiteral("stage%1.htm").arg(l + 1), 1,
                         [l](const RunData &run) { return StagePageMarkers(run, l); }});
    // The points and times pages share diff.html, so both marker tables must suit that one
    // template.
    for (int d = 0; d < DifficultyCount; ++d)
        pages.push_back({QStringLiteral("diff.html"), QStringLiteral("diffp-%1.htm").arg(d + 1), 1,
                         [d](const RunData &run) { return DiffPointsMarkers(run, d); }});
    for (int d = 0; d < DifficultyCount; ++d)
        pages.push_back({QStringLiteral("diff.html"), QStringLiteral("difft-%1.htm").arg(d + 1), 1,
                         [d](const RunData &run) { return DiffTimesMarkers(run, d); }});
    pages.push_back({QStringLiteral("leaders.html"), QStringLiteral("leaders.htm"), 1, LeadersPageMarkers});
    pages.push_back({QStringLiteral("roster.html"), QStringLiteral("roster.htm"), 1, RosterPageMarkers});
    pages.push_back({QStringLiteral("points.html"), QStringLiteral("points.htm"), 1, PointsPageMarkers});
    return pages;
}

std::vector<PageSpec> RunPages(const Workspace &ws)
{
    std::vector<PageSpec> pages = SitePages();
    for (PageSpec &page : HistoryPages(ws))
        pages.push_back(std::move(page));
    return pages;
}
