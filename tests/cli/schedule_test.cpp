// The nightly run: the real crontab (root's own, saved and put back) and the systemd
// units checked by systemd-analyze, for folders whose names need quoting.
#include "files/LineFile.h"
#include "run/RunHistory.h"
#include "state/Schedule.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// Stays at status -1 until run() fills it in, so a default-built value can't pass for a successful
// exit.
struct Ran {
    int status = -1;
    QString out, err;
};

// Runs a program to its end and returns its exit code and both outputs. An empty env means the
// test's own environment is inherited, so a caller who wants a bare one must put at least one
// variable in it.
Ran run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
        const QByteArray &input = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(input);
    // Closing the channel gives the child end of file. Without it "crontab -" would go on waiting
    // for more lines until the timeout.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The user's crontab as it was before the test, put back after it; one test at a time
// (the window's tests use the same lock).
class SavedCrontab
{
public:
    SavedCrontab() : m_lock(QDir::temp().filePath(QStringLiteral("quorvane-crontab-test.lock")))
    {
        EXPECT_TRUE(m_lock.tryLock(120000)); // a lock of a test that died is taken over
        const Ran r = run(QStringLiteral("crontab"), {QStringLiteral("-l")});
        // A non-zero exit from "crontab -l" is taken as "this user has none". The destructor then
        // removes the table instead of installing an empty one.
        m_had = r.status == 0;
        m_text = r.out.toLocal8Bit();
    }
    ~SavedCrontab()
    {
        if (m_had)
            run(QStringLiteral("crontab"), {QStringLiteral("-")}, {}, m_text);
        else
            run(QStringLiteral("crontab"), {QStringLiteral("-r")});
    }

private:
    // Members are destroyed after the destructor's body has run, so the lock is let go only once
    // the old crontab is back.
    QLockFile m_lock;
    bool m_had = false;
    QByteArray m_text;
};

QStringList crontabLines()
{
    QStringList lines = run(QStringLiteral("crontab"), {QStringLiteral("-l")}).out.split(QLatin1Char('\n'));
    // The output's final newline yields an empty last item; dropping empty items makes the list's
    // size the number of real lines.
    lines.removeAll(QString());
    return lines;
}
} // namespace

TEST(Schedule, ACrontabLinePerFolderRunsAsCronRunsIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        GTEST_SKIP() << "no crontab (apt-get install cron)";
    // Must exist before the first write to the crontab: a failing ASSERT returns from the test,
    // and this object's destructor still restores the table.
    const SavedCrontab saved;
    const QString foreign = QStringLiteral("0 1 * * * /bin/true # the keeper's own");
    ASSERT_EQ(run(QStringLiteral("crontab"), {QStringLiteral("-")}, {}, foreign.toUtf8() + '\n').status, 0);

    QTemporaryDir dir;
    // The apostrophe, the spaces and $HOME each break a different kind of careless quoting: an
    // unquoted path is split, double quotes expand the variable, and plain single quotes end at
    // the apostrophe.
    const QString a = dir.filePath(QStringLiteral("it's my site $HOME"));
    const QString b = dir.filePath(QStringLiteral("other"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path()); // no user manager's socket there: crontab
    const QString cli = QStringLiteral(QUORVANE_CLI);
    for (const QString &folder : {a, b})
        ASSERT_EQ(run(cli, {QStringLiteral("demo"), folder}, env).status, 0);

    const Ran setA = run(
        cli, {QStringLiteral("schedule"), QStringLiteral("--dir"), a, QStringLiteral("--at"), QStringLiteral("03:15")},
        env);
    EXPECT_EQ(setA.status, 0) << setA.err.toStdString();
    EXPECT_TRUE(setA.out.contains(QStringLiteral("every night at 03:15 (crontab)"))) << setA.out.toStdString();
    // The hour is given with one digit here. Cron puts minutes first, so 4:05 has to come out as
    // "5 4 * * *".
    EXPECT_EQ(
        run(cli,
            {QStringLiteral("schedule"), QStringLiteral("--dir"), b, QStringLiteral("--at"), QStringLiteral("4:05")},
            env)
            .status,
        0);
    // Setting a folder again replaces its line.
    EXPECT_EQ(
        run(cli,
            {QStringLiteral("schedule"), QStringLiteral("--dir"), a, QStringLiteral("--at"), QStringLiteral("02:30")},
            env)
            .status,
        0);
    const QStringList lines = crontabLines();
    // Two folders and the foreign line make three. Folder a was set twice, so its 03:15 line must
    // be gone; the 02:30 one stands last, after b's. This is an ASSERT because the lines are
    // indexed below.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], foreign);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("5 4 * * * "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("30 2 * * * "))) << lines[2].toStdString();
    EXPECT_TRUE(run(cli, {QStringLiteral("schedule"), QStringLiteral("--dir"), a}, env)
                    .out.contains(QStringLiteral("every night at 02:30")));

    // The command of the line, as cron's shell runs it: no terminal, no session bus,
    // nothing but what cron sets.
    const QString command = lines[2].section(QLatin1Char(' '), 5);
    QProcessEnvironment cron;
    // HOME differs from folder a's path, so a $HOME expanded by the shell would send the command
    // to some other folder and the log read below would not be there.
    cron.insert(QStringLiteral("HOME"), dir.path());
    cron.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    cron.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    const Ran nightly = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, cron);
    EXPECT_EQ(nightly.status, 0) << nightly.err.toStdString();
    EXPECT_EQ(nightly.err, QString()); // all of it went to the log
    const QByteArray log = readWholeFile(QDir(a).filePath(QStringLiteral("unattended.log"))).data;
    EXPECT_TRUE(log.startsWith("==== run started ")) << log.constData();
    EXPECT_TRUE(log.contains("Members: 12 in the run")) << log.constData();
    const QList<RunHistoryEntry> history = RunHistory::read(a);
    // Neither creating the demo folder nor the schedule commands may leave an entry; the one
    // expected comes from the nightly command.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].startedBy, QStringLiteral("schedule"));

    const Ran offA = run(cli, {QStringLiteral("schedule"), QStringLiteral("--dir"), a, QStringLiteral("--off")}, env);
    EXPECT_EQ(offA.status, 0) << offA.err.toStdString();
    // lines is still the list taken before --off, so this checks that only a's line went and that
    // b's is unchanged to the letter.
    EXPECT_EQ(crontabLines(), (QStringList{foreign, lines[1]}));
    EXPECT_TRUE(run(cli, {QStringLiteral("schedule"), QStringLiteral("--dir"), a}, env)
                    .out.contains(QStringLiteral("No nightly run")));
}

// The log of scheduled runs keeps the last runs only.
TEST(Schedule, TheLogKeepsTheLastRuns)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("site"));
    ASSERT_EQ(run(QStringLiteral(QUORVANE_CLI), {QStringLiteral("demo"), folder}).status, 0);
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(run(QStringLiteral(QUORVANE_CLI),
                      {QStringLiteral("run"), QStringLiteral("--dir"), folder, QStringLiteral("--scheduled")})
                      .status,
                  0);
    const QByteArray log = readWholeFile(QDir(folder).filePath(QStringLiteral("unattended.log"))).data;
    // Twelve runs leave ten headers, the two oldest having been dropped from the log, while the
    // run history still holds all twelve.
    EXPECT_EQ(log.count("==== run started "), 10);
    EXPECT_EQ(RunHistory::read(folder).size(), 12);
}

TEST(Schedule, SystemdUnitsPassVerifyAndNameTheFolderAsSystemdEscapesIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
        GTEST_SKIP() << "no systemd-analyze";
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString units = home + QStringLiteral("/.config/systemd/user");
    ASSERT_TRUE(QDir().mkpath(units));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The XDG rules want the runtime directory open to its owner alone, mode 0700.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Built from nothing, so the tester's own XDG_CONFIG_HOME or bus address can't lead
    // systemd-analyze to other units.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));

    // Each name carries characters that unit files or unit names treat specially: % starts a
    // specifier, $ a variable, and quotes, spaces and backslashes affect word splitting. In an
    // escaped path "/" becomes "-", so a real hyphen must be written \x2d: /srv/my-site gives
    // srv-my\x2dsite. The folders are never created, as only the texts are checked.
    for (const QString &name : {QStringLiteral("site"), QStringLiteral("my-site's \"100%\" $HOME"),
                                QStringLiteral(".hidden/caf\u00e9 \\ x")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = dir.filePath(name);
        // The system's own tool supplies the expected value, so the test holds no escaping table
        // of its own; trimmed() takes off the newline it prints.
        const Ran escaped = run(QStringLiteral("systemd-escape"), {QStringLiteral("--path"), folder});
        EXPECT_EQ(Schedule::systemdEscapePath(folder), escaped.out.trimmed());
        const Schedule::Units u = Schedule::unitTexts(QStringLiteral(QUORVANE_CLI), folder, QTime(3, 15));
        // With Persistent=true a run missed while the machine was off is made up when the timer is
        // next started.
        EXPECT_TRUE(u.timer.contains(QStringLiteral("Persistent=true")));
        const QString base = QDir(units).filePath(Schedule::unitName(folder));
        // Both files share one base name, because a timer that names no unit starts the service
        // called the same as itself.
        QFile service(base + QStringLiteral(".service")), timer(base + QStringLiteral(".timer"));
        ASSERT_TRUE(service.open(QIODevice::WriteOnly) && timer.open(QIODevice::WriteOnly));
        service.write(u.service.toUtf8());
        timer.write(u.timer.toUtf8());
        // Closing flushes QFile's buffer; before that systemd-analyze could read empty or cut-off
        // units.
        service.close();
        timer.close();
        const Ran verify =
            run(QStringLiteral("systemd-analyze"),
                {QStringLiteral("verify"), QStringLiteral("--user"), timer.fileName(), service.fileName()}, env);
        EXPECT_EQ(verify.status, 0) << verify.err.toStdString() << u.service.toStdString();
        // The verifier can print a warning and still exit with 0, so its error output must be
        // empty as well.
        EXPECT_EQ(verify.err.trimmed(), QString()) << u.service.toStdString();
    }
}
