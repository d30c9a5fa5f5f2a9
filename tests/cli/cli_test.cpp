// The command-line runner, driven as cron would drive it: a real process on a real
// working folder.
#include "cli/WorkingFolder.h"
#include "files/LineFile.h"
#include "files/SettingsFile.h"
#include "support/TestFtpServer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>

namespace {
struct Result {
    int exitCode = -1;
    QString out, err;
};

Result runCli(const QStringList &args, const QString &home = QDir::tempPath(), int timeoutMs = 120000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home); // no ~/.netrc of the developer's
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVANE_CLI), args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Every file below the folder with its bytes' hash and modification time.
QMap<QString, QString> snapshot(const QString &folder)
{
    QMap<QString, QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString value = info.lastModified().toString(Qt::ISODateWithMs);
        if (info.isFile())
            value += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(readWholeFile(path).data,
                                                                                     QCryptographicHash::Sha256)
                                                                 .toHex());
        files.insert(QDir(folder).relativeFilePath(path), value);
    }
    return files;
}

void setSettings(const QString &folder, const std::function<void(Settings &)> &change)
{
    const QString path = QDir(folder).filePath(QStringLiteral("settings.dat"));
    Settings s;
    applySettingsFile(readWholeFile(path).data, s);
    change(s);
    ASSERT_TRUE(writeSettingsFile(path, s).isEmpty());
}
} // namespace

TEST(CommandLine, HelpAndVersion)
{
    const Result version = runCli({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("quorvane-update "))) << version.out.toStdString();
    for (const char *command : {"run", "init", "demo"}) {
        const Result help = runCli({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_TRUE(help.out.contains(QStringLiteral("--help"))) << command;
    }
    EXPECT_EQ(runCli({QStringLiteral("frobnicate")}).exitCode, 2);
}

TEST(CommandLine, InitTwiceChangesNothingTheSecondTime)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("site"));
    ASSERT_EQ(runCli({QStringLiteral("init"), QStringLiteral("--dir"), folder}).exitCode, 0);
    for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat", "stats.dat",
                             "templates/tavro.html", "templates/stage.html", "download", "upload"})
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(name)))) << name;
    EXPECT_EQ(readWholeFile(QDir(folder).filePath(QStringLiteral("stats.dat"))).data,
              Text("N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n"));
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("roster.txt"))).size(), 0);

    // A keeper's edit survives a second init, and nothing else is touched either.
    ASSERT_TRUE(writeFileAtomic(QDir(folder).filePath(QStringLiteral("templates/roster.html")), "mine\r\n").ok());
    const auto before = snapshot(folder);
    ASSERT_EQ(runCli({QStringLiteral("init"), QStringLiteral("--dir"), folder}).exitCode, 0);
    EXPECT_EQ(snapshot(folder), before);
}

TEST(CommandLine, RefusesAFolderWithoutRoster)
{
    QTemporaryDir dir;
    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), dir.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("roster.txt"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("roster.txt"))));
}

TEST(CommandLine, DemoRunsThroughToThePages)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 0);
    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList pages = QDir(QDir(folder).filePath(QStringLiteral("upload"))).entryList({QStringLiteral("*.htm")});
    EXPECT_EQ(pages.size(), 33) << "the 32 pages and history.htm: " << pages.join(' ').toStdString();
    const QList<Text> stats = splitLines(readWholeFile(QDir(folder).filePath(QStringLiteral("stats.dat"))).data);
    ASSERT_EQ(stats.size(), 5);
    EXPECT_EQ(stats[2], Text(" 12 "));
    EXPECT_EQ(stats[3], Text(" 0 "));
    EXPECT_EQ(stats[4], Text("0%"));
    // A second demo into the same folder is refused rather than overwriting it.
    EXPECT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 2);
}

TEST(CommandLine, ExitStatusForFailedMembersAndAbortedRuns)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 0);

    // One member's page gone: the run finishes with that member failed.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("download/Kite.html"))));
    Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(readWholeFile(QDir(folder).filePath(QStringLiteral("errors.txt"))).data.startsWith("Kite"));

    // Downloading from a server that is not there, with --on-error abort: aborted.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Text roster = readWholeFile(QDir(folder).filePath(QStringLiteral("roster.txt"))).data;
    roster.replace("http://example.invalid/", "http://127.0.0.1:" + Text::number(port) + "/");
    ASSERT_TRUE(writeFileAtomic(QDir(folder).filePath(QStringLiteral("roster.txt")), roster).ok());
    setSettings(folder, [](Settings &s) { s.KeepPages = 0; });
    const QByteArray statsBefore = readWholeFile(QDir(folder).filePath(QStringLiteral("stats.dat"))).data;
    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder, QStringLiteral("--on-error"),
                QStringLiteral("abort")});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Error during download: "))) << r.err.toStdString();
    EXPECT_EQ(readWholeFile(QDir(folder).filePath(QStringLiteral("stats.dat"))).data, statsBefore);

    // The default retries twice, ignores, and lists every failure: finished with failures.
    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("ignored error"))) << r.err.toStdString();
}

TEST(CommandLine, UploadsWithTheLoginFromNetrc)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 0);
    TestFtpServer ftp;
    ASSERT_TRUE(ftp.start({})) << ftp.error().toStdString();
    setSettings(folder, [&](Settings &s) {
        s.Server = "127.0.0.1:" + Text::number(ftp.port());
        s.Username = ftp.options().user.toLatin1();
        s.Tavro = 1;
    });
    // No password in settings.dat nor in the store: the user's ~/.netrc has it.
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString netrc = QDir(home).filePath(QStringLiteral(".netrc"));
    ASSERT_TRUE(writeFileAtomic(netrc, "machine 127.0.0.1 login " + ftp.options().user.toLatin1() + " password "
                                           + ftp.options().password.toLatin1() + "\n")
                    .ok());
    QFile::setPermissions(netrc, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder}, home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readWholeFile(QDir(ftp.root()).filePath(QStringLiteral("tavro.htm"))).data,
              readWholeFile(QDir(folder).filePath(QStringLiteral("upload/tavro.htm"))).data);
    EXPECT_FALSE(r.err.contains(ftp.options().password));
}

// One copy of the program per working folder: a run is refused while a window holds
// the folder, and takes the folder over once that window has been killed.
TEST(CommandLine, OneCopyPerWorkingFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 0);
    const QString lockFile = QDir(folder).filePath(QStringLiteral("quorvane.lock"));
    EXPECT_FALSE(QFileInfo::exists(lockFile)); // released when the command ends

    QProcess window;
    window.start(QStringLiteral(QUORVANE_WINDOW), {folder});
    ASSERT_TRUE(window.waitForStarted());
    ensureCoreApplication();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(lockFile); }));
    QThread::msleep(300); // the window's start-up, which may write, is over
    const auto before = snapshot(folder);

    const QStringList run{QStringLiteral("run"), QStringLiteral("--dir"), folder};
    Result r = runCli(run);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is in use by another copy of the program (process %1)")
                                   .arg(window.processId())))
        << r.err.toStdString();
    EXPECT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 2);
    EXPECT_EQ(snapshot(folder), before);

    // Killed, the window leaves its lock behind; the next run sees nobody holds it.
    window.kill();
    ASSERT_TRUE(window.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(lockFile));
    r = runCli(run);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockFile));
}

// A server that repeats the password it was sent, with the password from ~/.netrc
// (which the run never stored): the log shows it masked, and nowhere in clear.
TEST(CommandLine, APasswordFromNetrcIsMaskedInEverythingPrinted)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo"));
    ASSERT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 0);
    TestFtpServer ftp;
    TestFtpServer::Options options;
    options.echoPassword = true;
    ASSERT_TRUE(ftp.start(options)) << ftp.error().toStdString();
    setSettings(folder, [&](Settings &s) {
        s.Server = "127.0.0.1:" + Text::number(ftp.port());
        s.Username = ftp.options().user.toLatin1();
        s.Tavro = 1;
    });
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const Text wrong = "Netrc-0nly-w0rd";
    ASSERT_TRUE(writeFileAtomic(QDir(home).filePath(QStringLiteral(".netrc")),
                                "machine 127.0.0.1 login " + ftp.options().user.toLatin1() + " password " + wrong + "\n")
                    .ok());

    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder}, home);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString(); // the upload failed and was ignored
    EXPECT_TRUE(r.err.contains(QStringLiteral("530 Password ******** is wrong."))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QString::fromLatin1(wrong)));
    EXPECT_FALSE(r.out.contains(QString::fromLatin1(wrong)));
}

namespace {
// A demo folder whose settings point at the FTP server, the password in a ~/.netrc.
struct FtpFolder {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("demo"));
    QString home = dir.filePath(QStringLiteral("home"));
    TestFtpServer ftp;

    bool make(const std::function<void(Settings &)> &choose)
    {
        if (runCli({QStringLiteral("demo"), folder}).exitCode != 0 || !ftp.start({}) || !QDir().mkpath(home))
            return false;
        setSettings(folder, [&](Settings &s) {
            s.Server = "127.0.0.1:" + Text::number(ftp.port());
            s.Username = ftp.options().user.toLatin1();
            choose(s);
        });
        const QString netrc = QDir(home).filePath(QStringLiteral(".netrc"));
        QFile::remove(netrc);
        if (!writeFileAtomic(netrc, "machine 127.0.0.1 login " + ftp.options().user.toLatin1() + " password " +
                                        ftp.options().password.toLatin1() + "\n")
                 .ok())
            return false;
        QFile::setPermissions(netrc, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }
    qint64 size(const char *page) const
    {
        return QFileInfo(QDir(folder).filePath(QStringLiteral("upload/") + QLatin1String(page))).size();
    }
};
} // namespace

TEST(CommandLine, DryRunListsWhatWouldGoAndSendsNothing)
{
    FtpFolder f;
    ASSERT_TRUE(f.make([](Settings &s) { s.Tavro = s.Points = 1; })) << f.ftp.error().toStdString();
    const QString manifest = QDir(f.folder).filePath(QStringLiteral("upload-manifest.txt"));

    Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder, QStringLiteral("--dry-run")}, f.home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0].simplified(), QStringLiteral("send %1 tavro.htm").arg(f.size("tavro.htm")));
    EXPECT_EQ(lines[1].simplified(), QStringLiteral("send %1 points.htm").arg(f.size("points.htm")));
    EXPECT_EQ(lines[2], QStringLiteral("Would send 2 file(s), %1 bytes; 0 unchanged. Nothing was sent.")
                            .arg(f.size("tavro.htm") + f.size("points.htm")));
    EXPECT_EQ(f.ftp.events(), QStringList()); // not even a connection
    EXPECT_FALSE(QFile::exists(manifest));

    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder}, f.home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(f.ftp.stored(2).size(), 2);
    const QByteArray recorded = readWholeFile(manifest).data;

    // points.htm shows no run time, so the rebuilt one is the same bytes.
    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder, QStringLiteral("--dry-run")}, f.home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("^unchanged +%1  points.htm$")
                                                      .arg(f.size("points.htm")),
                                                  QRegularExpression::MultilineOption)))
        << r.out.toStdString();
    EXPECT_EQ(readWholeFile(manifest).data, recorded);

    // --all lists every page as one to send.
    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder, QStringLiteral("--dry-run"),
                QStringLiteral("--all")},
               f.home);
    EXPECT_TRUE(r.out.contains(QStringLiteral("; 0 unchanged."))) << r.out.toStdString();
}

TEST(CommandLine, CheckReportsTheServerAndFailsWithExitTwo)
{
    FtpFolder f;
    ASSERT_TRUE(f.make([](Settings &s) {
        s.Directory = 1;
        s.DirectoryText = "www";
    })) << f.ftp.error().toStdString();
    ASSERT_TRUE(QDir(f.ftp.root()).mkpath(QStringLiteral("www")));
    for (const char *name : {"a.htm", "b.htm"})
        ASSERT_TRUE(writeFileAtomic(QDir(f.ftp.root()).filePath(QStringLiteral("www/") + QLatin1String(name)), "x")
                        .ok());

    Result r = runCli({QStringLiteral("check"), QStringLiteral("--dir"), f.folder}, f.home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Logged in to 127.0.0.1:%1 as keeper.\nProtocol: FTP, not encrypted\n"
                                    "Directory: www\nFiles there: 2\n")
                         .arg(f.ftp.port()));
    EXPECT_TRUE(f.ftp.commands(QStringLiteral("STOR")).isEmpty());

    setSettings(f.folder, [](Settings &s) { s.DirectoryText = "gone"; });
    r = runCli({QStringLiteral("check"), QStringLiteral("--dir"), f.folder}, f.home);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("The connection test failed: The server refused the directory "
                                                "\"gone\": 550 ")))
        << r.out.toStdString();
}
