#include "UpdateRun.h"

#include "DownloadService.h"
#include "PageDownloader.h"
#include "RunData.h"
#include "RunParameters.h"
#include "Scoring.h"
#include "TimeFinder.h"
#include "Uploader.h"
#include "data/AppState.h"
#include "data/LineFile.h"
#include "data/RosterFile.h"
#include "data/SafeNames.h"
#include "data/SettingsFile.h"
#include "data/StatsFile.h"
#include "data/WindowServices.h"
#include "pages/PageBuilder.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <memory>

using Icon = WindowServices::Icon;
using Buttons = WindowServices::Buttons;
using Answer = WindowServices::Answer;
using Bar = WindowServices::Bar;

void RestoreIdle(WindowServices &ui)
{
    ui.setCaption(QStringLiteral("Updater - Quorvane"));
    for (Bar bar : {Bar::Download, Bar::FindTimes, Bar::Create, Bar::Upload})
        ui.setBarValue(bar, 0);
    ui.setStatus(QStringLiteral("Ready"));
    ui.setTabsEnabled(true);
}

// Everything one run owns. Every entry point holds a reference to it, so a run that
// ends inside a nested call (a box, a yield) is never freed under a caller's feet, and
// `alive` tells every caller up the stack to stop.
struct RunContext {
    explicit RunContext(const Workspace &ws) : workspace(ws) {}
    Workspace workspace;
    RunData run;
    RunReport report;
    bool alive = true;
    std::unique_ptr<PageDownloader> downloader;
    std::unique_ptr<FindTimesPass> finder;
    std::unique_ptr<Uploader> uploader;
};

struct UpdateRun::Impl {
    Impl(AppState &s, WindowServices &u) : state(s), ui(u) {}
    AppState &state;
    WindowServices &ui;
    RunOptions options;
    DownloadService http;
    std::shared_ptr<RunContext> ctx;
    RunReport lastReport; // the report of the last run that ended
};

UpdateRun::UpdateRun(AppState &state, WindowServices &ui, QObject *parent)
    : QObject(parent), d(new Impl(state, ui))
{
}

UpdateRun::~UpdateRun()
{
    if (d->ctx)
        d->ctx->alive = false;
    d->ui.stopTimer();
    delete d;
}

void UpdateRun::setOptions(const RunOptions &options)
{
    d->options = options;
}

bool UpdateRun::running() const
{
    return d->ctx && d->ctx->alive;
}

const RunReport &UpdateRun::report() const
{
    return running() ? d->ctx->report : d->lastReport;
}

namespace {
void errorBox(WindowServices &ui, const QString &text)
{
    ui.messageBox(text, QStringLiteral("Error"), Icon::Error, Buttons::Ok);
}
} // namespace

void UpdateRun::StartUpdate()
{
    if (running())
        return;
    WindowServices &ui = d->ui;
    if (d->state.members().empty()) {
        errorBox(ui, QStringLiteral("Cannot update without any members."));
        return;
    }
    // Without both choices the pages would publish points of 0 and count every
    // missing time as 0 seconds, the best time of all.
    const Settings &settings = d->state.settings();
    if (settings.PtMax < 0 || settings.Penalty < 0) {
        errorBox(ui, QStringLiteral("Choose a Point Max and an N/A Penalty on the Settings tab before updating."));
        return;
    }

    auto ctx = std::make_shared<RunContext>(d->state.workspace());
    d->ctx = ctx;
    const Workspace &ws = ctx->workspace;
    RunData &run = ctx->run;
    ui.setCaption(QStringLiteral("Updating..."));
    ui.setTabsEnabled(false);

    QString error;
    auto members = ReadRoster(ws.roster(), &error, /*dropBanned=*/true);
    if (!members) {
        errorBox(ui, error.isEmpty() ? QStringLiteral("Error in roster.txt: the last member is cut short.") : error);
        endRun();
        return;
    }
    run.Members = std::move(*members);
    const int n = int(run.Members.size());
    ctx->report.begin(run.Members, d->state.settings().KeepPages != 1);

    const FileRead saved = readWholeFile(ws.settings());
    run.UploadCount = static_cast<std::int16_t>(saved.ok ? uploadCountFromSettings(saved.data) : 0);

    ui.setBarMaximum(Bar::Download, n > 1 ? n : 1);
    ui.setBarMaximum(Bar::FindTimes, n > 1 ? n : 1);
    if (run.UploadCount != 0)
        ui.setBarMaximum(Bar::Upload, run.UploadCount);
    ui.setBarMaximum(Bar::Create, 32);

    if (!QDir().mkpath(ws.file(QStringLiteral("download")))) {
        errorBox(ui, QStringLiteral("Cannot create the folder \"download\"."));
        endRun();
        return;
    }
    // The run's own scratch files (this list, the end marker) need no sync: a crash
    // loses nothing the next run would not write again.
    error = writeFileReplace(ws.errors(), Text());
    if (!error.isEmpty()) {
        errorBox(ui, error);
        endRun();
        return;
    }

    // invalidchrs.dat read once: the tabs that edit it are locked until the run ends.
    const auto safeNames = std::make_shared<const SafeNameTable>(SafeNameTable::read(ws.invalidChars()));
    warnOfSharedPageFiles(ui, run.Members, *safeNames);
    FindTimesPass::Hooks hooks;
    hooks.safeName = [safeNames](const Text &alias) { return (*safeNames)(alias); };
    hooks.transferBusy = [this] { return d->http.busy(); };
    std::weak_ptr<RunContext> weak = ctx;
    hooks.cancelled = [weak] {
        const auto c = weak.lock();
        return !c || !c->alive;
    };
    hooks.note = [weak](std::size_t index, const QString &reason) {
        if (const auto c = weak.lock())
            c->report.note(index, reason);
    };
    ctx->finder = std::make_unique<FindTimesPass>(run, ws, ui, hooks);

    const QString endMarker = ws.download(QStringLiteral("EndOfRoster.html"));
    if (d->state.settings().KeepPages == 1) {
        ui.armTimer([this] { tick(); });
        error = writeFileReplace(endMarker, Text());
        if (!error.isEmpty()) {
            errorBox(ui, error);
            endRun();
            return;
        }
        if (d->options.eagerPasses)
            tickSoon();
        return;
    }

    // The old pages go, and with them an old end marker; the empty temporary page makes
    // sure the deletion always has something to delete.
    writeFileReplace(ws.download(QStringLiteral("tempfile.html")), Text());
    // A page that stays behind would be read as this run's, so a failed deletion ends
    // the run before anything is fetched.
    QDir download(ws.file(QStringLiteral("download")));
    for (const QString &name : download.entryList({QStringLiteral("*.html")}, QDir::Files | QDir::Hidden)) {
        if (!name.endsWith(QLatin1String(".html")) || download.remove(name))
            continue;
        QFile stuck(download.filePath(name));
        stuck.remove();
        errorBox(ui, QStringLiteral("Cannot delete the old page \"%1\" in the download folder: %2")
                         .arg(name, stuck.errorString()));
        endRun();
        return;
    }
    ui.armTimer([this] { tick(); });

    QList<PageJob> fetches;
    fetches.reserve(run.Members.size());
    for (const MemberRecord &m : run.Members)
        fetches.push_back({m.Alias, m.Page, (*safeNames)(m.Alias)});
    ctx->downloader = std::make_unique<PageDownloader>(d->http, ui, ws.file(QStringLiteral("download")));
    PageDownloader *downloader = ctx->downloader.get();
    connect(downloader, &PageDownloader::pageWritten, this, [this, weak] {
        if (!weak.expired() && d->options.eagerPasses)
            tickSoon();
    });
    connect(downloader, &PageDownloader::finished, this, [this, weak] {
        if (!weak.expired() && d->options.eagerPasses)
            tickSoon();
    });
    connect(downloader, &PageDownloader::fetchFailed, this, [weak](int index, const QString &reason) {
        if (const auto c = weak.lock())
            c->report.fetchFailed(std::size_t(index), reason);
    });
    connect(downloader, &PageDownloader::aborted, this, [this, weak] {
        if (const auto c = weak.lock(); c && c->alive && c == d->ctx)
            endRun();
    });
    downloader->start(fetches);
}

void UpdateRun::tickSoon()
{
    // An unattended run goes on as soon as a page is there, on the next turn of the
    // event loop, instead of waiting for the timer.
    std::weak_ptr<RunContext> weak = d->ctx;
    QTimer::singleShot(0, this, [this, weak] {
        const auto c = weak.lock();
        if (c && c->alive && d->ui.timerArmed())
            tick();
    });
}

void UpdateRun::tick()
{
    const auto ctx = d->ctx;
    if (!ctx || !ctx->alive)
        return;
    WindowServices &ui = d->ui;
    ui.stopTimer();
    ctx->run.Params = runParametersFrom(d->state.settings());
    switch (ctx->finder->run()) {
    case FindTimesPass::Result::Waiting:
        if (ctx->alive)
            ui.armTimer([this] { tick(); });
        return;
    case FindTimesPass::Result::Cancelled:
        return;
    case FindTimesPass::Result::Done:
        break;
    }
    // Every box and yield below may see the run end (Cancel): after each, stop if so.
    const auto ended = [ctx] { return !ctx->alive; };
    if (ended())
        return;
    reportProblems(ctx->finder->problems());
    if (ended())
        return;

    const ScoringOutcome scoring = RunScoring(ctx->run, ctx->workspace, ui, d->state.settings().ShowWRs == 1, ended);
    if (ended() || scoring.result == ScoringResult::Cancelled)
        return;
    reportProblems(scoring.problems);
    if (ended())
        return;
    if (scoring.result == ScoringResult::Declined) {
        endRun();
        return;
    }

    int pagesWritten = 0;
    const BuildResult built = BuildAllPages(ctx->run, ctx->workspace, ui, ended, &pagesWritten);
    ctx->report.setPagesWritten(pagesWritten);
    if (ended())
        return;
    if (built != BuildResult::Completed) {
        endRun();
        return;
    }

    ctx->uploader = std::make_unique<Uploader>(ctx->workspace.folder(), ui);
    ctx->uploader->setNetrcFallback(d->options.netrcFallback);
    std::weak_ptr<RunContext> weak = ctx;
    connect(ctx->uploader.get(), &Uploader::finished, this, [this, weak](bool completed) {
        const auto c = weak.lock();
        if (!c || !c->alive)
            return;
        c->report.setUpload(c->uploader->tally());
        if (completed)
            FinishRun();
        else
            endRun();
    });
    ctx->uploader->UploadPages(d->state.settings());
}

void UpdateRun::reportProblems(const QStringList &problems)
{
    // Failures of single files never stop a run, but the operator hears of them.
    if (!problems.isEmpty())
        errorBox(d->ui, problems.join(QLatin1Char('\n')));
}

void UpdateRun::FinishRun()
{
    const auto ctx = d->ctx;
    WindowServices &ui = d->ui;
    const RunData &run = ctx->run;
    ctx->report.takeFailed(run.Members);
    if (d->options.finishOnlyWhenPublished && (ctx->uploader->refused() || ctx->report.uploadSentNothing())) {
        errorBox(ui, QStringLiteral("Nothing was published, so the run is not counted as finished and stats.dat "
                                    "is left as it was."));
        endRun();
        return;
    }
    int failed = 0;
    for (const MemberRecord &m : run.Members)
        failed += m.TimesFound ? 0 : 1;
    const Text stats = formatStats(run.RunDate, run.RunTime, int(run.Members.size()), failed);
    for (;;) {
        const QString error = writeFileAtomic(ctx->workspace.stats(), stats);
        if (error.isEmpty())
            break;
        const Answer a = ShowUploadError(ui, error);
        if (!ctx->alive)
            return;
        if (a == Answer::Abort) {
            endRun();
            return;
        }
        if (a == Answer::Ignore)
            break;
    }
    ctx->alive = false;
    writeReport();
    QString informative = ctx->report.informativeText();
    RestoreIdle(ui);
    ui.finishedBox(QStringLiteral("Finished updating - Have a nice day!"), QStringLiteral("Finished!"),
                   informative, ctx->workspace.upload(QStringLiteral("tavro.htm")));
    d->state.LoadAll(ui);
    Q_EMIT ended();
}

// run-report.txt holds the last run's reasons, whichever way it ended.
void UpdateRun::writeReport()
{
    const auto ctx = d->ctx;
    d->lastReport = ctx->report;
    if (!ctx->report.begun())
        return; // refused before it had members: the last report stays
    if (const QString error = ctx->report.write(ctx->workspace.file(QString::fromLatin1(RunReport::FileName)));
        !error.isEmpty())
        errorBox(d->ui, error);
}

void UpdateRun::cancel()
{
    if (running())
        endRun();
}

void UpdateRun::endRun()
{
    const auto ctx = d->ctx;
    if (!ctx || !ctx->alive)
        return;
    ctx->alive = false;
    d->ui.stopTimer();
    if (ctx->downloader)
        ctx->downloader->cancel();
    if (ctx->uploader)
        ctx->uploader->cancel();
    ctx->report.takeFailed(ctx->run.Members);
    writeReport();
    RestoreIdle(d->ui);
    d->state.LoadAll(d->ui);
    Q_EMIT ended();
}
