// The window's part in unattended runs: the ~/.netrc line it writes is the one the next
// command-line run logs in with, and the Update tab tells once of an unattended run
// that did not finish cleanly.
#include "DemoFolder.h"
#include "WindowFixture.h"
#include "files/FileWrite.h"
#include "files/LineFile.h"
#include "gui/UnattendedDialog.h"
#include "run/RunHistory.h"
#include "support/TestFtpServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimeEdit>
#include <sys/stat.h>

// Checks that what the window and its unattended dialog write to disk works for runs started
// without them, using a local FTP server, the command-line program and the account's own crontab.
// The tests share one temporary home, m_home, which is set up before the first of them runs. A
// .netrc left by one test is still there for the next, so a test that depends on that file first
// writes or removes it. Each test builds its own demo folder and puts files that the window should
// find at its start in place before opening it.
class WindowUnattendedTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Qt Test calls this once, ahead of the first test. The child process later gets the same path
    // as its HOME, so window and command line meet in one .netrc.
    void initTestCase()
    {
        // ~/.netrc and the window's own settings go to a home of the test's.
        qputenv("HOME", m_home.path().toLocal8Bit());
        // When this variable is set, Qt looks for settings there instead of in .config under HOME,
        // so changing HOME alone would not be enough.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void theNetrcLineTheWindowWritesIsUsedByTheNextCommandLineRun()
    {
        TestFtpServer ftp;
        QVERIFY2(ftp.start({}), qPrintable(ftp.error()));
        WindowFixture f;
        QCOMPARE(makeDemoFolder(f.dir.path()), QString());
        const QString netrc = QDir(m_home.path()).filePath(QStringLiteral(".netrc"));
        // Another line of the keeper's, and an old entry for this server and login.
        QVERIFY(writeFileAtomic(netrc, "machine other.net login x password y\nmachine 127.0.0.1 login "
                                           + ftp.options().user.toLatin1() + " password old\n")
                    .ok());
        f.open();
        Settings s = f.state->settings();
        s.Server = "127.0.0.1:" + Text::number(ftp.port());
        s.Username = ftp.options().user.toLatin1();
        s.Password = ftp.options().password.toLatin1(); // as typed, not saved anywhere
        // With this one page chosen, the upload at the end has exactly one file to show,
        // tavro.htm.
        s.Tavro = 1;
        f.state->setSettings(s);
        QTest::mouseClick(f.find<QPushButton>("cmdSaveSettings"), Qt::LeftButton);
        f.settle();

        // The button opens the dialog; here it is shown without a modal answerer closing it.
        QTest::mouseClick(f.find<QPushButton>("cmdUnattended"), Qt::LeftButton);
        QTRY_COMPARE(f.answerer.dialogs, QStringList{QStringLiteral("dlgUnattended")});
        UnattendedDialog dialog(*f.state, f.window->services());
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        auto *source = dialog.findChild<QLabel *>(QStringLiteral("lblPasswordSource"));
        QTRY_VERIFY2(source->text().contains(QStringLiteral("~/.netrc")), qPrintable(source->text()));
        // The answer, longer than "Looking for the password...", is shown whole.
        QTRY_VERIFY2(source->height() >= source->heightForWidth(source->width()),
                     qPrintable(QStringLiteral("%1 px for %2 px of text")
                                    .arg(source->height())
                                    .arg(source->heightForWidth(source->width()))));

        // The answer is queued before the click, so it is ready whenever the question comes up.
        f.answerer.answers = {QMessageBox::Yes};
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cmdWriteNetrc")), Qt::LeftButton);
        QTRY_COMPARE(f.answerer.seen.size(), 1);
        const ModalAnswerer::Seen &asked = f.answerer.seen.first();
        QVERIFY2(asked.informative.contains(netrc), qPrintable(asked.informative));
        // The question shows the line to be written with eight asterisks for the password. The
        // real one must appear neither here nor in the dialog's label.
        QVERIFY2(asked.informative.contains(QStringLiteral("machine 127.0.0.1 login keeper password ********")),
                 qPrintable(asked.informative));
        QVERIFY(!asked.informative.contains(ftp.options().password));
        // The whole file is compared: the other server's line stays first and unchanged, and the
        // old entry is replaced, not joined by a second. Readers of .netrc take the first match,
        // so a leftover "password old" would win.
        QCOMPARE(QString::fromLatin1(readWholeFile(netrc).data),
                 QStringLiteral("machine other.net login x password y\nmachine 127.0.0.1 login keeper password %1\n")
                     .arg(ftp.options().password));
        QVERIFY(!source->text().contains(ftp.options().password));

        // The next unattended run, as cron would start it, logs in with that line.
        f.close();
        // The child gets HOME and PATH and nothing else of the test's environment, so no display
        // or session bus address is passed on to it.
        QProcess cli;
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(QUORVANE_CLI), {QStringLiteral("run"), QStringLiteral("--dir"), f.dir.path()});
        // This wait blocks without running an event loop, so the FTP server has to answer the
        // child without help from this thread.
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QCOMPARE(ftp.stored(1), QStringList{QStringLiteral("tavro.htm")});
    }

    void aNewNetrcIsPrivateFromTheStart()
    {
        WindowFixture f;
        QCOMPARE(makeDemoFolder(f.dir.path()), QString());
        const QString netrc = QDir(m_home.path()).filePath(QStringLiteral(".netrc"));
        // An existing file would bring its own mode along, and this test is about a newly created
        // one. The result is not checked because the file may well be missing.
        QFile::remove(netrc);
        f.open();
        Settings s = f.state->settings();
        s.Server = "ftp.example.net"; // the demo folder has no server or account of its own
        s.Username = "demo";
        s.Password = "secret";
        f.state->setSettings(s);
        UnattendedDialog dialog(*f.state, f.window->services());
        dialog.show();
        f.answerer.answers = {QMessageBox::Yes};
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cmdWriteNetrc")), Qt::LeftButton);
        // Mode and contents are read as soon as the name exists, with no further wait. A file
        // created as 0644 and narrowed afterwards, or filled in later, could be caught here half
        // done.
        QTRY_VERIFY(QFile::exists(netrc));
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(netrc).constData(), &st), 0);
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600, read and write
        // for the owner alone.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(readWholeFile(netrc).data, QByteArray("machine ftp.example.net login demo password secret\n"));
    }

    // "Run every night at" writes the same crontab line as "schedule", and Off removes it.
    void theNightlyRunIsSetAndRemovedFromTheDialog()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
            QSKIP("no crontab");
        // The crontab belongs to the account, not to HOME, so the temporary home does not separate
        // test processes here; the lock does. It is declared before the restore guard and so
        // destroyed after it: the old crontab is back before another process gets its turn.
        QLockFile lock(QDir::temp().filePath(QStringLiteral("quorvane-crontab-test.lock")));
        QVERIFY(lock.tryLock(120000)); // a lock of a test that died is taken over
        // Closing the input lets "crontab -" see the end of the new table. A non-zero exit gives
        // an empty result, which is also how "crontab -l" reports that there is no table.
        const auto crontab = [](const QStringList &args, const QByteArray &input = {}) {
            QProcess p;
            p.start(QStringLiteral("crontab"), args);
            p.write(input);
            p.closeWriteChannel();
            p.waitForFinished(10000);
            return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
        };
        const QByteArray saved = crontab({QStringLiteral("-l")});
        // Runs on every return, including the one a failed QVERIFY makes. An empty saved table is
        // restored by removing the test's.
        const auto restore = qScopeGuard([&] {
            if (saved.isEmpty())
                crontab({QStringLiteral("-r")});
            else
                crontab({QStringLiteral("-")}, saved);
        });
        // A line that is not the program's, to show that setting and removing the nightly run
        // leave it alone.
        crontab({QStringLiteral("-")}, "0 1 * * * /bin/true\n");

        WindowFixture f;
        QCOMPARE(makeDemoFolder(f.dir.path()), QString());
        f.open();
        UnattendedDialog dialog(*f.state, f.window->services());
        dialog.show();
        auto *nightly = dialog.findChild<QCheckBox *>(QStringLiteral("chkNightly"));
        auto *at = dialog.findChild<QTimeEdit *>(QStringLiteral("tmeNightly"));
        auto *apply = dialog.findChild<QPushButton *>(QStringLiteral("cmdApplySchedule"));
        QVERIFY(!nightly->isChecked());
        nightly->setChecked(true);
        at->setTime(QTime(2, 40));
        QTest::mouseClick(apply, Qt::LeftButton);
        // Trimming drops the last newline, which would otherwise count as a third, empty line.
        // Cron puts the minute first, so 02:40 is written as "40 2".
        const QList<QByteArray> lines = crontab({QStringLiteral("-l")}).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QByteArray("0 1 * * * /bin/true"));
        QVERIFY2(lines[1].startsWith("40 2 * * * ") && lines[1].endsWith(" --scheduled"), lines[1].constData());
        QVERIFY2(dialog.findChild<QLabel *>(QStringLiteral("lblSchedule"))->text().contains(QStringLiteral("02:40")),
                 qPrintable(dialog.findChild<QLabel *>(QStringLiteral("lblSchedule"))->text()));

        nightly->setChecked(false);
        QTest::mouseClick(apply, Qt::LeftButton);
        // Compared untrimmed: the table must be back to its starting text, final newline included.
        QCOMPARE(crontab({QStringLiteral("-l")}), QByteArray("0 1 * * * /bin/true\n"));
        QVERIFY(f.answerer.seen.isEmpty());
    }

    // Told once, in a line on the Update tab, with its report a click away.
    void anUnattendedRunThatFailedIsToldOnceOnTheUpdateTab()
    {
        WindowFixture f;
        QCOMPARE(makeDemoFolder(f.dir.path()), QString());
        RunHistoryEntry night;
        night.started = QDateTime::currentDateTime().addSecs(-3600);
        night.startedBy = QStringLiteral("schedule");
        night.outcome = QStringLiteral("unpublished");
        night.members = 12;
        // Entry and log are written before the window opens, as a run in the night would have left
        // them. The outcome "unpublished" is the word the line on the tab repeats in brackets.
        QVERIFY(RunHistory::append(f.dir.path(), night).ok());
        QVERIFY(writeFileAtomic(f.path(QStringLiteral("unattended.log")),
                                "==== run started x ====\nThe server refused the log-in: 530\n")
                    .ok());

        f.open();
        auto *line = f.find<QLabel>("lblUnattendedRun");
        QVERIFY(line->isVisible());
        QVERIFY2(line->text().contains(QStringLiteral("did not finish (unpublished)")), qPrintable(line->text()));
        QTest::mouseClick(f.find<QPushButton>("cmdUnattendedReport"), Qt::LeftButton);
        QTRY_COMPARE(f.answerer.dialogs, QStringList{QStringLiteral("dlgUnattendedReport")});
        QVERIFY(f.answerer.dialogTexts.first().contains(QStringLiteral("The server refused the log-in: 530")));
        QVERIFY(f.answerer.seen.isEmpty()); // a line, not a box

        QTest::mouseClick(f.find<QPushButton>("cmdHistory"), Qt::LeftButton);
        QTRY_COMPARE(f.answerer.dialogs.size(), 2);
        QCOMPARE(f.answerer.dialogs.last(), QStringLiteral("dlgRunHistory"));

        f.open(); // the next start says nothing more of it
        // Nothing here takes the entry out of the history, so the silence must come from
        // remembering that it was told. The label is looked up again because the earlier pointer
        // came from the previous window.
        QVERIFY(!f.find<QLabel>("lblUnattendedRun")->isVisible());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc code has to be included here, after
// the class.
QTEST_MAIN(WindowUnattendedTest)
#include "window_unattended_test.moc"
