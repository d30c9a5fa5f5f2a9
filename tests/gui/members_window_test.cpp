// The editor tabs inside the real main window, with its real message and input boxes.
#include "MembersFixture.h"
#include "WindowFixture.h"

#include <QTabBar>
#include <QTabWidget>

// Runs the same editor pages inside the complete main window, where the tab widget, the message
// boxes and the keyboard focus are the real ones. Each test writes the data files first and then
// opens the window, which loads them. Answers to the boxes are queued before the click, since a
// modal box holds up the click until it is closed. The tests then compare widgets and files, and
// they also cover what needs the whole window: switching tabs, locking them for a run and
// reloading the tables.
class MembersWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void searchDeleteAndForcedTimesThroughTheWindow();
    void reloadAfterARunRefillsBothLists();
    void keyboardWalksTheTabsInOrder();
    void leavingThePageBoxForAnotherTab();
};

// One pass through both tabs on the same data. Deleting ann on the first tab must also remove her
// from the member list and the forced times of the second, and the steps there build on that
// result.
void MembersWindowTest::searchDeleteAndForcedTimesThroughTheWindow()
{
    WindowFixture f;
    f.writeRestingFolder();
    f.writeFile("roster.txt", rosterMember("Joe") + rosterMember("ann", "http://a"));
    f.writeFile("times.dat", forcedGroup("Joe", 3, 1, "1:05") + forcedGroup("ann", 0, 0, "0:30"));
    f.open();
    auto *tabs = f.find<QTabWidget>("tabMain");
    // The page is found through one of its controls and not by a fixed number, so the test does
    // not depend on the order of the tabs. This needs the control to be a direct child of its
    // page.
    tabs->setCurrentIndex(tabs->indexOf(f.find<QWidget>("lstMembers")->parentWidget()));

    f.answerer.inputs = {"ANN"};
    QTest::mouseClick(f.find<QPushButton>("cmdSearch"), Qt::LeftButton);
    QCOMPARE(f.answerer.prompts, QStringList({"Please enter an alias:"}));
    QCOMPARE(f.answerer.inputTitles, QStringList({"Search"}));
    QCOMPARE(f.find<QLineEdit>("txtAlias")->text(), "ann");

    f.answerer.answers = {QMessageBox::Yes};
    QTest::mouseClick(f.find<QPushButton>("cmdDelete"), Qt::LeftButton);
    QCOMPARE(f.answerer.seen.size(), 1);
    QCOMPARE(f.answerer.seen[0].title, "Delete?");
    QCOMPARE(f.answerer.seen[0].icon, QMessageBox::Question);
    QCOMPARE(f.readFile("roster.txt"), rosterMember("Joe"));
    QCOMPARE(f.readFile("times.dat"), forcedGroup("Joe", 3, 1, "1:05"));
    QCOMPARE(EditorFixture::entries(f.find<QComboBox>("cboMembers")), QStringList({"Joe"}));
    QCOMPARE(f.find<QLineEdit>("txtAlias")->text(), "Joe"); // the first member is shown

    tabs->setCurrentIndex(tabs->indexOf(f.find<QWidget>("lstForced")->parentWidget()));
    QListWidget *forced = f.find<QListWidget>("lstForced");
    QCOMPARE(EditorFixture::entries(forced), QStringList({"Joe - Villa - Special Agent - 1:05"}));
    // Clicking a line loads its values into the boxes above, so the save below acts on Joe's time
    // for that level.
    QTest::mouseClick(forced->viewport(), Qt::LeftButton, {}, forced->visualItemRect(forced->item(0)).center());
    QCOMPARE(f.find<QComboBox>("cboLevel")->currentText(), "Villa");
    // Saving an empty time removes the entry. It was the only one left, so times.dat ends up
    // empty.
    f.find<QLineEdit>("txtTime")->setText("");
    QTest::mouseClick(f.find<QPushButton>("cmdSaveTimes"), Qt::LeftButton);
    QCOMPARE(f.readFile("times.dat"), QByteArray());
    QCOMPARE(f.find<QLabel>("lblForced")->text(), "0 forced times in effect:");

    // With no level chosen the warning box comes up and the file stays as it is.
    f.find<QComboBox>("cboLevel")->setCurrentIndex(-1);
    f.find<QLineEdit>("txtTime")->setText("1:00");
    QTest::mouseClick(f.find<QPushButton>("cmdSaveTimes"), Qt::LeftButton);
    // The delete question was the first box and removing the time asked nothing, so the warning is
    // the second.
    QCOMPARE(f.answerer.seen.size(), 2);
    QCOMPARE(f.answerer.seen[1].text, "Invalid member/level/difficulty values.");
    QCOMPARE(f.answerer.seen[1].icon, QMessageBox::Warning);
    QCOMPARE(f.readFile("times.dat"), QByteArray());
}

// The new roster puts Zed in front, so rows move and the old selection would point at someone
// else. Both tabs have to drop what they showed and read the new table.
void MembersWindowTest::reloadAfterARunRefillsBothLists()
{
    WindowFixture f;
    f.writeRestingFolder();
    f.writeFile("roster.txt", rosterMember("Joe") + rosterMember("ann"));
    f.open();
    // ann is selected before the run so that there is a selection for the reload to clear.
    setCurrentRow(f.find<QListView>("lstMembers"), 1);
    QVERIFY(f.find<QPushButton>("cmdDelete")->isEnabled());

    // A run locks the tabs; the reload at its end replaces the tables.
    f.window->services().setTabsEnabled(false);
    // Controls from both pages are tried. isEnabled() is also false when a parent widget is
    // disabled, so locking the pages is enough.
    for (const char *name : {"lstMembers", "cmdSaveMembers", "cboMembers", "cmdSaveTimes"})
        QVERIFY2(!f.find<QWidget>(name)->isEnabled(), name);
    f.writeFile("roster.txt", rosterMember("Zed") + rosterMember("Joe") + rosterMember("ann"));
    f.writeFile("times.dat", forcedGroup("Zed", 20, 2, "N/A"));
    f.state->LoadAll(f.window->services());
    f.window->services().setTabsEnabled(true);

    const QStringList aliases({"Zed", "Joe", "ann"});
    QCOMPARE(EditorFixture::entries(f.find<QListView>("lstMembers")), aliases);
    QCOMPARE(EditorFixture::entries(f.find<QComboBox>("cboMembers")), aliases);
    // ann is still in the roster, now in row 2, but the selection is not carried over to her.
    QCOMPARE(currentRow(f.find<QListView>("lstMembers")), -1);
    // The tabs are enabled again by now, so the button is off because no member is selected and
    // not because of the lock.
    QVERIFY(!f.find<QPushButton>("cmdDelete")->isEnabled());
    QVERIFY(!f.find<QPushButton>("cmdSaveMembers")->isEnabled()); // the boxes belong to no one now
    QCOMPARE(EditorFixture::entries(f.find<QListWidget>("lstForced")),
             QStringList({"Zed - The Duel - Perfect Agent - N/A"}));

    // The refilled list edits the new table.
    setCurrentRow(f.find<QListView>("lstMembers"), 0);
    // Row 0 was Joe before the reload. The edit must land in Zed's record and leave the other two
    // as they are.
    f.find<QLineEdit>("txtRealName")->setText("Zed Z");
    QTest::mouseClick(f.find<QPushButton>("cmdSaveMembers"), Qt::LeftButton);
    QCOMPARE(f.readFile("roster.txt"),
             rosterMember("Zed", "http://x", "A", "", "Zed Z") + rosterMember("Joe") + rosterMember("ann"));
    QVERIFY(f.answerer.seen.isEmpty());
}

namespace {
// The controls that Tab visits, from the focused one on, until it leaves the page.
QStringList tabWalk(QWidget *page, int steps)
{
    QStringList names;
    // The limit keeps the loop finite if the focus never leaves the page. A walk of 20 steps is
    // longer than the 12 controls of the Members page, so it ends by leaving; the walk of 6 stops
    // at the sixth control.
    for (int i = 0; i < steps; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !page->isAncestorOf(focus))
            break;
        // The name is taken before the key is sent, so the control that had the focus at the start
        // is part of the result.
        names << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return names;
}

void showTabOf(const WindowFixture &f, const char *control)
{
    auto *tabs = f.find<QTabWidget>("tabMain");
    tabs->setCurrentIndex(tabs->indexOf(f.find<QWidget>(control)->parentWidget()));
}
} // namespace

// The lists of names are the expected tab order, so a control added to or moved on either page
// needs its place in them.
void MembersWindowTest::keyboardWalksTheTabsInOrder()
{
    WindowFixture f;
    f.writeRestingFolder();
    f.writeFile("roster.txt", rosterMember("Joe"));
    f.writeFile("times.dat", forcedGroup("Joe", 3, 1, "1:05"));
    f.open();
    // QApplication::focusWidget() returns null while the window is inactive, and the walk would
    // then come back empty.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

    showTabOf(f, "lstMembers");
    auto *members = f.find<QListView>("lstMembers");
    // Tab skips disabled controls. With a member selected, Delete and Save are enabled and show up
    // in the walk.
    setCurrentRow(members, 0);
    members->setFocus(Qt::TabFocusReason);
    QCOMPARE(tabWalk(members->parentWidget(), 20),
             QStringList({"lstMembers", "txtAlias", "txtInitials", "txtRealName", "txtColor", "txtPage", "txtEmail",
                          "cboStatus", "cmdSearch", "cmdNew", "cmdDelete", "cmdSaveMembers"}));

    // On the Forced Times tab the walk ends in the list, which it enters without
    // choosing its first line.
    showTabOf(f, "lstForced");
    auto *player = f.find<QComboBox>("cboMembers");
    player->setFocus(Qt::TabFocusReason);
    // This time differs from Joe's stored 1:05. If entering the list chose its first line, the box
    // would change and the last check would fail.
    f.find<QLineEdit>("txtTime")->setText("0:59");
    QCOMPARE(tabWalk(player->parentWidget(), 6),
             QStringList({"cboMembers", "cboLevel", "cboDifficulty", "txtTime", "cmdSaveTimes", "lstForced"}));
    QCOMPARE(player->currentIndex(), -1);
    QCOMPARE(f.find<QLineEdit>("txtTime")->text(), "0:59");
}

void MembersWindowTest::leavingThePageBoxForAnotherTab()
{
    WindowFixture f;
    f.writeRestingFolder();
    f.writeFile("roster.txt", rosterMember("Joe"));
    f.open();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    showTabOf(f, "lstMembers");
    auto *members = f.find<QListView>("lstMembers");
    // A member has to be selected, because the page box is not completed when no one is.
    QTest::mouseClick(members->viewport(), Qt::LeftButton, {}, rowRect(members, 0).center());
    auto *page = f.find<QLineEdit>("txtPage");
    QTest::mouseClick(page, Qt::LeftButton);
    // The old page is selected so that typing replaces it instead of adding to it.
    page->selectAll();
    QTest::keyClicks(page, "joe.example/t");

    // A click on another tab takes the keyboard from the box.
    auto *tabs = f.find<QTabWidget>("tabMain");
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->tabRect(tabs->indexOf(f.find<QWidget>("lstForced")->parentWidget())).center());
    // Losing the keyboard completes the address in the box only; roster.txt changes when Save is
    // clicked.
    QCOMPARE(page->text(), "http://joe.example/t");
    QCOMPARE(f.readFile("roster.txt"), rosterMember("Joe")); // nothing saved yet
}

// This macro defines main(), as it does for the other test class, so the two sources have to be
// built as separate programs.
QTEST_MAIN(MembersWindowTest)
#include "members_window_test.moc"
