#include "run/UpdateRun.h"

#include "files/LineFile.h"
#include "files/RecordsHistory.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/StatsFile.h"
#include "model/RunData.h"
#include "net/DownloadService.h"
#include "pages/DefaultTemplates.h"
#include "pages/HistoryPages.h"
#include "pages/PageBuilder.h"
#include "run/PageDownloader.h"
#include "run/RunParameters.h"
#include "run/RunSource.h"
#include "run/Scoring.h"
#include "run/TimeFinder.h"
#include "run/Uploader.h"

#include <QDir>
#include <QTimer>
#include <memory>

using Icon = WindowServices::Icon;
using Buttons = WindowServices::Buttons;
using Answer = WindowServices::Answer;
using Bar = WindowServices::Bar;
using Question = WindowServices::Question;
using Topic = WindowServices::Topic;
using Stage = WindowServices::Stage;
using Outcome = RunEnd::Outcome;

void RestoreIdle(WindowServices &ui)
{
    ui.setCaption(QStringLiteral("Updater - Quorvane"));
    for (Bar bar : {Bar::Download, Bar::FindTimes, Bar::Create, Bar::Upload})
        ui.setBarValue(bar, 0);
    ui.setStatus(QStringLiteral("Ready"));
    ui.setTabsEnabled(true);
}

namespace {

// How long one slice of the time finder may keep the window's thread.
constexpr int SliceMs = 2;

// Where a run stands. Each step but Fetching, Building and Uploading waits for the
// answer to the question it asked.
enum class Step {
    Idle,
    TemplatesQuestion, // restore the missing default templates? Then the run begins
    Refusing,          // a box about a file or folder the run needs: its answer ends the run
    Fetching,          // the pages come in; the time finder takes each once it is complete
    FinderProblems,    // the time finder's file errors: scoring comes next
    WorldRecords,      // Yes scores and goes on, No ends the run
    ScoringProblems,   // the scoring's file errors: then the pages, or the end when declined
    Building,          // the pages, one a slice
    PageQuestion,      // a page that failed: Abort, Retry, Ignore
    Uploading,         // the uploader sends, and may ask through the run
    StatsQuestion,     // stats.dat that cannot be written: Abort, Retry, Ignore
    Finished,          // the last box; its answer reloads
};

Question errorBox(Topic topic, const QString &text)
{
    return {topic, text, QStringLiteral("Error"), Icon::Error, Buttons::Ok};
}

// Yes writes the missing default templates (never over a file) and the run goes on; No
// goes on as well, and each page whose template cannot be read is reported as it is
// built.
Question missingTemplatesQuestion(const QStringList &missing)
{
    QStringList shown;
    for (const QString &name : missing)
        shown << QStringLiteral("templates/") + name;
    const QString text =
        QStringLiteral("The working folder lacks %1 of the page templates:\n%2\n\nRestore the default templates? "
                       "Yes writes the missing ones and goes on; No goes on without them.")
            .arg(missing.size() == requiredTemplates().size() ? QStringLiteral("all") : QStringLiteral("some"),
                 shown.join(QStringLiteral(", ")));
    return {Topic::MissingTemplates, text, QStringLiteral("Missing Templates"), Icon::Warning, Buttons::YesNo};
}

} // namespace

struct UpdateRun::Impl {
    Impl(UpdateRun *run, RunSource &s, WindowServices &u) : q(run), state(s), ui(u) { }
    UpdateRun *q;
    RunSource &state;
    WindowServices &ui;
    RunOptions options;
    DownloadService http;

    // The run under way.
    Step step = Step::Idle;
    bool declined = false;      // No at the world-records box, with problems still to tell
    bool passUnderWay = false;  // a pass of the time finder goes on slice by slice
    bool pageSincePass = false; // eager runs: a page came while a pass was under way
    QStringList scoringProblems;
    RunEnd result;
    Workspace workspace{QString()};
    RunData run;
    std::unique_ptr<FindTimesPass> finder;
    std::unique_ptr<PageBuild> pages;
    // Owned by the run; handed to deleteLater at the end, as they may be signalling.
    PageDownloader *downloader = nullptr;
    Uploader *uploader = nullptr;
    // The context of every question and queued answer of this run: once the run has
    // ended, an answer still on its way is dropped.
    std::unique_ptr<QObject> scope;
    QTimer slice; // the next slice of work, from the event loop

    QStringList missingTemplateNames;

    // What the run did, for the "Finished!" box, run-report.txt and the command line.
    RunReport report;
    int pagesWritten = 0;
    bool reportWritten = false;

    // Events.
    void start();
    void begin();
    void passDue();
    void pageWritten();
    void sliceDue();
    void answered(Answer a);
    void cancel();

    // Transitions.
    void refuse(const QString &text);
    void ask(const Question &q, Step waiting);
    void askFor(const Question &q, const std::function<void(Answer)> &to);
    void armPass();
    void continuePass();
    void passDone();
    void score();
    void afterWorldRecords();
    void buildPages();
    void buildNext();
    void upload();
    void finish();
    void saveHistory();
    void showFinished();
    void writeReport();
    void end(Outcome outcome);
};

UpdateRun::UpdateRun(RunSource &state, WindowServices &ui, QObject *parent)
    : QObject(parent), d(new Impl(this, state, ui))
{
    d->slice.setSingleShot(true);
    d->slice.setInterval(0);
    connect(&d->slice, &QTimer::timeout, this, [this] { d->sliceDue(); });
}

UpdateRun::~UpdateRun()
{
    d->ui.stopTimer();
    d->scope.reset();
    delete d->downloader;
    delete d->uploader;
    delete d;
}

void UpdateRun::setOptions(const RunOptions &options)
{
    d->options = options;
}

bool UpdateRun::running() const
{
    return d->step != Step::Idle;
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
void UpdateRun::Impl::ask(const Question &question, Step waiting)
{
    step = waiting;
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
    ask(errorBox(Topic::RunRefused, text), Step::Refusing);
}

void UpdateRun::Impl::start()
{
    if (state.members().empty()) {
        ui.tell(errorBox(Topic::RunRefused, QStringLiteral("Cannot update without any members.")));
        Q_EMIT q->ended(RunEnd{Outcome::Refused});
        return;
    }
    // Without both choices the pages would publish points of 0 and count every
    // missing time as 0 seconds, the best time of all.
    const Settings &settings = state.settings();
    if (settings.PtMax < 0 || settings.Penalty < 0) {
        ui.tell(errorBox(Topic::RunRefused,
                         QStringLiteral("Choose a Point Max and an N/A Penalty on the Settings tab before updating.")));
        Q_EMIT q->ended(RunEnd{Outcome::Refused});
        return;
    }

    scope = std::make_unique<QObject>();
    workspace = state.workspace();
    run = RunData();
    declined = passUnderWay = pageSincePass = false;
    scoringProblems.clear();
    result = RunEnd{};
    report = RunReport();
    pagesWritten = 0;
    reportWritten = false;

    // Asked once before anything is fetched, since without its templates every page would
    // fail at the very end of the run.
    if (const QStringList missing = missingTemplates(workspace); !missing.isEmpty()) {
        missingTemplateNames = missing;
        ask(missingTemplatesQuestion(missing), Step::TemplatesQuestion);
        return;
    }
    begin();
}

// The run proper: the window locked, the roster read, the old pages gone, the fetches
// under way.
void UpdateRun::Impl::begin()
{
    step = Step::Fetching;
    const Workspace &ws = workspace;
    ui.setCaption(QStringLiteral("Updating..."));
    ui.setTabsEnabled(false);

    QString error;
    auto members = ReadRoster(ws.roster(), &error, /*dropBanned=*/true);
    if (!members) {
        refuse(error.isEmpty() ? QStringLiteral("Error in roster.txt: the last member is cut short.") : error);
        return;
    }
    run.Members = std::move(*members);
    const int n = int(run.Members.size());
    report.begin(run.Members, state.settings().KeepPages != 1);

    const FileRead saved = readWholeFile(ws.settings());
    run.UploadCount = static_cast<std::int16_t>(saved.ok ? uploadCountFromSettings(saved.data) : 0);

    ui.setBarMaximum(Bar::Download, n > 1 ? n : 1);
    ui.setBarMaximum(Bar::FindTimes, n > 1 ? n : 1);
    if (run.UploadCount != 0)
        ui.setBarMaximum(Bar::Upload, run.UploadCount);
    ui.setBarMaximum(Bar::Create, 32);

    if (!QDir().mkpath(ws.file(QStringLiteral("download")))) {
        refuse(QStringLiteral("Cannot create the folder \"download\"."));
        return;
    }
    // The run's own scratch files (this list, the end marker) need no sync: a crash
    // loses nothing the next run would not write again.
    error = writeFileReplace(ws.errors(), Text()).text();
    if (!error.isEmpty()) {
        refuse(error);
        return;
    }

    // invalidchrs.dat read once: the tabs that edit it are locked until the run ends.
    const auto safeNames = std::make_shared<const SafeNameTable>(SafeNameTable::read(ws.invalidChars()));
    if (const QString shared = sharedPageFilesWarning(run.Members, *safeNames); !shared.isEmpty())
        ui.tell({Topic::Notice, shared, QStringLiteral("Warning"), Icon::Warning, Buttons::Ok});
    FindTimesPass::Hooks hooks;
    hooks.safeName = [safeNames](const Text &alias) { return (*safeNames)(alias); };
    hooks.progress = [this](const WindowServices::Progress &p) { ui.progress(p); };
    hooks.transferBusy = [this] { return downloader && downloader->busy(); };
    hooks.memberDone = [this] { ui.advanceBar(Bar::FindTimes); };
    hooks.note = [this](std::size_t index, const QString &reason) { report.note(index, reason); };
    finder = std::make_unique<FindTimesPass>(run, ws, hooks);

    const QString endMarker = ws.download(EndMarkerName);
    if (state.settings().KeepPages == 1) {
        armPass();
        error = writeFileReplace(endMarker, Text()).text();
        if (!error.isEmpty()) {
            ui.stopTimer();
            refuse(error);
            return;
        }
        if (options.eagerPasses)
            pageWritten();
        return;
    }

    QList<PageJob> fetches;
    fetches.reserve(run.Members.size());
    for (const MemberRecord &m : run.Members)
        fetches.push_back({m.Alias, m.Page, (*safeNames)(m.Alias)});
    downloader = new PageDownloader(http, ws.file(QStringLiteral("download")));
    // The old pages go first, and with them an old end marker, on the page writer's
    // thread while the fetches start. The time finder starts once they are gone, so that
    // it never reads one of them as this run's; a page that cannot be deleted ends the run.
    downloader->setDeleteOldPages(true);
    connect(downloader, &PageDownloader::oldPagesDeleted, q, [this] { armPass(); });
    connect(downloader, &PageDownloader::cannotDeleteOldPages, q, [this](const QString &why) { refuse(why); });
    connect(downloader, &PageDownloader::progress, q, [this](const WindowServices::Progress &p) { ui.progress(p); });
    connect(downloader, &PageDownloader::advanced, q, [this] { ui.advanceBar(Bar::Download); });
    connect(downloader, &PageDownloader::pageWritten, q, [this] { pageWritten(); });
    connect(downloader, &PageDownloader::finished, q, [this] { pageWritten(); });
    connect(downloader, &PageDownloader::question, q,
            [this](const Question &question) { askFor(question, [this](Answer a) { downloader->answer(a); }); });
    connect(downloader, &PageDownloader::fetchFailed, q,
            [this](int index, const QString &reason) { report.fetchFailed(std::size_t(index), reason); });
    connect(downloader, &PageDownloader::aborted, q, [this] { end(Outcome::Aborted); });
    downloader->start(fetches);
}

void UpdateRun::Impl::armPass()
{
    ui.armTimer([this] { passDue(); });
}

// The hand-over timer's tick: a pass of the time finder begins.
void UpdateRun::Impl::passDue()
{
    ui.stopTimer();
    if (step != Step::Fetching || passUnderWay)
        return;
    passUnderWay = true;
    pageSincePass = false;
    run.Params = runParametersFrom(state.settings());
    continuePass();
}

// An unattended run goes on as soon as a page is there, on the next turn of the event
// loop, instead of waiting for the timer.
void UpdateRun::Impl::pageWritten()
{
    if (!options.eagerPasses || step != Step::Fetching)
        return;
    if (passUnderWay) {
        pageSincePass = true;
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
    if (step == Step::Fetching && passUnderWay)
        continuePass();
    else if (step == Step::Building)
        buildNext();
}

void UpdateRun::Impl::continuePass()
{
    switch (finder->run(SliceMs)) {
        case FindTimesPass::Result::Paused: slice.start(); return;
        case FindTimesPass::Result::Waiting:
            passUnderWay = false;
            armPass();
            if (options.eagerPasses && std::exchange(pageSincePass, false))
                pageWritten();
            return;
        case FindTimesPass::Result::Done:
            passUnderWay = false;
            passDone();
            return;
    }
}

// Failures of single files never stop a run, but the operator hears of them.
void UpdateRun::Impl::passDone()
{
    if (!finder->problems().isEmpty()) {
        ask(errorBox(Topic::RunProblems, finder->problems().join(QLatin1Char('\n'))), Step::FinderProblems);
        return;
    }
    score();
}

void UpdateRun::Impl::score()
{
    ui.progress({Stage::Scoring, QStringLiteral("Calculating...")});
    scoringProblems = PrepareScoring(run, workspace);
    if (state.settings().ShowWRs == 1) {
        ask(worldRecordsQuestion(run.WorldRecords), Step::WorldRecords);
        return;
    }
    AwardPoints(run.Members, run.Params.PointMax);
    afterWorldRecords();
}

void UpdateRun::Impl::afterWorldRecords()
{
    if (!scoringProblems.isEmpty()) {
        ask(errorBox(Topic::RunProblems, scoringProblems.join(QLatin1Char('\n'))), Step::ScoringProblems);
        return;
    }
    if (declined) {
        end(Outcome::Declined);
        return;
    }
    buildPages();
}

void UpdateRun::Impl::buildPages()
{
    std::vector<PageSpec> list = SitePages();
    if (const QString problem = PrepareRecordHistory(run, workspace); !problem.isEmpty())
        ui.tell(errorBox(Topic::RunProblems, problem));
    for (PageSpec &page : HistoryPages(workspace))
        list.push_back(std::move(page));
    pages = std::make_unique<PageBuild>(run, workspace, std::move(list));
    step = Step::Building;
    slice.start();
}

// One page a slice, its status first; the window gets its turn between pages.
void UpdateRun::Impl::buildNext()
{
    if (pages->atEnd()) {
        upload();
        return;
    }
    ui.progress(pages->progress());
    const bool counts = pages->current()->countsOnBar;
    if (const auto question = pages->build()) {
        ask(*question, Step::PageQuestion);
        return;
    }
    ++pagesWritten;
    if (counts)
        ui.advanceBar(Bar::Create);
    slice.start();
}

void UpdateRun::Impl::upload()
{
    report.setPagesWritten(pagesWritten);
    if (options.dryRun) {
        const Settings &s = state.settings();
        options.dryRun(PlanUpload(workspace.folder(), s, s.ChangedOnly == 1 && !options.sendAll));
        finish();
        return;
    }
    step = Step::Uploading;
    uploader = new Uploader(workspace.folder());
    uploader->setNetrcFallback(options.netrcFallback);
    uploader->setSendAll(options.sendAll);
    connect(uploader, &Uploader::progress, q, [this](const WindowServices::Progress &p) { ui.progress(p); });
    connect(uploader, &Uploader::advanced, q, [this] { ui.advanceBar(Bar::Upload); });
    connect(uploader, &Uploader::question, q,
            [this](const Question &question) { askFor(question, [this](Answer a) { uploader->answer(a); }); });
    connect(uploader, &Uploader::finished, q, [this](bool completed) {
        report.setUpload(uploader->tally());
        if (completed)
            finish();
        else
            end(Outcome::Aborted);
    });
    uploader->UploadPages(state.settings());
}

void UpdateRun::Impl::finish()
{
    report.takeFailed(run.Members);
    if (options.finishOnlyWhenPublished && uploader && (uploader->refused() || report.uploadSentNothing())) {
        ui.tell(errorBox(Topic::RunProblems, QStringLiteral("Nothing was published, so the run is not counted as "
                                                            "finished and stats.dat is left as it was.")));
        end(Outcome::Unpublished);
        return;
    }
    int failed = 0;
    for (const MemberRecord &m : run.Members)
        failed += m.TimesFound ? 0 : 1;
    result.members = int(run.Members.size());
    result.failed = failed;
    const Text stats = formatStats(run.RunDate, run.RunTime, result.members, failed);
    if (const QString error = writeFileAtomic(workspace.stats(), stats).text(); !error.isEmpty()) {
        ask(UploadErrorQuestion(error), Step::StatsQuestion);
        return;
    }
    saveHistory();
}

// The records that fell join the history once the run's statistics are kept; a
// history that cannot be written is told, and the run still finishes.
void UpdateRun::Impl::saveHistory()
{
    if (const QString problem = saveRecordsHistory(workspace, run); !problem.isEmpty())
        ui.tell(errorBox(Topic::RunProblems, problem));
    showFinished();
}

// At rest over the last run's figures until the operator has read the box; the
// reload follows it.
void UpdateRun::Impl::showFinished()
{
    ui.stopTimer();
    writeReport();
    RestoreIdle(ui);
    Question finished{Topic::Finished, QStringLiteral("Finished updating - Have a nice day!"),
                      QStringLiteral("Finished!"), Icon::Information, Buttons::Ok};
    finished.informative = report.informativeText();
    finished.openFile = workspace.upload(QStringLiteral("tavro.htm"));
    ask(finished, Step::Finished);
}

// run-report.txt holds the last run's reasons, whichever way it ended; a run refused
// before it had members leaves the last one.
void UpdateRun::Impl::writeReport()
{
    if (!report.begun() || std::exchange(reportWritten, true))
        return;
    report.takeFailed(run.Members);
    report.setPagesWritten(pagesWritten);
    if (const FileError error = report.write(workspace.file(QString::fromLatin1(RunReport::FileName))); !error.ok())
        ui.tell(errorBox(Topic::RunProblems, error.text()));
}

void UpdateRun::Impl::answered(Answer a)
{
    switch (step) {
        case Step::TemplatesQuestion:
            if (a == Answer::Yes) {
                if (const QString error = restoreDefaultTemplates(workspace, missingTemplateNames); !error.isEmpty())
                    ui.tell(errorBox(Topic::Notice,
                                     QStringLiteral("The default templates could not be restored: %1").arg(error)));
            }
            begin();
            return;
        case Step::Refusing: end(Outcome::Stopped); return;
        case Step::FinderProblems: score(); return;
        case Step::WorldRecords:
            if (a == Answer::No)
                declined = true;
            else
                AwardPoints(run.Members, run.Params.PointMax);
            afterWorldRecords();
            return;
        case Step::ScoringProblems:
            scoringProblems.clear();
            afterWorldRecords();
            return;
        case Step::PageQuestion: {
            const bool counts = pages->current()->countsOnBar;
            if (a == Answer::Retry) {
                step = Step::Building;
                if (const auto question = pages->build()) {
                    ask(*question, Step::PageQuestion);
                    return;
                }
                ++pagesWritten;
            } else if (a == Answer::Ignore) {
                pages->skip();
            } else {
                end(Outcome::Aborted);
                return;
            }
            step = Step::Building;
            if (counts)
                ui.advanceBar(Bar::Create);
            slice.start();
            return;
        }
        case Step::StatsQuestion:
            if (a == Answer::Retry)
                finish();
            else if (a == Answer::Ignore)
                saveHistory();
            else
                end(Outcome::Aborted);
            return;
        case Step::Finished: end(Outcome::Finished); return;
        case Step::Idle:
        case Step::Fetching:
        case Step::Building:
        case Step::Uploading: return; // no question of the run's own is open
    }
}

void UpdateRun::Impl::cancel()
{
    // Once the run is over (its last box up) there is nothing left to cancel.
    if (step == Step::Idle || step == Step::Finished)
        return;
    end(Outcome::Cancelled);
}

// Every way out after the start: the stages stopped, the window at rest, the data
// reloaded once, then ended().
void UpdateRun::Impl::end(Outcome outcome)
{
    step = Step::Idle;
    passUnderWay = false;
    slice.stop();
    ui.stopTimer();
    // Answers still on their way find the run that asked gone. Not deleted on the spot:
    // this may be one of them being delivered.
    if (scope)
        scope.release()->deleteLater();
    if (downloader) {
        downloader->cancel();
        QObject::disconnect(downloader, nullptr, q, nullptr);
        std::exchange(downloader, nullptr)->deleteLater();
    }
    if (uploader) {
        report.setUpload(uploader->tally());
        uploader->cancel();
        QObject::disconnect(uploader, nullptr, q, nullptr);
        std::exchange(uploader, nullptr)->deleteLater();
    }
    finder.reset();
    pages.reset();
    writeReport();
    if (outcome != Outcome::Finished)
        RestoreIdle(ui);
    state.reload(ui);
    RunEnd e = result;
    e.outcome = outcome;
    if (outcome != Outcome::Finished)
        e.members = e.failed = 0;
    if (report.begun())
        e.summary = report.summaryLines();
    Q_EMIT q->ended(e);
}
