// quorvane-update: unattended update runs, and working folders to start from.
#include "cli/CliServices.h"
#include "cli/RetryPolicy.h"
#include "cli/UnattendedRun.h"
#include "cli/WorkingFolder.h"
#include "files/FolderLock.h"
#include "files/LinkedFolders.h"
#include "files/Workspace.h"
#include "state/Schedule.h"
#include "state/UnattendedPassword.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The process's exit status, handed up by the commands through main. NotFinished also covers usage
// errors, so a script gets 2 for a mistyped option as well as for a run that was refused.
enum Exit { Finished = 0, FinishedWithFailures = 1, NotFinished = 2 };

void err(const QString &text)
{
    // The text is an argument to "%s", not the format itself, so a percent sign in a path or
    // message is printed as it stands. The converted bytes live until fprintf returns.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Holds the working folder while a command works there: one copy of the program at a
// time, the window included.
bool lockFolder(FolderLock &lock, const QString &folder)
{
    // The lock object belongs to the caller and has to outlive the work it guards. A takeover
    // notice is printed whatever state came back, ahead of the message for that state.
    const FolderLock::State state = lock.acquire();
    if (!lock.takenOver().isEmpty())
        err(lock.takenOver());
    switch (state) {
        case FolderLock::State::Held: return true;
        case FolderLock::State::Busy:
            err(QStringLiteral("\"%1\" is in use by another copy of the program (process %2); nothing was done.")
                    .arg(QDir::toNativeSeparators(folder))
                    .arg(lock.holder().pid));
            return false;
        case FolderLock::State::Failed:
            err(QStringLiteral("Cannot lock the working folder \"%1\": %2")
                    .arg(QDir::toNativeSeparators(folder), lock.error()));
            return false;
    }
    // Reached just when the state matches none of the cases; the folder then counts as not locked.
    return false;
}

// The folder itself, made when missing, so that its lock can be taken.
bool makeFolderForLock(const QString &folder, QStringList *created)
{
    // A folder that is already there is not added to the list, so init reports it as created only
    // when this call made it.
    if (QFileInfo(folder).isDir())
        return true;
    // mkpath also makes missing parent folders, but only the folder itself is listed as created.
    if (!QDir().mkpath(folder)) {
        err(QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    if (created)
        *created << folder;
    return true;
}

// Parses a command's arguments; false (with the usage error said, or the help printed
// under the command's own name) when the command is not to run. *status is then the
// exit status: 0 for help, 2 for a usage error.
bool parseCommand(QCommandLineParser &parser, const QStringList &args, const QString &command, int *status)
{
    // Help has to be registered before the parse, or --help would be rejected as an unknown
    // option.
    const QCommandLineOption help = parser.addHelpOption();
    // parse() is used because process() would print and end the program by itself; here the
    // command gets its own wording and returns a status through main.
    if (!parser.parse(args)) {
        err(QStringLiteral("quorvane-update %1: %2\nRun 'quorvane-update %1 --help' for its options.")
                .arg(command, parser.errorText()));
        *status = NotFinished;
        return false;
    }
    // Tested after a successful parse, so an unknown option beside --help is still a usage error.
    // It comes before the commands' own checks, so "demo --help" works without a DIR.
    if (parser.isSet(help)) {
        // Qt names the program by its path; the help is the command's.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ") + QCoreApplication::arguments().constFirst();
        // Only the leading part is exchanged: "Usage: /usr/bin/quorvane-update [options]" becomes
        // "Usage: quorvane-update check [options]" for check. A text that begins otherwise, such
        // as a translated one, is printed unchanged.
        if (text.startsWith(usage))
            text.replace(0, usage.size(), QStringLiteral("Usage: quorvane-update ") + command);
        std::fputs(text.toLocal8Bit().constData(), stdout);
        *status = Finished;
        return false;
    }
    return true;
}

// This text is kept by hand, apart from the parsers: an option added to a command has to be added
// here too.
const char *const Usage = "Usage: quorvane-update <command> [options]\n"
                          "\n"
                          "Commands:\n"
                          "  run [--dir DIR] [--on-error retry|abort] [--retry-waits S,S] [--all] [--dry-run]\n"
                          "      [--download | --keep-pages] [--quiet] [--summary-json FILE] [--scheduled]\n"
                          "                 one whole update run in the working folder DIR (default: the\n"
                          "                 current folder), with the saved settings\n"
                          "  check [--dir DIR]\n"
                          "                 log in to the server of the saved settings and list the upload\n"
                          "                 directory\n"
                          "  schedule [--dir DIR] [--at HH:MM | --off]\n"
                          "                 set up, remove or show the nightly run of DIR (a systemd user\n"
                          "                 timer, else a crontab line)\n"
                          "  init [--dir DIR]\n"
                          "                 prepare a new working folder; never overwrites a file\n"
                          "  demo DIR       make a working folder with sample members, ready to update\n"
                          "\n"
                          "Run 'quorvane-update <command> --help' for a command's options.\n";

// The dry run's list, on standard output: one line per file with why it goes or
// stays, then the sum.
void printPlan(const QList<PlannedFile> &plan)
{
    qint64 bytes = 0;
    int toSend = 0, unchanged = 0;
    for (const PlannedFile &f : plan) {
        // Missing files are singled out first, because they must not fall into the unchanged count
        // below merely for not being sent.
        const bool missing = f.reason == UploadReason::MissingLocally;
        const char *what = missing ? "missing" : sends(f.reason) ? "send" : "unchanged";
        // The first column is 9 wide to fit "unchanged", the longest of the three words. The cast
        // makes the size match %lld on platforms where qint64 is a different type.
        std::printf("%-9s %10lld  %s  (%s)\n", what, static_cast<long long>(f.size), f.name.toLocal8Bit().constData(),
                    reasonText(f.reason).toLocal8Bit().constData());
        // The totals follow sends(), as the label does for files that are present. A 500-byte file
        // to send and a 300-byte unchanged one end as "Would send 1 file(s), 500 bytes; 1
        // unchanged".
        if (sends(f.reason)) {
            ++toSend;
            bytes += f.size;
        } else if (!missing) {
            ++unchanged;
        }
    }
    std::printf("Would send %d file(s), %lld bytes; %d unchanged. Nothing was sent.\n", toSend,
                static_cast<long long>(bytes), unchanged);
    // Standard output is buffered in blocks when it goes to a file, as in a scheduled run. Without
    // the flush the list could land after later lines written to standard error.
    std::fflush(stdout);
}

// A folder that holds a roster, or the reason it is not a working folder.
QString workingFolderProblem(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("\"%1\" is not a folder.").arg(QDir::toNativeSeparators(folder));
    // isFile rather than exists: a directory with the roster's name does not make this a working
    // folder.
    if (!QFileInfo(Workspace(folder).roster()).isFile())
        return QStringLiteral("\"%1\" holds no roster.txt, so it is not a working folder. "
                              "Use 'quorvane-update init --dir %1' to prepare one.")
            .arg(QDir::toNativeSeparators(folder));
    // The last test decides: an empty string from it means that the folder can be used, the same
    // convention as for this function.
    return linkedFoldersProblem(folder);
}

// Takes no folder lock here, unlike run, init and demo.
int checkCommand(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Logs in to the server of the saved settings, changes to the upload directory and lists it.\n"
                       "An unknown SSH host key or certificate is never accepted here.\n"
                       "Exit status: 0 the connection works, 2 it does not."));
    QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("The working folder."), QStringLiteral("DIR"),
                                 QStringLiteral("."));
    parser.addOption(dirOption);
    // parseCommand fills in status whenever it returns false, so the initial 0 is never returned
    // by accident. The other commands use the same pattern.
    if (int status = 0; !parseCommand(parser, args, QStringLiteral("check"), &status))
        return status;
    if (!parser.positionalArguments().isEmpty()) {
        err(QStringLiteral("check: unexpected argument \"%1\".").arg(parser.positionalArguments().first()));
        return NotFinished;
    }
    // The default "." becomes the full path of the current folder, so that messages name a real
    // place.
    const QString folder = QDir(parser.value(dirOption)).absolutePath();
    if (const QString problem = workingFolderProblem(folder); !problem.isEmpty()) {
        err(problem);
        return NotFinished;
    }
    // No waits and abort set: a failure ends the check at once instead of being tried again or
    // ignored, so the answer is a plain yes or no.
    CliServices ui(RetryPolicy({}, true));
    return checkUnattended(folder, ui) ? Finished : NotFinished;
}

// Declared ahead because runCommand calls it and stands before its definition.
int exitStatusOf(const RunEnd &end, CliServices &ui);

// The run's figures for monitoring; a file that cannot be written is said, and the
// run's own exit status stands.
void writeSummaryJson(const QString &path, const RunHistoryEntry &e, int status, const QString &outcome)
{
    QJsonObject o;
    // Going through a fixed offset makes the ISO text end in one, such as 03:15:00+02:00; a plain
    // local time would be written without it. A start time that was never set gives an empty
    // string.
    o[QStringLiteral("started")] = e.started.isValid()
                                       ? e.started.toOffsetFromUtc(e.started.offsetFromUtc()).toString(Qt::ISODate)
                                       : QString(); // with its offset, as in the history
    o[QStringLiteral("startedBy")] = e.startedBy;
    // A caller's outcome takes precedence over the one in the entry. runCommand passes "busy" when
    // it has no lock and an empty text after a real run, so that the recorded outcome is used.
    o[QStringLiteral("outcome")] = outcome.isEmpty() ? e.outcome : outcome;
    o[QStringLiteral("exitStatus")] = status;
    o[QStringLiteral("members")] = e.members;
    o[QStringLiteral("membersFetched")] = e.fetched;
    o[QStringLiteral("membersFailed")] = e.membersFailed;
    o[QStringLiteral("filesSent")] = e.filesSent;
    o[QStringLiteral("filesUnchanged")] = e.filesUnchanged;
    o[QStringLiteral("filesFailed")] = e.filesFailed;
    o[QStringLiteral("seconds")] = e.seconds;
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Indented);
    // A relative path is resolved against the current folder, not against the working folder given
    // with --dir. QDir serves only to make the path absolute; it need not name a directory.
    if (const FileError error = writeFileAtomic(QDir(path).absolutePath(), json); error.failed())
        err(error.text());
}

// A scheduled run's output goes to unattended.log in the working folder, which keeps
// the last runs only, each headed by its start time.
bool logToFolder(const QString &folder)
{
    constexpr int RunsKept = 10;
    const QString path = QDir(folder).filePath(QStringLiteral("unattended.log"));
    const QByteArray head = "==== run started ";
    // The read is limited to 8 << 20 bytes, that is 8 MiB.
    QByteArray old = readWholeFile(path, 8 << 20).data;
    QList<qsizetype> starts;
    // Finds where the runs begin. A header counts only at the start of a line, so the search
    // includes the line break before it and at + 1 skips that break. The very first header has no
    // break before it and is handled apart, with offset 0.
    for (qsizetype at = old.startsWith(head) ? 0 : old.indexOf("\n" + head); at >= 0;
         at = old.indexOf("\n" + head, at + 1))
        starts << (at == 0 && old.startsWith(head) ? 0 : at + 1);
    // Makes room for the run about to start by keeping the last nine. With 10 headers found, the
    // cut is at starts[1], which drops the oldest run; with 12 it is at starts[3]. Anything ahead
    // of the first kept header goes too.
    if (starts.size() >= RunsKept)
        old = old.mid(starts[starts.size() - RunsKept + 1]);
    old += head + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + " ====\n";
    // The trimmed log is written before the file is opened for output. A descriptor opened earlier
    // could stay attached to a file that the atomic write has replaced, and the run's output would
    // be lost.
    if (const FileError error = writeFileAtomic(path, old); error.failed()) {
        err(error.text());
        return false;
    }
    // O_APPEND puts every write at the end of the file, after the header just written. O_CLOEXEC
    // applies to this descriptor alone: the copies made by dup2 stay open in child processes, so
    // their output reaches the log too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // Standard error is redirected last, so if any of these steps fails, the message below still
    // goes to the original standard error. Once both copies exist, the descriptor itself is no
    // longer needed.
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
        err(QStringLiteral("Cannot write \"%1\".").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    ::close(fd);
    return true;
}

// Works in stages: arguments, folder, log, lock, then the run. A usage error or an unsuitable
// folder returns before the log is touched, and without a JSON summary. From the lock on, a
// requested summary is written whether or not the run took place.
int runCommand(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs one whole update in a working folder: the saved settings stand for the window's controls.\n"
        "Each failed step (a member's page, the upload's connection, one file) is tried again after each of\n"
        "the retry waits, then ignored and listed at the end (or, with --on-error abort, the run ends).\n"
        "A failure that no retry can change (a refused certificate, a page that is not there) is not retried.\n"
        "A working folder whose roster.txt, settings.dat or times.dat had to be repaired is not run.\n"
        "Exit status: 0 finished; 1 finished with failed members or ignored errors; 2 aborted or refused,\n"
        "or nothing published (certificate or log-in refused, no chosen file sent), stats.dat then unchanged."));
    QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("The working folder."), QStringLiteral("DIR"),
                                 QStringLiteral("."));
    QCommandLineOption onErrorOption(QStringLiteral("on-error"),
                                     QStringLiteral("What a failure does once its retries are spent: retry (then "
                                                    "ignore; the default) or abort."),
                                     QStringLiteral("retry|abort"), QStringLiteral("retry"));
    QCommandLineOption waitsOption(QStringLiteral("retry-waits"),
                                   QStringLiteral("The seconds to wait before each retry of a step; their number is "
                                                  "the number of retries (default 5,30; \"\" for none)."),
                                   QStringLiteral("S,S"), QStringLiteral("5,30"));
    QCommandLineOption allOption(QStringLiteral("all"),
                                 QStringLiteral("Send every chosen page, also those the server holds already."));
    QCommandLineOption dryRunOption(QStringLiteral("dry-run"),
                                    QStringLiteral("Do the whole run but the upload: list what would be sent and "
                                                   "what is unchanged, and send nothing."));
    QCommandLineOption downloadOption(QStringLiteral("download"),
                                      QStringLiteral("Download the members' pages this time, whatever the saved \"Do "
                                                     "not download new pages\" says."));
    QCommandLineOption keepPagesOption(QStringLiteral("keep-pages"),
                                       QStringLiteral("Use the pages already in download/ this time, whatever the "
                                                      "saved \"Do not download new pages\" says."));
    QCommandLineOption quietOption(QStringLiteral("quiet"),
                                   QStringLiteral("Print only faults and the closing summary."));
    QCommandLineOption summaryJsonOption(QStringLiteral("summary-json"),
                                         QStringLiteral("Write the run's figures to FILE as JSON, however it ends."),
                                         QStringLiteral("FILE"));
    QCommandLineOption scheduledOption(QStringLiteral("scheduled"),
                                       QStringLiteral("The run started by 'schedule': its output goes to "
                                                      "unattended.log in the working folder (the last runs only)."));
    parser.addOption(dirOption);
    parser.addOption(onErrorOption);
    parser.addOption(allOption);
    parser.addOption(dryRunOption);
    parser.addOption(waitsOption);
    for (const QCommandLineOption *o :
         {&downloadOption, &keepPagesOption, &quietOption, &summaryJsonOption, &scheduledOption})
        parser.addOption(*o);
    if (int status = 0; !parseCommand(parser, args, QStringLiteral("run"), &status))
        return status;
    // Neither option can win over the other without surprise, so the pair is refused before
    // anything is done.
    if (parser.isSet(downloadOption) && parser.isSet(keepPagesOption)) {
        err(QStringLiteral("run: --download and --keep-pages exclude each other."));
        return NotFinished;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err(QStringLiteral("run: unexpected argument \"%1\".").arg(parser.positionalArguments().first()));
        return NotFinished;
    }
    const QString onError = parser.value(onErrorOption);
    // The comparison is exact, letter case included. Any other word is refused rather than taken
    // for the default, so a misspelt "abort" cannot turn into a run that ignores failures.
    if (onError != QLatin1String("retry") && onError != QLatin1String("abort")) {
        err(QStringLiteral("run: --on-error takes retry or abort."));
        return NotFinished;
    }
    // "5,30" gives two retries, the first after 5 seconds and the second after 30. A missing value
    // means that the text could not be parsed, which is different from an empty list, meaning no
    // retries.
    const std::optional<QList<int>> waits = RetryPolicy::parseWaits(parser.value(waitsOption));
    if (!waits) {
        err(QStringLiteral("run: --retry-waits takes seconds separated by commas, such as 5,30."));
        return NotFinished;
    }

    const QString folder = QDir(parser.value(dirOption)).absolutePath();
    if (const QString problem = workingFolderProblem(folder); !problem.isEmpty()) {
        err(problem);
        return NotFinished;
    }

    // Redirected before the lock is tried, so that the message about a busy folder also ends up in
    // the log, where the owner of a nightly run will look for it.
    if (parser.isSet(scheduledOption) && !logToFolder(folder))
        return NotFinished;
    const QString summaryJson = parser.value(summaryJsonOption);
    // Lives until the function returns, so it spans the run, the closing lines and the JSON
    // summary.
    FolderLock lock(folder);
    if (!lockFolder(lock, folder)) {
        // No run has produced a record at this point, so a default entry is written; the outcome
        // "busy" and exit status 2 tell monitoring that this was not a run without changes.
        if (!summaryJson.isEmpty())
            writeSummaryJson(summaryJson, {}, NotFinished, QStringLiteral("busy"));
        return NotFinished;
    }

    // The same object goes to runUnattended and then to exitStatusOf, which reads from it the
    // failures that were ignored on the way.
    CliServices ui(RetryPolicy(*waits, onError == QLatin1String("abort")));
    ui.setQuiet(parser.isSet(quietOption));
    UnattendedChoices choices;
    // Set only when one of the two options was given: true for --keep-pages, false for --download.
    // Otherwise it keeps its default, and the saved setting decides.
    if (parser.isSet(downloadOption) || parser.isSet(keepPagesOption))
        choices.keepPages = parser.isSet(keepPagesOption);
    if (parser.isSet(scheduledOption))
        choices.startedBy = QStringLiteral("schedule");
    // Appended, so the order of these two tests matters: a scheduled dry run is recorded as
    // "schedule (dry run)". Set the other way round, the second assignment would wipe out the
    // mark.
    if (parser.isSet(dryRunOption)) // sends nothing: not to be taken for a night that published
        choices.startedBy += QStringLiteral(" (dry run)");
    RunOptions options;
    options.sendAll = parser.isSet(allOption);
    // The callback is set for a dry run alone; it receives the planned files and prints them.
    if (parser.isSet(dryRunOption))
        options.dryRun = [](const QList<PlannedFile> &plan) { printPlan(plan); };
    RunHistoryEntry record;
    const RunEnd end = runUnattended(folder, ui, options, choices, &record);
    // Worked out before the summary is written, because the JSON carries the exit status as well.
    const int status = exitStatusOf(end, ui);
    if (!summaryJson.isEmpty())
        writeSummaryJson(summaryJson, record, status, {});
    return status;
}

// The closing lines and the exit status of a run that has ended.
int exitStatusOf(const RunEnd &end, CliServices &ui)
{
    // The same figures the window's "Finished!" box shows, however the run ended.
    for (const QString &line : end.summary)
        ui.print(line);
    // Only Finished goes on to the lines below. Every other outcome returns 2 from here, so
    // ignored errors and failed members are not listed for a run that was aborted, stopped or left
    // unpublished.
    switch (end.outcome) {
        case RunEnd::Outcome::Finished: break;
        case RunEnd::Outcome::Aborted: ui.print(QStringLiteral("The run was aborted.")); return NotFinished;
        case RunEnd::Outcome::Declined:
        case RunEnd::Outcome::Cancelled: ui.print(QStringLiteral("The run was stopped.")); return NotFinished;
        case RunEnd::Outcome::Unpublished:
            ui.print(QStringLiteral("The run did not finish; stats.dat is as it was."));
            return NotFinished;
        case RunEnd::Outcome::Refused:
        case RunEnd::Outcome::Stopped: ui.print(QStringLiteral("The run did not start.")); return NotFinished;
    }
    const int failedMembers = end.failed;
    if (!ui.failures().isEmpty()) {
        ui.print(QStringLiteral("Finished with %1 ignored error(s):").arg(ui.failures().size()));
        for (const QString &f : ui.failures())
            ui.print(QStringLiteral("  ") + f);
    }
    if (failedMembers > 0)
        ui.print(QStringLiteral("%1 member(s) failed; see errors.txt and run-report.txt.").arg(failedMembers));
    // Either kind of failure is enough for status 1: two failed members and no ignored errors give
    // 1, as does one ignored error with every member fetched. Status 0 needs both to be absent.
    return ui.failures().isEmpty() && failedMembers == 0 ? Finished : FinishedWithFailures;
}

int scheduleCommand(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sets up, removes or shows the nightly run of a working folder: a systemd user timer where a user manager\n"
        "runs, else a line of your crontab (its other lines are kept). The run is 'quorvane-update run --dir DIR\n"
        "--scheduled'; its output goes to unattended.log in the folder. Without --at or --off it shows the schedule."));
    QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("The working folder."), QStringLiteral("DIR"),
                                 QStringLiteral("."));
    QCommandLineOption atOption(QStringLiteral("at"), QStringLiteral("Run every night at this time of day."),
                                QStringLiteral("HH:MM"));
    QCommandLineOption offOption(QStringLiteral("off"), QStringLiteral("Remove the nightly run."));
    parser.addOption(dirOption);
    parser.addOption(atOption);
    parser.addOption(offOption);
    if (int status = 0; !parseCommand(parser, args, QStringLiteral("schedule"), &status))
        return status;
    if (!parser.positionalArguments().isEmpty()) {
        err(QStringLiteral("schedule: unexpected argument \"%1\".").arg(parser.positionalArguments().first()));
        return NotFinished;
    }
    if (parser.isSet(atOption) && parser.isSet(offOption)) {
        err(QStringLiteral("schedule: --at and --off exclude each other."));
        return NotFinished;
    }
    const QString folder = QDir(parser.value(dirOption)).absolutePath();
    // The folder is not checked for being a working folder here, so the nightly run of one that
    // has since been moved or deleted can still be removed.
    if (parser.isSet(offOption)) {
        if (const QString e = Schedule::off(folder); !e.isEmpty()) {
            err(e);
            return NotFinished;
        }
        std::printf("No nightly run of %s.\n", QDir::toNativeSeparators(folder).toLocal8Bit().constData());
        return Finished;
    }
    if (parser.isSet(atOption)) {
        // The single H accepts both 3:15 and 03:15. Text that is no time of day, such as 24:00,
        // gives an invalid QTime and is refused.
        const QTime at = QTime::fromString(parser.value(atOption), QStringLiteral("H:mm"));
        if (!at.isValid()) {
            err(QStringLiteral("schedule: --at takes a time of day as HH:MM, such as 03:15."));
            return NotFinished;
        }
        // Checked before anything is scheduled, so that a mistyped folder fails now and not every
        // night.
        if (const QString problem = workingFolderProblem(folder); !problem.isEmpty()) {
            err(problem);
            return NotFinished;
        }
        if (const QString e = Schedule::set(folder, at); !e.isEmpty()) {
            err(e);
            return NotFinished;
        }
    }
    // Reached both after --at and with neither option. What is printed is read back from the
    // schedule, so after --at it shows what was really set up and where, not merely the time asked
    // for.
    const Schedule::State s = Schedule::show(folder);
    if (!s.error.isEmpty()) {
        err(s.error);
        return NotFinished;
    }
    if (s.on)
        std::printf("%s runs every night at %s (%s); its output goes to unattended.log there.\n",
                    QDir::toNativeSeparators(folder).toLocal8Bit().constData(),
                    s.at.toString(QStringLiteral("HH:mm")).toLocal8Bit().constData(),
                    s.where.toLocal8Bit().constData());
    else
        std::printf("No nightly run of %s.\n", QDir::toNativeSeparators(folder).toLocal8Bit().constData());
    return Finished;
}

int initCommand(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prepares a working folder: the empty data files, templates/ with the default templates, "
                       "download/ and upload/. Never overwrites an existing file."));
    QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("The working folder."), QStringLiteral("DIR"),
                                 QStringLiteral("."));
    parser.addOption(dirOption);
    if (int status = 0; !parseCommand(parser, args, QStringLiteral("init"), &status))
        return status;
    if (!parser.positionalArguments().isEmpty()) {
        err(QStringLiteral("init: unexpected argument \"%1\".").arg(parser.positionalArguments().first()));
        return NotFinished;
    }
    const QString folder = QDir(parser.value(dirOption)).absolutePath();
    // A complete folder is left alone: not even its lock is taken.
    QStringList missing;
    // A dry run that only collects what is missing. It comes first because taking the lock may
    // require making the folder, which a complete one does not need.
    if (const QString problem = initWorkingFolder(folder, &missing, /*dryRun=*/true); !problem.isEmpty()) {
        err(problem);
        return NotFinished;
    }
    // Running init again on a complete folder is no error: it exits with 0, so scripts may call it
    // every time.
    if (missing.isEmpty()) {
        err(QStringLiteral("Nothing to do: the working folder is complete."));
        return Finished;
    }
    // A new list instead of the one from the dry run: it starts with the folder if that had to be
    // made and goes on with what the real pass creates.
    QStringList created;
    if (!makeFolderForLock(folder, &created))
        return NotFinished;
    FolderLock lock(folder);
    if (!lockFolder(lock, folder))
        return NotFinished;
    // Looks at the folder afresh, now under the lock, since another copy of the program may have
    // changed it after the dry run.
    if (const QString error = initWorkingFolder(folder, &created); !error.isEmpty()) {
        err(error);
        return NotFinished;
    }
    for (const QString &path : created)
        err(QStringLiteral("created %1").arg(QDir::toNativeSeparators(path)));
    return Finished;
}

int demoCommand(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a working folder with a dozen sample members whose pages are already downloaded, "
                       "so that \"Update!\" writes the site's pages there at once, without a network."));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The new working folder."));
    if (int status = 0; !parseCommand(parser, args, QStringLiteral("demo"), &status))
        return status;
    // Covers both no folder and more than one; demo has no default, so it does not fill the
    // current folder by mistake.
    if (parser.positionalArguments().size() != 1) {
        err(QStringLiteral("demo: give the new working folder, e.g. quorvane-update demo ~/quorvane-demo"));
        return NotFinished;
    }
    const QString folder = QDir(parser.positionalArguments().first()).absolutePath();
    // Passes no list, as demo does not report what it created. The folder has to exist for the
    // lock, so it stays behind even if makeDemoFolder then refuses.
    if (!makeFolderForLock(folder, nullptr))
        return NotFinished;
    FolderLock lock(folder);
    if (!lockFolder(lock, folder))
        return NotFinished;
    // Runs under the lock, including its test for an existing roster, so two copies started
    // together cannot both pass that test and write to one folder.
    if (const QString error = makeDemoFolder(folder); !error.isEmpty()) {
        err(error);
        return NotFinished;
    }
    // The path is the only thing demo itself prints on standard output, which lets a script
    // capture it; errors go to standard error.
    std::printf("%s\n", QDir::toNativeSeparators(folder).toLocal8Bit().constData());
    return Finished;
}
} // namespace

// Picks the command by the first argument and returns its status as the program's own. Version and
// help are answered before any command's parser is involved.
int main(int argc, char **argv)
{
    // cron starts programs without the session bus's address: the password store is
    // reached through the user's bus all the same.
    useSessionBusOfUser();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-update"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));

    QStringList args = QCoreApplication::arguments();
    // Empty when the program was started without arguments, which the usage branch below handles.
    const QString command = args.size() > 1 ? args[1] : QString();
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        std::printf("quorvane-update %s\n", QUORVANE_VERSION);
        return 0;
    }
    // Help that was asked for goes to standard output with status 0. With no command at all the
    // same text is an error message: standard error and status 2.
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        std::fputs(Usage, command.isEmpty() ? stderr : stdout);
        return command.isEmpty() ? NotFinished : 0;
    }
    // The parser of each command sees "quorvane-update <command> ...".
    args[0] = args[0] + QLatin1Char(' ') + command;
    // The parser skips the first entry as the program's name. Left in place, the command would
    // count as a positional argument, which run, check, init and schedule refuse. So
    // "quorvane-update", "run", "--all" is passed on as "quorvane-update run", "--all".
    args.removeAt(1);
    if (command == QLatin1String("run"))
        return runCommand(args);
    if (command == QLatin1String("init"))
        return initCommand(args);
    if (command == QLatin1String("check"))
        return checkCommand(args);
    if (command == QLatin1String("demo"))
        return demoCommand(args);
    if (command == QLatin1String("schedule"))
        return scheduleCommand(args);
    // Command names are matched exactly, so "Run" ends here too, with the whole usage text after
    // the message.
    err(QStringLiteral("Unknown command \"%1\".\n").arg(command) + QString::fromLatin1(Usage));
    return NotFinished;
}
