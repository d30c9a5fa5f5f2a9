// The command-line runner, driven as cron would drive it: a real process on a real
// working folder.
#include "cli/WorkingFolder.h"
#include "files/FileWrite.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/Workspace.h"
#include "support/SmallFileSystem.h"
#include "support/TestFtpServer.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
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
            value += QLatin1Char(' ')
                     + QString::fromLatin1(
                         QCryptographicHash::hash(readWholeFile(path).data, QCryptographicHash::Sha256).toHex());
        files.insert(QDir(folder).relativeFilePath(path), value);
    }
    return files;
}

// Short waits between retries, so that a test of failures takes seconds.
const QStringList QuickRetries{QStringLiteral("--retry-waits"), QStringLiteral("0.05,0.05")};

QString demoFolder(const QTemporaryDir &dir)
{
    const QString folder = dir.filePath(QStringLiteral("demo"));
    EXPECT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 0);
    return folder;
}

Text readIn(const QString &folder, const char *name)
{
    return readWholeFile(QDir(folder).filePath(QString::fromLatin1(name))).data;
}

// The demo's members fetched from server instead of their kept pages: each is served
// the page the demo wrote for it; returns the members' paths on the server.
QList<QByteArray> serveDemoPages(const QString &folder, TestHttpServer &server)
{
    const Workspace ws(folder);
    Text roster = readIn(folder, "roster.txt");
    roster.replace("http://example.invalid/", server.url("/"));
    EXPECT_TRUE(writeFileAtomic(ws.roster(), roster).ok());
    QList<QByteArray> paths;
    const MemberTable members = *ReadRoster(ws.roster());
    for (const MemberRecord &m : members) {
        const QByteArray path = m.Page.mid(m.Page.indexOf("/times/"));
        Text page = readWholeFile(ws.download(toDisplay(SafeName(ws.invalidChars(), m.Alias)) + ".html")).data;
        page.chop(2);
        server.serve(path, page);
        paths << path;
    }
    return paths;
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
        // The command's own help, under the program's name rather than its path.
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: quorvane-update %1 ").arg(QLatin1String(command))))
            << help.out.toStdString();
    }
    // Usage errors are refusals, as cron should see them.
    const QList<QStringList> usageErrors{
        {QStringLiteral("frobnicate")},
        {QStringLiteral("run"), QStringLiteral("--frobnicate")},
        {QStringLiteral("run"), QStringLiteral("--dir")},
        {QStringLiteral("run"), QStringLiteral("--retry-waits"), QStringLiteral("soon")},
        {QStringLiteral("init"), QStringLiteral("--on-error"), QStringLiteral("abort")},
        {QStringLiteral("demo"), QStringLiteral("-x"), QStringLiteral("somewhere")},
    };
    for (const QStringList &args : usageErrors) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << args.join(' ').toStdString();
    }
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

// A made folder has no server yet: check says where to set it rather than looking up a
// host, and the made folders' settings leave no box a run needs empty.
TEST(CommandLine, CheckOnAMadeFolderSaysNoServerIsSet)
{
    QTemporaryDir dir;
    for (const char *command : {"init", "demo"}) {
        const QString folder = dir.filePath(QString::fromLatin1(command));
        const QStringList make = QByteArray(command) == "init"
                                     ? QStringList{QStringLiteral("init"), QStringLiteral("--dir"), folder}
                                     : QStringList{QStringLiteral("demo"), folder};
        ASSERT_EQ(runCli(make).exitCode, 0) << command;
        const Result r = runCli({QStringLiteral("check"), QStringLiteral("--dir"), folder});
        EXPECT_EQ(r.exitCode, 2) << command;
        EXPECT_TRUE(r.out.contains(QStringLiteral("No FTP server is set (Settings tab)")))
            << command << ": " << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("not found"))) << r.out.toStdString();
        Settings s;
        ASSERT_TRUE(applySettingsFile(readWholeFile(QDir(folder).filePath(QStringLiteral("settings.dat"))).data, s).ok)
            << command;
        EXPECT_TRUE(s.Server.isEmpty() && s.Username.isEmpty()) << command;
        EXPECT_TRUE(s.PtMax >= 0 && s.Penalty >= 0 && s.TableAlign >= 0) << command;
    }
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
    r = runCli(QStringList{QStringLiteral("run"), QStringLiteral("--dir"), folder, QStringLiteral("--on-error"),
                           QStringLiteral("abort")}
               + QuickRetries);
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Error during download: "))) << r.err.toStdString();
    EXPECT_EQ(readWholeFile(QDir(folder).filePath(QStringLiteral("stats.dat"))).data, statsBefore);

    // The default retries twice, ignores, and lists every failure: finished with failures.
    r = runCli(QStringList{QStringLiteral("run"), QStringLiteral("--dir"), folder} + QuickRetries);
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
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("is in use by another copy of the program (process %1)").arg(window.processId())))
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

// A lock file that a power cut or a kill left broken names no live holder: the next
// run takes it over and says so. One that names a live process still holds the folder.
TEST(CommandLine, AStaleLockFileIsTakenOverAndALiveOneIsKept)
{
    QTemporaryDir dir;
    const QString folder = demoFolder(dir);
    const QString lockFile = QDir(folder).filePath(QStringLiteral("quorvane.lock"));
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(10000));
    const QByteArray self = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8();

    struct Case {
        const char *what;
        QByteArray text;
        bool stale;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"junk", "\x01\xff garbage\n\n", true},
        {"process 0", "0\nquorvane-update\n" + host + "\n", true},
        {"a process that has ended", QByteArray::number(gone.processId()) + "\nquorvane-update\n" + host + "\n", true},
        {"a live process", QByteArray::number(QCoreApplication::applicationPid()) + "\n" + self + "\n" + host + "\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(lockFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder});
        if (c.stale) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("\"%1\" was stale").arg(lockFile))) << r.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(lockFile));
        } else {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_TRUE(r.err.contains(QStringLiteral("is in use by another copy of the program (process %1)")
                                           .arg(QCoreApplication::applicationPid())))
                << r.err.toStdString();
            EXPECT_FALSE(r.err.contains(QStringLiteral("was stale")));
            EXPECT_EQ(readWholeFile(lockFile).data, c.text);
        }
    }
}

// download/, upload/ or templates/ as a link to another folder: run, check and init
// refuse the working folder by name, and nothing is written or deleted on either side.
TEST(CommandLine, AFolderThatIsALinkIsRefusedAndNeverWrittenThrough)
{
    QTemporaryDir dir, elsewhere;
    const QString folder = demoFolder(dir);
    writeFileAtomic(QDir(elsewhere.path()).filePath(QStringLiteral("keeper.html")), "mine\r\n");
    for (const char *name : {"download", "upload", "templates"}) {
        SCOPED_TRACE(name);
        const QString sub = QDir(folder).filePath(QString::fromLatin1(name));
        const QString aside = sub + QStringLiteral(".real");
        ASSERT_TRUE(QDir().rename(sub, aside));
        ASSERT_TRUE(QFile::link(elsewhere.path(), sub));
        const auto before = snapshot(folder);
        const auto beforeElsewhere = snapshot(elsewhere.path());
        for (const char *command : {"run", "check", "init"}) {
            const Result r = runCli({QString::fromLatin1(command), QStringLiteral("--dir"), folder});
            EXPECT_EQ(r.exitCode, 2) << command;
            EXPECT_TRUE(r.err.contains(QStringLiteral("\"%1\" is a symbolic link.").arg(sub))) << r.err.toStdString();
        }
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(snapshot(elsewhere.path()), beforeElsewhere);
        ASSERT_TRUE(QFile::remove(sub));
        ASSERT_TRUE(QDir().rename(aside, sub));
    }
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
    ASSERT_TRUE(
        writeFileAtomic(QDir(home).filePath(QStringLiteral(".netrc")),
                        "machine 127.0.0.1 login " + ftp.options().user.toLatin1() + " password " + wrong + "\n")
            .ok());

    const Text statsBefore = readIn(folder, "stats.dat");
    const Result r = runCli(QStringList{QStringLiteral("run"), QStringLiteral("--dir"), folder} + QuickRetries, home);
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString(); // the log-in was refused: nothing published
    EXPECT_EQ(readIn(folder, "stats.dat"), statsBefore);
    EXPECT_TRUE(r.err.contains(QStringLiteral("530 Password ******** is wrong."))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QString::fromLatin1(wrong)));
    EXPECT_FALSE(r.out.contains(QString::fromLatin1(wrong)));
}

// What publishes nothing ends with exit status 2 and leaves stats.dat alone: a
// refused log-in (tried three times in all, never once per file), a remote directory
// that is not there (nothing lands in the log-in directory instead), a certificate
// nobody trusted (asked nowhere, tried once), a server that hangs up on every file
// (three log-ins in all), an account that may not rename (stopped at the first file,
// nothing of ours left there).
TEST(CommandLine, ARunThatPublishesNothingIsRefused)
{
    QTemporaryDir certs;
    const TestCertificate cert = makeTestCertificate(certs.path(), QStringLiteral("site"),
                                                     QStringLiteral("/CN=127.0.0.1"), QStringLiteral("IP:127.0.0.1"));
    struct Case {
        const char *name;
        TestFtpServer::Tls tls;
        const char *password;  // in ~/.netrc
        const char *directory; // empty: none
        int logins;            // PASS commands the server sees
        int connects;
        const char *said;
        const char *perm = nullptr; // the account's rights; none given: all
        bool stor421 = false;       // every file is answered 421 and the connection closed
    } cases[] = {
        {"wrong password", TestFtpServer::Tls::None, "wrong-password", "", 3, 3, "refused the log-in"},
        {"missing remote directory", TestFtpServer::Tls::None, nullptr, "no/such/dir", 1, 1,
         "refused the directory \"no/such/dir\""},
        {"untrusted certificate", TestFtpServer::Tls::Explicit, nullptr, "", 0, 1, "was not accepted"},
        {"421 to every file", TestFtpServer::Tls::None, nullptr, "", 3, 3, "3 times in this run", nullptr, true},
        {"no right to rename", TestFtpServer::Tls::None, nullptr, "", 1, 1,
         "The server does not allow renaming files: 550 ", "elradwMT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = demoFolder(dir);
        TestFtpServer ftp;
        TestFtpServer::Options options;
        options.tls = c.tls;
        options.certificate = cert;
        options.perm = QString::fromLatin1(c.perm);
        ASSERT_TRUE(ftp.start(options)) << ftp.error().toStdString();
        ftp.setFault(TestFtpServer::Fault::Stor421, c.stor421);
        setSettings(folder, [&](Settings &s) {
            s.Server =
                (c.tls == TestFtpServer::Tls::None ? "" : "ftpes://") + Text("127.0.0.1:") + Text::number(ftp.port());
            s.Username = ftp.options().user.toLatin1();
            s.Directory = *c.directory ? 1 : 0;
            s.DirectoryText = c.directory;
            s.Tavro = s.Stage = s.Diff = s.Points = 1;
        });
        const QString home = dir.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(writeFileAtomic(QDir(home).filePath(QStringLiteral(".netrc")),
                                    "machine 127.0.0.1 login " + ftp.options().user.toLatin1() + " password "
                                        + (c.password ? Text(c.password) : ftp.options().password.toLatin1()) + "\n")
                        .ok());
        const Text statsBefore = readIn(folder, "stats.dat");

        const Result r =
            runCli(QStringList{QStringLiteral("run"), QStringLiteral("--dir"), folder} + QuickRetries, home);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(readIn(folder, "stats.dat"), statsBefore);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.said))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Nothing was uploaded"))) << r.err.toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                return ftp.commands(QStringLiteral("PASS")).size() >= c.logins
                       && ftp.events().count(QStringLiteral("CONNECT")) >= c.connects;
            },
            10000));
        waitUntil([] { return false; }, 300); // one more would show by now
        EXPECT_EQ(ftp.commands(QStringLiteral("PASS")).size(), c.logins);
        EXPECT_EQ(ftp.events().count(QStringLiteral("CONNECT")), c.connects);
        if (!c.stor421 && !c.perm) {
            EXPECT_EQ(ftp.commands(QStringLiteral("STOR")), QStringList());
        }
        EXPECT_EQ(QDir(ftp.root()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// Retries are counted per member whatever the server says: a page that answers 500
// and 503 in turn is asked for three times, with the promised waits between, and then
// ignored; a 404 is asked for once. The run goes on and reports both members.
TEST(CommandLine, RetriesAreCountedPerStepWithWaitsBetween)
{
    QTemporaryDir dir;
    const QString folder = demoFolder(dir);
    TestHttpServer server;
    const QList<QByteArray> paths = serveDemoPages(folder, server);
    server.cycle(paths[3], {{500, "Internal Server Error"}, {503, "Service Unavailable"}});
    server.answer(paths[5], 404, "Not Found");
    setSettings(folder, [](Settings &s) { s.KeepPages = 0; });
    const MemberTable members = *ReadRoster(Workspace(folder).roster());

    QElapsedTimer clock;
    clock.start();
    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder, QStringLiteral("--retry-waits"),
                             QStringLiteral("0.4,0.8")});
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(server.requestCount(paths[3]), 3);
    EXPECT_EQ(server.requestCount(paths[5]), 1);
    EXPECT_EQ(server.requestCount(paths[0]), 1);
    EXPECT_GE(ms, 1200); // both waits were kept
    EXPECT_LT(ms, 20000);
    EXPECT_EQ(r.err.count(QStringLiteral("Retrying in")), 2) << r.err.toStdString();

    // The summary names both, and the report says why, one line each.
    const QString fourth = toDisplay(members[3].Alias), sixth = toDisplay(members[5].Alias);
    EXPECT_TRUE(r.err.contains(QStringLiteral("12 in the run, 10 fetched, 2 not fetched (%1, %2)").arg(fourth, sixth)))
        << r.err.toStdString();
    const QString report = QString::fromUtf8(readIn(folder, "run-report.txt"));
    EXPECT_TRUE(report.contains(QRegularExpression(
        QStringLiteral("(^|\n)%1: not fetched \\(HTTP 50[03] [A-Za-z ]+\\); incomplete page").arg(fourth))))
        << report.toStdString();
    EXPECT_TRUE(report.contains(sixth + QStringLiteral(": not fetched (HTTP 404 Not Found); incomplete page")))
        << report.toStdString();
}

// A full disk fails every page for the same reason: its retries are spent on the first
// page alone, not on each of the site's pages in turn (minutes of waits for nothing).
TEST(CommandLine, AFullDiskIsRetriedOnceNotPageByPage)
{
    SmallFileSystem fs(16 * 1024 * 1024);
    if (!fs.mounted())
        GTEST_SKIP() << fs.whyNot().toStdString();
    const QString folder = fs.file(QStringLiteral("demo"));
    ASSERT_EQ(runCli({QStringLiteral("demo"), folder}).exitCode, 0);
    const Text stats = readIn(folder, "stats.dat");
    fs.fill();
    // Room for the lock and the small files, none for a page.
    QFile filler(fs.file(QString::fromLatin1(SmallFileSystem::FillerName)));
    ASSERT_TRUE(filler.resize(filler.size() - 12 * 1024));

    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder, QStringLiteral("--retry-waits"),
                             QStringLiteral("0.05,0.05")});
    fs.makeRoom();
    EXPECT_NE(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
    // The first page is tried three times, each later one once (and each is listed
    // once more among the failures at the end).
    EXPECT_EQ(r.err.count(QStringLiteral("Cannot create tavro.htm:")), 3 + 1) << r.err.toStdString();
    for (const char *page : {"tavro2.htm", "stage21.htm", "records.xml"})
        EXPECT_EQ(r.err.count(QStringLiteral("Cannot create %1:").arg(QLatin1String(page))), 1 + 1) << page;
    EXPECT_GT(r.err.count(QStringLiteral("Ignored: the same failure was just retried in vain.")), 10)
        << r.err.toStdString();
    EXPECT_EQ(readIn(folder, "stats.dat"), stats);
}

// A damaged settings.dat is repaired with defaults, which must not be published: the
// run stops at once, says which file and where the faulty one went, and touches
// neither the pages of the last run nor anything else it would write.
TEST(CommandLine, RepairedDataIsNotRunUnattended)
{
    QTemporaryDir dir;
    const QString folder = demoFolder(dir);
    const QList<Text> lines = splitLines(readIn(folder, "settings.dat"));
    Text shortened;
    for (int i = 0; i < 10; ++i)
        shortened += lines[i] + "\r\n";
    ASSERT_TRUE(writeFileAtomic(QDir(folder).filePath(QStringLiteral("settings.dat")), shortened).ok());
    const auto downloadBefore = snapshot(QDir(folder).filePath(QStringLiteral("download")));
    const Text statsBefore = readIn(folder, "stats.dat");

    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("settings.dat was faulty"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("faultysettings.txt"))) << r.err.toStdString();
    EXPECT_EQ(snapshot(QDir(folder).filePath(QStringLiteral("download"))), downloadBefore);
    EXPECT_EQ(readIn(folder, "stats.dat"), statsBefore);
    EXPECT_EQ(QDir(QDir(folder).filePath(QStringLiteral("upload"))).entryList(QDir::Files), QStringList());
    // The defaults it was repaired with would fetch every page anew; once the keeper
    // has put the setting back, the folder runs.
    Settings repaired;
    applySettingsFile(readIn(folder, "settings.dat"), repaired);
    EXPECT_EQ(repaired.KeepPages, 0);
    setSettings(folder, [](Settings &s) { s.KeepPages = 1; });
    EXPECT_EQ(runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder}).exitCode, 0);
}

// Into a log file the runner writes each phase once with a time stamp, and then its
// summary, never a line per member, however many there are.
TEST(CommandLine, ALogFileGetsPhasesNotMembers)
{
    QTemporaryDir dir;
    const QString folder = demoFolder(dir);
    const Workspace ws(folder);
    // 3000 members, each with a copy of the first demo member's page.
    const MemberTable demo = *ReadRoster(ws.roster());
    const Text page = readWholeFile(ws.download(toDisplay(SafeName(ws.invalidChars(), demo[0].Alias)) + ".html")).data;
    MemberTable members;
    for (int i = 0; i < 3000; ++i) {
        MemberRecord m = demo[0];
        m.Alias = "Runner" + Text::number(i);
        members.push_back(m);
        ASSERT_TRUE(writeFileReplace(ws.download(toDisplay(m.Alias) + ".html"), page).ok());
    }
    ASSERT_TRUE(WriteRoster(ws.roster(), members, RosterOrder::Table).isEmpty());

    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), folder}); // stderr is a pipe
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_LT(lines.size(), 20) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Runner1"))) << r.err.toStdString();
    const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    for (const QString &line : lines)
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    for (const char *phase : {"Finding times", "Calculating", "Creating pages"})
        EXPECT_EQ(r.err.count(QRegularExpression(QStringLiteral(" %1\n").arg(QLatin1String(phase)))), 1) << phase;
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Members: 3000 in the run, the pages of the last run kept; none failed.")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Pages written: 34."))); // the site's 32 and the history's two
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
        if (!writeFileAtomic(netrc, "machine 127.0.0.1 login " + ftp.options().user.toLatin1() + " password "
                                        + ftp.options().password.toLatin1() + "\n")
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
    EXPECT_EQ(lines[0].simplified(), QStringLiteral("send %1 tavro.htm (new)").arg(f.size("tavro.htm")));
    EXPECT_EQ(lines[1].simplified(), QStringLiteral("send %1 points.htm (new)").arg(f.size("points.htm")));
    EXPECT_EQ(lines[2], QStringLiteral("Would send 2 file(s), %1 bytes; 0 unchanged. Nothing was sent.")
                            .arg(f.size("tavro.htm") + f.size("points.htm")));
    // One listing of the directory, nothing written.
    EXPECT_EQ(f.ftp.commands(QStringLiteral("MLSD")).size(), 1);
    for (const char *verb : {"STOR", "DELE", "RNFR", "RNTO", "MKD"})
        EXPECT_EQ(f.ftp.commands(QLatin1String(verb)), QStringList()) << verb;
    EXPECT_FALSE(QFile::exists(manifest));

    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder}, f.home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(f.ftp.stored(2).size(), 2);
    const QByteArray recorded = readWholeFile(manifest).data;

    // points.htm shows no run time, so the rebuilt one is the same bytes.
    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder, QStringLiteral("--dry-run")}, f.home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(
        QRegularExpression(QStringLiteral("^unchanged +%1  points.htm  \\(unchanged\\)$").arg(f.size("points.htm")),
                           QRegularExpression::MultilineOption)))
        << r.out.toStdString();
    EXPECT_EQ(readWholeFile(manifest).data, recorded);

    // --all lists every page as one to send.
    r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder, QStringLiteral("--dry-run"),
                QStringLiteral("--all")},
               f.home);
    EXPECT_TRUE(r.out.contains(QStringLiteral("; 0 unchanged."))) << r.out.toStdString();
}

namespace {
// The runner as it would run the given number of seconds from now (libfaketime), so
// that its pages show another minute.
Result runCliLater(int seconds, const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // libfaketime is preloaded ahead of everything: a build with AddressSanitizer must
    // not refuse to start for that.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("faketime"),
            QStringList{QStringLiteral("-f"), QStringLiteral("+%1s").arg(seconds), QStringLiteral(QUORVANE_CLI)}
                + args);
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The names a dry run lists as "send".
QStringList listedToSend(const QString &out)
{
    QStringList names;
    for (const QString &line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("send ")))
            names << line.simplified().section(QLatin1Char(' '), 2, 2);
    return names;
}
} // namespace

TEST(CommandLine, ANightWithNothingNewSendsTheMainPageAloneAndTheDryRunSaysSo)
{
    if (QStandardPaths::findExecutable(QStringLiteral("faketime")).isEmpty())
        GTEST_SKIP() << "faketime is not installed (scripts/setup.sh test)";
    FtpFolder f;
    ASSERT_TRUE(f.make([](Settings &s) {
        s.Tavro = s.Tavro2 = s.Stage = s.Diff = s.Leaders = s.Roster = s.Points = 1;
        s.History = 1;
    })) << f.ftp.error().toStdString();
    const QStringList run{QStringLiteral("run"), QStringLiteral("--dir"), f.folder};
    Result r = runCli(run, f.home);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qsizetype first = f.ftp.stored(34).size();
    ASSERT_EQ(first, 34); // 31 pages, history and feed

    // A minute later: the pages differ from the server's copies in their time alone.
    r = runCliLater(60, run + QStringList{QStringLiteral("--dry-run")}, f.home);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(listedToSend(r.out), QStringList{QStringLiteral("tavro.htm")}) << r.out.toStdString();
    const std::pair<const char *, const char *> kept[] = {
        {"stage1.htm", "only the date"}, {"history.htm", "only the date"}, {"records.xml", "unchanged"}};
    for (const auto &[page, why] : kept)
        EXPECT_TRUE(r.out.contains(QRegularExpression(
            QStringLiteral("^unchanged +\\d+  %1  \\(%2\\)$").arg(QLatin1String(page), QLatin1String(why)),
            QRegularExpression::MultilineOption)))
            << page << '\n'
            << r.out.toStdString();

    r = runCliLater(60, run, f.home);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(f.ftp.stored(first + 1).mid(first), QStringList{QStringLiteral("tavro.htm")});

    // A page deleted on the server goes again, and the dry run says so first.
    ASSERT_TRUE(QFile::remove(QDir(f.ftp.root()).filePath(QStringLiteral("stage3.htm"))));
    r = runCliLater(120, run + QStringList{QStringLiteral("--dry-run")}, f.home);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList listed = listedToSend(r.out);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("tavro.htm"), QStringLiteral("stage3.htm")})) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("stage3.htm  (missing on the server)"))) << r.out.toStdString();
    r = runCliLater(120, run, f.home);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(f.ftp.stored(first + 3).mid(first + 1), listed);
}

// A manifest over its cap is neither read nor replaced: every page goes, and the
// keeper is told why it will go again next time.
TEST(CommandLine, AManifestOverItsCapIsRefusedWithAMessage)
{
    FtpFolder f;
    ASSERT_TRUE(f.make([](Settings &s) { s.Tavro = s.Points = 1; })) << f.ftp.error().toStdString();
    const QString manifest = QDir(f.folder).filePath(QStringLiteral("upload-manifest.txt"));
    {
        QFile big(manifest);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(16 * 1024 * 1024 + 1)); // sparse: costs no disk
    }
    const Result r = runCli({QStringLiteral("run"), QStringLiteral("--dir"), f.folder}, f.home);
    EXPECT_EQ(f.ftp.stored(2).size(), 2);
    EXPECT_TRUE((r.out + r.err)
                    .contains(QStringLiteral(
                        "\"upload-manifest.txt\" is too large (over 16 MB), so it is neither read nor replaced.")))
        << (r.out + r.err).toStdString();
    EXPECT_EQ(QFileInfo(manifest).size(), 16 * 1024 * 1024 + 1);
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
        ASSERT_TRUE(
            writeFileAtomic(QDir(f.ftp.root()).filePath(QStringLiteral("www/") + QLatin1String(name)), "x").ok());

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
