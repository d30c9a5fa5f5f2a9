// "Update!" and "Cancel" in the window drive the real update run: a refusal shown in
// a box, and a run stuck on a page that never comes, left with Cancel.
#include "WindowFixture.h"
#include "gui/UpdateRunLink.h"
#include "support/TestHttpServer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace {
QByteArray settingsWithChoices()
{
    QByteArray s = "ftp.example.net\r\nkeeper\r\n\r\nyellow\r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n";
    for (int i = 0; i < 11; ++i)
        s += " 0 \r\n";
    return s;
}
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
};

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
