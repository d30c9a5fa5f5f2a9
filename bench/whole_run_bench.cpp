// Whole update runs without a network, as `quorvane-update run` does them: the pages
// already in download/ and kept, nothing chosen for upload, the default templates.
// Each run is a child process of its own, so its wall time and peak memory are its
// own: once in this program (the runner's steps in-process) and once as the real
// quorvane-update. The sizes take turns round after round, so a busy machine weighs
// on all of them alike and the ratios between sizes stay fair.
//
//   whole_run_bench [--sizes 1000,10000,100000] [--rounds 3] [--cli PATH] [--keep DIR]
#include "cli/CliServices.h"
#include "cli/SampleSite.h"
#include "cli/WorkingFolder.h"
#include "data/AppState.h"
#include "data/ForcedTimesFile.h"
#include "data/PasswordStore.h"
#include "data/RosterFile.h"
#include "data/SafeNames.h"
#include "data/SettingsFile.h"
#include "update/UpdateRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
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
    QHash<Text, Text> numbered;
    for (const MemberRecord &m : members) {
        if (IsUnsafeAlias(m.Alias) && !numbered.contains(m.Alias))
            numbered.insert(m.Alias, safeNameIn(invalid, m.Alias));
    }
    for (const MemberRecord &m : members) {
        const Text name = numbered.value(m.Alias, m.Alias);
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
        CliServices ui(CliServices::OnError::RetryThenIgnore, log);
        PasswordStore store;
        AppState state(folder, &store);
        state.LoadAll(ui);
        if (state.settings().Password.isEmpty()) {
            const PasswordResult pw = store.readBlocking(PasswordStore::keyFor(folder));
            if (pw.status == PasswordResult::Ok && !pw.password.isEmpty()) {
                Settings s = state.settings();
                s.Password = fromDisplay(pw.password);
                state.setSettings(s);
            }
        }
        UpdateRun run(state, ui);
        RunOptions options;
        options.eagerPasses = true;
        options.netrcFallback = state.settings().Password.isEmpty();
        run.setOptions(options);
        QObject::connect(&run, &UpdateRun::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
        run.StartUpdate();
        if (run.running())
            QCoreApplication::exec();
        finished = ui.finished() && ui.failures().isEmpty();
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
    double maxRssKb = 0;
    QByteArray output;
};

// Runs argv as a child with its standard output in outPath; wall time and peak memory
// of that child alone.
ChildResult spawn(const QStringList &args, const QString &outPath)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray out = outPath.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, out.constData(), O_WRONLY | O_APPEND, 0644);

    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        fail(QStringLiteral("cannot start %1").arg(args.first()));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        fail(QStringLiteral("lost the child %1").arg(args.first()));
    ChildResult r;
    r.wallMs = double(clock.nsecsElapsed()) / 1e6;
    r.maxRssKb = double(usage.ru_maxrss);
    posix_spawn_file_actions_destroy(&actions);
    QFile f(outPath);
    if (f.open(QIODevice::ReadOnly))
        r.output = f.readAll();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("%1 did not finish cleanly (status %2); its output is in %3")
                 .arg(args.join(QLatin1Char(' ')))
                 .arg(status)
                 .arg(outPath));
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Samples {
    std::vector<double> wall, inner, rss;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return runChild(args[2], args[3]);

    std::vector<int> sizes = {1000, 10000, 100000};
    int rounds = 3;
    QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/quorvane-update"));
    QString keep;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args[i + 1].split(QLatin1Char(',')))
                sizes.push_back(s.toInt());
        } else if (args[i] == QLatin1String("--rounds")) {
            rounds = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--cli")) {
            cli = args[i + 1];
        } else if (args[i] == QLatin1String("--keep")) {
            keep = args[i + 1];
        } else {
            fail(QStringLiteral("unknown option %1").arg(args[i]));
        }
    }
    const bool withCli = QFileInfo(cli).isExecutable();
    if (!withCli)
        std::printf("(no quorvane-update at %s: the in-process runs only)\n", cli.toLocal8Bit().constData());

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

    // A first run writes every member's backup; later runs find the backups unchanged.
    const QStringList modes = {QStringLiteral("first"), QStringLiteral("repeat")};
    const QStringList kinds = withCli ? QStringList{QStringLiteral("in-process"), QStringLiteral("quorvane-update")}
                                      : QStringList{QStringLiteral("in-process")};
    std::map<std::tuple<int, QString, QString>, Samples> samples;
    const QString self = QCoreApplication::applicationFilePath();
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
                        s.rss.push_back(r.maxRssKb);
                    } else {
                        const ChildResult r = spawn({cli, QStringLiteral("run"), QStringLiteral("--dir"), folder}, out);
                        s.wall.push_back(r.wallMs);
                        s.rss.push_back(r.maxRssKb);
                    }
                }
            }
        }
        std::printf("round %d of %d done\n", round + 1, rounds);
        std::fflush(stdout);
    }

    std::printf("\nmedians of %d rounds (wall: the whole child process; run: load to finish)\n", rounds);
    std::printf("%9s  %-6s  %-15s  %10s  %10s  %10s\n", "members", "run", "how", "wall ms", "run ms", "peak MB");
    for (int n : sizes)
        for (const QString &mode : modes)
            for (const QString &kind : kinds) {
                const Samples &s = samples[{n, mode, kind}];
                const QByteArray inner = s.inner.empty() ? QByteArray("-")
                                                         : QByteArray::number(median(s.inner), 'f', 1);
                std::printf("%9d  %-6s  %-15s  %10.1f  %10s  %10.1f\n", n, mode.toLatin1().constData(),
                            kind.toLatin1().constData(), median(s.wall), inner.constData(), median(s.rss) / 1024.0);
            }

    std::printf("\ntime ratios between neighbouring sizes (wall medians)\n");
    for (std::size_t i = 1; i < sizes.size(); ++i)
        for (const QString &mode : modes)
            for (const QString &kind : kinds) {
                const double a = median(samples[{sizes[i - 1], mode, kind}].wall);
                const double b = median(samples[{sizes[i], mode, kind}].wall);
                std::printf("%d -> %d members, %-6s %-15s x%.2f\n", sizes[i - 1], sizes[i],
                            mode.toLatin1().constData(), kind.toLatin1().constData(), a > 0 ? b / a : 0);
            }

    if (std::find(sizes.begin(), sizes.end(), 10000) != sizes.end()) {
        bool met = true;
        for (const QString &mode : modes)
            for (const QString &kind : kinds) {
                const Samples &s = samples[{10000, mode, kind}];
                met = met && median(s.wall) < 1000 && median(s.rss) < 200 * 1024;
            }
        std::printf("\n10,000 members under 1 s and 200 MB: %s\n", met ? "met" : "MISSED");
    }
    return 0;
}
