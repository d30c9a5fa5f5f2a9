// Whole update runs without a network, as `quorvane-update run` does them: the pages
// already in download/ and kept, nothing chosen for upload, the default templates.
// Each run is a child process of its own, so its wall time, CPU time and peak memory
// are its own: once in this program (the runner's steps in-process) and once as the
// real quorvane-update. Beside them, io_floor reads and writes the same files with
// plain system calls: the floor a run is held against. A "first" run finds no backups
// and writes one per member; a "repeat" run finds them unchanged, as every run after
// the first does. The sizes take
// turns round after round, so a busy machine weighs on all of them alike and the
// ratios between sizes stay fair.
//
//   whole_run_bench [--sizes 1000,10000,100000] [--rounds 3] [--cli [NAME=]PATH]... [--keep DIR]
//                   [--modes first,repeat] [--in-process 1]
//
// --cli replaces the quorvane-update next to this build; given more than once, the
// programs run side by side (an older build against a newer one, say).
#include "cli/CliServices.h"
#include "cli/SampleSite.h"
#include "cli/UnattendedRun.h"
#include "cli/WorkingFolder.h"
#include "files/ForcedTimesFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <vector>

extern char **environ;

namespace {

void fail(const QString &text)
{
    std::fprintf(stderr, "whole_run_bench: %s\n", text.toLocal8Bit().constData());
    std::exit(2);
}

// Test fixtures only: plain writes, a folder of 100,000 pages is made in seconds.
void writePlain(const QString &path, const Text &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        fail(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

// A working folder as a site keeper's looks between runs: the roster, the members'
// pages from the last download, a few forced times, the repository's templates.
void makeSite(const QString &folder, int count)
{
    if (QString error = initWorkingFolder(folder); !error.isEmpty())
        fail(error);
    const Workspace ws(folder);
    const QDir templates(QStringLiteral(QUORVANE_SOURCE_DIR "/templates"));
    for (const QString &name : templates.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile::remove(ws.templateFile(name));
        if (!QFile::copy(templates.filePath(name), ws.templateFile(name)))
            fail(QStringLiteral("cannot copy the template %1").arg(name));
    }

    const MemberTable members = sampleMembers(count, "http://example.invalid/times/");
    // invalidchrs.dat built in memory: one group per unsafe alias, as the editor adds them.
    Text invalid;
    for (const MemberRecord &m : members) {
        if (IsUnsafeAlias(m.Alias))
            invalid += assignAliasNumberIn(invalid, m.Alias).data;
    }
    writePlain(ws.invalidChars(), invalid);
    const SafeNameTable names(invalid);
    for (const MemberRecord &m : members) {
        const Text name = names(m.Alias);
        writePlain(ws.download(toDisplay(name) + QStringLiteral(".html")), sampleTimesPage(m.Alias, m.Times) + "\r\n");
    }
    if (QString error = WriteRoster(ws.roster(), members, RosterOrder::Table); !error.isEmpty())
        fail(error);

    Settings settings;
    settings.PtMax = 0;      // "300"
    settings.Penalty = 7;    // "1 hour"
    settings.TableAlign = 1; // "Center"
    settings.KeepPages = 1;  // "Do not download new pages"
    settings.ShowWRs = 0;
    settings.Rank123 = 1;
    if (QString error = writeSettingsFile(ws.settings(), settings); !error.isEmpty())
        fail(error);
    for (int i = 0; i < 20; ++i) {
        const MemberRecord &m = members[std::size_t(i) * members.size() / 20];
        if (QString error = SetForcedTime(ws.times(), m.Alias, i % LevelCount, i % DifficultyCount, "1:23");
            !error.isEmpty())
            fail(error);
    }
}

// The backups come from the first run on a folder; a later run finds them unchanged.
void removeBackups(const QString &folder)
{
    QDir download(Workspace(folder).file(QStringLiteral("download")));
    for (const QString &name : download.entryList({QStringLiteral("*.txt")}, QDir::Files))
        download.remove(name);
}

// The child: what `quorvane-update run` does, from the load to the finish. Prints the
// milliseconds from the load to the end and the peak memory in kB.
int runChild(const QString &folder, const QString &logPath)
{
    std::FILE *log = std::fopen(logPath.toLocal8Bit().constData(), "w");
    if (!log)
        fail(QStringLiteral("cannot write %1").arg(logPath));
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    {
        CliServices ui(RetryPolicy(RetryPolicy::defaultWaitsMs(), false), log);
        finished = runUnattended(folder, ui).outcome == RunEnd::Outcome::Finished && ui.failures().isEmpty();
    }
    const qint64 ms = clock.elapsed();
    std::fclose(log);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %ld\n", static_cast<long long>(ms), usage.ru_maxrss);
    return finished ? 0 : 1;
}

struct ChildResult {
    double wallMs = 0;
    double cpuMs = 0; // user and system: less swayed by a busy machine than the wall time
    double maxRssKb = 0;
    QByteArray output;
};

// Runs argv with standard output and error in out; returns once it ends.
pid_t start(char *const argv[], const char *out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, out, O_WRONLY | O_APPEND, 0644);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The launcher: `--launch OUT META program args...` runs the program and writes its
// wall time, CPU time, peak memory and exit status to META. Linux carries a process's
// peak memory over an exec, so a run started from this big process would report this
// process's size; started from the small launcher it reports its own. Plain system
// calls only, to stay small.
int launch(char **argv)
{
    const char *out = argv[2];
    const char *meta = argv[3];
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = start(argv + 4, out);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 2;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    std::FILE *f = std::fopen(meta, "w");
    if (!f)
        return 2;
    std::fprintf(f, "%.3f %.3f %ld %d\n", (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6,
                 (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
                     + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3,
                 usage.ru_maxrss, status);
    return std::fclose(f) == 0 ? 0 : 2;
}

// Runs args through the launcher, with the program's output in outPath.
ChildResult spawn(const QStringList &args, const QString &outPath)
{
    // What earlier runs left unwritten goes to the disk first: the program syncs its few
    // data files, and a sync queued behind another run's gigabytes of writeback would
    // time the disk, not the run (0.3 s against 1.1 s at 10,000 members here).
    ::sync();
    const QString metaPath = outPath + QStringLiteral(".meta");
    QStringList all{QCoreApplication::applicationFilePath(), QStringLiteral("--launch"), outPath, metaPath};
    all += args;
    std::vector<QByteArray> bytes;
    for (const QString &a : all)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t pid = start(argv.data(), "/dev/null");
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("cannot run %1").arg(args.join(QLatin1Char(' '))));

    ChildResult r;
    QFile meta(metaPath);
    const QList<QByteArray> fields = meta.open(QIODevice::ReadOnly) ? meta.readAll().split(' ') : QList<QByteArray>();
    r.wallMs = fields.value(0).toDouble();
    r.cpuMs = fields.value(1).toDouble();
    r.maxRssKb = fields.value(2).toDouble();
    const int childStatus = fields.value(3).trimmed().toInt();
    QFile f(outPath);
    if (f.open(QIODevice::ReadOnly))
        r.output = f.readAll();
    if (fields.size() != 4 || !WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
        fail(QStringLiteral("%1 did not finish cleanly (status %2); its output is in %3")
                 .arg(args.join(QLatin1Char(' ')))
                 .arg(childStatus)
                 .arg(outPath));
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Samples {
    std::vector<double> wall, inner, cpu, rss;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 4 && std::strcmp(argv[1], "--launch") == 0)
        return launch(argv);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return runChild(args[2], args[3]);

    std::vector<int> sizes = {1000, 10000, 100000};
    int rounds = 3;
    std::vector<std::pair<QString, QString>> clis; // name, path
    QString keep;
    // A "first" run writes every member's backup; later runs find the backups unchanged.
    QStringList modes = {QStringLiteral("first"), QStringLiteral("repeat")};
    bool inProcess = true;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args[i + 1].split(QLatin1Char(',')))
                sizes.push_back(s.toInt());
        } else if (args[i] == QLatin1String("--rounds")) {
            rounds = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--cli")) {
            const QString value = args[i + 1];
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            clis.emplace_back(eq > 0 ? value.left(eq) : QFileInfo(value).fileName(),
                              eq > 0 ? value.mid(eq + 1) : value);
        } else if (args[i] == QLatin1String("--modes")) {
            modes = args[i + 1].split(QLatin1Char(','));
        } else if (args[i] == QLatin1String("--in-process")) {
            inProcess = args[i + 1] != QLatin1String("0");
        } else if (args[i] == QLatin1String("--keep")) {
            keep = args[i + 1];
        } else {
            fail(QStringLiteral("unknown option %1").arg(args[i]));
        }
    }
    if (clis.empty()) {
        const QString next =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/quorvane-update"));
        if (QFileInfo(next).isExecutable())
            clis.emplace_back(QStringLiteral("quorvane-update"), next);
        else
            std::printf("(no quorvane-update at %s: the in-process runs only)\n", next.toLocal8Bit().constData());
    }
    std::map<QString, QString> cliPaths;
    for (const auto &[name, path] : clis) {
        if (!QFileInfo(path).isExecutable())
            fail(QStringLiteral("%1 is not a program").arg(path));
        cliPaths[name] = path;
    }

    QTemporaryDir temp;
    const QString root = keep.isEmpty() ? temp.path() : QDir(keep).absolutePath();
    std::map<int, QString> folders;
    for (int n : sizes) {
        QElapsedTimer clock;
        clock.start();
        folders[n] = QDir(root).filePath(QStringLiteral("site-%1").arg(n));
        QDir(folders[n]).removeRecursively();
        makeSite(folders[n], n);
        std::printf("made the folder for %d members in %.1f s\n", n, clock.elapsed() / 1000.0);
        std::fflush(stdout);
    }

    QStringList kinds;
    if (inProcess)
        kinds << QStringLiteral("in-process");
    for (const auto &c : clis)
        kinds << c.first;
    std::map<std::tuple<int, QString, QString>, Samples> samples;
    std::map<int, std::vector<double>> floors; // io_floor's wall ms, per size
    const QString self = QCoreApplication::applicationFilePath();
    // Repeated runs alone: one unmeasured run first writes the backups they find.
    if (!modes.contains(QStringLiteral("first")) && !kinds.isEmpty()) {
        for (int n : sizes) {
            const QString out = QDir(root).filePath(QStringLiteral("out-%1.txt").arg(n));
            if (kinds.first() == QLatin1String("in-process"))
                spawn({self, QStringLiteral("--child"), folders[n], QDir(root).filePath("log.txt")}, out);
            else
                spawn({cliPaths[kinds.first()], QStringLiteral("run"), QStringLiteral("--dir"), folders[n]}, out);
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (int n : sizes) {
            for (const QString &mode : modes) {
                for (const QString &kind : kinds) {
                    const QString &folder = folders[n];
                    if (mode == QLatin1String("first"))
                        removeBackups(folder);
                    const QString out = QDir(root).filePath(QStringLiteral("out-%1.txt").arg(n));
                    Samples &s = samples[{n, mode, kind}];
                    if (kind == QLatin1String("in-process")) {
                        const ChildResult r =
                            spawn({self, QStringLiteral("--child"), folder, QDir(root).filePath("log.txt")}, out);
                        const QList<QByteArray> fields = r.output.trimmed().split(' ');
                        s.wall.push_back(r.wallMs);
                        s.inner.push_back(fields.value(0).toDouble());
                        s.cpu.push_back(r.cpuMs);
                        s.rss.push_back(r.maxRssKb);
                    } else {
                        const ChildResult r =
                            spawn({cliPaths[kind], QStringLiteral("run"), QStringLiteral("--dir"), folder}, out);
                        s.wall.push_back(r.wallMs);
                        s.cpu.push_back(r.cpuMs);
                        s.rss.push_back(r.maxRssKb);
                    }
                }
            }
            // The floor, right after the runs it is compared with, on the files they left.
            const ChildResult r = spawn(
                {QStringLiteral(QUORVANE_IO_FLOOR), folders[n], QDir(root).filePath(QStringLiteral("floor-%1").arg(n))},
                QDir(root).filePath(QStringLiteral("floor-%1.txt").arg(n)));
            floors[n].push_back(r.wallMs);
        }
        std::printf("round %d of %d done\n", round + 1, rounds);
        std::fflush(stdout);
    }

    std::printf("\nmedians of %d rounds (wall: the whole child process; run: load to finish; cpu: user and "
                "system)\n",
                rounds);
    std::printf("%9s  %-6s  %-15s  %10s  %10s  %10s  %10s\n", "members", "run", "how", "wall ms", "run ms", "cpu ms",
                "peak MB");
    for (int n : sizes)
        for (const QString &mode : modes)
            for (const QString &kind : kinds) {
                const Samples &s = samples[{n, mode, kind}];
                const QByteArray inner =
                    s.inner.empty() ? QByteArray("-") : QByteArray::number(median(s.inner), 'f', 1);
                std::printf("%9d  %-6s  %-15s  %10.1f  %10s  %10.1f  %10.1f\n", n, mode.toLatin1().constData(),
                            kind.toLatin1().constData(), median(s.wall), inner.constData(), median(s.cpu),
                            median(s.rss) / 1024.0);
            }

    std::printf("\nagainst the floor (one read per download/ file, one write per upload/ file; medians)\n");
    std::printf("%9s  %10s  %-6s  %-15s  %8s\n", "members", "floor ms", "run", "how", "ratio");
    for (int n : sizes)
        for (const QString &mode : modes)
            for (const QString &kind : kinds) {
                const double floor = median(floors[n]);
                const double wall = median(samples[{n, mode, kind}].wall);
                std::printf("%9d  %10.1f  %-6s  %-15s  %7.2fx\n", n, floor, mode.toLatin1().constData(),
                            kind.toLatin1().constData(), floor > 0 ? wall / floor : 0);
            }

    std::printf("\ntime ratios between neighbouring sizes (medians of wall and cpu)\n");
    for (std::size_t i = 1; i < sizes.size(); ++i)
        for (const QString &mode : modes)
            for (const QString &kind : kinds) {
                const Samples &a = samples[{sizes[i - 1], mode, kind}];
                const Samples &b = samples[{sizes[i], mode, kind}];
                const auto ratio = [](double x, double y) { return x > 0 ? y / x : 0; };
                std::printf("%d -> %d members, %-6s %-15s wall x%.2f  cpu x%.2f\n", sizes[i - 1], sizes[i],
                            mode.toLatin1().constData(), kind.toLatin1().constData(),
                            ratio(median(a.wall), median(b.wall)), ratio(median(a.cpu), median(b.cpu)));
            }

    // The memory goal in the decimal units it is set in: 1,000 bytes per member and
    // 60,000,000 bytes (ru_maxrss counts kibibytes).
    std::printf("\npeak memory under 1 KB per member plus 60 MB (medians, decimal MB):\n");
    for (int size : sizes)
        for (const QString &mode : modes)
            for (const QString &kind : kinds) {
                const double peak = median(samples[{size, mode, kind}].rss) * 1024.0 / 1e6;
                const double budget = size * 1000.0 / 1e6 + 60;
                std::printf("  %8d  %-6s %-15s %7.1f of %7.1f MB  %s\n", size, mode.toLatin1().constData(),
                            kind.toLatin1().constData(), peak, budget, peak < budget ? "met" : "MISSED");
            }

    if (std::find(sizes.begin(), sizes.end(), 10000) != sizes.end()) {
        std::printf("\n10,000 members under 1 s and 200 MB, first and repeated runs:\n");
        for (const QString &kind : kinds) {
            bool met = true;
            for (const QString &mode : modes) {
                const Samples &s = samples[{10000, mode, kind}];
                met = met && median(s.wall) < 1000 && median(s.rss) < 200 * 1024;
            }
            std::printf("  %-15s %s\n", kind.toLatin1().constData(), met ? "met" : "MISSED");
        }
    }
    return 0;
}
