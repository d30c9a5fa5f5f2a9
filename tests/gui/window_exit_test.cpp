// "Exit", Ctrl+Q and the window's close button end the program at once, also in the middle
// of a run: no box is shown any more and the hand-over timer stops.
#include "WindowFixture.h"

#include <QPushButton>
#include <QTimer>
#include <optional>

class WindowExitTest : public QObject
{
    Q_OBJECT

private slots:
    void exitEndsTheEventLoop_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("duringRun");
        QTest::addColumn<bool>("boxOpen");
        QTest::newRow("Exit") << "Exit" << false << false;
        QTest::newRow("Exit during a run") << "Exit" << true << false;
        QTest::newRow("Exit with a box up") << "Exit" << true << true;
        QTest::newRow("close button") << "close" << false << false;
        QTest::newRow("Ctrl+Q during a run") << "Ctrl+Q" << true << false;
    }

    void exitEndsTheEventLoop()
    {
        QFETCH(QString, how);
        QFETCH(bool, duringRun);
        QFETCH(bool, boxOpen);
        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        WindowServices &ui = f.window->services();
        int boxesAfterExit = -1;
        if (duringRun) {
            ui.setTabsEnabled(false);
            ui.armTimer([&] {
                // A tick that comes after Exit would ask the operator: it must not.
                ui.ask({WindowServices::Topic::DownloadError, QStringLiteral("Error during download: x"),
                        QStringLiteral("Error"), WindowServices::Icon::Error,
                        WindowServices::Buttons::AbortRetryIgnore},
                       nullptr, [&](WindowServices::Answer a) { boxesAfterExit = int(a); });
            });
        }
        // A box up when Exit is pressed closes, and whatever asked hears the answer
        // that stops it.
        std::optional<WindowServices::Answer> openBoxAnswer;
        if (boxOpen)
            ui.ask({WindowServices::Topic::UploadError, QStringLiteral("Error during FTP: x"), QStringLiteral("Error"),
                    WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnore},
                   nullptr, [&](WindowServices::Answer a) { openBoxAnswer = a; });
        QTimer::singleShot(0, f.window.get(), [&] {
            if (how == QLatin1String("close"))
                f.window->close();
            else if (how == QLatin1String("Ctrl+Q"))
                QTest::keyClick(f.window.get(), Qt::Key_Q, Qt::ControlModifier);
            else
                QTest::mouseClick(f.find<QPushButton>("cmdExit"), Qt::LeftButton);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!f.window->isVisible());
        QVERIFY(!ui.timerArmed());
        QVERIFY(f.answerer.seen.isEmpty());
        QVERIFY(!f.services().questionPending());
        if (boxOpen)
            QCOMPARE(openBoxAnswer, std::optional<WindowServices::Answer>(WindowServices::Answer::Abort));
        // A question asked after Exit is answered at once with the answer that stops the run.
        std::optional<WindowServices::Answer> answer;
        ui.ask({WindowServices::Topic::UploadError, QStringLiteral("x"), QStringLiteral("Error"),
                WindowServices::Icon::Error, WindowServices::Buttons::AbortRetryIgnore},
               nullptr, [&](WindowServices::Answer a) { answer = a; });
        QCOMPARE(answer, std::optional<WindowServices::Answer>(WindowServices::Answer::Abort));
        QVERIFY(f.answerer.seen.isEmpty());
        QCOMPARE(boxesAfterExit, -1);
    }
};

QTEST_MAIN(WindowExitTest)
#include "window_exit_test.moc"
