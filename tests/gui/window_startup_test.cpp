// Start-up in the window: the first start in an empty folder, the repairs as the
// operator sees them, and the working folder argument.
#include "ListRows.h"
#include "WindowFixture.h"
#include "gui/WorkingFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

namespace {
// Compared whole with the text of the box, so a change of wording in the program has to be made
// here as well.
const QString RosterMissing =
    QStringLiteral("\"roster.txt\" was not found. File has been created, all member data lost.");
const QString SettingsMissing =
    QStringLiteral("\"settings.dat\" was not found. File has been created, all settings data lost.");

// Reads the five statistics labels in the order of the lines in stats.dat, so the result can be
// compared with the file line by line.
QStringList statLabels(const WindowFixture &f)
{
    QStringList out;
    for (const char *name : {"lblDate", "lblTime", "lblTotal", "lblFailed", "lblPercent"})
        out << f.find<QLabel>(name)->text();
    return out;
}
} // namespace

class WindowStartupTest : public QObject
{
    Q_OBJECT

private slots:
    // Nothing is written before open(), so every file has to be created by the start itself.
    void firstStartInAnEmptyFolder()
    {
        WindowFixture f;
        f.open();
        // The order counts: roster first, then settings. The other files made below come without a
        // box.
        QCOMPARE(f.answerer.texts(), (QStringList{RosterMissing, SettingsMissing}));
        for (const auto &box : f.answerer.seen) {
            QCOMPARE(box.title, QStringLiteral("Error"));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        for (const char *name : {"roster.txt", "settings.dat", "invalidchrs.dat", "times.dat"}) {
            QVERIFY2(QFileInfo::exists(f.path(QLatin1String(name))), name);
            QCOMPARE(QFileInfo(f.path(QLatin1String(name))).size(), 0);
        }
        // Unlike the four empty files, stats.dat gets one N/A line for each of the five labels.
        QCOMPARE(f.readFile(QStringLiteral("stats.dat")), QByteArray("N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n"));
        QCOMPARE(statLabels(f), QStringList(5, QStringLiteral("N/A")));
        // settings.dat is empty, so this colour is the program's own default. The points list has
        // no such default and stays without a choice, index -1.
        QCOMPARE(f.find<QLineEdit>("txtPtColor")->text(), QStringLiteral("yellow"));
        QCOMPARE(f.find<QComboBox>("cboPtMax")->currentIndex(), -1);
    }

    // A roster whose last member lacks its closing empty line: one message, the
    // roster set aside, and the window comes up without members.
    void faultyRoster()
    {
        WindowFixture f;
        f.writeRestingFolder();
        // Each member takes seven lines and a closing empty one. The record of joe is complete,
        // that of ann stops after its seventh line, and yet neither is kept: one fault sets the
        // whole roster aside.
        const QByteArray roster = "joe\r\nJO\r\nJoe Bloggs\r\nred\r\nhttp://x/joe.html\r\nj@x\r\nA\r\n\r\n"
                                  "ann\r\nAN\r\nAnn\r\nblue\r\nhttp://x/ann.html\r\na@x\r\nA\r\n";
        f.writeFile(QStringLiteral("roster.txt"), roster);
        f.open();
        QCOMPARE(f.answerer.texts(),
                 (QStringList{QStringLiteral("Error in roster.txt. File renamed to faultyroster.txt and new roster "
                                             "file created.")}));
        // The set-aside copy must match byte for byte, as it is all that is left of the member
        // data.
        QCOMPARE(f.readFile(QStringLiteral("faultyroster.txt")), roster);
        QCOMPARE(f.readFile(QStringLiteral("roster.txt")), QByteArray());
        auto *members = f.find<QListView>("lstMembers");
        auto *players = f.find<QComboBox>("cboMembers");
        QVERIFY(members && players);
        QCOMPARE(rowCount(members), 0);
        QCOMPARE(players->count(), 0);
    }

    // Settings cut short after line 10: the values read so far show in the controls
    // (bytes as Windows-1252), the file is rewritten whole.
    void faultySettings()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.writeFile(QStringLiteral("settings.dat"),
                    "ftp.caf\xe9.example\r\nkeeper\r\n\r\nlime\r\n 2 \r\n 7 \r\n 1 \r\n 1 \r\npub\r\n 1 \r\n");
        f.open();
        QCOMPARE(f.answerer.texts(),
                 (QStringList{QStringLiteral("Error in settings.dat. File renamed to faultysettings.txt and new "
                                             "settings file created.")}));
        QCOMPARE(f.find<QLineEdit>("txtServer")->text(), QStringLiteral("ftp.caf\u00e9.example"));
        QCOMPARE(f.find<QLineEdit>("txtPtColor")->text(), QStringLiteral("lime"));
        QCOMPARE(f.find<QComboBox>("cboPtMax")->currentText(), QStringLiteral("200"));
        QCOMPARE(f.find<QComboBox>("cboPenalty")->currentText(), QStringLiteral("1 hour"));
        QCOMPARE(f.find<QComboBox>("cboTableAlign")->currentText(), QStringLiteral("Center"));
        QCOMPARE(f.find<QLineEdit>("txtDirectory")->text(), QStringLiteral("pub"));
        QVERIFY(f.find<QLineEdit>("txtDirectory")->isEnabled());
        // Twenty lines: eight up to the directory switch, the directory text, and eleven more
        // values. With the directory off its line is left out and there would be 19.
        QCOMPARE(f.readFile(QStringLiteral("settings.dat")).count("\r\n"), 20);
    }

    void shortStatisticsShowNA()
    {
        WindowFixture f;
        f.writeRestingFolder();
        // Three lines of five: the good ones are not shown in part, all five labels fall back to
        // N/A, and no box comes up.
        f.writeFile(QStringLiteral("stats.dat"), "Monday, 1 June 2026\r\n9:15 PM\r\n 12 \r\n");
        f.open();
        QVERIFY(f.answerer.seen.isEmpty());
        QCOMPARE(statLabels(f), QStringList(5, QStringLiteral("N/A")));

        f.writeFile(QStringLiteral("stats.dat"), "Monday, 1 June 2026\r\n9:15 PM\r\n 12 \r\n 1 \r\n8%\r\n");
        // Loads again into the window already open, so the labels must change without a new start.
        // The numbers keep the spaces they have in the file.
        f.state->LoadAll(f.window->services());
        QCOMPARE(statLabels(f), (QStringList{"Monday, 1 June 2026", "9:15 PM", " 12 ", " 1 ", "8%"}));
    }

    void workingFolderArgument()
    {
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("roster.txt"));
        // Creates an empty file, for the cases where a path exists but is not a folder. The
        // temporary QFile closes it at the end of the statement.
        QFile(file).open(QIODevice::WriteOnly);
        const QString absolute = QFileInfo(dir.path()).absoluteFilePath();
        // This folder is never created. It is accepted with --new and --default-folder all the
        // same, whereas a missing folder given plainly is an error.
        const QString home = absolute + QStringLiteral("/Quorvane");
        using A = StartOptions::Action;
        using S = StartOptions::Source;

        // A bad folder still yields Open, with the folder filled in and an error beside it; a
        // malformed command line yields Usage and no folder. In the row with -platform, the word
        // after that Qt option must not be taken for the folder.
        const struct {
            QStringList arguments;
            A action;
            S source;
            QString folder;
            const char *error; // a part of it; empty: none
        } cases[] = {
            {{}, A::Open, S::Given, QDir::currentPath(), ""},
            {{dir.path()}, A::Open, S::Given, absolute, ""},
            {{"-platform", "offscreen", dir.path()}, A::Open, S::Given, absolute, ""},
            {{"--default-folder"}, A::Open, S::Default, home, ""},
            {{"--default-folder", dir.path()}, A::Open, S::Given, absolute, ""}, // the one given wins
            {{"--new", home}, A::Open, S::New, home, ""},
            {{"--new", file}, A::Open, S::New, file, "is not a folder"},
            {{file}, A::Open, S::Given, file, "is not a folder"},
            {{dir.path() + QStringLiteral("/nowhere")}, A::Open, S::Given, absolute + "/nowhere", "does not exist"},
            {{"--help"}, A::Help, S::Given, {}, ""},
            {{dir.path(), "-h"}, A::Help, S::Given, {}, ""},
            {{"--version"}, A::Version, S::Given, {}, ""},
            {{"-v"}, A::Version, S::Given, {}, ""},
            {{"--bogus"}, A::Usage, S::Given, {}, "Unknown option"},
            {{"--new"}, A::Usage, S::Given, {}, "--new needs"},
            {{dir.path(), dir.path()}, A::Usage, S::Given, {}, "at most one"},
            {{"--new", home, dir.path()}, A::Usage, S::Given, {}, "at most one"},
        };
        for (const auto &c : cases) {
            // The program name goes first, as in a real argument list; home is passed in as the
            // default folder, so the result does not depend on the machine.
            const StartOptions o = parseCommandLine(QStringList{"quorvane-updater"} + c.arguments, home);
            // Names the failing row, since all cases run inside one test function.
            const QByteArray what = c.arguments.join(' ').toUtf8();
            QVERIFY2(o.action == c.action, what);
            QVERIFY2(o.source == c.source, what);
            QCOMPARE(o.folder, c.folder);
            // An empty string starts with its terminating zero, so such rows demand that there is
            // no error at all.
            if (*c.error)
                QVERIFY2(o.error.contains(QLatin1String(c.error)), qPrintable(what + ": " + o.error));
            else
                QVERIFY2(o.error.isEmpty(), qPrintable(what + ": " + o.error));
        }
    }
};

QTEST_MAIN(WindowStartupTest)
#include "window_startup_test.moc"
