// Where an unattended run finds the FTP password, run as cron runs it: a fresh HOME,
// no terminal, and no session bus address.
#include "files/LineFile.h"
#include "files/Netrc.h"
#include "files/SettingsFile.h"
#include "state/PasswordStore.h"
#include "support/TestFtpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
struct Result {
    int exitCode = -1;
    QString out, err;
};

// The command line in an environment of only these variables (env -i), its standard
// input closed.
Result runBare(const QStringList &args, const QMap<QString, QString> &vars)
{
    QProcess p;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(QUORVANE_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

struct Site {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("site"));
    QString home = dir.filePath(QStringLiteral("home"));
    QString runtime = dir.filePath(QStringLiteral("runtime"));
    TestFtpServer ftp;

    // A demo folder whose tavro.htm goes to the test server as its user, with no
    // password saved anywhere.
    bool make(const std::function<void(Settings &)> &change = {})
    {
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (runBare({QStringLiteral("demo"), folder}, {{QStringLiteral("HOME"), home}}).exitCode != 0 || !ftp.start({}))
            return false;
        const QString path = QDir(folder).filePath(QStringLiteral("settings.dat"));
        Settings s;
        applySettingsFile(readWholeFile(path).data, s);
        s.Server = "127.0.0.1:" + Text::number(ftp.port());
        s.Username = ftp.options().user.toLatin1();
        s.Tavro = 1;
        if (change)
            change(s);
        Text file = formatSettings(s);
        if (!s.Password.isEmpty()) // hand-edited: the password in clear on line 3
            file.replace("\r\n\r\n", "\r\n" + s.Password + "\r\n");
        return writeFileAtomic(path, file).ok();
    }
    Result run(const QString &command = QStringLiteral("run"))
    {
        QStringList args{command, QStringLiteral("--dir"), folder};
        if (command == QLatin1String("run"))
            args << QStringLiteral("--retry-waits") << QString();
        return runBare(args, {{QStringLiteral("HOME"), home}, {QStringLiteral("XDG_RUNTIME_DIR"), runtime}});
    }
    void writeNetrc(const Text &text) const
    {
        const QString path = QDir(home).filePath(QStringLiteral(".netrc"));
        ASSERT_TRUE(writeFileAtomic(path, text).ok());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

// The socket of the test's D-Bus session (scripts/run-tests.sh), or empty.
QString sessionBusSocket()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.startsWith(QLatin1String("unix:path=")))
        return {};
    return address.mid(10).section(QLatin1Char(','), 0, 0);
}

PasswordResult storeWait(const std::function<void(PasswordStore &, PasswordStore::Done)> &job)
{
    ensureCoreApplication();
    PasswordStore store;
    std::optional<PasswordResult> result;
    job(store, [&](const PasswordResult &r) { result = r; });
    waitUntil([&] { return result.has_value(); }, 15000);
    return result.value_or(PasswordResult{});
}
} // namespace

TEST(UnattendedPassword, WithNoPasswordAnywhereTheRunNeverLogsIn)
{
    struct Case {
        const char *name;
        const char *command;
        Text netrc;
        int emptyAllowed;
        bool logsIn;
    } cases[] = {
        {"nothing anywhere", "run", "", 0, false},
        {"check, nothing anywhere", "check", "", 0, false},
        {"~/.netrc only for another login", "run", "machine 127.0.0.1 login someone password other\n", 0, false},
        {"~/.netrc only for another host", "run", "machine ftp.example.net login keeper password other\n", 0, false},
        {"settings.dat says the server takes an empty password", "run", "", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        ASSERT_TRUE(site.make([&](Settings &s) { s.EmptyPassword = c.emptyAllowed; }))
            << site.ftp.error().toStdString();
        site.writeNetrc(c.netrc);
        const Text statsBefore = readWholeFile(QDir(site.folder).filePath(QStringLiteral("stats.dat"))).data;

        const Result r = site.run(QString::fromLatin1(c.command));
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(readWholeFile(QDir(site.folder).filePath(QStringLiteral("stats.dat"))).data, statsBefore);
        if (c.logsIn) {
            // The empty password is sent (and refused by this server).
            EXPECT_FALSE(site.ftp.waitForEvents([](const QStringList &e) { return !e.isEmpty(); }).isEmpty());
            continue;
        }
        EXPECT_EQ(r.err.count(QStringLiteral("No FTP password was found")), 1) << r.err.toStdString();
        for (const char *place : {"password store", "line 3 of settings.dat",
                                  "\"machine 127.0.0.1 login keeper password PASSWORD\"", "emptypassword=1"})
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(place))) << place << "\n" << r.err.toStdString();
        waitUntil([] { return false; }, 300); // a connection would be logged by now
        EXPECT_EQ(site.ftp.events(), QStringList());
    }
}

// With no server set there is nothing to log in to: the pages are built and the run
// says why nothing went, rather than asking for a password; nothing was published, so
// it ends as such and stats.dat stays as it was.
TEST(UnattendedPassword, ARunWithNoServerSetBuildsThePagesWithoutAPassword)
{
    Site site;
    ASSERT_TRUE(site.make([](Settings &s) { s.Server.clear(); })) << site.ftp.error().toStdString();
    const QString stats = QDir(site.folder).filePath(QStringLiteral("stats.dat"));
    const Text statsBefore = readWholeFile(stats).data;

    const Result r = site.run();
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_EQ(readWholeFile(stats).data, statsBefore);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no FTP server is set"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("No FTP password was found"))) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(site.folder).filePath(QStringLiteral("upload/tavro.htm"))));
}

// The order of the three places: the store first (reached through the bus socket in
// XDG_RUNTIME_DIR), then settings.dat, then ~/.netrc; a wrong password in a later
// place never hides a right one in an earlier.
TEST(UnattendedPassword, TheFirstPlaceThatHasOneGivesThePassword)
{
    const QString socket = sessionBusSocket();
    if (socket.isEmpty()) {
        if (qEnvironmentVariableIsSet("QUORVANE_REQUIRE_KEYRING"))
            FAIL() << "no D-Bus session with a Secret Service";
        GTEST_SKIP() << "no D-Bus session";
    }
    struct Case {
        const char *name;
        bool inStore;
        const char *inSettings; // line 3
        const char *inNetrc;
    } cases[] = {
        {"the store, reached without the bus address", true, "wrong-one", "wrong-two"},
        {"line 3 of settings.dat", false, nullptr, "wrong-two"},
        {"~/.netrc", false, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        const Text right = "Pa55-word!x";
        ASSERT_TRUE(site.make([&](Settings &s) { s.Password = c.inSettings ? Text(c.inSettings) : right; }));
        site.writeNetrc("machine 127.0.0.1 login keeper password " + (c.inNetrc ? Text(c.inNetrc) : right) + "\n");
        ASSERT_TRUE(QFile::link(socket, QDir(site.runtime).filePath(QStringLiteral("bus"))));
        const QString key = PasswordStore::keyFor(site.folder);
        if (c.inStore) {
            ASSERT_EQ(storeWait([&](PasswordStore &s, auto done) {
                          s.write(key, QString::fromLatin1(right), nullptr, done);
                      }).status,
                      PasswordResult::Ok);
        }

        const Result r = site.run();
        storeWait([&](PasswordStore &s, auto done) { s.remove(key, nullptr, done); });
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(site.ftp.stored(1), QStringList{QStringLiteral("tavro.htm")});
        EXPECT_FALSE(r.err.contains(QString::fromLatin1(right)));
    }
}
