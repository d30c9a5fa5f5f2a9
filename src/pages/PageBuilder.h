#pragma once
// Builds the site's pages into upload/ from the templates in templates/, one after
// another, each replaced whole or not at all.
#include "model/Operator.h"
#include "model/RunData.h"
#include "pages/TemplatePage.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Workspace;

struct PageSpec {
    QString templateName; // in templates/
    QString outputName;   // in upload/
    int firstMarker = 1;
    std::function<MarkerTable(RunData &)> markers;
    bool countsOnBar = true; // the 32 pages fill the page-creation bar; added pages do not
};

enum class BuildResult { Completed, Aborted };

// The site's 32 pages in the order a run builds them: tavro.htm, tavro2.htm, the 21
// stage pages, diffp-1..3, difft-1..3, leaders.htm, roster.htm, points.htm.
std::vector<PageSpec> SitePages();

// The pages built one at a time, so that the run can give the window its turn between
// them and ask the operator about a page that fails. The upload folder is created when
// missing.
class PageBuild
{
public:
    PageBuild(RunData &run, const Workspace &ws, std::vector<PageSpec> pages);

    bool atEnd() const { return m_index == m_pages.size(); }
    std::size_t index() const { return m_index; }
    // The page built next; null at the end.
    const PageSpec *current() const { return atEnd() ? nullptr : &m_pages[m_index]; }
    // "Creating file: ..." for the page built next.
    Operator::Progress progress() const;

    // Builds the current page and moves on to the next. A template that cannot be read
    // or a page that cannot be written stays current and comes back as the question
    // for the operator (Abort, Retry, Ignore): build() again retries the part that
    // failed (the template is read again; a page rendered once is written again, as
    // the front page's markers sum the totals), skip() passes over the page.
    std::optional<Operator::Question> build();
    void skip();

private:
    RunData &m_run;
    const Workspace &m_ws;
    std::vector<PageSpec> m_pages;
    std::size_t m_index = 0;
    bool m_rendered = false; // the current page's bytes are ready, only the write failed
    Text m_bytes;            // one buffer for every page
};

// What a whole build tells and asks as it goes.
struct BuildHooks {
    std::function<void(const Operator::Progress &)> progress; // before each page
    std::function<void(const PageSpec &)> pageDone;           // each page written or skipped
    // The answer to a page that failed; without one the build stops (Abort).
    std::function<Operator::Answer(const Operator::Question &)> decide;
};

// Builds the pages in order, at one go: Retry tries again, Ignore goes on with the next
// page, Abort returns Aborted at once.
BuildResult BuildPages(RunData &run, const Workspace &ws, const std::vector<PageSpec> &pages,
                       const BuildHooks &hooks = {});

// All 32 pages of the site, then the record history's pages (HistoryPages.h).
BuildResult BuildAllPages(RunData &run, const Workspace &ws, const BuildHooks &hooks = {});
