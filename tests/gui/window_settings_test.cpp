// The settings controls bound to the program's settings: the directory rule, a
// hand-edited check state, and the round trip through the widgets, "Save" and a new
// start, with the password in the desktop's real password store.
#include "WindowFixture.h"
#include "state/PasswordStore.h"
#include "support/TestFtpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The colour in the middle of a text box, as drawn.
QColor drawnBackground(QWidget *w)
{
    return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
}

// Types as the keyboard does, one key event per character (also beyond ASCII).
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &release);
    }
}

void choose(QComboBox *combo, const QString &entry)
{
    const int index = combo->findText(entry);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
}

} // namespace

class WindowSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void directoryRule()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        f.find<QTabWidget>("tabMain")->setCurrentIndex(1);
        auto *check = f.find<QCheckBox>("chkDirectory");
        auto *directory = f.find<QLineEdit>("txtDirectory");
        const QColor normal = drawnBackground(f.find<QLineEdit>("txtPassword")); // empty: no hint drawn
        QVERIFY(!directory->isEnabled());
        QVERIFY(drawnBackground(directory) != normal);

        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(directory->isEnabled());
        QCOMPARE(drawnBackground(directory), normal);
        QTest::keyClicks(directory, QStringLiteral("pub/site"));
        QCOMPARE(f.state->settings().Directory, 1);
        QCOMPARE(f.state->settings().DirectoryText, QByteArray("pub/site"));

        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(!directory->isEnabled());
        QVERIFY(directory->text().isEmpty());
        QVERIFY(drawnBackground(directory) != normal);
        QCOMPARE(f.state->settings().Directory, 0);
        QVERIFY(f.state->settings().DirectoryText.isEmpty());

        // Checked again, the box starts empty: the old directory does not come back.
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(directory->text().isEmpty());
        QVERIFY(f.state->settings().DirectoryText.isEmpty());
    }

    // State 2 exists only in hand-edited files: shown partially checked, saved back as
    // it is, and the operator's first click makes it a plain checked box.
    void handEditedCheckState()
    {
        WindowFixture f;
        f.writeRestingFolder();
        const QByteArray file = "ftp.example.net\r\nkeeper\r\n\r\nyellow\r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n"
                                " 2 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 2 \r\n 0 \r\n 0 \r\n";
        f.writeFile(QStringLiteral("settings.dat"), file);
        f.open();
        QVERIFY(f.answerer.seen.isEmpty());
        auto *tavro = f.find<QCheckBox>("chkTavro");
        auto *keepPages = f.find<QCheckBox>("chkKeepPages");
        QCOMPARE(tavro->checkState(), Qt::PartiallyChecked);
        QCOMPARE(keepPages->checkState(), Qt::PartiallyChecked);

        QTest::mouseClick(f.find<QPushButton>("cmdSaveSettings"), Qt::LeftButton);
        // "Upload only changed files" is on, its default: no added line for it
        QCOMPARE(f.readFile(QStringLiteral("settings.dat")), file);

        f.find<QTabWidget>("tabMain")->setCurrentIndex(1);
        QTest::mouseClick(tavro, Qt::LeftButton);
        QCOMPARE(tavro->checkState(), Qt::Checked);
        QCOMPARE(f.state->settings().Tavro, 1);
        QTest::mouseClick(tavro, Qt::LeftButton);
        QCOMPARE(tavro->checkState(), Qt::Unchecked); // two states from now on
        QTest::mouseClick(tavro, Qt::LeftButton);
        QCOMPARE(tavro->checkState(), Qt::Checked);
    }

    // Typed, chosen and checked in the window, saved, and back after a new start; the
    // password comes back from the password store and never reaches settings.dat.
    void roundTripThroughTheWidgets()
    {
        WindowFixture f;
        f.writeRestingFolder();
        PasswordStore store;
        f.open(&store);
        QVERIFY2(f.answerer.seen.isEmpty(), qPrintable(f.answerer.texts().join('\n')));

        const QString password = QStringLiteral("p\u00e4ss w*rd");
        f.find<QTabWidget>("tabMain")->setCurrentIndex(1);
        typeInto(f.find<QLineEdit>("txtServer"), QStringLiteral("ftp.caf\u00e9.example"));
        typeInto(f.find<QLineEdit>("txtUsername"), QStringLiteral("keeper"));
        typeInto(f.find<QLineEdit>("txtPassword"), password);
        typeInto(f.find<QLineEdit>("txtPtColor"), QStringLiteral("#ffcc00"));
        choose(f.find<QComboBox>("cboPtMax"), QStringLiteral("150"));
        choose(f.find<QComboBox>("cboPenalty"), QStringLiteral("20 minutes"));
        choose(f.find<QComboBox>("cboTableAlign"), QStringLiteral("Right"));
        QTest::mouseClick(f.find<QCheckBox>("chkDirectory"), Qt::LeftButton);
        typeInto(f.find<QLineEdit>("txtDirectory"), QStringLiteral("public_html"));
        const char *checked[] = {"chkStage", "chkPic", "chkRank123", "chkHistory"};
        for (const char *name : checked)
            QTest::mouseClick(f.find<QCheckBox>(name), Qt::LeftButton);
        f.find<QTabWidget>("tabMain")->setCurrentIndex(0);
        QTest::mouseClick(f.find<QCheckBox>("chkShowWRs"), Qt::LeftButton);
        f.find<QTabWidget>("tabMain")->setCurrentIndex(1);
        QTest::mouseClick(f.find<QPushButton>("cmdSaveSettings"), Qt::LeftButton);
        QTRY_COMPARE(f.state->passwordJobsPending(), 0);
        QVERIFY2(f.answerer.seen.isEmpty(), qPrintable(f.answerer.texts().join('\n')));

        const QByteArray saved = f.readFile(QStringLiteral("settings.dat"));
        QCOMPARE(saved, QByteArray("ftp.caf\xe9.example\r\nkeeper\r\n\r\n#ffcc00\r\n 4 \r\n 3 \r\n 2 \r\n 1 \r\n"
                                   "public_html\r\n 0 \r\n 0 \r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n"
                                   " 0 \r\n 1 \r\n 1 \r\nhistory=1\r\n")); // the last: "history and feed"
        QVERIFY(!saved.contains("w*rd"));

        f.close();
        f.open(&store);
        QVERIFY(f.answerer.seen.isEmpty());
        QCOMPARE(f.find<QLineEdit>("txtServer")->text(), QStringLiteral("ftp.caf\u00e9.example"));
        QCOMPARE(f.find<QLineEdit>("txtUsername")->text(), QStringLiteral("keeper"));
        QCOMPARE(f.find<QLineEdit>("txtPtColor")->text(), QStringLiteral("#ffcc00"));
        QCOMPARE(f.find<QComboBox>("cboPtMax")->currentText(), QStringLiteral("150"));
        QCOMPARE(f.find<QComboBox>("cboPenalty")->currentText(), QStringLiteral("20 minutes"));
        QCOMPARE(f.find<QComboBox>("cboTableAlign")->currentText(), QStringLiteral("Right"));
        QVERIFY(f.find<QCheckBox>("chkDirectory")->isChecked());
        QCOMPARE(f.find<QLineEdit>("txtDirectory")->text(), QStringLiteral("public_html"));
        QVERIFY(f.find<QLineEdit>("txtDirectory")->isEnabled());
        for (const char *name : {"chkStage", "chkPic", "chkRank123", "chkShowWRs", "chkHistory"})
            QVERIFY2(f.find<QCheckBox>(name)->isChecked(), name);
        for (const char *name :
             {"chkTavro", "chkTavro2", "chkDiff", "chkLeaders", "chkRoster", "chkPoints", "chkKeepPages"})
            QVERIFY2(!f.find<QCheckBox>(name)->isChecked(), name);
        QTRY_COMPARE(f.find<QLineEdit>("txtPassword")->text(), password);
        QTRY_COMPARE(f.state->passwordJobsPending(), 0);
    }

    // "Upload only changed files" is on until unchecked and saved; "Test Connection"
    // tries the controls as they stand, unsaved, and says what it found in one box.
    void changedOnlyAndTestConnection()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        f.find<QTabWidget>("tabMain")->setCurrentIndex(1);
        auto *changedOnly = f.find<QCheckBox>("chkChangedOnly");
        QCOMPARE(changedOnly->text(), QStringLiteral("Upload only changed files"));
        QVERIFY(changedOnly->isChecked());
        QTest::mouseClick(changedOnly, Qt::LeftButton);
        QTest::mouseClick(f.find<QPushButton>("cmdSaveSettings"), Qt::LeftButton);
        const QList<QByteArray> lines = f.readFile(QStringLiteral("settings.dat")).split('\n');
        QCOMPARE(lines.size(), 21);                         // 20 lines and the empty rest after the last
        QCOMPARE(lines[19], QByteArray("changedonly=0\r")); // the added line after the 19

        TestFtpServer server;
        QVERIFY2(server.start({}), qPrintable(server.error()));
        QVERIFY(QDir(server.root()).mkpath(QStringLiteral("www")));
        typeInto(f.find<QLineEdit>("txtServer"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        typeInto(f.find<QLineEdit>("txtUsername"), server.options().user);
        typeInto(f.find<QLineEdit>("txtPassword"), server.options().password);
        QTest::mouseClick(f.find<QPushButton>("cmdTestConnection"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.answerer.seen.size(), 1, 20000);
        QCOMPARE(f.answerer.seen[0].title, QStringLiteral("Test Connection"));
        QCOMPARE(f.answerer.seen[0].icon, QMessageBox::Information);
        QCOMPARE(f.answerer.seen[0].text,
                 QStringLiteral("Logged in to 127.0.0.1:%1 as keeper.\nProtocol: FTP, not encrypted\n"
                                "Directory: the login directory\nFiles there: 1")
                     .arg(server.port()));

        server.stop(); // now it fails, with the reason
        QTest::mouseClick(f.find<QPushButton>("cmdTestConnection"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(f.answerer.seen.size(), 2, 20000);
        QCOMPARE(f.answerer.seen[1].icon, QMessageBox::Critical);
        QVERIFY2(f.answerer.seen[1].text.startsWith(QStringLiteral("The connection test failed: Could not connect")),
                 qPrintable(f.answerer.seen[1].text));
    }
};

QTEST_MAIN(WindowSettingsTest)
#include "window_settings_test.moc"
