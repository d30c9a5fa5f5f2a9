// The Forced Times tab driven through its controls, checked on the widgets and times.dat.
#include "MembersFixture.h"

using Icon = WindowServices::Icon;

// Each test builds its own EditorFixture, so no saved time carries over to the next. Levels and
// difficulties count from 0 in times.dat as in the selectors: 3 and 1 mean Villa and Special
// Agent. The list is sorted by alias while the file keeps its own order, so a row number in the
// list is not a position in the file.
class ForcedTimesTabTest : public QObject
{
    Q_OBJECT
private slots:
    void controlsAtStart();
    void lineChoosesItsSelectorsAndSaveReplaces();
    void selectorsShowTheStoredTime();
    // Qt Test runs the private slots as tests, but one ending in _data only supplies the rows for
    // the slot of the same name without that ending.
    void saveWithoutChoiceWarns_data();
    void saveWithoutChoiceWarns();
    void timesAreStoredAsTyped();
    void timesTheRunWouldMisreadAreRefused();
    void lineOfAMemberNoLongerListed();
    void aliasHoldingSeparator();
    void laterOfEqualEntriesChosen();
    void onlyASelectedLineChooses();
    void newMemberKeepsTheChoice();
    void fitsTheTabArea();
};

void ForcedTimesTabTest::controlsAtStart()
{
    EditorFixture fx(rosterMember("Joe") + rosterMember("ann"),
                     forcedGroup("Joe", 3, 1, "1:05") + forcedGroup("ann", 20, 2, "N/A"));
    // Levels run from 0 to 20; checking the first, one late entry and the last would show a
    // missing or shifted name.
    QCOMPARE(fx.combo("cboLevel")->count(), 21);
    QCOMPARE(fx.combo("cboLevel")->itemText(0), "Defection");
    QCOMPARE(fx.combo("cboLevel")->itemText(17), "Mr. Blonde's Revenge");
    QCOMPARE(fx.combo("cboLevel")->itemText(20), "The Duel");
    QCOMPARE(EditorFixture::entries(fx.combo("cboDifficulty")),
             QStringList({"Agent", "Special Agent", "Perfect Agent"}));
    // Loading fills the selectors but chooses nothing, so the operator has to pick all three
    // before a time can be saved.
    for (const char *name : {"cboMembers", "cboLevel", "cboDifficulty"})
        QCOMPARE(fx.combo(name)->currentIndex(), -1);
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(fx.button("cmdSaveTimes")->text().remove(QLatin1Char('&')), "Save");
    QCOMPARE(fx.find<QLabel>("lblForced")->text(), "2 forced times in effect:");
    // Alphabetical, letter case ignored, not file order.
    QCOMPARE(EditorFixture::entries(fx.list("lstForced")),
             QStringList({"ann - The Duel - Perfect Agent - N/A", "Joe - Villa - Special Agent - 1:05"}));
    // The help lines are looked up by their text among all labels of the tab, so their objectNames
    // and order do not matter.
    QStringList labels;
    for (const QLabel *l : fx.forcedTab->findChildren<QLabel *>())
        labels << l->text();
    for (const char *help : {"m:ss - Set a time", "N/A - Set the penalty", "(blank) - Remove forced time"})
        QVERIFY2(labels.contains(QString::fromLatin1(help)), help);
}

void ForcedTimesTabTest::lineChoosesItsSelectorsAndSaveReplaces()
{
    // A second group that must come through the save byte for byte.
    const QByteArray other = forcedGroup("ann", 0, 0, "0:59");
    EditorFixture fx(rosterMember("ann") + rosterMember("Joe"), forcedGroup("Joe", 3, 1, "1:05") + other);
    // Row 1 is Joe, although his group is first in the file: the list puts ann before him.
    fx.clickRow("lstForced", 1);
    QCOMPARE(fx.list("lstForced")->item(1)->text(), "Joe - Villa - Special Agent - 1:05");
    QCOMPARE(fx.combo("cboMembers")->currentText(), "Joe");
    QCOMPARE(fx.combo("cboLevel")->currentText(), "Villa");
    QCOMPARE(fx.combo("cboDifficulty")->currentText(), "Special Agent");
    QCOMPARE(fx.edit("txtTime")->text(), "1:05");

    fx.edit("txtTime")->setText("1:00");
    fx.button("cmdSaveTimes")->click();
    // The new time takes the place of the old one: Joe's group stays first and is not moved to the
    // end.
    QCOMPARE(fx.read("times.dat"), forcedGroup("Joe", 3, 1, "1:00") + other);
    QCOMPARE(EditorFixture::entries(fx.list("lstForced")),
             QStringList({"ann - Defection - Agent - 0:59", "Joe - Villa - Special Agent - 1:00"}));
    QCOMPARE(fx.find<QLabel>("lblForced")->text(), "2 forced times in effect:");
    // The selectors and the time box keep what they show.
    QCOMPARE(fx.combo("cboMembers")->currentText(), "Joe");
    QCOMPARE(fx.edit("txtTime")->text(), "1:00");
    QVERIFY(fx.ui.boxes.isEmpty());
}

void ForcedTimesTabTest::selectorsShowTheStoredTime()
{
    // Two aliases that differ only in letter case are two members, and only Joe has a stored time.
    EditorFixture fx(rosterMember("Joe") + rosterMember("joe"), forcedGroup("Joe", 3, 1, "1:05"));
    fx.edit("txtTime")->setText("typed");
    fx.combo("cboMembers")->setCurrentIndex(0);
    fx.combo("cboLevel")->setCurrentIndex(3);
    QCOMPARE(fx.edit("txtTime")->text(), "typed"); // no difficulty chosen yet
    // The third choice completes the set, and only now is the typed text replaced by the stored
    // time.
    fx.combo("cboDifficulty")->setCurrentIndex(1);
    QCOMPARE(fx.edit("txtTime")->text(), "1:05");
    fx.combo("cboMembers")->setCurrentIndex(1); // joe is not Joe
    QCOMPARE(fx.edit("txtTime")->text(), "");
    fx.combo("cboMembers")->setCurrentIndex(0);
    // Member and level still match, but difficulty 2 has no entry, so the 1:05 that came back with
    // Joe is cleared. An old time left standing would look like one in effect for the new choice.
    fx.combo("cboDifficulty")->setCurrentIndex(2);
    QCOMPARE(fx.edit("txtTime")->text(), "");
}

void ForcedTimesTabTest::saveWithoutChoiceWarns_data()
{
    // Each row names the one selector that is left at -1 while the other two are set, so each
    // missing choice is shown to be enough for a refusal.
    QTest::addColumn<QString>("unchosen");
    QTest::newRow("member") << "cboMembers";
    QTest::newRow("level") << "cboLevel";
    QTest::newRow("difficulty") << "cboDifficulty";
}

void ForcedTimesTabTest::saveWithoutChoiceWarns()
{
    QFETCH(QString, unchosen);
    const QByteArray times = forcedGroup("Joe", 3, 1, "1:05");
    EditorFixture fx(rosterMember("Joe"), times);
    for (const char *name : {"cboMembers", "cboLevel", "cboDifficulty"})
        if (unchosen != QLatin1String(name))
            fx.combo(name)->setCurrentIndex(0);
    fx.edit("txtTime")->setText("2:00");
    fx.button("cmdSaveTimes")->click();
    QCOMPARE(fx.ui.boxes.size(), 1);
    QCOMPARE(fx.ui.boxes[0].text, "Invalid member/level/difficulty values.");
    QCOMPARE(fx.ui.boxes[0].title, "Error");
    QCOMPARE(fx.ui.boxes[0].icon, Icon::Warning);
    QCOMPARE(fx.ui.boxes[0].buttons, WindowServices::Buttons::Ok);
    // The refusal changes neither the file nor the typed time, so the operator can make the
    // missing choice and press Save again.
    QCOMPARE(fx.read("times.dat"), times);
    QCOMPARE(fx.edit("txtTime")->text(), "2:00");
}

void ForcedTimesTabTest::timesAreStoredAsTyped()
{
    EditorFixture fx(rosterMember("Joe") + rosterMember("Ann"), forcedGroup("Ann", 1, 1, "3:00"));
    fx.combo("cboMembers")->setCurrentIndex(0);
    fx.combo("cboLevel")->setCurrentIndex(20);
    fx.combo("cboDifficulty")->setCurrentIndex(2);
    // Saves for whatever the three selectors show at the time of the call, so the calls below act
    // on Joe until the selectors are moved to Ann.
    auto save = [&](const QString &time) {
        fx.edit("txtTime")->setText(time);
        fx.button("cmdSaveTimes")->click();
    };
    // Enter in the time box saves as the button does.
    fx.edit("txtTime")->setText("n/a");
    QTest::keyClick(fx.edit("txtTime"), Qt::Key_Return);
    // A combination without an entry is added after the existing groups, and the time keeps its
    // lower case.
    QCOMPARE(fx.read("times.dat"), forcedGroup("Ann", 1, 1, "3:00") + forcedGroup("Joe", 20, 2, "n/a"));
    QCOMPARE(fx.find<QLabel>("lblForced")->text(), "2 forced times in effect:");
    save(" 1:05 ");
    // The same combination again replaces the entry, and the spaces around the time are kept.
    QCOMPARE(fx.read("times.dat"), forcedGroup("Ann", 1, 1, "3:00") + forcedGroup("Joe", 20, 2, " 1:05 "));
    // An empty time removes the entry: the whole group goes, not only its time line.
    save("");
    QCOMPARE(fx.read("times.dat"), forcedGroup("Ann", 1, 1, "3:00"));
    // The caption is singular for exactly one entry; with none left it is plural again, as checked
    // below.
    QCOMPARE(fx.find<QLabel>("lblForced")->text(), "1 forced time in effect:");
    QCOMPARE(EditorFixture::entries(fx.list("lstForced")), QStringList({"Ann - Investigation - Special Agent - 3:00"}));
    fx.combo("cboMembers")->setCurrentIndex(1);
    fx.combo("cboLevel")->setCurrentIndex(1);
    fx.combo("cboDifficulty")->setCurrentIndex(1);
    save("");
    // Removing the last entry leaves an empty file, without a stray line end.
    QCOMPARE(fx.read("times.dat"), QByteArray());
    QCOMPARE(fx.find<QLabel>("lblForced")->text(), "0 forced times in effect:");
    QVERIFY(fx.ui.boxes.isEmpty());
}

// A time the run cannot read, or reads as under 5 seconds, would be skipped or become a
// record nobody can beat: Save names it and keeps the file; the penalty, removal and
// real times are saved.
void ForcedTimesTabTest::timesTheRunWouldMisreadAreRefused()
{
    const QByteArray before = forcedGroup("Joe", 20, 2, "2:00");
    // The cases meet at the limit: 0:04 counts as 4 seconds and is refused, 0:05 is saved.
    // Likewise 1:3 is refused where 1:03 is accepted, and two spaces are not the same as an empty
    // box, which removes the entry.
    const struct {
        const char *typed;
        bool saved;
        const char *says; // part of the refusal
    } cases[] = {
        {"abc", false, "would count as 0:00 = 0 seconds"},
        {"1:3", false, "would count as 0:00 = 0 seconds"},
        {"0:04", false, "would count as 0:04 = 4 seconds"},
        {"12", false, "not a time the update run can read"},
        {"  ", false, "not a time the update run can read"},
        {"-1:00", false, "would count as"},
        {"N/A", true, ""},
        {"n/a", true, ""},
        {"1:03", true, ""},
        {"0:05", true, ""},
        {"", true, ""},
    };
    for (const auto &c : cases) {
        // A fresh folder for each case, so an accepted time does not become the starting point of
        // the next one.
        EditorFixture fx(rosterMember("Joe"), before);
        fx.combo("cboMembers")->setCurrentIndex(0);
        fx.combo("cboLevel")->setCurrentIndex(20);
        fx.combo("cboDifficulty")->setCurrentIndex(2);
        fx.edit("txtTime")->setText(QLatin1String(c.typed));
        fx.button("cmdSaveTimes")->click();
        if (c.saved) {
            QVERIFY2(fx.ui.boxes.isEmpty(), c.typed);
            // An empty typed text has its terminator as first character, so the expected file is
            // empty: the 2:00 from before is removed.
            QCOMPARE(fx.read("times.dat"), *c.typed ? forcedGroup("Joe", 20, 2, c.typed) : QByteArray());
            continue;
        }
        QVERIFY2(fx.ui.boxes.size() == 1, c.typed);
        const QString text = fx.ui.boxes[0].text;
        // The message has to quote the text as typed, give the reason and say that the file was
        // left alone.
        QVERIFY2(text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.typed)))
                     && text.contains(QLatin1String(c.says)) && text.contains(QLatin1String("Nothing was saved")),
                 qPrintable(text));
        QCOMPARE(fx.ui.boxes[0].icon, Icon::Warning);
        QCOMPARE(fx.read("times.dat"), before);
        QCOMPARE(fx.edit("txtTime")->text(), QLatin1String(c.typed)); // left for the operator to mend
    }
}

void ForcedTimesTabTest::lineOfAMemberNoLongerListed()
{
    const QByteArray times = forcedGroup("Gone", 5, 2, "4:10") + forcedGroup("Joe", 3, 1, "1:05");
    EditorFixture fx(rosterMember("Joe"), times);
    fx.combo("cboMembers")->setCurrentIndex(0);
    fx.combo("cboLevel")->setCurrentIndex(0);
    fx.combo("cboDifficulty")->setCurrentIndex(0);
    // Gone has a forced time but is not in the roster, so the member selector has no entry to
    // choose. All three selectors then keep their values and only the time box takes over the
    // line's 4:10.
    fx.clickRow("lstForced", 0);
    QCOMPARE(fx.list("lstForced")->item(0)->text(), "Gone - G5 Building - Perfect Agent - 4:10");
    QCOMPARE(fx.combo("cboMembers")->currentText(), "Joe");
    QCOMPARE(fx.combo("cboLevel")->currentText(), "Defection");
    QCOMPARE(fx.combo("cboDifficulty")->currentText(), "Agent");
    QCOMPARE(fx.edit("txtTime")->text(), "4:10");
    QCOMPARE(fx.read("times.dat"), times);
}

void ForcedTimesTabTest::aliasHoldingSeparator()
{
    const QByteArray times = forcedGroup("a - b", 3, 0, "2:00");
    EditorFixture fx(rosterMember("a - b") + rosterMember("Joe"), times);
    fx.combo("cboMembers")->setCurrentIndex(1);
    fx.combo("cboLevel")->setCurrentIndex(7);
    fx.combo("cboDifficulty")->setCurrentIndex(2);
    // The line reads "a - b - Villa - Agent - 2:00". The time box is expected to show what follows
    // the third separator, "Agent - 2:00", while the selectors keep the choice made above.
    fx.clickRow("lstForced", 0);
    QCOMPARE(fx.combo("cboMembers")->currentText(), "Joe");
    QCOMPARE(fx.combo("cboLevel")->currentText(), "Rescue");
    QCOMPARE(fx.combo("cboDifficulty")->currentText(), "Perfect Agent");
    QCOMPARE(fx.edit("txtTime")->text(), "Agent - 2:00");
    QCOMPARE(fx.read("times.dat"), times);

    // Chosen by hand, the member's own time is found and saved under its exact alias.
    fx.combo("cboMembers")->setCurrentIndex(0);
    fx.combo("cboLevel")->setCurrentIndex(3);
    fx.combo("cboDifficulty")->setCurrentIndex(0);
    QCOMPARE(fx.edit("txtTime")->text(), "2:00");
    fx.edit("txtTime")->setText("1:59");
    fx.button("cmdSaveTimes")->click();
    QCOMPARE(fx.read("times.dat"), forcedGroup("a - b", 3, 0, "1:59"));
}

void ForcedTimesTabTest::laterOfEqualEntriesChosen()
{
    EditorFixture fx(rosterMember("Joe") + rosterMember("Ann") + rosterMember("Joe"), forcedGroup("Joe", 3, 1, "1:05"));
    fx.clickRow("lstForced", 0);
    // The alias Joe stands at 0 and at 2, and the line names only the alias; the later entry is
    // the one chosen.
    QCOMPARE(fx.combo("cboMembers")->currentIndex(), 2);
    QCOMPARE(fx.edit("txtTime")->text(), "1:05");
}

void ForcedTimesTabTest::onlyASelectedLineChooses()
{
    // Entering the list makes its first line current without selecting it: the choices
    // and a time typed but not saved stay. A line selected with the keys chooses.
    EditorFixture fx(rosterMember("Joe") + rosterMember("ann"),
                     forcedGroup("Joe", 3, 1, "1:05") + forcedGroup("ann", 0, 0, "0:30"));
    // Setting the focus takes effect only in an active window, and the key presses below depend on
    // it.
    QVERIFY(QTest::qWaitForWindowActive(fx.host.get()));
    fx.combo("cboMembers")->setCurrentIndex(0);
    fx.combo("cboLevel")->setCurrentIndex(20);
    fx.combo("cboDifficulty")->setCurrentIndex(2);
    fx.edit("txtTime")->setText("9:59");
    QListWidget *forced = fx.list("lstForced");
    forced->setFocus(Qt::TabFocusReason);
    // Shows that the focus did make a row current; without this the two checks that follow would
    // prove nothing.
    QCOMPARE(forced->currentRow(), 0);
    QCOMPARE(fx.combo("cboLevel")->currentText(), "The Duel");
    QCOMPARE(fx.edit("txtTime")->text(), "9:59");

    // Moves from the current row 0 to row 1 and selects it, which is what fills the selectors.
    QTest::keyClick(forced, Qt::Key_Down);
    QCOMPARE(forced->item(1)->text(), "Joe - Villa - Special Agent - 1:05");
    QCOMPARE(fx.combo("cboLevel")->currentText(), "Villa");
    QCOMPARE(fx.combo("cboDifficulty")->currentText(), "Special Agent");
    QCOMPARE(fx.edit("txtTime")->text(), "1:05");
    QTest::keyClick(forced, Qt::Key_Up);
    QCOMPARE(fx.combo("cboMembers")->currentText(), "ann");
    QCOMPARE(fx.edit("txtTime")->text(), "0:30");

    // Clicking the selected line again takes its values back after typing.
    fx.edit("txtTime")->setText("0:29");
    // Row 0 is already current and selected, so this click changes neither. The tab has to react
    // to the click itself, not only to a change of selection.
    fx.clickRow("lstForced", 0);
    QCOMPARE(fx.edit("txtTime")->text(), "0:30");
    QCOMPARE(fx.read("times.dat"), forcedGroup("Joe", 3, 1, "1:05") + forcedGroup("ann", 0, 0, "0:30"));
}

void ForcedTimesTabTest::newMemberKeepsTheChoice()
{
    // New Member on the other tab adds the entry here without disturbing the choice or the time box.
    EditorFixture fx(rosterMember("Joe"), forcedGroup("Joe", 3, 1, "1:05"));
    fx.clickRow("lstForced", 0);
    // Differs from the stored 1:05, so choosing Joe anew while the lists are refilled would show
    // up as the typed time being lost.
    fx.edit("txtTime")->setText("0:58");
    fx.button("cmdNew")->click();
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(fx.combo("cboMembers")->currentText(), "Joe");
    QCOMPARE(fx.edit("txtTime")->text(), "0:58");
    fx.button("cmdSaveTimes")->click();
    QCOMPARE(fx.read("times.dat"), forcedGroup("Joe", 3, 1, "0:58"));

    // The first entry of an empty list is not chosen by being added.
    EditorFixture empty({});
    empty.button("cmdNew")->click();
    CHECK_LISTS_IN_STEP(empty);
    // A QComboBox by itself makes the first item added to an empty box current, so the tab has to
    // keep the choice at -1.
    QCOMPARE(empty.combo("cboMembers")->currentIndex(), -1);
}

void ForcedTimesTabTest::fitsTheTabArea()
{
    // The window gives the page about 427 x 248 pixels; long aliases must not widen it.
    const QByteArray alias(80, 'W');
    // Level 17 and difficulty 2 are among the longer names in their selectors, so the line in the
    // list is long in its other parts too.
    EditorFixture fx(rosterMember(alias), forcedGroup(alias, 17, 2, "N/A"));
    // A second page without a parent, since the fixture's own tab gets its size from the layout it
    // shares with the members tab. It is built after the load and takes its entries from the state
    // already filled.
    ForcedTimesTab page(*fx.state, fx.ui);
    page.findChild<QComboBox *>("cboMembers")->setCurrentIndex(0);
    page.findChild<QComboBox *>("cboLevel")->setCurrentIndex(17);
    page.findChild<QComboBox *>("cboDifficulty")->setCurrentIndex(2);
    const QStringList cut = clippedControls(page, QSize(427, 248));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below
// the class.
QTEST_MAIN(ForcedTimesTabTest)
#include "forced_tab_test.moc"
