// The Members tab driven through its controls, checked on the widgets and the files.
#include "MembersFixture.h"

#include "files/SafeNames.h"

#include <QDir>

using Icon = WindowServices::Icon;
using Answer = WindowServices::Answer;

// Drives the Members page through its real widgets and checks what they show, what the member
// table in memory holds and which bytes end up on disk. Each test builds its own fixture from the
// starting contents of roster.txt and, where needed, times.dat and invalidchrs.dat, so no state
// passes from one test to the next. Answers for input and question boxes are queued before the
// click that opens the box, and the boxes shown collect in a list that later checks count. Save
// and Delete act on the selected member, so a row is chosen before the boxes are edited.
class MembersTabTest : public QObject
{
    Q_OBJECT
private slots:
    void startsWithNothingSelected();
    void searchIgnoresCaseButNotBlanks();
    // Qt Test runs a slot ending in _data first to build a table, then calls the slot of the same
    // name once for each row. The two names must stay in step, or the test runs without its rows.
    void searchMatchesTheWholeAlias_data();
    void searchMatchesTheWholeAlias();
    void newMemberThenSave();
    void saveSameAliasKeepsTableOrder();
    void saveWritesWhatTheBoxesShow();
    void renameResortsAndSelectsFirst();
    void unsafeAliasesGetNumbers();
    void aliasesNeverShareAPageFile();
    void renameSafeNameCalls_data();
    void renameSafeNameCalls();
    void pageBoxRule_data();
    void pageBoxRule();
    void deleteOnlyMember();
    void deleteMiddleMemberKeepsForcedChoice();
    void noAtDeleteQuestionChangesNothing();
    void failedWriteLeavesTableAsFile();
    void fitsTheTabArea();
};

// The fixture selects no row, so the page starts with its empty state. The second member is banned
// with a page of her own, so that the later click on row 1 shows values that differ from the
// defaults.
void MembersTabTest::startsWithNothingSelected()
{
    EditorFixture fx(rosterMember("joe") + rosterMember("ann", "http://a", "B"));
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(currentRow(fx.view("lstMembers")), -1);
    QVERIFY(!fx.button("cmdDelete")->isEnabled());
    QVERIFY(!fx.button("cmdSaveMembers")->isEnabled());
    // Both choices are in the list from the start, but none is made until a member is shown.
    QCOMPARE(fx.combo("cboStatus")->currentIndex(), -1);
    QCOMPARE(EditorFixture::entries(fx.combo("cboStatus")), QStringList({"Active", "Banned"}));
    // The ampersand only marks the keyboard shortcut letter, so it is removed and the test holds
    // wherever the marker sits in the caption.
    QCOMPARE(fx.button("cmdSearch")->text().remove(QLatin1Char('&')), "Search");
    QCOMPARE(fx.button("cmdNew")->text().remove(QLatin1Char('&')), "New Member");
    QCOMPARE(fx.button("cmdDelete")->text().remove(QLatin1Char('&')), "Delete Member");
    QCOMPARE(fx.button("cmdSaveMembers")->text().remove(QLatin1Char('&')), "Save");

    // Save and Delete with nothing selected do nothing.
    const QByteArray before = fx.read("roster.txt");
    fx.edit("txtAlias")->setText("typed");
    // The slots are called directly because both buttons are disabled here, and click() on a
    // disabled button does nothing. The typed alias must not reach roster.txt without a member to
    // belong to.
    fx.membersTab->Save();
    fx.membersTab->DeleteMember();
    QCOMPARE(fx.read("roster.txt"), before);
    QVERIFY(fx.ui.boxes.isEmpty());

    fx.clickRow("lstMembers", 1);
    QCOMPARE(fx.edit("txtAlias")->text(), "ann");
    // Ctrl+click on the selected member does not leave Save with nothing to act on.
    QListView *list = fx.view("lstMembers");
    // In Qt a Ctrl+click can clear the selection of a list while its current index stays on the
    // row. That is why the selection itself is checked next, not only the current row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(list, 1).center());
    QVERIFY(rowSelected(list, 1));
    QCOMPARE(fx.edit("txtPage")->text(), "http://a");
    QCOMPARE(fx.combo("cboStatus")->currentText(), "Banned");
    QVERIFY(fx.button("cmdDelete")->isEnabled());
    QVERIFY(fx.button("cmdSaveMembers")->isEnabled());
}

// One fixture serves three searches in a row, and each click takes the next queued answer: "JOE"
// finds joe, " joe" finds nothing because the leading blank is not trimmed, and the empty text
// gets a message of its own.
void MembersTabTest::searchIgnoresCaseButNotBlanks()
{
    const QByteArray roster = rosterMember("ann") + rosterMember("joe", "http://j");
    EditorFixture fx(roster);
    fx.ui.inputs = {"JOE", " joe", ""};

    fx.button("cmdSearch")->click();
    QCOMPARE(currentRow(fx.view("lstMembers")), 1);
    QCOMPARE(fx.edit("txtAlias")->text(), "joe");
    QCOMPARE(fx.edit("txtPage")->text(), "http://j");
    QVERIFY(fx.button("cmdDelete")->isEnabled());
    QVERIFY(fx.ui.boxes.isEmpty());

    fx.button("cmdSearch")->click();
    QCOMPARE(fx.ui.boxes.size(), 1);
    QCOMPARE(fx.ui.boxes[0].text, "Member not found. Please check your spelling.");
    QCOMPARE(fx.ui.boxes[0].title, "Not Found");
    QCOMPARE(fx.ui.boxes[0].icon, Icon::Information);
    // A failed search leaves the selection from the successful one in place, so the boxes still
    // belong to joe.
    QCOMPARE(currentRow(fx.view("lstMembers")), 1);

    fx.button("cmdSearch")->click(); // cancelled or empty
    // The list of boxes grows over the whole test, so this second message is entry 1.
    QCOMPARE(fx.ui.boxes.size(), 2);
    QCOMPARE(fx.ui.boxes[1].text, "You must enter an alias name.");
    QCOMPARE(fx.ui.boxes[1].title, "No Alias");
    QCOMPARE(fx.ui.boxes[1].icon, Icon::Information);

    QCOMPARE(fx.read("roster.txt"), roster);
}

void MembersTabTest::searchMatchesTheWholeAlias_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("row"); // -1: not found, the selection stays on zed
    // The table holds both joe in row 1 and JOE in row 2. Row 1 is expected even though row 2
    // matches letter for letter: the first match in table order wins, not the closest one.
    QTest::newRow("other case, first of two") << "JOE" << 1;
    QTest::newRow("exact") << "JoE" << 1;
    // Blanks are compared like other characters. "ANN B" matches "Ann B" because only the letter
    // case differs, while "joe " below fails on its last character.
    QTest::newRow("blank inside counts") << "ANN B" << 0;
    QTest::newRow("prefix") << "jo" << -1;
    QTest::newRow("trailing blank") << "joe " << -1;
    QTest::newRow("part of the alias") << "nn" << -1;
}

void MembersTabTest::searchMatchesTheWholeAlias()
{
    QFETCH(QString, answer);
    QFETCH(int, row);
    EditorFixture fx(rosterMember("Ann B") + rosterMember("joe", "http://j") + rosterMember("JOE")
                     + rosterMember("zed"));
    // The search starts from zed in row 3, a row that no answer finds. A hit therefore has to move
    // the selection, and a miss has to leave it where it was.
    fx.clickRow("lstMembers", 3);
    fx.ui.inputs = {answer};
    fx.button("cmdSearch")->click();

    // A miss is stored as -1 but must still show row 3. With "nn", for example, shown becomes 3
    // and the alias box is compared with zed.
    const int shown = row < 0 ? 3 : row;
    QCOMPARE(currentRow(fx.view("lstMembers")), shown);
    QVERIFY(rowSelected(fx.view("lstMembers"), shown));
    QCOMPARE(fx.edit("txtAlias")->text(), fx.tableAliases()[shown]);
    QCOMPARE(fx.ui.boxTexts(),
             row < 0 ? QStringList({"Member not found. Please check your spelling."}) : QStringList());
}

// Adding a member changes only the table in memory and the lists. The file gets the new record
// when Save is clicked, so the file is compared once before that click and once after it.
void MembersTabTest::newMemberThenSave()
{
    const QByteArray joe = rosterMember("joe", "http://j", "A", "JO", "Joe Bloggs", "red", "j@x");
    EditorFixture fx(joe);
    fx.button("cmdNew")->click();

    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(rowText(fx.view("lstMembers"), 1), "{New Member}");
    QCOMPARE(currentRow(fx.view("lstMembers")), 1);
    QCOMPARE(fx.combo("cboMembers")->currentIndex(), -1); // adding an entry chooses nothing
    QCOMPARE(fx.edit("txtAlias")->text(), "{New Member}");
    QCOMPARE(fx.edit("txtPage")->text(), "http://");
    QCOMPARE(fx.edit("txtRealName")->text(), "");
    QCOMPARE(fx.combo("cboStatus")->currentText(), "Active");
    QCOMPARE(fx.read("roster.txt"), joe); // in memory only so far
    // The alias box has the keyboard, its placeholder selected.
    QCOMPARE(fx.host->focusWidget(), fx.edit("txtAlias"));
    // With the whole placeholder selected, the first key typed replaces it.
    QCOMPARE(fx.edit("txtAlias")->selectedText(), "{New Member}");

    fx.button("cmdSaveMembers")->click();
    // A record has eight lines. The alias is the first, the page the fifth, the status the
    // seventh, and an empty line closes it. The fields left blank still take a line each, because
    // their position is what tells them apart.
    QCOMPARE(fx.read("roster.txt"), joe + "{New Member}\r\n\r\n\r\n\r\nhttp://\r\n\r\nA\r\n\r\n");
    QCOMPARE(currentRow(fx.view("lstMembers")), 1);
    CHECK_LISTS_IN_STEP(fx);
    QVERIFY(fx.ui.boxes.isEmpty());
}

void MembersTabTest::saveSameAliasKeepsTableOrder()
{
    // Table order is not alias order; every field has its own text, so a box read into
    // the wrong field shows. The longer initials are cut to two.
    EditorFixture fx(rosterMember("zed") + rosterMember("amy", "http://a", "odd", "ABC", "Amy A", "red", "a@x"));
    // zed is shown first only to set the status choice to Active. The next click shows amy, whose
    // status "odd" matches neither choice, so the box keeps what zed left there.
    fx.clickRow("lstMembers", 0);
    fx.clickRow("lstMembers", 1);
    const QStringList shown = {fx.edit("txtAlias")->text(),    fx.edit("txtInitials")->text(),
                               fx.edit("txtRealName")->text(), fx.edit("txtColor")->text(),
                               fx.edit("txtPage")->text(),     fx.edit("txtEmail")->text()};
    QCOMPARE(shown, QStringList({"amy", "AB", "Amy A", "red", "http://a", "a@x"}));
    QCOMPARE(fx.combo("cboStatus")->currentText(), "Active"); // "odd" keeps the previous choice

    QLineEdit *initials = fx.edit("txtInitials");
    initials->clear();
    // Real key presses are sent so that the length limit of the box is tested for typing as well
    // as for text from the file. The third letter is dropped: "XYZ" becomes "XY".
    QTest::keyClicks(initials, "XYZ");
    QCOMPARE(initials->text(), "XY");
    fx.edit("txtRealName")->setText(QString::fromUtf8("Amy \u00c9tienne"));
    fx.edit("txtColor")->setText("#00ff00");
    fx.edit("txtPage")->setText("http://b");
    fx.edit("txtEmail")->setText("b@y");
    // Index 1 is Banned, which is stored as "B".
    fx.combo("cboStatus")->setCurrentIndex(1);
    fx.button("cmdSaveMembers")->click();

    // The file holds one byte per character in Latin-1, so the accented capital typed as Unicode
    // U+00C9 must come out as the single byte C9, not as the two bytes of UTF-8.
    QCOMPARE(fx.read("roster.txt"),
             rosterMember("zed") + rosterMember("amy", "http://b", "B", "XY", "Amy \xc9tienne", "#00ff00", "b@y"));
    // Saving under an unchanged alias does not sort. A sort would put amy before zed and move her
    // to row 0.
    QCOMPARE(currentRow(fx.view("lstMembers")), 1);
    QCOMPARE(fx.edit("txtAlias")->text(), "amy");
    QCOMPARE(fx.state->members()[1].Status, QByteArray("B"));
    CHECK_LISTS_IN_STEP(fx);
}

void MembersTabTest::saveWritesWhatTheBoxesShow()
{
    // Initials from the file are saved back as shown, cut to two. A status other than
    // A or B shows no choice when nothing was chosen before, and a save keeps it; once
    // Active shows, a save makes it "A".
    EditorFixture fx(rosterMember("ann", "http://a", "a", "ABC") + rosterMember("bob"));
    // This is the first member shown, so there is no earlier status choice to keep. Lower-case "a"
    // does not count as "A", and the box stays without a choice.
    fx.clickRow("lstMembers", 0);
    QCOMPARE(fx.combo("cboStatus")->currentIndex(), -1);
    fx.button("cmdSaveMembers")->click();
    // Only the initials change, from "ABC" to "AB", although no box was edited: a save writes the
    // boxes back, including what they cut off. The status "a" survives because no choice replaces
    // it.
    QCOMPARE(fx.read("roster.txt"), rosterMember("ann", "http://a", "a", "AB") + rosterMember("bob"));

    // Showing bob sets the choice to Active, and going back to ann does not clear it. The same
    // click on Save now turns her "a" into "A".
    fx.clickRow("lstMembers", 1);
    fx.clickRow("lstMembers", 0);
    QCOMPARE(fx.combo("cboStatus")->currentText(), "Active");
    fx.button("cmdSaveMembers")->click();
    QCOMPARE(fx.read("roster.txt"), rosterMember("ann", "http://a", "A", "AB") + rosterMember("bob"));
}

// A rename sorts the table and then selects the first row. It does not follow the renamed member,
// so after the save the boxes belong to alice and not to Joe.
void MembersTabTest::renameResortsAndSelectsFirst()
{
    const QByteArray invalid = "x?\r\n 1 \r\n\r\n";
    EditorFixture fx(rosterMember("joe", "http://j") + rosterMember("Bob") + rosterMember("alice"), {}, invalid);
    // An entry is chosen here so that the refill has something to clear. Without it, the check for
    // -1 at the end would pass even if the list were never refilled.
    fx.combo("cboMembers")->setCurrentIndex(2);
    fx.clickRow("lstMembers", 0);
    // Only the letter case changes, and that is enough to count as a rename and cause the sort.
    fx.edit("txtAlias")->setText("Joe");
    fx.button("cmdSaveMembers")->click();

    // The order ignores letter case: alice comes before Bob, while a plain byte comparison would
    // put the capital B first.
    QCOMPARE(fx.read("roster.txt"), rosterMember("alice") + rosterMember("Bob") + rosterMember("Joe", "http://j"));
    QCOMPARE(fx.read("invalidchrs.dat"), invalid);
    QCOMPARE(fx.tableAliases(), QStringList({"alice", "Bob", "Joe"}));
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(currentRow(fx.view("lstMembers")), 0);
    QCOMPARE(fx.edit("txtAlias")->text(), "alice");
    QCOMPARE(fx.combo("cboMembers")->currentIndex(), -1); // refilled
    QVERIFY(fx.ui.boxes.isEmpty());
}

// Follows one member through safe and unsafe aliases. An alias that cannot serve as a file name
// gets a numbered group in invalidchrs.dat, and the group goes away when the member returns to a
// safe alias. The group of c:d must stay byte for byte the same throughout.
void MembersTabTest::unsafeAliasesGetNumbers()
{
    EditorFixture fx(rosterMember("Ann") + rosterMember("c:d"), {}, "c:d\r\n 1 \r\n\r\n");
    // The row is looked up by alias each time because every rename sorts the table and can move
    // the member.
    auto rename = [&](const QString &from, const QString &to) {
        fx.clickRow("lstMembers", fx.tableAliases().indexOf(from));
        fx.edit("txtAlias")->setText(to);
        fx.button("cmdSaveMembers")->click();
    };
    const QByteArray cd = "c:d\r\n 1 \r\n\r\n";

    // A blank and a dot inside an alias are allowed, so no group is added.
    rename("Ann", "Ann B.");
    QCOMPARE(fx.read("invalidchrs.dat"), cd);
    // The slash needs a number. 1 is taken by c:d, so the member gets 2.
    rename("Ann B.", "Ann/B");
    QCOMPARE(fx.read("invalidchrs.dat"), cd + "Ann/B\r\n 2 \r\n\r\n");
    // The stored line has blanks around the number; the lookup returns it without them.
    QCOMPARE(SafeName(fx.path("invalidchrs.dat"), "Ann/B"), QByteArray("2"));
    // Saving again under the same alias adds nothing.
    fx.clickRow("lstMembers", fx.tableAliases().indexOf("Ann/B"));
    fx.button("cmdSaveMembers")->click();
    QCOMPARE(fx.read("invalidchrs.dat"), cd + "Ann/B\r\n 2 \r\n\r\n");
    rename("Ann/B", "AnnB");
    QCOMPARE(fx.read("invalidchrs.dat"), cd);
    QCOMPARE(fx.read("roster.txt"), rosterMember("AnnB") + rosterMember("c:d"));
    QVERIFY(fx.ui.boxes.isEmpty());
    CHECK_LISTS_IN_STEP(fx);
}

// Twins are refused; an alias that is another's number, or the run's own file name,
// gets a number of its own.
void MembersTabTest::aliasesNeverShareAPageFile()
{
    const QByteArray ab = "a/b\r\n 1 \r\n\r\n";
    EditorFixture fx(rosterMember("Ann") + rosterMember("a/b") + rosterMember("joe"), {}, ab);
    // As the table is sorted after a successful rename, the member is found by alias and not by a
    // fixed row.
    auto rename = [&](const QString &from, const QString &to) {
        fx.clickRow("lstMembers", fx.tableAliases().indexOf(from));
        fx.edit("txtAlias")->setText(to);
        fx.button("cmdSaveMembers")->click();
    };
    const QByteArray roster = fx.read("roster.txt");
    // The refused rename must change neither the file nor the table, so joe keeps his alias and
    // can be renamed again below.
    rename("joe", "Ann");
    QCOMPARE(fx.ui.boxTexts(), QStringList{QStringLiteral(
                                   "Another member already has the alias \"Ann\". Two members with one alias would "
                                   "get each other's times: choose another alias.\r\nThe member was not saved.")});
    QCOMPARE(fx.ui.boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(fx.read("roster.txt"), roster);
    QCOMPARE(fx.tableAliases(), QStringList({"Ann", "a/b", "joe"}));

    // The refusal is cleared so that the last check covers only the two renames that must succeed
    // without a message.
    fx.ui.boxes.clear();
    // "1" has no forbidden character, but it is the number of a/b, and both members would end up
    // with the same page file. It therefore gets the free number 2.
    rename("joe", "1");
    QCOMPARE(fx.read("invalidchrs.dat"), ab + "1\r\n 2 \r\n\r\n");
    // The new alias needs a number too, so the group of the old alias "1" stays and the next free
    // number is 3.
    rename("1", "EndOfRoster");
    QCOMPARE(fx.read("invalidchrs.dat"), ab + "1\r\n 2 \r\n\r\nEndOfRoster\r\n 3 \r\n\r\n");
    QCOMPARE(SafeName(fx.path("invalidchrs.dat"), "EndOfRoster"), QByteArray("3"));
    QCOMPARE(fx.tableAliases(), QStringList({"a/b", "Ann", "EndOfRoster"}));
    QVERIFY(fx.ui.boxes.isEmpty());
}

void MembersTabTest::renameSafeNameCalls_data()
{
    // invalidchrs.dat before and after renaming the member `from` to `to`. A kept
    // group's separator line holding text shows which form of release was used: a
    // save keeps it as read.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // This group belongs to another alias and has the text "sep" where the separator is normally
    // empty. If a rename rewrote the kept groups, that text would be lost and the comparison would
    // fail.
    const QByteArray cd = "c:d\r\n 2 \r\nsep\r\n";
    QTest::newRow("unsafe to safe: old released")
        << QByteArray("a/b") << QByteArray("ab") << "a/b\r\n 1 \r\n\r\n" + cd << cd;
    QTest::newRow("unsafe to unsafe: new listed, old kept")
        << QByteArray("a/b") << QByteArray("x?") << "a/b\r\n 1 \r\n\r\n" + cd
        << "a/b\r\n 1 \r\n\r\n" + cd + "x?\r\n 3 \r\n\r\n";
    // Safe names are matched by exact letter case, so A/B is not covered by the group of a/b and
    // gets the next number, 2.
    QTest::newRow("letter case alone: a new number")
        << QByteArray("a/b") << QByteArray("A/B") << QByteArray("a/b\r\n 1 \r\n\r\n")
        << QByteArray("a/b\r\n 1 \r\n\r\nA/B\r\n 2 \r\n\r\n");
    QTest::newRow("safe to safe: nothing listed") << QByteArray("ab") << QByteArray("Ab.-c") << cd << cd;
    // The alias c:d already has number 2 in the file, so that group is used again and no second
    // one is written.
    QTest::newRow("to an alias listed already") << QByteArray("ab") << QByteArray("c:d") << cd << cd;
}

void MembersTabTest::renameSafeNameCalls()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // The renamed member starts in row 1 behind zz. All the new aliases sort before zz, so after
    // the save the member is in row 0, which is also the row selected.
    EditorFixture fx(rosterMember("zz") + rosterMember(from, "http://m"), {}, before);
    fx.clickRow("lstMembers", 1);
    fx.edit("txtAlias")->setText(QString::fromLatin1(to));
    fx.button("cmdSaveMembers")->click();

    QCOMPARE(fx.read("invalidchrs.dat"), after);
    QCOMPARE(fx.read("roster.txt"), rosterMember(to, "http://m") + rosterMember("zz"));
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(fx.edit("txtAlias")->text(), QString::fromLatin1(to)); // the first in alias order
    QVERIFY(fx.ui.boxes.isEmpty());
}

// Each row pairs the text typed into the page box with the text left there once the box loses the
// keyboard.
void MembersTabTest::pageBoxRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::newRow("no scheme") << "x"
                               << "http://x";
    // The check for a scheme is case-sensitive, so capitals do not count as one and the prefix is
    // put in front of them.
    QTest::newRow("scheme in capitals") << "HTTP://x"
                                        << "http://HTTP://x";
    QTest::newRow("scheme already there") << "http://x"
                                          << "http://x";
    QTest::newRow("secure scheme") << "https://x/joe.html"
                                   << "https://x/joe.html";
    QTest::newRow("secure scheme in capitals") << "HTTPS://x"
                                               << "http://HTTPS://x";
    // An empty box becomes the bare prefix, the same text that a new member starts with.
    QTest::newRow("empty") << ""
                           << "http://";
}

void MembersTabTest::pageBoxRule()
{
    QFETCH(QString, typed);
    QFETCH(QString, left);
    EditorFixture fx(rosterMember("joe"));
    // Qt delivers focus changes to widgets only in the active window, and the rule runs when the
    // box loses the focus. Without this wait the text could stay as typed.
    QVERIFY(QTest::qWaitForWindowActive(fx.host.get()));
    QLineEdit *page = fx.edit("txtPage");

    // With no member selected the box is left as it is.
    page->setFocus(Qt::TabFocusReason);
    page->setText(typed);
    fx.edit("txtEmail")->setFocus(Qt::TabFocusReason);
    QCOMPARE(page->text(), typed);

    fx.clickRow("lstMembers", 0);
    page->setFocus(Qt::TabFocusReason);
    page->setText(typed);
    // QAbstractButton::click() would not move the focus, so a real mouse click is sent. The box is
    // completed first and Save then reads the completed text, which is why the file holds the
    // prefix as well.
    QTest::mouseClick(fx.button("cmdSaveMembers"), Qt::LeftButton); // the click takes the focus first
    QCOMPARE(page->text(), left);
    QCOMPARE(fx.read("roster.txt"), rosterMember("joe", left.toLatin1()));
}

// Deleting the last member must clean all three files and leave both tabs with no one to show. Joe
// has a forced time but no roster entry, and his time has to survive.
void MembersTabTest::deleteOnlyMember()
{
    EditorFixture fx(rosterMember("a/b", "http://a", "B", "AB", "Al", "blue", "a@b"),
                     forcedGroup("Joe", 3, 1, "1:05") + forcedGroup("a/b", 2, 0, "0:40"), "a/b\r\n 1 \r\n\r\n");
    // The member's forced time is brought up on the other tab first, using level 2 and difficulty
    // 0 from its group, so the test can see that the delete clears it there.
    fx.combo("cboMembers")->setCurrentIndex(0);
    fx.combo("cboLevel")->setCurrentIndex(2);
    fx.combo("cboDifficulty")->setCurrentIndex(0);
    QCOMPARE(fx.edit("txtTime")->text(), "0:40");
    fx.clickRow("lstMembers", 0);
    fx.ui.answers = {Answer::Yes};
    fx.button("cmdDelete")->click();

    QCOMPARE(fx.ui.boxes.size(), 1);
    QCOMPARE(fx.ui.boxes[0].text, "All saved data for a/b will be lost.\r\nAre you sure?");
    QCOMPARE(fx.ui.boxes[0].title, "Delete?");
    QCOMPARE(fx.ui.boxes[0].icon, Icon::Question);
    QCOMPARE(fx.ui.boxes[0].buttons, WindowServices::Buttons::YesNo);

    QCOMPARE(fx.read("roster.txt"), QByteArray());
    QCOMPARE(fx.read("invalidchrs.dat"), QByteArray());
    QCOMPARE(fx.read("times.dat"), forcedGroup("Joe", 3, 1, "1:05"));
    QVERIFY(fx.state->members().empty());
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(fx.combo("cboMembers")->currentIndex(), -1);
    QCOMPARE(fx.edit("txtTime")->text(), QString()); // the deleted member's time is gone
    for (const char *name : {"txtAlias", "txtInitials", "txtRealName", "txtColor", "txtPage", "txtEmail"})
        QCOMPARE(fx.edit(name)->text(), QString());
    // The deleted member was banned, so the box did not simply keep its old value: an empty page
    // goes back to Active.
    QCOMPARE(fx.combo("cboStatus")->currentText(), "Active");
    QVERIFY(!fx.button("cmdDelete")->isEnabled());
    QVERIFY(!fx.button("cmdSaveMembers")->isEnabled());
    // The forced-times list no longer shows the deleted member's time.
    QCOMPARE(EditorFixture::entries(fx.list("lstForced")), QStringList({"Joe - Villa - Special Agent - 1:05"}));
    QCOMPARE(fx.find<QLabel>("lblForced")->text(), "1 forced time in effect:");

    // The button is disabled, so the slot is called directly. The count stays at 1 because not
    // even the question is asked.
    fx.membersTab->DeleteMember(); // nothing to act on
    QCOMPARE(fx.ui.boxes.size(), 1);
}

void MembersTabTest::deleteMiddleMemberKeepsForcedChoice()
{
    // The delete drops the member's safe-name group and writes the kept groups with an
    // empty separator; it purges exactly its forced times.
    const QByteArray kept = forcedGroup("cy", 4, 2, "2:00") + forcedGroup("B/B", 1, 1, "1:11");
    // b/b has two forced times, one before and one after the kept groups, so the purge must go
    // through the whole file. The time of B/B stays, because aliases are compared with their
    // letter case.
    EditorFixture fx(rosterMember("ann") + rosterMember("b/b") + rosterMember("cy"),
                     forcedGroup("b/b", 1, 1, "1:10") + kept + forcedGroup("b/b", 0, 0, "0:10"),
                     "x?\r\n 1 \r\nsep\r\nb/b\r\n 2 \r\n\r\n");
    // cy is entry 2 now and entry 1 after the delete. The choice has to follow the member and not
    // the position.
    fx.combo("cboMembers")->setCurrentIndex(2);
    fx.combo("cboLevel")->setCurrentIndex(4);
    fx.combo("cboDifficulty")->setCurrentIndex(2);
    fx.clickRow("lstMembers", 1);
    fx.ui.answers = {Answer::Yes};
    fx.button("cmdDelete")->click();

    QCOMPARE(fx.ui.boxTexts(), QStringList({"All saved data for b/b will be lost.\r\nAre you sure?"}));
    QCOMPARE(fx.read("roster.txt"), rosterMember("ann") + rosterMember("cy"));
    QCOMPARE(fx.read("invalidchrs.dat"), QByteArray("x?\r\n 1 \r\n\r\n"));
    QCOMPARE(fx.read("times.dat"), kept);
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(fx.combo("cboMembers")->currentText(), "cy");
    QCOMPARE(fx.edit("txtTime")->text(), "2:00");   // another member's time stays
    QCOMPARE(currentRow(fx.view("lstMembers")), 0); // the first member is shown
    QCOMPARE(fx.edit("txtAlias")->text(), "ann");
    QVERIFY(fx.button("cmdDelete")->isEnabled());
}

// All three files start with data for a/b, so a delete that touched any of them before the answer
// would show.
void MembersTabTest::noAtDeleteQuestionChangesNothing()
{
    const QByteArray roster = rosterMember("a/b") + rosterMember("joe");
    const QByteArray times = forcedGroup("a/b", 2, 0, "0:40");
    const QByteArray invalid = "a/b\r\n 1 \r\n\r\n";
    EditorFixture fx(roster, times, invalid);
    fx.clickRow("lstMembers", 0);
    fx.ui.answers = {Answer::No};
    fx.button("cmdDelete")->click();

    QCOMPARE(fx.ui.boxes.size(), 1);
    QCOMPARE(fx.read("roster.txt"), roster);
    QCOMPARE(fx.read("times.dat"), times);
    QCOMPARE(fx.read("invalidchrs.dat"), invalid);
    QCOMPARE(fx.tableAliases(), QStringList({"a/b", "joe"}));
    CHECK_LISTS_IN_STEP(fx);
    QCOMPARE(fx.edit("txtAlias")->text(), "a/b");
}

// Each change must reach the file before the table takes it. With roster.txt unwritable, a save, a
// rename and a delete are tried in turn, and after each the table must still match what was
// loaded.
void MembersTabTest::failedWriteLeavesTableAsFile()
{
    EditorFixture fx(rosterMember("joe") + rosterMember("ann"));
    // roster.txt turns into a folder: every write of it fails.
    QVERIFY(QFile::remove(fx.path("roster.txt")));
    QVERIFY(QDir(fx.dir.path()).mkdir("roster.txt"));

    fx.clickRow("lstMembers", 0);
    fx.edit("txtRealName")->setText("Joe");
    fx.button("cmdSaveMembers")->click();
    QCOMPARE(fx.ui.boxes.size(), 1);
    QCOMPARE(fx.ui.boxes[0].title, "Error");
    QCOMPARE(fx.ui.boxes[0].icon, Icon::Error);
    QVERIFY2(fx.ui.boxes[0].text.contains("roster.txt"), qPrintable(fx.ui.boxes[0].text));
    // The typed name stays out of the table because the write failed.
    QCOMPARE(fx.state->members()[0].RealName, QByteArray());

    fx.edit("txtAlias")->setText("a/b"); // a rename that cannot be written takes no number
    fx.button("cmdSaveMembers")->click();
    QCOMPARE(fx.ui.boxes.size(), 2);
    // The slash in the new alias would need a number, but a group left here would belong to an
    // alias that no member has.
    QCOMPARE(fx.read("invalidchrs.dat"), QByteArray());
    QCOMPARE(fx.tableAliases(), QStringList({"joe", "ann"}));

    fx.ui.answers = {Answer::Yes};
    fx.button("cmdDelete")->click();
    // Two failures came before, so the question is entry 2 and the error is entry 3.
    QCOMPARE(fx.ui.boxes.size(), 4); // the question, then the failure
    QCOMPARE(fx.ui.boxes[3].icon, Icon::Error);
    QCOMPARE(fx.tableAliases(), QStringList({"joe", "ann"}));
    CHECK_LISTS_IN_STEP(fx);
}

void MembersTabTest::fitsTheTabArea()
{
    // The window gives the page about 427 x 248 pixels; long texts must not widen it.
    EditorFixture fx(rosterMember(QByteArray(80, 'W'), "http://" + QByteArray(200, 'x')));
    // A second page is built on the same table without the fixture's window around it, so it can
    // be measured at the size given below.
    MembersTab page(*fx.state, fx.ui);
    // The long texts reach the boxes only when the member is shown.
    setCurrentRow(page.findChild<QListView *>("lstMembers"), 0);
    QCOMPARE(clippedControls(page, QSize(427, 248)), QStringList());
}

// The .moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(MembersTabTest)
#include "members_tab_test.moc"
