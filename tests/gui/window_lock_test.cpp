// One copy of the program per working folder, as the window meets it: a second window
// is refused before it touches anything; a running unattended run is named as such.
#include "WindowFixture.h"
#include "files/FolderLock.h"
#include "gui/WorkingFolder.h"
#include "net/WindowChannel.h"
#include "support/TestHttpServer.h"

#include <QProcess>
#include <optional>

namespace {
const QString AlreadyOpen = QStringLiteral("This working folder is already open in another window.");

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
}
} // namespace

class WindowLockTest : public QObject
{
    Q_OBJECT

private slots:
    // The real program on an empty folder that another copy holds: it says so and
    // creates nothing, not even the files every first start makes.
    void secondWindowTouchesNothing()
    {
        QTemporaryDir dir;
        FolderLock other(dir.path());
        QCOMPARE(other.acquire(), FolderLock::State::Held);
        const QStringList before = entries(dir.path());
        QCOMPARE(before, QStringList{FolderLock::fileName()});

        QProcess second;
        second.start(QStringLiteral(QUORVANE_WINDOW), {dir.path()});
        QVERIFY(second.waitForStarted());
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(second.readAllStandardError())).contains(AlreadyOpen),
                                 20000);
        // The box is up (nobody answers it here); the folder is as it was.
        QCOMPARE(entries(dir.path()), before);
        stop(second);
        QCOMPARE(entries(dir.path()), before);
    }

    // A second start on a folder whose window is open brings that window forward and
    // ends without a box; once the window is gone, the folder opens again as usual.
    void aSecondStartBringsTheOpenWindowForward()
    {
        WindowFixture f;
        f.writeRestingFolder();
        QProcess first;
        first.start(QStringLiteral(QUORVANE_WINDOW), {f.dir.path()});
        QVERIFY(first.waitForStarted());
        const WindowChannel channel(f.dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(channel.askToRaise(200), 20000);

        QProcess second;
        second.start(QStringLiteral(QUORVANE_WINDOW), {f.dir.path()});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(second.readAllStandardError())
                    .contains(AlreadyOpen + QStringLiteral(" It was brought to the front.")));
        QCOMPARE(first.state(), QProcess::Running);

        stop(first);
        QVERIFY(!channel.askToRaise(200));
    }

    // A working folder whose download/ is a link to another folder: the window refuses
    // it by name before it writes or deletes anything, there or in the folder linked.
    void aLinkedDownloadFolderIsRefusedAtStartUp()
    {
        QTemporaryDir dir, elsewhere;
        for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat"}) {
            QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QFile kept(QDir(elsewhere.path()).filePath(QStringLiteral("notes.html")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("mine");
        kept.close();
        QVERIFY(QFile::link(elsewhere.path(), QDir(dir.path()).filePath(QStringLiteral("download"))));
        const QStringList before = entries(dir.path());

        QProcess window;
        window.start(QStringLiteral(QUORVANE_WINDOW), {dir.path()});
        QVERIFY(window.waitForStarted());
        const QString linked =
            QStringLiteral("\"%1\" is a symbolic link.")
                .arg(QDir::toNativeSeparators(QDir(dir.path()).filePath(QStringLiteral("download"))));
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(window.readAllStandardError())).contains(linked),
                                 20000);
        stop(window);
        QCOMPARE(entries(dir.path()), before);
        QCOMPARE(entries(elsewhere.path()), QStringList{QStringLiteral("notes.html")});
    }

    // The box itself, and what follows each answer of the lock.
    void refusalBox()
    {
        QTemporaryDir dir;
        std::optional<FolderLock> other(std::in_place, dir.path());
        QCOMPARE(other->acquire(), FolderLock::State::Held);
        ModalAnswerer answerer;
        FolderLock mine(dir.path());
        QVERIFY(!lockForWindow(mine));
        QCOMPARE(answerer.texts(), QStringList{AlreadyOpen});
        QCOMPARE(answerer.seen.first().title, QStringLiteral("Error"));
        QCOMPARE(answerer.seen.first().icon, QMessageBox::Critical);

        // Once the other copy is gone, the window takes the folder without a word.
        other.emplace(dir.path());
        QVERIFY(lockForWindow(mine));
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(other->acquire(), FolderLock::State::Busy);
    }

    // An unattended run holds the folder while it waits for a page: the window says
    // that a run is working there, not that a window is open.
    void runningUnattendedRunIsNamed()
    {
        TestHttpServer server;
        server.stall("/joe.html");
        WindowFixture f;
        f.writeRestingFolder();
        QByteArray settings = "ftp.example.net\r\nkeeper\r\n\r\nyellow\r\n";
        for (int i = 0; i < 15; ++i)
            settings += " 0 \r\n"; // every choice made, nothing to upload, pages downloaded
        f.writeFile(QStringLiteral("settings.dat"), settings);
        f.writeFile(QStringLiteral("roster.txt"),
                    "joe\r\nJO\r\nJoe\r\nred\r\n" + server.url("/joe.html") + "\r\nj@x\r\nA\r\n\r\n");
        QProcess run;
        run.start(QStringLiteral(QUORVANE_CLI), {QStringLiteral("run"), QStringLiteral("--dir"), f.dir.path()});
        QVERIFY(run.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(server.pending(), 1, 20000);

        FolderLock mine(f.dir.path());
        QVERIFY(!lockForWindow(mine));
        QCOMPARE(f.answerer.seen.size(), 1);
        QVERIFY2(f.answerer.seen.first().text.startsWith(
                     QStringLiteral("An unattended update run (process %1)").arg(run.processId())),
                 qPrintable(f.answerer.seen.first().text));
        stop(run);
    }
};

QTEST_MAIN(WindowLockTest)
#include "window_lock_test.moc"
