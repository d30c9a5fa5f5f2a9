// "Update!" and "Cancel" in the window drive the real update run: a refusal shown in
// a box, and a run stuck on a page that never comes, left with Cancel.
#include "DemoFolder.h"
#include "WindowFixture.h"
#include "gui/UpdateRunLink.h"
#include "run/RunHistory.h"
#include "support/TestFtpServer.h"
#include "support/TestHttpServer.h"

#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

namespace {
QByteArray settingsWithChoices()
{
    QByteArray s = "ftp.example.net\r\nkeeper\r\n\r\nyellow\r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n";
    for (int i = 0; i < 11; ++i)
        s += " 0 \r\n";
    return s;
}
// Stands in for the desktop's browser: records the addresses it is asked to open.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};
} // namespace

class WindowRunTest : public QObject
{
    Q_OBJECT

private slots:
    void updateWithoutMembersIsRefused()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.writeFile(QStringLiteral("settings.dat"), settingsWithChoices());
        f.open();
        const auto run = linkUpdateRun(*f.state, *f.window);
        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QTRY_COMPARE(f.answerer.texts(), (QStringList{QStringLiteral("Cannot update without any members.")}));
        QCOMPARE(f.answerer.seen.first().icon, QMessageBox::Critical);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Updater - Quorvane"));
        QVERIFY(f.find<QTabWidget>("tabMain")->isEnabled());
        QVERIFY(!f.find<QPushButton>("cmdCancel")->isEnabled());
    }

    void cancelLeavesAStuckRun()
    {
        TestHttpServer server;
        server.stall("/joe.html");
        WindowFixture f;
        f.writeRestingFolder();
        f.writeFile(QStringLiteral("settings.dat"), settingsWithChoices());
        f.writeFile(QStringLiteral("roster.txt"),
                    "joe\r\nJO\r\nJoe\r\nred\r\n" + server.url("/joe.html") + "\r\nj@x\r\nA\r\n\r\n");
        f.open();
        const auto run = linkUpdateRun(*f.state, *f.window);
        auto *tabs = f.find<QTabWidget>("tabMain");
        auto *cancel = f.find<QPushButton>("cmdCancel");

        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Updating..."));
        QVERIFY(!tabs->isEnabled());
        QVERIFY(cancel->isEnabled());
        QTRY_COMPARE(server.pending(), 1); // the page is on its way, and stays so

        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Updater - Quorvane"));
        QCOMPARE(f.find<QLabel>("lblStatus")->text(), QStringLiteral("Ready"));
        QCOMPARE(f.find<QProgressBar>("pgbDownload")->value(), 0);
        QVERIFY(tabs->isEnabled());
        QVERIFY(!cancel->isEnabled());
        QVERIFY(!f.window->services().timerArmed());
        QTRY_COMPARE(server.pending(), 0); // the fetch was given up
        QVERIFY2(f.answerer.seen.isEmpty(), qPrintable(f.answerer.texts().join('\n')));
    }

    // A run with failed members: the "Finished!" box keeps its words and adds the
    // figures; "Open Site" opens the front page; run-report.txt has the reasons and
    // "Details" shows them.
    void theFinishedBoxReportsTheRun()
    {
        WindowFixture f;
        QCOMPARE(makeDemoFolder(f.dir.path()), QString());
        for (const char *page : {"download/Kite.html", "download/Vexa.html"})
            QVERIFY(QFile::remove(f.path(QLatin1String(page))));
        f.open();
        const auto run = linkUpdateRun(*f.state, *f.window);
        Browser browser;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
        f.answerer.pressByText = {QStringLiteral("Open Site")};

        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QTRY_COMPARE(f.answerer.seen.size(), 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const ModalAnswerer::Seen &box = f.answerer.seen.first();
        QCOMPARE(box.title, QStringLiteral("Finished!"));
        QCOMPARE(box.text, QStringLiteral("Finished updating - Have a nice day!"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.extraButtons, QStringList{QStringLiteral("Open Site")});
        QVERIFY(box.buttons & QMessageBox::Ok);
        // The 32 pages of the site and the record history's two.
        QCOMPARE(box.informative,
                 QStringLiteral("Members: 12 in the run, the pages of the last run kept; 2 failed: Vexa, Kite.<br>"
                                "Pages written: 34.<br>Nothing was uploaded: no page is chosen for upload.<br>"
                                "The reasons for each member are in run-report.txt."));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl::fromLocalFile(f.path(QStringLiteral("upload/tavro.htm")))});

        const QByteArray report = f.readFile(QStringLiteral("run-report.txt"));
        QCOMPARE(report, QByteArray("Vexa: incomplete page, no backup: N/A for every time\r\n"
                                    "Kite: incomplete page, no backup: N/A for every time; 1 forced time applied\r\n"));

        QTest::mouseClick(f.find<QPushButton>("cmdDetails"), Qt::LeftButton);
        QTRY_COMPARE(f.answerer.dialogs, QStringList{QStringLiteral("dlgRunReport")});
        QCOMPARE(f.answerer.dialogTexts.first().toUtf8(), QByteArray(report).replace("\r\n", "\n"));
    }

    // A wrong FTP password is one question for the whole upload, not one per file,
    // and the "Finished!" box warns that nothing was published; the "Last Update"
    // figures and stats.dat stay those of the last run that published.
    void aWrongFtpPasswordIsOneBox()
    {
        TestFtpServer ftp;
        QVERIFY2(ftp.start({}), qPrintable(ftp.error()));
        WindowFixture f;
        QCOMPARE(makeDemoFolder(f.dir.path()), QString());
        f.open();
        Settings s = f.state->settings();
        s.Server = "127.0.0.1:" + Text::number(ftp.port());
        s.Username = ftp.options().user.toLatin1();
        s.Password = "not-the-password";
        s.Tavro = s.Stage = s.Diff = s.Points = 1;
        f.state->setSettings(s);
        const auto run = linkUpdateRun(*f.state, *f.window);
        f.answerer.answers = {QMessageBox::Ignore, QMessageBox::Ok};
        const QByteArray statsBefore = f.readFile(QStringLiteral("stats.dat"));

        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.answerer.seen.size(), 2, 20000);
        QTRY_COMPARE(f.window->windowTitle(), QStringLiteral("Updater - Quorvane"));
        QTest::qWait(300); // a further box would be up by now
        QCOMPARE(f.answerer.seen.size(), 2);
        QVERIFY2(
            f.answerer.seen[0].text.startsWith(QStringLiteral("Error during FTP: The server refused the log-in: 530 ")),
            qPrintable(f.answerer.seen[0].text));
        QCOMPARE(f.answerer.seen[1].title, QStringLiteral("Finished!"));
        QCOMPARE(f.answerer.seen[1].text, QStringLiteral("Finished updating - Have a nice day!"));
        QCOMPARE(f.answerer.seen[1].icon, QMessageBox::Warning);
        QVERIFY2(f.answerer.seen[1].informative.startsWith(QStringLiteral("Nothing was published")),
                 qPrintable(f.answerer.seen[1].informative));
        QCOMPARE(f.readFile(QStringLiteral("stats.dat")), statsBefore);
        QCOMPARE(f.find<QLabel>("lblDate")->text(), QStringLiteral("N/A"));
        QVERIFY2(f.answerer.seen[1].informative.contains(
                     QStringLiteral("Nothing was uploaded, 29 skipped, 0 failed: The server refused the log-in")),
                 qPrintable(f.answerer.seen[1].informative));
        QTRY_COMPARE(ftp.commands(QStringLiteral("PASS")).size(), 1);
        QCOMPARE(ftp.commands(QStringLiteral("STOR")), QStringList());
        // The run's line in the history says the same.
        const QList<RunHistoryEntry> history = RunHistory::read(f.dir.path());
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].startedBy, QStringLiteral("window"));
        QCOMPARE(history[0].outcome, QStringLiteral("unpublished"));
        QCOMPARE(history[0].members, 12);
        QCOMPARE(history[0].filesSent, 0);
        QCOMPARE(history[0].filesFailed, 29);
    }

    // Some files sent and one refused: published, so stats.dat is written, but the box
    // warns and says how many failed before anything else.
    void aRunThatFailedSomeFilesSaysHowMany()
    {
        TestFtpServer ftp;
        QVERIFY2(ftp.start({}), qPrintable(ftp.error()));
        ftp.setFault(TestFtpServer::Fault::RefuseRenameTo, true, 0, QStringLiteral("leaders.htm"));
        WindowFixture f;
        QCOMPARE(makeDemoFolder(f.dir.path()), QString());
        f.open();
        Settings s = f.state->settings();
        s.Server = "127.0.0.1:" + Text::number(ftp.port());
        s.Username = ftp.options().user.toLatin1();
        s.Password = ftp.options().password.toLatin1();
        s.Tavro = s.Leaders = s.Roster = 1;
        f.state->setSettings(s);
        const auto run = linkUpdateRun(*f.state, *f.window);
        f.answerer.answers = {QMessageBox::Ignore, QMessageBox::Ok};

        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.answerer.texts().contains(QStringLiteral("Finished updating - Have a nice day!")),
                                 20000);
        const ModalAnswerer::Seen &box = f.answerer.seen.last();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.informative.startsWith(QStringLiteral("1 of the 3 chosen files could not be uploaded.")),
                 qPrintable(box.informative));
        QTRY_COMPARE(f.find<QLabel>("lblTotal")->text(), QStringLiteral(" 12 "));
    }
};

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
