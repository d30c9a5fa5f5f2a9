#pragma once
// Builds the site's pages into upload/ from the templates in templates/, one after
// another, each replaced whole or not at all.
#include "TemplatePage.h"
#include "update/RunData.h"

#include <QString>
#include <functional>
#include <vector>

class Workspace;
class WindowServices;

struct PageSpec {
    QString templateName; // in templates/
    QString outputName;   // in upload/
    int firstMarker = 1;
    std::function<MarkerTable(RunData &)> markers;
};

enum class BuildResult { Completed, Aborted };

// The site's 32 pages in the order a run builds them: tavro.htm, tavro2.htm, the 21
// stage pages, diffp-1..3, difft-1..3, leaders.htm, roster.htm, points.htm.
std::vector<PageSpec> SitePages();

// Builds the pages in order. A template that cannot be read or a page that cannot be
// written is shown to the operator (Abort, Retry, Ignore): Retry tries again, Ignore
// goes on with the next page, Abort returns Aborted at once and the caller ends the
// run. The upload folder is created when missing. `cancelled` is asked after every
// yield and every box: once it says so, nothing more is built or shown and the result
// is Aborted. written, when given, counts the pages written (not those passed over).
BuildResult BuildPages(RunData &run, const Workspace &ws, WindowServices &ui, const std::vector<PageSpec> &pages,
                       const std::function<bool()> &cancelled = {}, int *written = nullptr);

// All 32 pages of the site.
BuildResult BuildAllPages(RunData &run, const Workspace &ws, WindowServices &ui,
                          const std::function<bool()> &cancelled = {}, int *written = nullptr);
