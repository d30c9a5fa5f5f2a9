// The upload in two figures, on a real working folder of the benchmark site and a local
// FTP server (pyftpdlib on 127.0.0.1):
//
//  1. nightly: two `quorvane-update run`s a minute apart with nothing new (the members'
//     pages kept, "Upload only changed files" on, every page chosen): the files and
//     bytes the second run sends.
//  2. delayed: the upload of every chosen page (--all) through bench/delay_proxy.py,
//     which adds a delay each way, side by side with `lftp mirror -R --parallel=4`
//     sending the same files into an empty directory. Medians of the rounds.
//
//   upload_bench [--members N] [--rounds R] [--delay-ms D] [--only nightly|delayed] [--cli PATH]
#include "cli/SampleSite.h"
#include "cli/WorkingFolder.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/Workspace.h"
#include "run/Uploader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestFtpServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Ends the whole program with status 2, from any depth. Being noreturn, it can close a check in a
// function that must return a value, as in startProxy, with no return after it.
[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "upload_bench: %s\n", text.toLocal8Bit().constData());
    std::exit(2);
}

// Replaces whatever the file held. A write that takes fewer bytes than data holds, or returns -1,
// ends the benchmark like a failed open.
void writePlain(const QString &path, const Text &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        fail(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

// Takes its own copy because sorting reorders it. An odd count gives the middle value, an even one
// the mean of the middle two: 10, 20, 30, 40 gives (20 + 30) / 2 = 25. No values give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The benchmark site: the roster, the members' pages of the last download (kept), the
// repository's templates, every page chosen and only changed files sent.
void makeSite(const QString &folder, int count, const TestFtpServer &ftp)
{
    if (QString error = initWorkingFolder(folder); !error.isEmpty())
        fail(error);
    const Workspace ws(folder);
    const QDir templates(QStringLiteral(QUORVANE_SOURCE_DIR "/templates"));
    for (const QString &name : templates.entryList(QDir::Files)) {
        // QFile::copy refuses to overwrite, so a template already in the folder has to go first.
        QFile::remove(ws.templateFile(name));
        if (!QFile::copy(templates.filePath(name), ws.templateFile(name)))
            fail(QStringLiteral("cannot copy the template %1").arg(name));
    }
    const MemberTable members = sampleMembers(count, "http://example.invalid/times/");
    Text invalid;
    // Each call is given the groups gathered so far and its result is appended to them, so the
    // order of the members matters and the text must be complete before SafeNameTable reads it.
    for (const MemberRecord &m : members)
        if (IsUnsafeAlias(m.Alias))
            invalid += assignAliasNumberIn(invalid, m.Alias).data;
    writePlain(ws.invalidChars(), invalid);
    // Built from the very text just written to the file, so the pages below are stored under names
    // that agree with it.
    const SafeNameTable names(invalid);
    for (const MemberRecord &m : members)
        writePlain(ws.download(toDisplay(names(m.Alias)) + QStringLiteral(".html")),
                   sampleTimesPage(m.Alias, m.Times) + "\r\n");
    if (QString error = WriteRoster(ws.roster(), members, RosterOrder::Table); !error.isEmpty())
        fail(error);

    Settings s;
    s.PtMax = 0;
    s.Penalty = 7;
    s.TableAlign = 1;
    // The members' addresses lie under example.invalid, a name reserved never to resolve, so a run
    // has to work from the pages written above.
    s.KeepPages = 1;
    s.ShowWRs = 0;
    s.Rank123 = 1;
    // The port is known only once the server runs, so it must be started before the site is made.
    // No password is set here: the runs have the .netrc that main writes, and delayed() fills it
    // in itself.
    s.Server = "127.0.0.1:" + Text::number(ftp.port());
    s.Username = ftp.options().user.toLatin1();
    s.Directory = 1;
    // The same directory name that main and emptyRemote create under the server's root.
    s.DirectoryText = "site";
    s.Tavro = s.Tavro2 = s.Stage = s.Diff = s.Leaders = s.Roster = s.Points = s.Pic = 1;
    s.History = 1;
    // The nightly figure rests on this setting; delayed() overrides it with setSendAll.
    s.ChangedOnly = 1;
    if (QString error = writeSettingsFile(ws.settings(), s); !error.isEmpty())
        fail(error);
    // The result of the copy is not looked at, because the check below covers it: if no picture is
    // there afterwards, 20,000 filler bytes take its place, so the upload has a file of that name
    // either way.
    QFile::copy(QStringLiteral(QUORVANE_SOURCE_DIR "/src/gui/images/tavro.jpg"),
                ws.upload(QStringLiteral("tavro.jpg")));
    if (!QFileInfo::exists(ws.upload(QStringLiteral("tavro.jpg"))))
        writePlain(ws.upload(QStringLiteral("tavro.jpg")), QByteArray(20000, 'j'));
}

struct Sent {
    int files = 0;
    qint64 bytes = 0;
};

// One `quorvane-update run`; what reached the server is read from its log.
Sent runOnce(const QString &cli, const QString &folder, const QString &home, TestFtpServer &ftp)
{
    // The server's command list keeps growing over the runs, so the count from before marks where
    // this run begins. With 12 renames before and 15 after, entries 12 to 14 are this run's, which
    // makes 3 files.
    const qsizetype before = ftp.commands(QStringLiteral("RNTO")).size();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Gives the child the home folder holding the benchmark's own .netrc instead of the user's.
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    p.start(cli, {QStringLiteral("run"), QStringLiteral("--dir"), folder});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        fail(QStringLiteral("the run failed: %1").arg(QString::fromLocal8Bit(p.readAllStandardError())));
    Sent sent;
    const QStringList renamed = ftp.commands(QStringLiteral("RNTO"));
    for (qsizetype i = before; i < renamed.size(); ++i) {
        // The last field after a space is the target path, of which only the file name is kept:
        // "RNTO site/a.html" gives "a.html". The size is then taken from the local file of that
        // name in the upload folder.
        const QString name = QFileInfo(renamed[i].section(QLatin1Char(' '), -1)).fileName();
        ++sent.files;
        sent.bytes += QFileInfo(Workspace(folder).upload(name)).size();
    }
    return sent;
}

// Both runs share one folder and one server, and nothing is emptied between them; the second
// figure means something only because the first run's files are still in place.
void nightly(const QString &cli, const QString &folder, const QString &home, TestFtpServer &ftp)
{
    const Sent first = runOnce(cli, folder, home, ftp);
    // The next run shows another minute, as a nightly run does.
    const QTime now = QTime::currentTime();
    // Sleeps until half a second into the next minute. At 42.300 s that is 18,000 - 300 + 500 =
    // 18,200 ms. The result is at least 501 ms, so the unsigned conversion never sees a negative
    // number.
    QThread::msleep(quint64((60 - now.second()) * 1000 - now.msec() + 500));
    const Sent second = runOnce(cli, folder, home, ftp);
    std::printf("nightly run with nothing new, every page chosen:\n");
    std::printf("  first run:             %3d files, %10lld bytes\n", first.files, static_cast<long long>(first.bytes));
    std::printf("  a minute later:        %3d files, %10lld bytes\n", second.files,
                static_cast<long long>(second.bytes));
    std::fflush(stdout);
}

// The delaying proxy in front of the server; returns its port.
int startProxy(QProcess &proxy, int serverPort, double delayMs)
{
    // Only standard error is passed through to the terminal; standard output stays readable here,
    // since the port arrives on it.
    proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proxy.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(QUORVANE_SOURCE_DIR "/bench/delay_proxy.py"), QStringLiteral("--server-port"),
                 QString::number(serverPort), QStringLiteral("--delay-ms"), QString::number(delayMs)});
    if (!proxy.waitForReadyRead(10000))
        fail(QStringLiteral("the delaying proxy did not start"));
    const QByteArray line = proxy.readLine().trimmed();
    if (!line.startsWith("PORT "))
        fail(QStringLiteral("the delaying proxy said %1").arg(QString::fromLatin1(line)));
    // Skips the five characters of "PORT ", so "PORT 40021" gives 40021.
    return line.mid(5).toInt();
}

// Works on the server's folder on disk, not over FTP, so clearing it adds no commands and no
// delay. The directory is made anew because both uploads expect it to exist.
void emptyRemote(const TestFtpServer &ftp)
{
    QDir site(QDir(ftp.root()).filePath(QStringLiteral("site")));
    site.removeRecursively();
    QDir().mkpath(site.path());
}

// Needs a folder in which a run has already filled the upload folder. The files are counted first,
// and each round of either program must then deliver exactly that many or the benchmark stops.
void delayed(const QString &folder, TestFtpServer &ftp, int rounds, double delayMs)
{
    QProcess proxy;
    const int port = startProxy(proxy, ftp.port(), delayMs);

    Settings settings;
    // Starts from the site's own settings, then points them at the proxy's port instead of the
    // server's and adds the password.
    applySettingsFile(readWholeFile(Workspace(folder).settings()).data, settings);
    settings.Server = "127.0.0.1:" + Text::number(port);
    settings.Password = ftp.options().password.toLatin1();

    // lftp gets the very files the upload sends, in a folder of their own.
    const QString mirror = QDir(folder).filePath(QStringLiteral("mirror-source"));
    // lftp mirrors the whole folder, so a leftover file would be sent too and upset the count.
    QDir(mirror).removeRecursively();
    QDir().mkpath(mirror);
    qint64 bytes = 0;
    int files = 0;
    for (const UploadStep &step : UploadSteps(settings, folder)) {
        // A step without a file name has nothing to copy and does not count towards the expected
        // files.
        if (step.file.isEmpty())
            continue;
        const QString from = Workspace(folder).upload(QString::fromLatin1(step.file));
        QFile::copy(from, QDir(mirror).filePath(QString::fromLatin1(step.file)));
        bytes += QFileInfo(from).size();
        ++files;
    }

    ScriptedServices ui;
    const auto ours = [&] {
        emptyRemote(ftp);
        Uploader uploader(folder);
        routeStage(uploader, ui, WindowServices::Bar::Upload);
        uploader.setSendAll(true);
        uploader.setConnections(Uploader::MaxConnections); // as a run uploads
        bool done = false;
        // Connected before the upload starts, so a finish signalled early is not missed.
        QObject::connect(&uploader, &Uploader::finished, [&] { done = true; });
        QElapsedTimer t;
        t.start();
        uploader.UploadPages(settings);
        // The tally is read only once finished has arrived; ten minutes without it counts as a
        // failure.
        if (!waitUntil([&] { return done; }, 600000) || uploader.tally().sent != files)
            fail(QStringLiteral("the upload did not send every file"));
        return t.nsecsElapsed() / 1e6;
    };
    const auto lftp = [&] {
        emptyRemote(ftp);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // cmd:fail-exit makes a failed command end lftp, which the exit code check below relies
        // on. The -R turns the mirror round, from the local folder to the server.
        const QString script =
            QStringLiteral("set ftp:ssl-allow no; set net:max-retries 1; set cmd:fail-exit yes; "
                           "open -u %1,%2 -p %3 127.0.0.1; mirror -R --parallel=4 --no-perms %4 site")
                .arg(ftp.options().user, ftp.options().password)
                .arg(port)
                .arg(mirror);
        // This time includes starting the lftp process, while the clock in ours starts with the
        // Uploader already built.
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("lftp"), {QStringLiteral("-c"), script});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            fail(QStringLiteral("lftp failed: %1").arg(QString::fromLocal8Bit(p.readAll())));
        // Taken before the files are counted, so the check is not part of the time.
        const double ms = t.nsecsElapsed() / 1e6;
        if (QDir(QDir(ftp.root()).filePath(QStringLiteral("site"))).entryList(QDir::Files).size() != files)
            fail(QStringLiteral("lftp did not send every file"));
        return ms;
    };

    // a holds our times and b lftp's, in ms. Three rounds run as ours, lftp, lftp, ours, ours,
    // lftp.
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        // Turns taken, so a busy machine weighs on both alike.
        if (r % 2 == 0) {
            a.push_back(ours());
            b.push_back(lftp());
        } else {
            b.push_back(lftp());
            a.push_back(ours());
        }
    }
    // Stopped and waited for here, so the child has ended before its QProcess is destroyed.
    proxy.kill();
    proxy.waitForFinished(5000);
    std::printf("every chosen page (%d files, %.1f MB) through a proxy adding %.0f ms each way, median of %d:\n", files,
                bytes / 1e6, delayMs, rounds);
    std::printf("  quorvane upload (--all):        %8.1f ms\n", median(a));
    std::printf("  lftp mirror -R --parallel=4:    %8.1f ms\n", median(b));
    // Below 1 means the quorvane upload was faster: 900 ms against 1200 ms prints 0.75x.
    std::printf("  ratio:                          %8.2fx\n", median(a) / median(b));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int members = 10000, rounds = 3;
    double delayMs = 25;
    QString only;
    QString cli = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/quorvane-update"));
    // Options come in pairs of name and value, so a last name without a value is not looked at.
    // Rounds are held to at least 1, which also covers text that is not a number, as toInt gives 0
    // for it.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--members"))
            members = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--delay-ms"))
            delayMs = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--cli"))
            cli = args[i + 1];
        else
            fail(QStringLiteral("unknown option %1").arg(args[i]));
    }
    if (!QFileInfo(cli).isExecutable())
        fail(QStringLiteral("no quorvane-update at %1 (--cli PATH)").arg(cli));

    TestFtpServer ftp;
    if (!ftp.start({}))
        fail(ftp.error());
    QDir(ftp.root()).mkpath(QStringLiteral("site"));
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("site"));
    const QString home = temp.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QString netrc = QDir(home).filePath(QStringLiteral(".netrc"));
    writePlain(netrc, "machine 127.0.0.1 login " + ftp.options().user.toLatin1() + " password "
                          + ftp.options().password.toLatin1() + "\n");
    // The file holds a password, and programs that read .netrc commonly refuse one that others can
    // read.
    QFile::setPermissions(netrc, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    makeSite(folder, members, ftp);
    std::printf("site: %d members\n", members);

    // Either branch makes at least one run, which delayed() depends on for the files it sends.
    if (only.isEmpty() || only == QLatin1String("nightly"))
        nightly(cli, folder, home, ftp);
    else
        runOnce(cli, folder, home, ftp); // the pages, for the delayed upload
    if (only.isEmpty() || only == QLatin1String("delayed"))
        delayed(folder, ftp, rounds, delayMs);
    return 0;
}
