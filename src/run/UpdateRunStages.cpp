// Each stage of the run set going: what it reads, what it wires to the run's events.
// Which step comes next is decided in UpdateRun.cpp.
#include "files/LineFile.h"
#include "files/LinkedFolders.h"
#include "files/RecordsHistory.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/StatsFile.h"
#include "model/FreedMemory.h"
#include "pages/DefaultTemplates.h"
#include "pages/HistoryPages.h"
#include "run/Scoring.h"
#include "run/UpdateRunPrivate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

Question errorBox(Topic topic, const QString &text)
{
    return {topic, text, QStringLiteral("Error"), Icon::Error, Buttons::Ok};
}

// Yes writes the missing default templates (never over a file) and the run goes on; No
// stops it.
Question missingTemplatesQuestion(const QStringList &missing)
{
    QStringList shown;
    for (const QString &name : missing)
        shown << QStringLiteral("templates/") + name;
    const QString text =
        QStringLiteral("The working folder lacks %1 of the page templates:\n%2\n\nRestore the default templates? "
                       "Yes writes the missing ones and goes on; No stops the update.")
            .arg(missing.size() == requiredTemplates().size() ? QStringLiteral("all") : QStringLiteral("some"),
                 shown.join(QStringLiteral(", ")));
    return {Topic::MissingTemplates, text, QStringLiteral("Missing Templates"), Icon::Warning, Buttons::YesNo};
}

} // namespace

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
    result = RunEnd{};
    report = RunReport();
    pagesWritten = 0;
    reportWritten = false;
    noServer = false;

    // Asked once before anything is fetched, since without its templates every page would
    // fail at the very end of the run.
    if (QStringList missing = missingTemplates(workspace); !missing.isEmpty()) {
        const Question question = missingTemplatesQuestion(missing);
        ask(question, RunSteps::TemplatesQuestion{std::move(missing)});
        return;
    }
    begin();
}

// What the run reads before anything else: its members and their files' names.
struct UpdateRun::Impl::RosterRead {
    std::optional<MemberTable> members;
    QString error;
    std::shared_ptr<const RunPageFiles> pageFiles;
    QString sharedNames; // the warning about aliases whose files share a name
};

// The run proper: the window locked, the roster read (on the worker: a big one takes far
// longer than the window may wait), then rosterRead().
void UpdateRun::Impl::begin()
{
    step = RunSteps::Reading{};
    ui.setCaption(QStringLiteral("Updating..."));
    ui.setTabsEnabled(false);

    state.releaseMembers();
    auto read = std::make_shared<RosterRead>();
    offThread(
        [read, ws = workspace] {
            returnFreedMemory(); // the roster is read again here; the trim walks every arena
            read->members = ReadRoster(ws.roster(), &read->error, /*dropBanned=*/true);
            // invalidchrs.dat read once: the tabs that edit it are locked until the run
            // ends. Every member's files get a name of their own, even where two aliases
            // would share one.
            if (read->members) {
                read->pageFiles = std::make_shared<const RunPageFiles>(
                    runPageFiles(*read->members, SafeNameTable::read(ws.invalidChars())));
                read->sharedNames = sharedPageFilesWarning(*read->members, *read->pageFiles);
            }
        },
        [this, read] { rosterRead(std::move(*read)); });
}

// The old pages gone, the fetches under way.
void UpdateRun::Impl::rosterRead(RosterRead read)
{
    step = RunSteps::Fetching{};
    const Workspace &ws = workspace;
    if (!read.members) {
        refuse(read.error.isEmpty() ? QStringLiteral("Error in roster.txt: the last member is cut short.")
                                    : read.error);
        return;
    }
    run.Members = std::move(*read.members);
    const int n = int(run.Members.size());
    report.begin(run.Members, state.settings().KeepPages != 1);

    ui.setBarMaximum(Bar::Download, n > 1 ? n : 1);
    ui.setBarMaximum(Bar::FindTimes, n > 1 ? n : 1);
    ui.setBarMaximum(Bar::Create, 32);

    if (const QString linked = linkedFoldersProblem(ws.folder()); !linked.isEmpty()) {
        refuse(linked);
        return;
    }
    if (!QDir().mkpath(ws.file(QStringLiteral("download")))) {
        refuse(QStringLiteral("Cannot create the folder \"download\"."));
        return;
    }
    // The run's own scratch files (this list, the end marker) need no sync: a crash
    // loses nothing the next run would not write again.
    QString error = writeFileReplace(ws.errors(), Text()).text();
    if (!error.isEmpty()) {
        refuse(error);
        return;
    }

    const std::shared_ptr<const RunPageFiles> pageFiles = std::move(read.pageFiles);
    if (const QString &shared = read.sharedNames; !shared.isEmpty())
        ui.tell({Topic::Notice, shared, QStringLiteral("Warning"), Icon::Warning, Buttons::Ok});
    FindTimesPass::Hooks hooks;
    hooks.safeName = [pageFiles](std::size_t index) { return pageFiles->names[index]; };
    // The slices run on the worker: what they report is kept for the window's thread.
    hooks.progress = [this](const WindowServices::Progress &p) { finderEvents.emplace_back(p); };
    hooks.transferBusy = [this] { return transferBusyAtSlice; };
    hooks.memberDone = [this] { finderEvents.emplace_back(FinderMemberDone{}); };
    hooks.note = [this](std::size_t index, const QString &reason) {
        finderEvents.emplace_back(FinderNote{index, reason});
    };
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
    startFetches(*pageFiles);
}

void UpdateRun::Impl::startFetches(const RunPageFiles &pageFiles)
{
    QList<PageJob> fetches;
    fetches.reserve(run.Members.size());
    for (std::size_t i = 0; i < run.Members.size(); ++i)
        fetches.push_back({run.Members[i].Alias, run.Members[i].Page, pageFiles.names[i]});
    downloader = std::make_unique<PageDownloader>(http, workspace.file(QStringLiteral("download")));
    PageDownloader *pd = downloader.get();
    // The old pages go first, and with them an old end marker, on the page writer's
    // thread while the fetches start. The time finder starts once they are gone, so that
    // it never reads one of them as this run's; a page that cannot be deleted ends the run.
    pd->setDeleteOldPages(true);
    // Each page is kept with its server's validators outside download/, which every run
    // empties, so that an unchanged page is not fetched whole again. A folder of that
    // name that is a link is never written through: the pages are then fetched whole.
    const QString kept = workspace.file(QStringLiteral("page-cache"));
    if (QFileInfo(kept).isSymLink() || !QDir().mkpath(kept))
        ui.tell({Topic::Notice,
                 QStringLiteral("The folder \"page-cache\" cannot be used, so every page is fetched whole and "
                                "none is kept for the next run."),
                 QStringLiteral("Warning"), Icon::Warning, Buttons::Ok});
    else
        pd->setKeptFolder(kept);
    connect(pd, &PageDownloader::oldPagesDeleted, q, [this] { armPass(); });
    connect(pd, &PageDownloader::cannotDeleteOldPages, q, [this](const QString &why) { refuse(why); });
    connect(pd, &PageDownloader::progress, q, [this](const WindowServices::Progress &p) { ui.progress(p); });
    connect(pd, &PageDownloader::advanced, q, [this] { ui.advanceBar(Bar::Download); });
    connect(pd, &PageDownloader::pageWritten, q, [this] { pageWritten(); });
    connect(pd, &PageDownloader::finished, q, [this] { pageWritten(); });
    connect(pd, &PageDownloader::question, q,
            [this](const Question &question) { askFor(question, [this](Answer a) { downloader->answer(a); }); });
    connect(pd, &PageDownloader::fetchFailed, q,
            [this](int index, const QString &reason) { report.fetchFailed(std::size_t(index), reason); });
    connect(pd, &PageDownloader::aborted, q, [this] { end(Outcome::Aborted); });
    connect(pd, &PageDownloader::unchangedOnServer, q, [this] { report.unchangedOnServer(); });
    connect(pd, &PageDownloader::cannotKeepPage, q, [this](int index, const QString &why) {
        report.note(std::size_t(index), QStringLiteral("not kept for the next run (%1)").arg(why));
    });
    pd->start(fetches);
}

// The records' history is read and merged over every member: on the worker.
void UpdateRun::Impl::buildPages()
{
    step = RunSteps::Building{true};
    auto problem = std::make_shared<QString>();
    offThread(
        [this, problem] {
            *problem = PrepareRecordHistory(run, workspace);
            pages = std::make_unique<PageBuild>(run, workspace, RunPages(workspace));
        },
        [this, problem] {
            if (!problem->isEmpty())
                ui.tell(errorBox(Topic::RunProblems, *problem));
            step = RunSteps::Building{};
            slice.start();
        });
}

void UpdateRun::Impl::upload()
{
    report.setPagesWritten(pagesWritten);
    // The plan of the settings as they stand now: the bar is as long as what goes.
    const QList<UploadStep> plan = UploadSteps(state.settings(), workspace.folder());
    // A new folder has no server yet: its first run builds the pages and says where the
    // server is set, instead of an upload error for each try.
    if (!plan.isEmpty() && state.settings().Server.trimmed().isEmpty()) {
        noServer = true;
        finish();
        return;
    }
    step = RunSteps::Uploading{};
    run.UploadCount = static_cast<std::int16_t>(std::min(UploadBarLength(plan), int(INT16_MAX)));
    if (run.UploadCount != 0)
        ui.setBarMaximum(Bar::Upload, run.UploadCount);
    uploader = std::make_unique<Uploader>(workspace.folder());
    Uploader *u = uploader.get();
    u->setNetrcFallback(options.netrcFallback);
    u->setSendAll(options.sendAll);
    u->setRunStamp(run.dateAndTime());
    u->setConnections(Uploader::MaxConnections);
    // A dry run decides as the upload does, the server's listing included, and sends nothing.
    u->setPlanOnly(bool(options.dryRun));
    connect(u, &Uploader::progress, q, [this](const WindowServices::Progress &p) { ui.progress(p); });
    connect(u, &Uploader::advanced, q, [this] { ui.advanceBar(Bar::Upload); });
    connect(u, &Uploader::question, q,
            [this](const Question &question) { askFor(question, [this](Answer a) { uploader->answer(a); }); });
    connect(u, &Uploader::finished, q, [this](bool completed) {
        if (options.dryRun) {
            if (completed)
                options.dryRun(uploader->plan());
        } else {
            report.setUpload(uploader->tally());
        }
        if (completed)
            finish();
        else
            end(Outcome::Aborted);
    });
    u->UploadPages(plan, state.settings());
}

void UpdateRun::Impl::finish()
{
    report.takeFailed(run.Members);
    // Unattended, a run with no server to send to publishes nothing: it ends as one
    // that failed to, so a nightly job without a server is never taken for a success.
    if (noServer && options.finishOnlyWhenPublished) {
        ui.tell(errorBox(Topic::RunProblems,
                         QStringLiteral("The pages are built, but no FTP server is set, so nothing was published and "
                                        "stats.dat is left as it was. Enter the FTP server on the Settings tab and "
                                        "press Save.")));
        end(Outcome::Unpublished);
        return;
    }
    if (uploader && (uploader->refused() || report.uploadSentNothing())) {
        if (!options.finishOnlyWhenPublished) {
            showFinished(false); // the box says so; stats.dat stays as it was
            return;
        }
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
    // Each write is synced, which on a busy disk takes far longer than the window may wait.
    step = RunSteps::Finishing{};
    auto error = std::make_shared<QString>();
    offThread(
        [error, path = workspace.stats(), stats = formatStats(run.RunDate, run.RunTime, result.members, failed)] {
            *error = writeFileAtomic(path, stats).text();
        },
        [this, error] {
            if (!error->isEmpty())
                ask(UploadErrorQuestion(*error), RunSteps::StatsQuestion{});
            else
                saveHistory();
        });
}

// The records that fell join the history once the run's statistics are kept; a
// history that cannot be written is told, and the run still finishes.
void UpdateRun::Impl::saveHistory()
{
    step = RunSteps::Finishing{};
    auto problem = std::make_shared<QString>();
    offThread([this, problem] { *problem = saveRecordsHistory(workspace, run); },
              [this, problem] {
                  if (!problem->isEmpty())
                      ui.tell(errorBox(Topic::RunProblems, *problem));
                  showFinished();
              });
}

// run-report.txt first, then at rest over the last run's figures until the operator has
// read the box; the reload follows it.
void UpdateRun::Impl::showFinished(bool published)
{
    ui.stopTimer();
    step = RunSteps::Finishing{};
    auto error = std::make_shared<FileError>();
    if (prepareReport())
        offThread([this, error] { *error = report.write(reportPath()); },
                  [this, error, published] {
                      tellReportError(*error);
                      askFinished(published);
                  });
    else
        askFinished(published);
}

void UpdateRun::Impl::askFinished(bool published)
{
    RestoreIdle(ui);
    // A run whose upload sent nothing, or failed some files, is no plain success.
    const int failedFiles = report.upload().failed + report.upload().skipped;
    const QString text = noServer ? QStringLiteral("The pages are built, but no FTP server is set, so nothing was "
                                                   "uploaded.\n\nEnter the FTP server on the Settings tab and press "
                                                   "Save; the next Update! uploads the pages.")
                                  : QStringLiteral("Finished updating - Have a nice day!");
    Question finished{Topic::Finished, text, QStringLiteral("Finished!"),
                      published && failedFiles == 0 ? Icon::Information : Icon::Warning, Buttons::Ok};
    finished.informative = report.informativeText();
    if (!published)
        finished.informative.prepend(QStringLiteral("Nothing was published: not one of the chosen files reached the "
                                                    "server, and the \"Last Update\" figures were kept.\n"));
    else if (failedFiles > 0)
        finished.informative.prepend(QStringLiteral("%1 of the %2 chosen files could not be uploaded.\n")
                                         .arg(failedFiles)
                                         .arg(report.upload().chosen));
    if (published)
        finished.openFile = workspace.upload(QStringLiteral("tavro.htm"));
    ask(finished, RunSteps::Finished{published});
}

// run-report.txt holds the last run's reasons, whichever way it ended; a run refused
// before it had members leaves the last one.
void UpdateRun::Impl::writeReport()
{
    if (prepareReport())
        tellReportError(report.write(reportPath()));
}

// False when there is no report to write, or it is written already.
bool UpdateRun::Impl::prepareReport()
{
    if (!report.begun() || std::exchange(reportWritten, true))
        return false;
    report.takeFailed(run.Members);
    report.setPagesWritten(pagesWritten);
    return true;
}

QString UpdateRun::Impl::reportPath() const
{
    return workspace.file(QString::fromLatin1(RunReport::FileName));
}

void UpdateRun::Impl::tellReportError(const FileError &error)
{
    if (!error.ok())
        ui.tell(errorBox(Topic::RunProblems, error.text()));
}
