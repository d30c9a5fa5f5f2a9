#pragma once
// The run's insides, shared by its two halves: UpdateRun.cpp holds the transitions
// (which step follows which event or answer), UpdateRunStages.cpp sets each stage going.
#include "files/Workspace.h"
#include "model/RunData.h"
#include "net/DownloadService.h"
#include "pages/PageBuilder.h"
#include "run/PageDownloader.h"
#include "run/RunReport.h"
#include "run/RunSource.h"
#include "run/TimeFinder.h"
#include "run/UpdateRun.h"
#include "run/UpdateRunSteps.h"
#include "run/Uploader.h"

#include <QTimer>
#include <memory>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

// The short names the run's two source files share (this header is theirs alone).
using Icon = WindowServices::Icon;
using Buttons = WindowServices::Buttons;
using Answer = WindowServices::Answer;
using Bar = WindowServices::Bar;
using Question = WindowServices::Question;
using Topic = WindowServices::Topic;
using Outcome = RunEnd::Outcome;

// What a slice of the time finder reported, in order, for the window's thread.
struct FinderMemberDone { };
struct FinderNote {
    std::size_t index;
    QString reason;
};
using FinderEvent = std::variant<WindowServices::Progress, FinderMemberDone, FinderNote>;

struct UpdateRun::Impl {
    Impl(UpdateRun *owner, RunSource &s, WindowServices &u) : q(owner), state(s), ui(u) { }
    ~Impl();

    UpdateRun *q;
    RunSource &state;
    WindowServices &ui;
    RunOptions options;
    DownloadService http;

    // The run under way.
    RunStep step;
    RunEnd result;
    Workspace workspace{QString()};
    RunData run;
    std::unique_ptr<FindTimesPass> finder;
    std::unique_ptr<PageBuild> pages;
    // Handed to deleteLater at the end, as they may be signalling.
    std::unique_ptr<PageDownloader> downloader;
    std::unique_ptr<Uploader> uploader;
    // The context of every question and queued answer of this run: once the run has
    // ended, an answer still on its way is dropped.
    std::unique_ptr<QObject> scope;
    QTimer slice; // the next slice of work, from the event loop
    // The step's work that may take long: the roster read, a slice of the time finder,
    // the scoring, a page, the run's last writes, the reload.
    std::thread worker;
    // The time finder's slice on the worker: what it reported, and whether a fetch was
    // under way as it began (the status line then keeps the download's text).
    std::vector<FinderEvent> finderEvents;
    bool transferBusyAtSlice = false;

    // What the run did, for the "Finished!" box, run-report.txt and the command line.
    RunReport report;
    int pagesWritten = 0;
    bool reportWritten = false;
    bool noServer = false; // pages were chosen for upload, but no server is set

    bool idle() const { return std::holds_alternative<RunSteps::Idle>(step); }
    RunSteps::Fetching *fetching() { return std::get_if<RunSteps::Fetching>(&step); }

    // Events (UpdateRun.cpp).
    void passDue();
    void pageWritten();
    void sliceDue();
    void answered(Answer a);
    void cancel();

    // Transitions (UpdateRun.cpp).
    void ask(const Question &q, RunStep waiting);
    void askFor(const Question &q, const std::function<void(Answer)> &to);
    void refuse(const QString &text);
    void armPass();
    void continuePass();
    void sliceEnded(FindTimesPass::Result outcome);
    void passDone();
    void score();
    void finishScoring(const QStringList &scoringProblems);
    void afterWorldRecords(const QStringList &scoringProblems, bool declined);
    void buildNext();
    void buildOnWorker();
    void pageBuilt(bool counts, const std::optional<PageFailure> &failure);
    void pageDone(bool counts);
    void offThread(std::function<void()> work, std::function<void()> done);
    void joinWorker();
    void end(Outcome outcome);

    // Stages (UpdateRunStages.cpp).
    void start();
    void begin();
    struct RosterRead;
    void rosterRead(RosterRead read);
    void startFetches(const RunPageFiles &pageFiles);
    void buildPages();
    void upload();
    void finish();
    void saveHistory();
    void showFinished(bool published = true);
    void askFinished(bool published);
    void writeReport();
    bool prepareReport();
    QString reportPath() const;
    void tellReportError(const FileError &error);
};
