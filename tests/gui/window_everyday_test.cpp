// Everyday use of the window: a first start that is ready to use, the program's command
// line, a window that grows with its content, its keys, and typing that never damages
// the data files.
#include "ListRows.h"
#include "WindowFixture.h"
#include "files/SettingsFile.h"
#include "gui/ColourSwatch.h"
#include "gui/UpdateRunLink.h"
#include "gui/WorkingFolder.h"
#include "run/UpdateRun.h"
#include "state/WorkingFolderSetup.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

namespace {
// Follows the program from its command line through the making of a working folder to typing,
// saving and running in the window. Nearly every test makes its own fixture with a folder of its
// own, prepares files there, opens the window and compares both the messages shown and the bytes
// on disk. Files must be in place before open(), since the window reads them then. The stored
// window settings are the one thing the tests share, and they are cleared after each test. The
// command line test starts the program as a separate process instead.
const QString RosterMissing =
    QStringLiteral("\"roster.txt\" was not found. File has been created, all member data lost.");
const QString SettingsMissing =
    QStringLiteral("\"settings.dat\" was not found. File has been created, all settings data lost.");
// What a new stats.dat holds: five lines, each ended by CR and LF.
const QByteArray NoStats = "N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n";

// Reads a template as it is built into the program, to compare with the copy written to a folder.
// A name that is not built in gives an empty array.
QByteArray resourceTemplate(const QString &name)
{
    QFile f(QStringLiteral(":/templates/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file that cannot be opened gives an empty array, just like a file of no bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Settings with a Point Max and an N/A Penalty chosen; keepPages: "Do not download
// new pages".
QByteArray settingsWithChoices(bool keepPages)
{
    // Four text lines, with the server first and the point colour fourth, and then four numbers.
    // With the eleven flags added below the file has 19 lines.
    QByteArray s = "ftp.example.net\r\nkeeper\r\n\r\nyellow\r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n";
    // The flag at index 8, the ninth, is the one for keeping the pages. With keepPages set it is
    // written as 1 and the other ten as 0; without it all eleven are 0.
    for (int i = 0; i < 11; ++i)
        s += i == 8 && keepPages ? " 1 \r\n" : " 0 \r\n";
    return s;
}

// Takes the name of any control on the wanted page, not of the page itself. If no page holds such
// a control, the tab stays as it was. The events are processed so that sizes can be read straight
// after the call.
void showTab(WindowFixture &f, const char *pageName)
{
    auto *tabs = f.find<QTabWidget>("tabMain");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->findChild<QWidget *>(QLatin1String(pageName)))
            tabs->setCurrentIndex(i);
    QCoreApplication::processEvents();
}

// Rows of a list that fit in its view.
int visibleRows(QAbstractItemView *list)
{
    // An empty list has no first row and reports -1, so the height of its font is used instead,
    // which also keeps the divisor above zero.
    const int row = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    // Whole rows only: a view 170 high with rows of 16 counts as 10.
    return list->viewport()->height() / row;
}
} // namespace

// Receives the URLs the window opens instead of the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Only the address of the list is kept, so the list has to live longer than the catcher.
    explicit UrlCatcher(QList<QUrl> *opened) : m_opened(opened) { }
public slots:
    // Called by Qt through its name, so it has to stay a slot called "open" that takes a QUrl.
    void open(const QUrl &url) { m_opened->append(url); }

private:
    QList<QUrl> *m_opened;
};

// Has no fixture as a member, so that each test can choose its folder and its files before the
// window opens.
class WindowEverydayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The remembered window size goes to a settings file of the test's own.
        QStandardPaths::setTestModeEnabled(true);
        // Removes what an interrupted earlier run may have left in that file.
        QSettings().clear();
    }
    // Runs after every test and every data row. A window size remembered by one test would
    // otherwise change the opening size in the next.
    void cleanup() { QSettings().clear(); }

    // The menu entry's default folder, new or left empty by an earlier menu entry, and
    // a folder the program is told to make: complete, opened without a start-up
    // message, greeted once.
    void madeFolderIsCompleteAndQuiet_data()
    {
        // An "@" in the arguments stands for the folder, whose path is only known once the fixture
        // exists.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("existsEmpty");
        QTest::newRow("new default folder") << QStringList{"--default-folder"} << false;
        QTest::newRow("empty default folder") << QStringList{"--default-folder"} << true;
        QTest::newRow("folder to make") << QStringList{"--new", "@"} << false;
    }
    // Makes the folder without a window, checks each file in it, opens the window on it and then
    // asks for the welcome. A second preparation has to find nothing left to do.
    void madeFolderIsCompleteAndQuiet()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, existsEmpty);
        WindowFixture f;
        const QString folder = f.path(QStringLiteral("Quorvane"));
        if (existsEmpty)
            QVERIFY(QDir().mkdir(folder));
        arguments.replaceInStrings(QStringLiteral("@"), folder);
        // The first entry is the program's name, as in a real argument list. The second parameter
        // is the folder that --default-folder stands for.
        const StartOptions options = parseCommandLine(QStringList{"quorvane-updater"} + arguments, folder);
        QCOMPARE(options.folder, folder);
        const Preparation made = prepareWorkingFolder(options);
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        QVERIFY(made.newSite);

        const Workspace ws(folder);
        // All three are made with no content at all.
        for (const QString &path : {ws.roster(), ws.invalidChars(), ws.times()})
            QCOMPARE(fileBytes(path), QByteArray());
        // Compared with the formatter's own output, so this checks that the defaults reach the
        // file and not how the format looks.
        QCOMPARE(fileBytes(ws.settings()), QByteArray(formatSettings(newFolderSettings())));
        QCOMPARE(fileBytes(ws.stats()), NoStats);
        for (const char *sub : {"download", "upload"})
            QVERIFY(QFileInfo(ws.file(QLatin1String(sub))).isDir());
        // The list of missing templates has to be empty and each file has to equal the built-in
        // one, so a template with the wrong content fails as well.
        QVERIFY(missingTemplates(ws).isEmpty());
        for (const QString &name : defaultTemplateNames())
            QCOMPARE(fileBytes(ws.templateFile(name)), resourceTemplate(name));

        f.open(nullptr, folder);
        // Checked before welcome() is called, because afterwards a start-up message could not be
        // told from the greeting by number alone.
        QVERIFY2(f.answerer.seen.isEmpty(), qPrintable(f.answerer.texts().join('\n')));
        f.window->welcome();
        f.settle();
        QCOMPARE(f.answerer.seen.size(), 1);
        QCOMPARE(f.answerer.seen[0].title, QStringLiteral("Welcome"));
        QCOMPARE(f.answerer.seen[0].icon, QMessageBox::Information);
        // Only these words are required, so the rest of the greeting can be reworded freely.
        for (const char *says : {"Members tab", "Update!", "FTP server", "Settings tab"})
            QVERIFY2(f.answerer.seen[0].text.contains(QLatin1String(says)), says);

        // The next start finds a working folder: nothing made, no welcome.
        QVERIFY(!prepareWorkingFolder(options).newSite);
    }

    // A folder the operator points at keeps the start-up messages; a default folder
    // that is already a working folder is not made again (a lost roster is reported);
    // a folder the program is told to make keeps every file it holds.
    void otherFoldersAreLeftToStartUp()
    {
        {
            // The inner block closes this window and drops its folder before the second part
            // begins.
            WindowFixture f;
            // A folder named without an option: preparing it must neither report a new site nor
            // write anything into it.
            const StartOptions given = parseCommandLine({"quorvane-updater", f.dir.path()}, {});
            QVERIFY(!prepareWorkingFolder(given).newSite);
            QVERIFY(QDir(f.dir.path()).isEmpty());
            f.open();
            // With neither file there, both messages come, the one for the roster first.
            QCOMPARE(f.answerer.texts(), (QStringList{RosterMissing, SettingsMissing}));
        }

        WindowFixture g;
        const QString folder = g.path(QStringLiteral("Quorvane"));
        QVERIFY(QDir().mkdir(folder));
        // Opening for writing creates an empty settings.dat, and the temporary file object closes
        // it at the end of the statement. That one file is enough for the folder to count as in
        // use.
        QFile(Workspace(folder).settings()).open(QIODevice::WriteOnly);
        const Preparation kept =
            prepareWorkingFolder(parseCommandLine({"quorvane-updater", "--default-folder"}, folder));
        QVERIFY(!kept.newSite);
        QVERIFY(!QFileInfo::exists(Workspace(folder).roster()));
        g.open(nullptr, folder);
        // Only the roster is reported, since settings.dat exists even though it is empty.
        QCOMPARE(g.answerer.texts(), (QStringList{RosterMissing}));

        const QByteArray roster = "joe\r\nJO\r\nJoe\r\nred\r\nhttp://x/joe.html\r\nj@x\r\nA\r\n\r\n";
        const QByteArray stage = "my own stage template\r\n";
        QVERIFY(QDir().mkpath(g.path(QStringLiteral("site/templates"))));
        g.writeFile(QStringLiteral("site/roster.txt"), roster);
        g.writeFile(QStringLiteral("site/templates/stage.html"), stage);
        // --new on a folder that already holds a site: no error, and not counted as new, so no
        // greeting is due.
        const Preparation added =
            prepareWorkingFolder(parseCommandLine({"quorvane-updater", "--new", g.path(QStringLiteral("site"))}, {}));
        QVERIFY(added.error.isEmpty());
        QVERIFY(!added.newSite);
        // The operator's roster and stage template must be the same byte for byte, while the
        // template and stats.dat that were lacking are filled in.
        QCOMPARE(g.readFile(QStringLiteral("site/roster.txt")), roster);
        QCOMPARE(g.readFile(QStringLiteral("site/templates/stage.html")), stage);
        QCOMPARE(g.readFile(QStringLiteral("site/templates/tavro.html")), resourceTemplate("tavro.html"));
        QCOMPARE(g.readFile(QStringLiteral("site/stats.dat")), NoStats);
    }

    // --help and --version answer on standard output without a display; a wrong
    // argument gives the usage on standard error and exit status 2.
    void commandLineOfTheProgram()
    {
        // Takes the variables for a display out of the environment. QT_QPA_PLATFORM goes too,
        // because a platform set for this test run would be inherited and hide that the program
        // needs a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // An empty string for out or err means that nothing at all may appear on that stream.
        const struct {
            QStringList arguments;
            int exitCode;
            const char *out, *err;
        } cases[] = {
            {{"--help"}, 0, "Usage: quorvane-updater [FOLDER]", ""},
            {{"-h"}, 0, "--default-folder", ""},
            {{"--version"}, 0, "quorvane-updater " QUORVANE_VERSION "\n", ""},
            {{"--bogus"}, 2, "", "Unknown option \"--bogus\""},
            {{"a", "b"}, 2, "", "Usage: quorvane-updater"},
        };
        for (const auto &c : cases) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(QUORVANE_WINDOW), c.arguments);
            // Also false if the program could not be started, so a wrong path fails here and not
            // at the exit code.
            QVERIFY(p.waitForFinished(20000));
            const QByteArray what = c.arguments.join(' ').toUtf8();
            QVERIFY2(p.exitStatus() == QProcess::NormalExit, what);
            QVERIFY2(p.exitCode() == c.exitCode, what);
            const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
            // The first character tells an empty expectation from a real one. Text that is
            // expected only has to be contained in the output.
            QVERIFY2(*c.out ? out.contains(c.out) : out.isEmpty(), what + ": " + out);
            QVERIFY2(*c.err ? err.contains(c.err) : err.isEmpty(), what + ": " + err);
        }
    }

    void workingFolderIsShown()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        // The window shows an absolute path with the platform's separators, so the expected text
        // is built the same way.
        const QString folder = QDir::toNativeSeparators(QDir(f.dir.path()).absolutePath());
        auto *label = f.find<QLabel>("lblWorkingFolder");
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Working folder: ") + folder);
        QCOMPARE(label->toolTip(), folder);
        QCOMPARE(f.find<QTabWidget>("tabMain")->tabToolTip(0), QStringLiteral("Working folder: ") + folder);
        // The title stays free of the folder's name.
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Updater - Quorvane"));
    }

    // Opens at the design's size, never smaller; boxes and lists grow with the window;
    // the size is remembered.
    void windowGrowsAndRemembersItsSize()
    {
        WindowFixture f;
        f.writeRestingFolder();
        QByteArray roster;
        // Forty members, so that the list has more rows than it can show at the opening size and a
        // taller view really shows more of them.
        for (int i = 0; i < 40; ++i)
            roster += "m" + QByteArray::number(i) + "\r\n\r\n\r\n\r\nhttp://x\r\n\r\nA\r\n\r\n";
        f.writeFile(QStringLiteral("roster.txt"), roster);
        f.open();
        MainWindow &w = *f.window;
        QVERIFY(w.minimumWidth() >= MainWindow::DesignWidth && w.minimumHeight() >= MainWindow::DesignHeight);
        QCOMPARE(w.size(), w.minimumSize());
        QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

        showTab(f, "txtServer");
        auto *server = f.find<QLineEdit>("txtServer");
        // Read only after its tab has been shown, as a page gets its real size then.
        const int serverWidth = server->width();
        showTab(f, "lstMembers");
        auto *members = f.find<QListView>("lstMembers");
        const int memberRows = visibleRows(members);

        w.resize(790, 780); // the offscreen screen is 800 x 800
        // A window system may carry out a resize a little later, so the size is awaited.
        QTRY_COMPARE(w.size(), QSize(790, 780));
        // The view must gain more than ten whole rows, which a list of fixed height could not do.
        QVERIFY2(visibleRows(members) > memberRows + 10, qPrintable(QString::number(visibleRows(members))));
        showTab(f, "txtServer");
        // Most of the added width has to reach the box, not just the space around it; 150 is the
        // least that counts.
        QVERIFY(server->width() > serverWidth + 150);
        showTab(f, "lstForced");
        QVERIFY(f.find<QListWidget>("lstForced")->height() > 400);
        // Qt raises a size that is too small to the minimum, so asking for 100 by 100 gives the
        // smallest window.
        w.resize(100, 100);
        QCOMPARE(w.size(), w.minimumSize());

        // Unlike both the minimum and the first enlarged size, so the check at the end cannot pass
        // by chance.
        w.resize(700, 650);
        // Closed as the operator closes it, which ends the event loop: remembers the size.
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        // Returns once the last window is closed. The timer was set beforehand, because this call
        // blocks.
        QCOMPARE(QApplication::exec(), 0);
        f.close();
        // A second window has only the stored settings to learn the size from.
        f.open();
        QCOMPARE(f.window->size(), QSize(700, 650));
    }

    // At twice the font every caption is whole: nothing has a fixed size smaller than
    // its text.
    void readableAtTwiceTheFont()
    {
        const QFont before = QApplication::font();
        QFont big = before;
        big.setPointSizeF(before.pointSizeF() * 2);
        // Set before the window is built, so that sizes worked out from the font while building
        // already use the large one.
        QApplication::setFont(big);
        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        auto *tabs = f.find<QTabWidget>("tabMain");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            for (QWidget *w : tabs->widget(i)->findChildren<QWidget *>()) {
                const auto *label = qobject_cast<QLabel *>(w);
                // Only visible buttons, labels with text and combo boxes are measured; text typed
                // into a box may scroll and is not a caption.
                if (!w->isVisible() || (label && label->text().isEmpty()) // the logo is stretched to its frame
                    || !(qobject_cast<QAbstractButton *>(w) || label || qobject_cast<QComboBox *>(w)))
                    continue;
                const QSize need = w->minimumSizeHint();
                QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                         qPrintable(w->objectName() + QStringLiteral(" on ") + tabs->tabText(i)));
            }
        }
        // These two sit outside the tabs and have to get their full preferred size, which is
        // stricter than the minimum asked of the controls above.
        for (const char *name : {"cmdExit", "cmdCancel"}) {
            auto *b = f.find<QPushButton>(name);
            QVERIFY2(b->width() >= b->sizeHint().width() && b->height() >= b->sizeHint().height(),
                     qPrintable(QStringLiteral("%1: %2x%3 for %4x%5")
                                    .arg(name)
                                    .arg(b->width())
                                    .arg(b->height())
                                    .arg(b->sizeHint().width())
                                    .arg(b->sizeHint().height())));
        }
        // Closed first, so this window does not have to follow the change back to the normal font.
        f.close();
        QApplication::setFont(before);
    }

    // Every button has an access key, none used twice where both can be reached.
    void accessKeys()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        auto *tabs = f.find<QTabWidget>("tabMain");
        // Reachable from every tab, so their keys are counted along with those of each page.
        const QList<QPushButton *> always = {f.find<QPushButton>("cmdExit"), f.find<QPushButton>("cmdCancel")};
        for (int i = 0; i < tabs->count(); ++i) {
            QList<QPushButton *> reachable = tabs->widget(i)->findChildren<QPushButton *>() + always;
            QStringList keys;
            for (QPushButton *b : reachable) {
                const QString text = b->text();
                // A letter has to follow the mark: "&Save" has its mark at 0 and gives "s", while
                // a mark at the very end of the text fails.
                const qsizetype mark = text.indexOf(QLatin1Char('&'));
                QVERIFY2(mark >= 0 && mark + 1 < text.size(), qPrintable(b->objectName()));
                // Put in lower case because Alt does not tell "S" from "s".
                const QString key = text.mid(mark + 1, 1).toLower();
                QVERIFY2(!keys.contains(key), qPrintable(b->objectName() + QStringLiteral(" repeats ") + key));
                keys << key;
            }
        }
    }

    // Enter presses "Update!" on the Update tab, Ctrl+S presses the Save of the tab
    // shown, F1 opens the user's manual as a page.
    void keys()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.writeFile(QStringLiteral("roster.txt"), "joe\r\n\r\n\r\n\r\nhttp://x\r\n\r\nA\r\n\r\n");
        f.open();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QVERIFY(f.find<QPushButton>("cmdUpdate")->isDefault());
        // Set up before the key is pressed, since a spy counts only what is emitted after it was
        // made.
        QSignalSpy update(f.window.get(), &MainWindow::updateRequested);
        // With the focus on a check box and not on the button, Enter has to find its way to the
        // default button by itself.
        f.find<QWidget>("chkKeepPages")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(update.count(), 1);

        showTab(f, "txtServer");
        f.find<QLineEdit>("txtServer")->setFocus();
        f.find<QLineEdit>("txtServer")->setText(QStringLiteral("ftp.keys.example"));
        // Sent to the box that has the focus, so the shortcut must work while the operator is
        // still typing there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        // The server is the first line of the file, so a look at the beginning is enough.
        QVERIFY(f.readFile(QStringLiteral("settings.dat")).startsWith("ftp.keys.example\r\n"));

        showTab(f, "lstMembers");
        auto *members = f.find<QListView>("lstMembers");
        // The member is chosen before the name is typed, as the text has to belong to a member
        // when it is saved.
        setCurrentRow(members, 0);
        f.find<QLineEdit>("txtRealName")->setText(QStringLiteral("Joe Keys"));
        f.find<QLineEdit>("txtRealName")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(f.readFile(QStringLiteral("roster.txt")).contains("\r\nJoe Keys\r\n"));

        showTab(f, "lstForced");
        // A forced time needs a member, a level, a difficulty and a time, so all four are set
        // before saving.
        f.find<QComboBox>("cboMembers")->setCurrentIndex(0);
        f.find<QComboBox>("cboLevel")->setCurrentIndex(1);
        f.find<QComboBox>("cboDifficulty")->setCurrentIndex(2);
        f.find<QLineEdit>("txtTime")->setText(QStringLiteral("1:05"));
        f.find<QComboBox>("cboLevel")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(f.readFile(QStringLiteral("times.dat")).contains("1:05"));
        f.settle();
        // None of the three saves may have brought up a box.
        QVERIFY(f.answerer.seen.isEmpty());

        QList<QUrl> opened;
        UrlCatcher catcher(&opened);
        // Sends file addresses to the catcher, so no browser opens during the test. The name
        // "open" has to match its slot.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QTest::keyClick(f.window.get(), Qt::Key_F1);
        // Taken back at once, because the catcher lives only as long as this function. The page
        // therefore has to be opened while the key is being handled.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        f.settle();
        QVERIFY2(f.answerer.seen.isEmpty(), qPrintable(f.answerer.texts().join('\n')));
        QCOMPARE(opened.size(), 1);
        const QByteArray page = fileBytes(opened[0].toLocalFile());
        // The user's manual, not the developers' README.
        QVERIFY(page.contains("<h2>Getting started</h2>"));
        QVERIFY(!page.contains("scripts/setup.sh"));
        // Accepts the command inside code marks as well as without them, for instance in a block
        // of commands.
        QVERIFY(page.contains("<code>quorvane-update run --dir ~/mysite</code>")
                || page.contains("quorvane-update run --dir ~/mysite"));
    }

    // A character the single-byte files cannot hold is refused by every Save, naming
    // the character and the box; nothing is written.
    void unstorableCharactersAreRefused()
    {
        WindowFixture f;
        f.writeRestingFolder();
        const QByteArray roster = "joe\r\n\r\nJoe\r\n\r\nhttp://x\r\n\r\nA\r\n\r\n";
        f.writeFile(QStringLiteral("roster.txt"), roster);
        // With Point Max and N/A Penalty already chosen, the character typed is the only thing the
        // Save can object to, and exactly one message is expected.
        f.writeFile(QStringLiteral("settings.dat"), settingsWithChoices(false));
        f.open();

        // Each case types one text and lists the characters the message must name. In the first
        // one the same letter occurs twice but is named once, in order of appearance. In the
        // second the character takes two QChar units and must still be named as one.
        const struct {
            const char *box, *label, *save, *file;
            QString typed;
            const char *names;
        } cases[] = {
            {"txtRealName", "Real Name", "cmdSaveMembers", "roster.txt", QStringLiteral("Jo\u0142 \u674E \u0142"),
             "\"\u0142\", \"\u674E\""},
            {"txtEmail", "Email", "cmdSaveMembers", "roster.txt", QStringLiteral("j@\U0001F600.pl"), "\"\U0001F600\""},
            {"txtServer", "FTP Server", "cmdSaveSettings", "settings.dat", QStringLiteral("ftp.\u0142odz.pl"),
             "\"\u0142\""},
            {"txtPassword", "Password", "cmdSaveSettings", "settings.dat", QStringLiteral("za\u017C\u00F3\u0142\u0107"),
             ""},
            {"txtTime", "Time", "cmdSaveTimes", "times.dat", QStringLiteral("1:0\u0142"), "\"\u0142\""},
        };
        // Selects a member, a level and a difficulty, so that saving a member or a time has
        // something to work on and fails only over the text.
        setCurrentRow(f.find<QListView>("lstMembers"), 0);
        f.find<QComboBox>("cboMembers")->setCurrentIndex(0);
        f.find<QComboBox>("cboLevel")->setCurrentIndex(0);
        f.find<QComboBox>("cboDifficulty")->setCurrentIndex(0);
        for (const auto &c : cases) {
            // Read again for each case, to show that a refused Save leaves every byte as it was.
            const QByteArray before = f.readFile(QLatin1String(c.file));
            auto *box = f.find<QLineEdit>(c.box);
            const QString kept = box->text();
            box->setText(c.typed);
            f.answerer.seen.clear();
            f.find<QPushButton>(c.save)->click();
            f.settle();
            QCOMPARE(f.answerer.seen.size(), 1);
            const QString text = f.answerer.seen[0].text;
            // The box is named as the operator sees it, never by its objectName, and has
            // the keyboard when the message is gone.
            QVERIFY2(text.contains(QLatin1String(c.label) + QLatin1String(": ")) && !text.contains(QLatin1String(c.box))
                         && text.contains(QString::fromUtf8(c.names))
                         && text.contains(QLatin1String("Nothing was saved")),
                     qPrintable(text));
            // Asks the window and not the application, so the answer holds even if the window is
            // not active at that moment.
            QCOMPARE(f.window->focusWidget(), box);
            if (!*c.names) // a password's characters are not shown
                QVERIFY(!text.contains(QChar(0x0142)));
            QCOMPARE(f.readFile(QLatin1String(c.file)), before);
            // Two cases in a row can use the same Save button, so a character left in this box
            // would be reported again in the next one.
            box->setText(kept);
        }
        // Western European letters are stored.
        f.find<QLineEdit>("txtRealName")->setText(QStringLiteral("Jos\u00E9 M\u00FCller"));
        f.answerer.seen.clear();
        f.find<QPushButton>("cmdSaveMembers")->click();
        f.settle();
        QVERIFY(f.answerer.seen.isEmpty());
        // One byte for each letter, E9 and FC. The escapes end where they should, because neither
        // the blank nor the "l" after them is a hexadecimal digit.
        QVERIFY(f.readFile(QStringLiteral("roster.txt")).contains("\r\nJos\xe9 M\xfcller\r\n"));
    }

    // How the run will read the forced time typed.
    void forcedTimeMeaning()
    {
        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        auto *time = f.find<QLineEdit>("txtTime");
        auto *meaning = f.find<QLabel>("lblTimeMeaning");
        QVERIFY(meaning);
        // Minutes times 60 plus seconds: "12:05" gives 12 * 60 + 5 = 725. In "1:3x" only the 3
        // counts as seconds, so it reads as 1:03, or 63. A single second is written without the
        // plural, and an empty box explains nothing.
        const struct {
            const char *typed, *shown;
        } cases[] = {
            {"1:3x", "1:03 = 63 seconds"},
            {"1:23", "1:23 = 83 seconds"},
            {"12:05", "12:05 = 725 seconds"},
            {"0:01", "0:01 = 1 second"},
            {"n/a", "the N/A penalty"},
            {"N/A", "the N/A penalty"},
            {"12", "not understood: this forced time will be skipped"},
            {"600:00", "not understood: this forced time will be skipped"},
            {"", ""},
        };
        for (const auto &c : cases) {
            time->setText(QLatin1String(c.typed));
            // Compared straight after setText, so the label has to follow each change without
            // waiting for the event loop.
            QCOMPARE(meaning->text(), QLatin1String(c.shown));
        }
    }

    // A swatch beside each colour box, "unknown colour" for what a browser does not know.
    void colourSwatches()
    {
        // The number of named colours in CSS, with both spellings of grey and rebeccapurple
        // counted.
        QCOMPARE(cssColourNames().size(), 148);
        // Capitals and blanks at the ends do not matter, and three digits are doubled, so "#abc"
        // is "#aabbcc". A blank inside a name, a missing "#" and five or eight digits are refused,
        // and so is "transparent", which has no colour to show.
        const struct {
            const char *text;
            const char *rgb; // empty: unknown
        } colours[] = {{"yellow", "#ffff00"}, {"RebeccaPurple", "#663399"},
                       {" Gold ", "#ffd700"}, {"#1a2B3c", "#1a2b3c"},
                       {"#abc", "#aabbcc"},   {"grey", "#808080"},
                       {"light blue", ""},    {"transparent", ""},
                       {"bronze", ""},        {"#12345", ""},
                       {"ff0000", ""},        {"#ff000080", ""}};
        for (const auto &c : colours) {
            const std::optional<QColor> colour = browserColour(QLatin1String(c.text));
            // First both must agree on whether the colour is known; the value is compared only
            // when there is one.
            QVERIFY2(bool(colour) == bool(*c.rgb), c.text);
            if (colour)
                QCOMPARE(colour->name(), QLatin1String(c.rgb));
        }

        WindowFixture f;
        f.writeRestingFolder();
        f.open();
        // The first entry spells out std::pair so that the type of the list can be deduced; the
        // second then needs only braces.
        for (const auto &[box, swatch] :
             {std::pair{"txtPtColor", "lblPtColorSwatch"}, {"txtColor", "lblColorSwatch"}}) {
            auto *edit = f.find<QLineEdit>(box);
            auto *label = f.find<QLabel>(swatch);
            QVERIFY2(label, swatch);
            edit->setText(QStringLiteral("chartreuse"));
            QCOMPARE(label->text(), QString());
            // The middle of the picture is read, away from any border drawn around it.
            QCOMPARE(label->pixmap().toImage().pixelColor(label->pixmap().width() / 2, label->pixmap().height() / 2),
                     QColor(0x7f, 0xff, 0x00));
            edit->setText(QStringLiteral("bronze"));
            QCOMPARE(label->text(), QStringLiteral("unknown colour"));
            // An empty box is not an unknown colour, so the note has to go away.
            edit->clear();
            QCOMPARE(label->text(), QString());
        }
    }

    // "Unsaved changes" beside Save while the controls differ from settings.dat.
    void unsavedNote()
    {
        WindowFixture f;
        f.writeRestingFolder();
        // The file holds the same choices the controls will show, so the note starts out empty.
        f.writeFile(QStringLiteral("settings.dat"), settingsWithChoices(false));
        f.open();
        auto *note = f.find<QLabel>("lblUnsaved");
        QVERIFY(note);
        QCOMPARE(note->text(), QString());
        f.find<QLineEdit>("txtServer")->setText(QStringLiteral("ftp.other.example"));
        QCOMPARE(note->text(), QStringLiteral("Unsaved changes"));
        // Typing the old value back clears the note, so what counts is the difference from the
        // file and not whether something was touched.
        f.find<QLineEdit>("txtServer")->setText(QStringLiteral("ftp.example.net"));
        QCOMPARE(note->text(), QString());
        f.find<QComboBox>("cboPtMax")->setCurrentIndex(3);
        QCOMPARE(note->text(), QStringLiteral("Unsaved changes"));
        // After the save the file holds the new choice, and the controls are compared with that
        // from now on.
        f.find<QPushButton>("cmdSaveSettings")->click();
        QCOMPARE(note->text(), QString());
        // The control is looked up as a plain QWidget, so it is ticked through its "checked"
        // property.
        f.find<QWidget>("chkKeepPages")->setProperty("checked", true); // an Update tab setting counts too
        QCOMPARE(note->text(), QStringLiteral("Unsaved changes"));
        // Loading puts the saved value back into the check box, and with the difference gone the
        // note goes as well.
        f.state->LoadAll(f.window->services()); // the reload after a run shows the file again
        QCOMPARE(note->text(), QString());
        QVERIFY(f.answerer.seen.isEmpty());
    }

    // A run on a folder that lacks templates asks once, before anything is fetched,
    // naming what is missing. Yes restores them and the run goes on to its finish; No
    // ends the run.
    void runAsksForMissingTemplates_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void runAsksForMissingTemplates()
    {
        QFETCH(bool, restore);
        WindowFixture f;
        f.writeRestingFolder();
        // Clears out whatever templates the prepared folder has and then puts back a single one of
        // the operator's own, which leaves six missing.
        QDir(f.path(QStringLiteral("templates"))).removeRecursively();
        const QByteArray mine = "my own front page\r\n";
        QVERIFY(QDir().mkdir(f.path(QStringLiteral("templates"))));
        f.writeFile(QStringLiteral("templates/tavro.html"), mine);
        // With "Do not download new pages" set, the run can reach its finish without fetching
        // pages.
        f.writeFile(QStringLiteral("settings.dat"), settingsWithChoices(true));
        f.writeFile(QStringLiteral("roster.txt"), "joe\r\n\r\n\r\n\r\nhttp://x\r\n\r\nA\r\n\r\n");
        f.open();
        // Has to be kept in a variable: the returned object owns the run, which would end with it.
        const auto runObject = linkUpdateRun(*f.state, *f.window);
        auto *run = qobject_cast<UpdateRun *>(runObject.get());
        QVERIFY(run);
        QSignalSpy ended(run, &UpdateRun::ended);
        // One prepared answer, for the one question expected.
        f.answerer.answers = {restore ? QMessageBox::Yes : QMessageBox::No};
        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);

        QTRY_VERIFY(!f.answerer.seen.isEmpty());
        // A copy, because the list of boxes seen can grow while the run goes on.
        const auto question = f.answerer.seen[0];
        QCOMPARE(question.title, QStringLiteral("Missing Templates"));
        QCOMPARE(question.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
        for (const char *name : {"templates/tavro2.html", "templates/stage.html", "templates/diff.html",
                                 "templates/leaders.html", "templates/roster.html", "templates/points.html"})
            QVERIFY2(question.text.contains(QLatin1String(name)), name);
        QVERIFY(!question.text.contains(QLatin1String("tavro.html,")));

        // Both answers have to lead to exactly one end of the run. The 20 seconds leave time for a
        // whole run after Yes.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        QCOMPARE(f.readFile(QStringLiteral("templates/tavro.html")), mine); // never overwritten
        // Gathered only after the run has ended, so the titles cover the whole run in the order
        // the boxes appeared.
        const QStringList titles = [&] {
            QStringList t;
            for (const auto &s : f.answerer.seen)
                t << s.title;
            return t;
        }();
        if (restore) {
            QVERIFY(missingTemplates(Workspace(f.dir.path())).isEmpty());
            QCOMPARE(titles.last(), QStringLiteral("Finished!"));
            // Counted over the whole run, to show that the question does not come a second time
            // once the templates are back.
            QCOMPARE(titles.count(QStringLiteral("Missing Templates")), 1);
            // This template has nothing in it to fill in, so the page made from it equals it byte
            // for byte.
            QCOMPARE(f.readFile(QStringLiteral("upload/tavro.htm")), mine);
            QVERIFY(QFileInfo::exists(f.path(QStringLiteral("upload/stage21.htm"))));
        } else {
            // No ends the run at once: one message naming the folder, no page written.
            QCOMPARE(missingTemplates(Workspace(f.dir.path())).size(), 6);
            QTest::qWait(200); // a further box would be up by now
            QCOMPARE(titles, (QStringList{"Missing Templates", "Error"}));
            QVERIFY2(f.answerer.seen[1].text.contains(QDir::toNativeSeparators(f.path(QStringLiteral("templates")))),
                     qPrintable(f.answerer.seen[1].text));
            // The signal carries its result as a QVariant: the first emission, its first argument,
            // turned back into a RunEnd.
            QCOMPARE(ended.first().first().value<RunEnd>().outcome, RunEnd::Outcome::Stopped);
            QVERIFY(QDir(f.path(QStringLiteral("upload"))).entryList({QStringLiteral("*.htm")}).isEmpty());
            // The title must be the resting one again, with nothing of the ended run left in it.
            QCOMPARE(f.window->windowTitle(), QStringLiteral("Updater - Quorvane"));
        }
    }
};

QTEST_MAIN(WindowEverydayTest)
#include "window_everyday_test.moc"
