// The window services on the real widgets: boxes return the button pressed, the
// input box the text typed, the run's lock on the window, the bars and the timer.
#include "WindowFixture.h"
#include "gui/ModalQuestion.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

using Answer = WindowServices::Answer;
using Buttons = WindowServices::Buttons;
using Icon = WindowServices::Icon;
// The data tables below carry these enums through QVariant, for which addColumn and QFETCH need
// them declared as metatypes. The macro has to stand at global scope, outside the class.
Q_DECLARE_METATYPE(WindowServices::Answer)
Q_DECLARE_METATYPE(WindowServices::Buttons)
Q_DECLARE_METATYPE(WindowServices::Icon)

class WindowServicesTest : public QObject
{
    Q_OBJECT
    WindowFixture f;

private slots:
    // Runs once before the tests, and the one window it opens serves them all. What a test leaves
    // behind, such as recorded boxes, scripted answers or bar values, is therefore still there for
    // the next, which is why several tests clear or set the answerer first.
    void initTestCase()
    {
        f.writeRestingFolder();
        f.open();
    }

    // Each row gives the question's buttons and icon, the button the answerer is to press, and
    // what must come of it: the buttons the box showed, the answer returned and the icon in Qt's
    // terms. Button sets and Qt icons travel as int, so they need no metatype of their own.
    void messageBoxReturnsTheButtonPressed_data()
    {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<Icon>("icon");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("shown");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("qtIcon");
        const int ari = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        QTest::newRow("ok") << Buttons::Ok << Icon::Error << int(QMessageBox::Ok) << int(QMessageBox::Ok) << Answer::Ok
                            << int(QMessageBox::Critical);
        QTest::newRow("yes") << Buttons::YesNo << Icon::Question << int(QMessageBox::Yes)
                             << int(QMessageBox::Yes | QMessageBox::No) << Answer::Yes << int(QMessageBox::Question);
        QTest::newRow("no") << Buttons::YesNo << Icon::Information << int(QMessageBox::No)
                            << int(QMessageBox::Yes | QMessageBox::No) << Answer::No << int(QMessageBox::Information);
        QTest::newRow("abort") << Buttons::AbortRetryIgnore << Icon::Error << int(QMessageBox::Abort) << ari
                               << Answer::Abort << int(QMessageBox::Critical);
        QTest::newRow("retry") << Buttons::AbortRetryIgnore << Icon::Error << int(QMessageBox::Retry) << ari
                               << Answer::Retry << int(QMessageBox::Critical);
        QTest::newRow("ignore") << Buttons::AbortRetryIgnore << Icon::Warning << int(QMessageBox::Ignore) << ari
                                << Answer::Ignore << int(QMessageBox::Warning);
    }

    // Both rows ask with the same Yes and No buttons, so the icon alone decides the default: a
    // Question box falls back to No, an Information box to Yes.
    void enterAnswersNoToAQuestion_data()
    {
        QTest::addColumn<Icon>("icon");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("delete or trust") << Icon::Question << Answer::No;
        QTest::newRow("world records") << Icon::Information << Answer::Yes;
    }

    void enterAnswersNoToAQuestion()
    {
        QFETCH(Icon, icon);
        QFETCH(Answer, answer);
        // The fixture is shared, so an answer left over from an earlier test would be pressed in
        // place of the default button.
        f.answerer.seen.clear();
        f.answerer.answers.clear(); // the answerer presses the box's default button, as Enter does
        QCOMPARE(askAndWait(f.window->services(), {WindowServices::Topic::Delete, QStringLiteral("Sure?"),
                                                   QStringLiteral("Delete?"), icon, Buttons::YesNo}),
                 answer);
    }

    void messageBoxReturnsTheButtonPressed()
    {
        QFETCH(Buttons, buttons);
        QFETCH(Icon, icon);
        QFETCH(int, press);
        QFETCH(int, shown);
        QFETCH(Answer, answer);
        QFETCH(int, qtIcon);
        f.answerer.seen.clear();
        // One scripted answer for one box: the int from the table is turned back into the button
        // to press.
        f.answerer.answers = {QMessageBox::StandardButton(press)};
        // A text that would be markup, were the box to read it so.
        const QString text = QStringLiteral("Error during download: <b>x</b> & y");
        QCOMPARE(askAndWait(f.window->services(),
                            {WindowServices::Topic::Notice, text, QStringLiteral("Title"), icon, buttons}),
                 answer);
        // Exactly one box came up; this also makes sure that first() below has an entry to return.
        QCOMPARE(f.answerer.seen.size(), 1);
        const auto &seen = f.answerer.seen.first();
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.title, QStringLiteral("Title"));
        QCOMPARE(int(seen.icon), qtIcon);
        // The whole set is compared as one number, so a missing button fails the row as well as an
        // extra one.
        QCOMPARE(int(seen.buttons), shown);
    }

    // Questions asked while a box is up wait their turn, in order; the window's event
    // loop goes on meanwhile; an asker that is gone by its turn hears nothing.
    void questionsTakeTurnsWithoutALoopOfTheirOwn()
    {
        WindowServices &ui = f.window->services();
        f.answerer.seen.clear();
        // Two answers for three questions: the dropped one must not use any up. Were it shown, it
        // would take the Yes meant for "second", and the texts compared below would differ too.
        f.answerer.answers = {QMessageBox::Retry, QMessageBox::Yes};
        QList<Answer> heard;
        auto gone = std::make_unique<QObject>();
        const auto question = [](const char *text, Buttons buttons) {
            return WindowServices::Question{WindowServices::Topic::Notice, QString::fromLatin1(text),
                                            QStringLiteral("Title"), Icon::Error, buttons};
        };
        // The second argument is the asker whose lifetime counts; nullptr means there is none to
        // outlive. The callbacks hold a reference to the local list, so the test has to stay until
        // both answers are in.
        ui.ask(question("first", Buttons::AbortRetryIgnore), nullptr, [&](Answer a) { heard << a; });
        ui.ask(question("dropped", Buttons::Ok), gone.get(), [&](Answer a) { heard << a; });
        ui.ask(question("second", Buttons::YesNo), nullptr, [&](Answer a) { heard << a; });
        // The asker goes while the first box still waits for its answer, so its question is still
        // in the queue and has to be passed over when its turn comes.
        gone.reset();
        QVERIFY(f.services().questionPending());
        QVERIFY(heard.isEmpty()); // ask() returned before any answer
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // A one millisecond timer on the same event loop: ticks can only rise if the loop keeps
        // turning while the boxes are up.
        ticker.start(1);
        QTRY_COMPARE(heard, (QList<Answer>{Answer::Retry, Answer::Yes}));
        // The text "dropped" is absent, so its box was never shown, not merely left without an
        // answer.
        QCOMPARE(f.answerer.texts(), (QStringList{"first", "second"}));
        QVERIFY(ticks > 0);
        QVERIFY(!f.services().questionPending());
    }

    void inputBox()
    {
        // The first input is typed and accepted, the null string stands for a cancelled box. The
        // caller gets an empty string then; QCOMPARE does not tell a null QString from an empty
        // one.
        f.answerer.inputs = {QStringLiteral("joe"), QString()};
        QCOMPARE(askTextAndWait(f.window->services(), QStringLiteral("Alias to find:"), QStringLiteral("Search")),
                 QStringLiteral("joe"));
        QCOMPARE(askTextAndWait(f.window->services(), QStringLiteral("Alias to find:"), QStringLiteral("Search")),
                 QString()); // cancelled
        QCOMPARE(f.answerer.prompts, (QStringList{"Alias to find:", "Alias to find:"}));
    }

    // During a run the tabs are locked and only Cancel and Exit are usable.
    void runLock()
    {
        WindowServices &ui = f.window->services();
        auto *tabs = f.find<QTabWidget>("tabMain");
        auto *cancel = f.find<QPushButton>("cmdCancel");
        // No update run is linked to this window, so a click only emits its signal. The test
        // counts the signals and then sets and lifts the lock itself, as a run would.
        QSignalSpy cancelled(f.window.get(), &MainWindow::cancelRequested);
        QSignalSpy update(f.window.get(), &MainWindow::updateRequested);

        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QCOMPARE(update.count(), 1);
        ui.setCaption(QStringLiteral("Updating..."));
        // This one call works both ways: it locks the tabs and makes Cancel usable, and with true
        // it reverses both.
        ui.setTabsEnabled(false);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Updating..."));
        QVERIFY(!tabs->isEnabled());
        QVERIFY(cancel->isEnabled());
        QVERIFY(f.find<QPushButton>("cmdExit")->isEnabled());
        // A disabled button ignores the click, so the count must stay at the 1 from before the
        // lock.
        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QCOMPARE(update.count(), 1); // locked with the tabs
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(cancelled.count(), 1);

        ui.setTabsEnabled(true);
        ui.setCaption(QStringLiteral("Updater - Quorvane"));
        QVERIFY(tabs->isEnabled());
        QVERIFY(!cancel->isEnabled());
    }

    void statusAndBars()
    {
        WindowServices &ui = f.window->services();
        ui.setStatus(QStringLiteral("Downloading: joe"));
        QCOMPARE(f.find<QLabel>("lblStatus")->text(), QStringLiteral("Downloading: joe"));
        auto *bar = f.find<QProgressBar>("pgbUpload");
        // With a maximum of 3, two single steps from the start of the bar bring it to 2.
        ui.setBarMaximum(WindowServices::Bar::Upload, 3);
        ui.advanceBar(WindowServices::Bar::Upload);
        ui.advanceBar(WindowServices::Bar::Upload);
        QCOMPARE(bar->maximum(), 3);
        QCOMPARE(bar->value(), 2);
        QCOMPARE(ui.barValue(WindowServices::Bar::Upload), 2);
        // A maximum of 0 (nothing to upload) still shows a bar, not a busy indicator.
        ui.setBarMaximum(WindowServices::Bar::Upload, 0);
        QVERIFY(bar->maximum() > bar->minimum());
        // Changing the maximum does not touch the count the services report: it is still 2 after
        // the maximum of 0, until setBarValue sets it back.
        QCOMPARE(ui.barValue(WindowServices::Bar::Upload), 2);
        ui.setBarValue(WindowServices::Bar::Upload, 0);
        QCOMPARE(bar->value(), 0);
    }

    // Armed, the timer ticks after its interval; re-arming replaces the pending tick,
    // and the tick that stops the timer leaves it stopped.
    void handOverTimer()
    {
        WindowServices &ui = f.window->services();
        // Looked up by object name, so the real QTimer can be checked beside what the services say
        // of it.
        auto *timer = f.window->findChild<QTimer *>(QStringLiteral("tmrDownload"));
        int first = 0, second = 0;
        // This callback is replaced before the event loop runs again, so first must stay 0.
        ui.armTimer([&] { ++first; });
        // Stops the timer from inside its own tick, so the callback has to survive being disarmed
        // while it runs: the line after stopTimer still counts.
        ui.armTimer([&] {
            ui.stopTimer();
            ++second;
        });
        QVERIFY(ui.timerArmed());
        QVERIFY(timer->isActive());
        QTRY_COMPARE(second, 1);
        QCOMPARE(first, 0);
        QVERIFY(!ui.timerArmed());
        // Keeps the event loop going for a while, so that a timer still running could raise second
        // to 2.
        QTest::qWait(1200);
        QCOMPARE(second, 1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WindowServicesTest)
#include "window_services_test.moc"
