#pragma once
// Builds the site's pages into upload/ from the templates in templates/, one after
// another, each replaced whole or not at all. The next few are rendered meanwhile,
// beside their places, and put in place in their turn.
#include "files/FileWrite.h"
#include "model/Operator.h"
#include "model/RunData.h"
#include "pages/TemplatePage.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class Workspace;

struct PageSpec {
    QString templateName; // in templates/
    QString outputName;   // in upload/
    int firstMarker = 1;
    std::function<MarkerTable(const RunData &)> markers;
    bool countsOnBar = true; // the 32 pages fill the page-creation bar; added pages do not
};

// The site's 32 pages in the order a run builds them: tavro.htm, tavro2.htm, the 21
// stage pages, diffp-1..3, difft-1..3, leaders.htm, roster.htm, points.htm.
std::vector<PageSpec> SitePages();
// Every page a run builds, in order: SitePages(), then the record history's pages
// whose templates the folder holds (HistoryPages.h).
std::vector<PageSpec> RunPages(const Workspace &ws);

// The pages built one at a time, so that the run can give the window its turn between
// them and ask the operator about a page that fails. The pages only read the run's
// data, which scoring has finished. The upload folder is created when missing.
// A page that could not be built: what failed, and the system's reason.
struct PageFailure {
    QString what;
    QString reason;
    bool retryable = true; // false when only a person can mend it (a link as template)
    QString cause;         // the system's reason for a page that cannot be written, the same for every page
};

class PageBuild
{
public:
    PageBuild(const RunData &run, const Workspace &ws, std::vector<PageSpec> pages);
    ~PageBuild();
    PageBuild(const PageBuild &) = delete;
    PageBuild &operator=(const PageBuild &) = delete;

    bool atEnd() const { return m_index == m_pages.size(); }
    std::size_t index() const { return m_index; }
    // The page built next; null at the end.
    const PageSpec *current() const { return atEnd() ? nullptr : &m_pages[m_index]; }
    // "Creating file: ..." for the page built next.
    Operator::Progress progress() const;

    // Builds the current page and moves on to the next. A template that cannot be read
    // or a page that cannot be written stays current and comes back as the failure the
    // run asks the operator about: build() again builds it again, skip() passes over it.
    std::optional<PageFailure> build();
    void skip();

private:
    // A later page built while the current one is, its file waiting for its turn.
    struct Ahead {
        std::size_t index = 0;
        std::optional<PreparedFile> file; // set by its thread: not ok() when it failed
        std::jthread thread;
    };
    // Pages built side by side with the current one: the biggest take most of a run's
    // last seconds, and each holds its rows' data while it is built.
    static constexpr std::size_t PagesAhead = 2;
    void startAhead();
    std::optional<PreparedFile> takeAhead(); // the current page's, once its thread is done
    void dropAhead();

    const RunData &m_run;
    const Workspace &m_ws;
    std::vector<PageSpec> m_pages;
    std::size_t m_index = 0;
    std::deque<std::unique_ptr<Ahead>> m_ahead; // in page order
};
