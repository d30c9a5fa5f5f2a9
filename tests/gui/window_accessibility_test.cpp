// What a screen reader hears of the window, through Qt's accessibility interface, and
// what the keyboard reaches: every control of every tab named by its visible label,
// no two alike on a tab, labels' access keys that focus their box, and an access key
// on every button of every box.
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

namespace {

// One window, opened once on a roster of a single eight-line member, serves every test, so a slot
// sees the tab, focus and check marks that earlier slots left. The name tests ask Qt's
// accessibility interface what each control is called, and the key tests read access keys out of
// captions with QKeySequence::mnemonic. Two slots go further and send key events, for which the
// window must be active. The test of message boxes asks its questions through the window's
// services and reads the button captions that the fixture's answerer recorded.
QString heard(QWidget *w)
{
    // Qt keeps and frees the interface itself, so it is not deleted here. A widget without one
    // gives an empty name, which the callers report as a failure.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// The controls an operator works with or reads progress from, as on the tab.
QList<QWidget *> controlsOf(QWidget *page)
{
    QList<QWidget *> out;
    // findChildren goes down through all levels and so also returns the parts Qt builds inside its
    // own widgets. They are dropped by window, by the "qt_" name prefix or by parent, since nobody
    // can label them one by one.
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // (A combo box's popup list is a window of its own, part of the combo box.)
        if (w->window() != page->window() || w->objectName().startsWith(QLatin1String("qt_"))
            || qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractItemView *>(w->parentWidget()))
            continue;
        // Labels are left out on purpose: they give a name to another control and are not operated
        // themselves.
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QAbstractItemView *>(w) || qobject_cast<QProgressBar *>(w))
            out << w;
    }
    return out;
}

} // namespace

// The fixture is a member and not a local, which keeps the same window open from initTestCase to
// the last slot.
class WindowAccessibilityTest : public QObject
{
    Q_OBJECT
    WindowFixture f;

private slots:
    void initTestCase()
    {
        f.writeRestingFolder();
        // Written before open(), because the window reads its data files while it opens. The eight
        // lines make one member; the sixth and the eighth are empty.
        f.writeFile(QStringLiteral("roster.txt"), "joe\r\nJO\r\nJoe\r\nred\r\nhttp://x/joe.html\r\n\r\nA\r\n\r\n");
        f.open();
        // Puts Qt in the state it has while a screen reader is connected.
        QAccessible::setActive(true);
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks further down depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    }

    // Collects the names of one tab in a hash and fails on the first empty or repeated one. The
    // hash starts empty for each tab, so two tabs may use the same name.
    void everyControlIsNamedOnceOnItsTab()
    {
        auto *tabs = f.find<QTabWidget>("tabMain");
        for (int t = 0; t < tabs->count(); ++t) {
            QHash<QString, QString> byName;
            for (QWidget *w : controlsOf(tabs->widget(t))) {
                const QString name = heard(w);
                // The parent's objectName is part of the message so that a control without an
                // objectName can still be found.
                const QString what = tabs->tabText(t) + QLatin1String(": ") + w->objectName() + QLatin1Char(' ')
                                     + QLatin1String(w->metaObject()->className()) + QLatin1Char(' ')
                                     + w->parentWidget()->objectName();
                // Trimmed, so a name made of blanks counts as no name.
                QVERIFY2(!name.trimmed().isEmpty(), qPrintable(what + " has no name"));
                QVERIFY2(!byName.contains(name),
                         qPrintable(what + " and " + byName.value(name) + " are both heard as " + name));
                byName.insert(name, w->objectName());
            }
        }
    }

    // Alt and a letter reaches one control only: no key twice on a tab, the window's
    // own buttons below the tabs included.
    void accessKeysAreUniqueOnEachTab()
    {
        auto *tabs = f.find<QTabWidget>("tabMain");
        for (int t = 0; t < tabs->count(); ++t) {
            // A new hash for each tab, because only the tab shown answers to its keys. Alt+M, for
            // example, belongs to cboPtMax on one tab and to lstMembers on another.
            QHash<QKeySequence, QString> owner;
            QList<QWidget *> carriers = tabs->widget(t)->findChildren<QWidget *>();
            // These two buttons are not children of a tab page, so the search above does not
            // return them, yet they can be pressed from every tab.
            carriers << f.find<QWidget>("cmdCancel") << f.find<QWidget>("cmdExit");
            for (QWidget *w : carriers) {
                QString text;
                // Only a label with a buddy has a working access key; without one QLabel shows the
                // ampersand as plain text.
                if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
                    text = label->text();
                else if (auto *button = qobject_cast<QAbstractButton *>(w))
                    text = button->text();
                // For "&Save" this gives Alt+S. A text without a mark, or the empty text of any
                // other widget, gives an empty sequence and is passed over.
                const QKeySequence key = QKeySequence::mnemonic(text);
                if (key.isEmpty())
                    continue;
                QVERIFY2(!owner.contains(key),
                         qPrintable(tabs->tabText(t) + QLatin1String(": ") + text + QLatin1String(" and ")
                                    + owner.value(key) + QLatin1String(" share a key")));
                owner.insert(key, text);
            }
        }
    }

    // The name is the visible label; a label's access key focuses its box (0: none,
    // the control has its own caption or takes no focus).
    void namesComeFromTheLabels_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QChar>("key");
        // The control's name is also the row's tag, so a failure points straight at the control.
        const auto row = [](const char *control, const char *name, char key = 0) {
            QTest::newRow(control) << QString::fromLatin1(control) << QString::fromLatin1(name) << QChar(key);
        };
        row("pgbDownload", "Download Pages:");
        row("pgbFindTimes", "Find Times:");
        row("pgbCreate", "Create Pages:");
        row("pgbUpload", "Upload Pages:");
        row("chkKeepPages", "Do not download new pages");
        row("cmdUpdate", "Update!");
        row("txtServer", "FTP Server:", 'F');
        row("txtUsername", "Username:", 'U');
        // W and not P, because P already belongs to cboPenalty on the same tab.
        row("txtPassword", "Password:", 'W');
        row("chkDirectory", "Upload to Directory", 'D');
        row("txtPtColor", "Point Color:", 'O');
        row("cboPtMax", "Point Max:", 'M');
        row("cboPenalty", "N/A Penalty:", 'P');
        row("cboTableAlign", "Table Align:", 'A');
        row("chkRank123", "Use special colors for ranks 1,2,3", '1');
        row("chkTavro", "tavro.htm");
        row("lstMembers", "Members:", 'M');
        row("txtAlias", "Alias:", 'L');
        row("txtInitials", "Initials:", 'I');
        row("txtRealName", "Real Name:", 'R');
        row("txtColor", "Color:", 'O');
        row("txtPage", "Page:", 'P');
        row("txtEmail", "Email:", 'E');
        row("cboStatus", "Status:", 'T');
        row("cboMembers", "Player:", 'P');
        row("cboLevel", "Level:", 'L');
        row("cboDifficulty", "Difficulty:", 'D');
        row("txtTime", "Time:", 'I');
        row("lstForced", "0 forced times in effect:");
    }
    // Checks the name first. For a row with a key it then shows the control's tab, moves the focus
    // elsewhere and expects Alt and the key to bring it to the control.
    void namesComeFromTheLabels()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QChar, key);
        auto *w = f.window->findChild<QWidget *>(control);
        QVERIFY(w);
        QCOMPARE(heard(w), name);
        if (key.isNull())
            return;
        auto *tabs = f.find<QTabWidget>("tabMain");
        // A shortcut works only while its label or button is visible, so the tab that holds the
        // control has to be the current one.
        for (int t = 0; t < tabs->count(); ++t)
            if (tabs->widget(t)->isAncestorOf(w))
                tabs->setCurrentIndex(t);
        // If the box already had the focus, the check at the end would pass without the key doing
        // anything.
        f.find<QPushButton>("cmdExit")->setFocus(); // away from the box
        // Qt's key codes for letters and digits equal the character codes of the capitals and
        // digits, so 'F' becomes Key_F and '1' becomes Key_1. Letters in the table must therefore
        // be capitals.
        QTest::keyClick(f.window.get(), Qt::Key(key.unicode()), Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), w);
    }

    void descriptionsSayWhatGoesIn()
    {
        // Any text that is not empty passes; the wording is not fixed here.
        for (const char *name : {"txtServer", "txtPtColor", "txtTime", "txtInitials"}) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(f.find<QWidget>(name));
            QVERIFY2(face && !face->text(QAccessible::Description).isEmpty(), name);
        }
    }

    // Every set of buttons a box can have, each button with its own access key.
    void boxButtonsHaveAccessKeys()
    {
        using WS = WindowServices;
        WS::Question finished{WS::Topic::Finished, QStringLiteral("Done"), QStringLiteral("Finished!"),
                              WS::Icon::Information, WS::Buttons::Ok};
        // openFile is not among the five values set in the braces, so this question is built apart
        // from the list and added as its last entry.
        finished.openFile = f.path(QStringLiteral("upload/tavro.htm"));
        const QList<WS::Question> questions = {
            {WS::Topic::Notice, QStringLiteral("ok"), QStringLiteral("t"), WS::Icon::Error, WS::Buttons::Ok},
            {WS::Topic::Notice, QStringLiteral("yes/no"), QStringLiteral("t"), WS::Icon::Question, WS::Buttons::YesNo},
            {WS::Topic::DownloadError, QStringLiteral("a/r/i"), QStringLiteral("t"), WS::Icon::Error,
             WS::Buttons::AbortRetryIgnore},
            {WS::Topic::DownloadError, QStringLiteral("a/r/i/all"), QStringLiteral("t"), WS::Icon::Error,
             WS::Buttons::AbortRetryIgnoreAll},
            finished,
        };
        f.answerer.seen.clear();
        f.answerer.pressByText = {{}, {}, {}, {}, QStringLiteral("Close it")}; // no such button: closed unanswered
        // The answers are ignored, because only the captions of the boxes matter here.
        for (const WS::Question &q : questions)
            f.services().ask(q, nullptr, [](WS::Answer) {});
        f.services().askText(QStringLiteral("Please enter an alias:"), QStringLiteral("Search"), nullptr,
                             [](const QString &) {});
        f.settle();
        // Makes sure that each question really brought up a box; a missing one would otherwise
        // just leave fewer sets to check.
        QCOMPARE(f.answerer.seen.size(), questions.size());
        QList<QStringList> sets;
        for (const ModalAnswerer::Seen &s : f.answerer.seen)
            sets << s.captions;
        // The text input box is recorded apart from the message boxes, so its captions are added
        // by hand.
        sets << f.answerer.inputCaptions;
        for (const QStringList &captions : sets) {
            // Without this an empty set would pass, as the loop below would have nothing to look
            // at.
            QVERIFY(!captions.isEmpty());
            QSet<QKeySequence> keys;
            for (const QString &caption : captions) {
                const QKeySequence key = QKeySequence::mnemonic(caption);
                QVERIFY2(!key.isEmpty(), qPrintable(caption + " has no access key"));
                QVERIFY2(!keys.contains(key), qPrintable(captions.join(", ") + ": a key used twice"));
                keys.insert(key);
            }
        }
        // Index 3 is the fourth question, the one with AbortRetryIgnoreAll, so this relies on the
        // order of the list above.
        QCOMPARE(f.answerer.seen[3].captions.size(), 4); // Abort, Retry, Ignore, Ignore All
    }

    // The keyboard walks each tab as it reads: on Settings the upload group, the page
    // group beside it, the pages row by row, then the buttons.
    void tabOrderFollowsReading_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("walk");
        QTest::newRow("Update") << 0
                                << QStringList{"cmdDetails", "cmdHistory", "chkKeepPages", "chkShowWRs", "cmdUpdate"};
        QTest::newRow("Settings") << 1 << QStringList{"txtServer",     "txtUsername",    "txtPassword",
                                                      "chkDirectory",  "chkChangedOnly", "chkDirectNames",
                                                      "txtPtColor",    "cboPtMax",       "cboPenalty",
                                                      "cboTableAlign", "chkRank123",     "chkTavro",
                                                      "chkStage",      "chkLeaders",     "chkPoints",
                                                      "chkTavro2",     "chkDiff",        "chkRoster",
                                                      "chkPic",        "chkHistory",     "cmdTestConnection",
                                                      "cmdUnattended", "cmdSaveSettings"};
    }
    void tabOrderFollowsReading()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, walk);
        auto *tabs = f.find<QTabWidget>("tabMain");
        tabs->setCurrentIndex(tab);
        // The boxes of the slot before may have taken the activation away from the window.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.find<QCheckBox>("chkDirectory")->setChecked(false); // its access key may have checked it
        auto *first = f.window->findChild<QWidget *>(walk.first());
        // Starts the walk at the first name expected; every later stop is reached by Tab alone.
        first->setFocus(Qt::TabFocusReason);
        QStringList walked;
        // The Settings walk has 23 stops. The limit of 30 leaves room for a few unexpected ones
        // and ends a walk that never leaves the page.
        for (int i = 0; i < 30; ++i) {
            QWidget *focus = QApplication::focusWidget();
            // The walk is over once Tab has taken the focus out of this page.
            if (!focus || !tabs->widget(tab)->isAncestorOf(focus))
                break;
            walked << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // Joined into one string, so that a failure prints both walks whole instead of the first
        // differing index.
        QCOMPARE(walked.join(' '), walk.join(' '));
        tabs->setCurrentIndex(0);
    }
};

QTEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
