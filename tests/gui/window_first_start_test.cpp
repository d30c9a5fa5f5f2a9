// A folder the program makes, opened in the window: no made-up server or account,
// choices a run can use, and a first Update! that builds the pages and says where the
// server is set.
#include "WindowFixture.h"
#include "gui/UpdateRunLink.h"
#include "gui/WorkingFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

class WindowFirstStartTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QSettings().clear(); }

    void aMadeFolderRunsAtItsFirstUpdate()
    {
        WindowFixture f;
        const QString folder = f.path(QStringLiteral("site"));
        const Preparation made =
            prepareWorkingFolder(parseCommandLine({"quorvane-updater", "--new", folder}, QString()));
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        // One member; the run keeps the pages in download/ (there are none, so the
        // member falls back to the penalty) and needs no network.
        QFile roster(Workspace(folder).roster());
        QVERIFY(roster.open(QIODevice::WriteOnly));
        roster.write("joe\r\nJO\r\nJoe\r\nred\r\nhttp://127.0.0.1:9/joe.html\r\n\r\nA\r\n\r\n");
        roster.close();
        f.open(nullptr, folder);
        QVERIFY2(f.answerer.seen.isEmpty(), qPrintable(f.answerer.texts().join('\n')));

        // Hints, not values: nothing made up is ever saved or dialled.
        for (const char *name : {"txtServer", "txtUsername"}) {
            auto *box = f.find<QLineEdit>(name);
            QVERIFY2(box->text().isEmpty(), name);
            QVERIFY2(!box->placeholderText().isEmpty(), name);
        }
        QCOMPARE(f.find<QLineEdit>("txtServer")->placeholderText(), QStringLiteral("ftp.example.net"));
        QCOMPARE(f.find<QComboBox>("cboPtMax")->currentText(), QStringLiteral("100"));
        QCOMPARE(f.find<QComboBox>("cboPenalty")->currentText(), QStringLiteral("1 hour"));
        QCOMPARE(f.find<QComboBox>("cboTableAlign")->currentText(), QStringLiteral("Center"));
        for (const char *name :
             {"chkTavro", "chkTavro2", "chkStage", "chkDiff", "chkLeaders", "chkRoster", "chkPoints", "chkPic"})
            QVERIFY2(f.find<QCheckBox>(name)->isChecked(), name);

        f.find<QCheckBox>("chkKeepPages")->setChecked(true);
        const auto run = linkUpdateRun(*f.state, *f.window);
        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.answerer.seen.size(), 1, 20000);
        QTRY_COMPARE(f.window->windowTitle(), QStringLiteral("Updater - Quorvane"));
        QTest::qWait(200); // a further box would be up by now
        QCOMPARE(f.answerer.seen.size(), 1);
        const ModalAnswerer::Seen &box = f.answerer.seen.first();
        QCOMPARE(box.title, QStringLiteral("Finished!"));
        QVERIFY2(box.text.contains(QLatin1String("no FTP server is set"))
                     && box.text.contains(QLatin1String("Settings tab")),
                 qPrintable(box.text));
        const Workspace ws(folder);
        for (const char *page : {"tavro.htm", "tavro2.htm", "stage1.htm", "stage21.htm", "leaders.htm", "roster.htm"})
            QVERIFY2(QFileInfo::exists(ws.upload(QLatin1String(page))), page);
        QVERIFY(f.readFile(QStringLiteral("site/stats.dat")).contains(" 1 "));
    }
};

QTEST_MAIN(WindowFirstStartTest)
#include "window_first_start_test.moc"
