#include "run/UpdateRun.h"

#include "model/FreedMemory.h"
#include "run/RunQuestions.h"

#include "pages/DefaultTemplates.h"
#include "run/RunParameters.h"
#include "run/Scoring.h"
#include "run/UpdateRunPrivate.h"

#include <QDir>

using Stage = WindowServices::Stage;
using Pass = RunSteps::Fetching::Pass;

void RestoreIdle(WindowServices &ui)
{
    ui.setCaption(QStringLiteral("Updater - Quorvane"));
    for (Bar bar : {Bar::Download, Bar::FindTimes, Bar::Create, Bar::Upload})
        ui.setBarValue(bar, 0);
    ui.setStatus(QStringLiteral("Ready"));
    ui.setTabsEnabled(true);
}

namespace {

// How long one slice of the time finder runs on the worker before the window hears what
// it did: short, as the window then shows every member's progress.
constexpr int SliceMs = 5;

Question errorBox(Topic topic, const QString &text)
{
    return {topic, text, QStringLiteral("Error"), Icon::Error, Buttons::Ok};
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

UpdateRun::UpdateRun(RunSource &state, WindowServices &ui, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>(this, state, ui))
{
    d->slice.setSingleShot(true);
    d->slice.setInterval(0);
    connect(&d->slice, &QTimer::timeout, this, [this] { d->sliceDue(); });
}

UpdateRun::~UpdateRun() = default;

UpdateRun::Impl::~Impl()
{
    joinWorker();
    ui.stopTimer();
    scope.reset();
    downloader.reset();
    uploader.reset();
}

void UpdateRun::setOptions(const RunOptions &options)
{
    d->options = options;
}

bool UpdateRun::running() const
{
    return !d->idle();
}

const RunReport &UpdateRun::report() const
{
    return d->report;
}

void UpdateRun::StartUpdate()
{
    if (running())
        return;
    d->start();
}

void UpdateRun::cancel()
{
    d->cancel();
}

// Asks and waits in `waiting`; the answer comes back as an event of its own, on a
// later turn of the event loop even when the front end answers at once.
void UpdateRun::Impl::ask(const Question &question, RunStep waiting)
{
    step = std::move(waiting);
    askFor(question, [this](Answer a) { answered(a); });
}

void UpdateRun::Impl::askFor(const Question &question, const std::function<void(Answer)> &to)
{
    QObject *context = scope.get();
    ui.ask(question, context, [this, context, to](Answer a) {
        QMetaObject::invokeMethod(
            context,
            [this, context, to, a] {
                if (context == scope.get()) // else the run that asked has ended
                    to(a);
            },
            Qt::QueuedConnection);
    });
}

void UpdateRun::Impl::refuse(const QString &text)
{
    ask(errorBox(Topic::RunRefused, text), RunSteps::Refusing{});
}

namespace {
// Without its templates no page can be built: No to restoring them ends the run in this
// one box, rather than in a box per page.
QString withoutTemplatesText(const Workspace &ws)
{
    return QStringLiteral("The update was stopped: the pages cannot be built without their templates. Put them "
                          "into the folder \"%1\", or press Update! again and answer Yes to restore the default "
                          "ones.")
        .arg(QDir::toNativeSeparators(ws.file(QStringLiteral("templates"))));
}
} // namespace

// Every answer to a question of the run's own, by the step that asked it.
void UpdateRun::Impl::answered(Answer a)
{
    std::visit(
        Overloaded{
            [&](RunSteps::TemplatesQuestion &asked) {
                if (a == Answer::Yes) {
                    if (const QString error = restoreDefaultTemplates(workspace, asked.missing); !error.isEmpty())
                        ui.tell(errorBox(Topic::Notice,
                                         QStringLiteral("The default templates could not be restored: %1").arg(error)));
                    begin();
                } else {
                    refuse(withoutTemplatesText(workspace));
                }
            },
            [&](RunSteps::Refusing &) { end(Outcome::Stopped); },
            [&](RunSteps::FinderProblems &) { score(); },
            [&](RunSteps::WorldRecords &asked) {
                const QStringList problems = std::move(asked.scoringProblems);
                if (a != Answer::No)
                    finishScoring(problems);
                else
                    afterWorldRecords(problems, true);
            },
            [&](RunSteps::ScoringProblems &told) { afterWorldRecords({}, told.declined); },
            [&](RunSteps::PageQuestion &) {
                if (a == Answer::Retry) {
                    buildOnWorker(); // the same page again
                } else if (a == Answer::Ignore) {
                    const bool counts = pages->current()->countsOnBar;
                    pages->skip();
                    pageDone(counts);
                } else {
                    end(Outcome::Aborted);
                }
            },
            [&](RunSteps::StatsQuestion &) {
                if (a == Answer::Retry)
                    finish();
                else if (a == Answer::Ignore)
                    saveHistory();
                else
                    end(Outcome::Aborted);
            },
            [&](RunSteps::Finished &f) { end(f.published ? Outcome::Finished : Outcome::Unpublished); },
            // No question of the run's own is open.
            [](RunSteps::Idle &) {},
            [](RunSteps::Reading &) {},
            [](RunSteps::Fetching &) {},
            [](RunSteps::Scoring &) {},
            [](RunSteps::Building &) {},
            [](RunSteps::Uploading &) {},
            [](RunSteps::Finishing &) {},
            [](RunSteps::Reloading &) {},
        },
        step);
}

void UpdateRun::Impl::armPass()
{
    ui.armTimer([this] { passDue(); });
}

// The hand-over timer's tick: a pass of the time finder begins.
void UpdateRun::Impl::passDue()
{
    ui.stopTimer();
    RunSteps::Fetching *f = fetching();
    if (!f || f->pass != Pass::Between)
        return;
    f->pass = Pass::UnderWay;
    run.Params = runParametersFrom(state.settings());
    continuePass();
}

// An unattended run goes on as soon as a page is there, on the next turn of the event
// loop, instead of waiting for the timer.
void UpdateRun::Impl::pageWritten()
{
    RunSteps::Fetching *f = fetching();
    if (!options.eagerPasses || !f)
        return;
    if (f->pass != Pass::Between) {
        f->pass = Pass::PageCameDuring;
        return;
    }
    if (ui.timerArmed()) {
        QObject *context = scope.get();
        QTimer::singleShot(0, context, [this, context] {
            if (context == scope.get() && ui.timerArmed())
                passDue();
        });
    }
}

void UpdateRun::Impl::sliceDue()
{
    if (const RunSteps::Fetching *f = fetching(); f && f->pass != Pass::Between)
        continuePass();
    else if (const auto *b = std::get_if<RunSteps::Building>(&step); b && !b->pageUnderWay)
        buildNext();
}

// A slice of the pass reads and writes the members' files: on the worker, as a busy disk
// can hold it far longer than the window may wait. The run's data is the worker's
// until the slice has ended.
void UpdateRun::Impl::continuePass()
{
    transferBusyAtSlice = downloader && downloader->busy();
    finderEvents.clear();
    auto sliceResult = std::make_shared<FindTimesPass::Result>();
    offThread([this, sliceResult] { *sliceResult = finder->run(SliceMs); },
              [this, sliceResult] { sliceEnded(*sliceResult); });
}

void UpdateRun::Impl::sliceEnded(FindTimesPass::Result outcome)
{
    for (const FinderEvent &event : std::exchange(finderEvents, {}))
        std::visit(Overloaded{
                       [&](const WindowServices::Progress &p) { ui.progress(p); },
                       [&](const FinderMemberDone &) { ui.advanceBar(Bar::FindTimes); },
                       [&](const FinderNote &n) { report.note(n.index, n.reason); },
                   },
                   event);
    if (!fetching())
        return;
    switch (outcome) {
        case FindTimesPass::Result::Paused: slice.start(); return;
        case FindTimesPass::Result::Waiting: {
            const bool pageCame = std::exchange(fetching()->pass, Pass::Between) == Pass::PageCameDuring;
            armPass();
            if (options.eagerPasses && pageCame)
                pageWritten();
            return;
        }
        case FindTimesPass::Result::Done: passDone(); return;
    }
}

// Failures of single files never stop a run, but the operator hears of them.
void UpdateRun::Impl::passDone()
{
    if (!finder->problems().isEmpty()) {
        ask(errorBox(Topic::RunProblems, finder->problems().join(QLatin1Char('\n'))), RunSteps::FinderProblems{});
        return;
    }
    score();
}

// The scoring goes over every member many times: on a thread of its own.
void UpdateRun::Impl::score()
{
    finder.reset(); // and with it each member's file names: the pages have no need of them
    ui.progress({Stage::Scoring, QStringLiteral("Calculating...")});
    step = RunSteps::Scoring{};
    auto problems = std::make_shared<QStringList>();
    offThread([this, problems] { *problems = PrepareScoring(run, workspace); },
              [this, problems] {
                  if (state.settings().ShowWRs == 1)
                      ask(worldRecordsQuestion(run.WorldRecords), RunSteps::WorldRecords{*problems});
                  else
                      finishScoring(*problems);
              });
}

void UpdateRun::Impl::finishScoring(const QStringList &scoringProblems)
{
    step = RunSteps::Scoring{};
    offThread([this] { FinishScoring(run); }, [this, scoringProblems] { afterWorldRecords(scoringProblems, false); });
}

void UpdateRun::Impl::afterWorldRecords(const QStringList &scoringProblems, bool declined)
{
    if (!scoringProblems.isEmpty()) {
        ask(errorBox(Topic::RunProblems, scoringProblems.join(QLatin1Char('\n'))), RunSteps::ScoringProblems{declined});
        return;
    }
    if (declined) {
        end(Outcome::Declined);
        return;
    }
    buildPages();
}

// One page a slice, its status first; the window gets its turn between pages.
void UpdateRun::Impl::buildNext()
{
    if (pages->atEnd()) {
        upload();
        return;
    }
    ui.progress(pages->progress());
    buildOnWorker();
}

// The page is rendered and written on a thread of its own, as the biggest pages take
// far longer than the window may wait.
void UpdateRun::Impl::buildOnWorker()
{
    step = RunSteps::Building{true};
    const bool counts = pages->current()->countsOnBar;
    auto failure = std::make_shared<std::optional<PageFailure>>();
    offThread([this, failure] { *failure = pages->build(); }, [this, counts, failure] { pageBuilt(counts, *failure); });
}

void UpdateRun::Impl::pageBuilt(bool counts, const std::optional<PageFailure> &failure)
{
    if (failure) {
        ask(PageErrorQuestion(*failure), RunSteps::PageQuestion{});
        return;
    }
    ++pagesWritten;
    pageDone(counts);
}

// A page written or skipped: the bar moves and the next page follows in a slice.
void UpdateRun::Impl::pageDone(bool counts)
{
    step = RunSteps::Building{};
    if (counts)
        ui.advanceBar(Bar::Create);
    slice.start();
}

// Runs work on a thread of its own, then done back on the window's thread. Until done
// the run's data is the worker's: nothing on the window's thread touches it meanwhile.
void UpdateRun::Impl::offThread(std::function<void()> work, std::function<void()> done)
{
    QObject *context = scope.get();
    worker = std::thread([this, context, work = std::move(work), done = std::move(done)] {
        work();
        QMetaObject::invokeMethod(
            context,
            [this, context, done] {
                if (context != scope.get())
                    return; // the run has ended, and joined the worker
                worker.join();
                done();
            },
            Qt::QueuedConnection);
    });
}

// Work under way is let finish (Cancel waits for it): its thread uses the run's data.
void UpdateRun::Impl::joinWorker()
{
    if (worker.joinable())
        worker.join();
}

void UpdateRun::Impl::cancel()
{
    // Once the files are sent the run is as good as over: nothing is left to cancel.
    if (idle() || std::holds_alternative<RunSteps::Finishing>(step) || std::holds_alternative<RunSteps::Finished>(step)
        || std::holds_alternative<RunSteps::Reloading>(step))
        return;
    end(Outcome::Cancelled);
}

// Every way out after the start: the stages stopped, the window at rest, the data
// reloaded once, then ended().
void UpdateRun::Impl::end(Outcome outcome)
{
    joinWorker();
    step = RunSteps::Idle{};
    slice.stop();
    ui.stopTimer();
    // Answers still on their way find the run that asked gone. Not deleted on the spot:
    // this may be one of them being delivered.
    if (scope)
        scope.release()->deleteLater();
    if (downloader) {
        downloader->cancel();
        QObject::disconnect(downloader.get(), nullptr, q, nullptr);
        downloader.release()->deleteLater();
    }
    if (uploader) {
        report.setUpload(uploader->tally());
        uploader->cancel();
        QObject::disconnect(uploader.get(), nullptr, q, nullptr);
        uploader.release()->deleteLater();
    }
    finder.reset();
    pages.reset();
    writeReport();
    // The reload reads the roster again: the run's copy goes first, so that the two
    // are never held at once. Freeing a big table takes a while too: on the worker.
    auto spent = std::make_shared<RunData>(std::move(run));
    run = RunData();
    if (outcome != Outcome::Finished)
        RestoreIdle(ui);
    RunEnd e = result;
    e.outcome = outcome;
    if (outcome != Outcome::Finished)
        e.members = e.failed = 0;
    if (report.begun())
        e.summary = report.summaryLines();
    // A big roster takes longer to read than the window may wait: the files are read on
    // a thread of their own and put in place here, then the run is over.
    step = RunSteps::Reloading{};
    scope = std::make_unique<QObject>();
    auto apply = std::make_shared<RunSource::ReloadApply>();
    offThread(
        [apply, spent, read = state.reloadReader()] {
            *spent = RunData();
            returnFreedMemory(); // walks every arena: not on the window's thread
            *apply = read();
        },
        [this, apply, e] {
            (*apply)(ui);
            step = RunSteps::Idle{};
            scope.release()->deleteLater(); // this call is its own
            Q_EMIT q->ended(e);
        });
}
