#pragma once
// Where a run stands: one alternative per step, each holding what only that step needs.
// Every step but Reading, Fetching, Scoring, Building, Uploading, Finishing and
// Reloading waits for the answer to the question it asked.
#include <QStringList>
#include <variant>

namespace RunSteps {

struct Idle { };
// Restore the missing default templates? Then the run begins.
struct TemplatesQuestion {
    QStringList missing;
};
// A box about a file or folder the run needs: its answer ends the run.
struct Refusing { };
// roster.txt and the members' file names, read on a thread of their own.
struct Reading { };
// The pages come in; the time finder takes each once it is complete.
struct Fetching {
    enum class Pass {
        Between,       // no pass under way: the hand-over timer starts the next
        UnderWay,      // a pass goes on slice by slice
        PageCameDuring // eager runs: a page came while the pass was under way
    };
    Pass pass = Pass::Between;
};
// The time finder's file errors: scoring comes next.
struct FinderProblems { };
// The scoring, on a thread of its own.
struct Scoring { };
// Yes awards the points and goes on, No ends the run once the scoring's problems are
// told.
struct WorldRecords {
    QStringList scoringProblems;
};
// The scoring's file errors: then the pages, or the end when the records were declined.
struct ScoringProblems {
    bool declined = false;
};
// The pages, one a slice, each built on a thread of its own.
struct Building {
    bool pageUnderWay = false;
};
struct PageQuestion { };  // a page that failed: Abort, Retry, Ignore
struct Uploading { };     // the uploader sends, and may ask through the run
struct StatsQuestion { }; // stats.dat that cannot be written: Abort, Retry, Ignore
// The files sent: stats.dat, the records' history and run-report.txt are written on a
// thread of their own. Nothing is left to cancel.
struct Finishing { };

// The last box; its answer reloads.
struct Finished {
    bool published = true; // false: stats.dat was left as it was
};
// The run has ended: the data files are read again on a thread of their own, then
// ended() follows.
struct Reloading { };

} // namespace RunSteps

using RunStep = std::variant<RunSteps::Idle, RunSteps::TemplatesQuestion, RunSteps::Refusing, RunSteps::Reading,
                             RunSteps::Fetching, RunSteps::FinderProblems, RunSteps::Scoring, RunSteps::WorldRecords,
                             RunSteps::ScoringProblems, RunSteps::Building, RunSteps::PageQuestion, RunSteps::Uploading,
                             RunSteps::StatsQuestion, RunSteps::Finishing, RunSteps::Finished, RunSteps::Reloading>;
