// The main window as it opens: every named control with its caption and start state,
// and a layout in which nothing is cut off or overlaps.
#include "WindowFixture.h"
#include "model/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTimer>

// Opens one window on a prepared folder and checks it first as it stands, then tab by tab for its
// layout. The slots share that window and depend on their order: the early ones expect untouched
// start values, so a slot that types a text or changes the tab puts the old state back at its end.
// Expected choices and defaults come from model/Settings.h, while captions are spelled out here.
// The layout slots show a tab and let the event loop run briefly before they read any geometry,
// since a page gets its final sizes only when it is shown.
class WindowControlsTest : public QObject
{
    Q_OBJECT
    WindowFixture f;

private slots:
    void initTestCase()
    {
        f.writeRestingFolder();
        f.open();
    }

    void windowAndTabs()
    {
        MainWindow *w = f.window.get();
        QCOMPARE(w->objectName(), QStringLiteral("frmMain"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Updater - Quorvane"));
        QVERIFY(!w->windowIcon().isNull());
        // Opens at about 433 x 319 (more only where the font needs it), never smaller;
        // it can be made larger and maximised.
        QCOMPARE(w->size(), w->minimumSize());
        // (Wider than the first window: a server with scheme and port and the colour
        // note beside the Point Color box need the room.)
        QVERIFY2(w->width() >= 433 && w->width() <= 560, qPrintable(QString::number(w->width())));
        // (Taller than the first window by the added choices of the Settings tab.)
        QVERIFY2(w->height() >= 319 && w->height() <= 400, qPrintable(QString::number(w->height())));
        // QWIDGETSIZE_MAX is the value Qt uses for a widget without an upper limit.
        QCOMPARE(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        const QPoint screenCentre = w->screen()->availableGeometry().center();
        // Centres are whole pixels, so a window of odd size can be off by one in each direction;
        // one across and one down add up to the 2 allowed.
        QVERIFY((w->frameGeometry().center() - screenCentre).manhattanLength() <= 2);

        auto *tabs = f.find<QTabWidget>("tabMain");
        QVERIFY(tabs);
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i)
            names << tabs->tabText(i);
        // Compared as a whole list, so a new, missing or moved tab fails. Other tests choose tabs
        // by these positions.
        QCOMPARE(names, (QStringList{"Update", "Settings", "Members", "Forced Times", "About"}));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(tabs->isEnabled());
    }

    void captionsAndStartStates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        // Controls are expected to be enabled unless the row says otherwise.
        const auto row = [](const char *name, const char *caption, bool enabled = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << enabled;
        };
        row("cmdUpdate", "Update!");
        row("lblStatus", "Ready");
        row("Sort", "Last Update");
        for (const char *n : {"lblDate", "lblTime", "lblTotal", "lblFailed", "lblPercent"})
            row(n, "N/A");
        row("chkKeepPages", "Do not download new pages");
        row("chkShowWRs", "Show me WRs when calculated");
        row("chkDirectory", "Upload to Directory");
        row("chkRank123", "Use special colors for ranks 1,2,3");
        row("chkTavro", "tavro.htm");
        row("chkTavro2", "tavro2.htm");
        row("chkStage", "stage files");
        row("chkDiff", "diff files");
        row("chkLeaders", "leaders.htm");
        row("chkRoster", "roster.htm");
        row("chkPoints", "points.htm");
        row("chkPic", "tavro.jpg");
        row("chkHistory", "history and feed");
        row("cmdSaveSettings", "Save");
        row("cmdExit", "Exit");
        // The one row that expects a disabled control.
        row("cmdCancel", "Cancel", false);
    }

    void captionsAndStartStates()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QWidget *w = f.window->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        // Stays empty for a widget that is neither a label nor a button, which then fails against
        // the caption of its row.
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text().remove(QLatin1Char('&')); // the caption as shown, without its access key mark
        QCOMPARE(text, caption);
        // Applies to every check box in the table: none may start ticked.
        if (auto *box = qobject_cast<QCheckBox *>(w))
            QCOMPARE(box->checkState(), Qt::Unchecked);
        // Takes a disabled parent into account, but not the state of the window itself.
        QCOMPARE(w->isEnabledTo(f.window.get()), enabled);
    }

    void updateTab()
    {
        for (const char *name : {"pgbDownload", "pgbFindTimes", "pgbCreate", "pgbUpload"}) {
            auto *bar = f.find<QProgressBar>(name);
            QVERIFY(bar);
            // A QProgressBar that was never given a value reports -1, so 0 has to be set by the
            // window.
            QCOMPARE(bar->value(), 0);
            QVERIFY(bar->maximum() > bar->minimum()); // a bar, not a busy indicator
        }
        QVERIFY(f.find<QLabel>("Sort")->font().bold());
        auto *timer = f.window->findChild<QTimer *>(QStringLiteral("tmrDownload"));
        QVERIFY(timer);
        // In milliseconds, so one tick a second once it is started.
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());
    }

    void settingsTab()
    {
        const auto entries = [](QComboBox *combo) {
            QStringList out;
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
            return out;
        };
        // Taken by reference, because an array passed by value would turn into a pointer and could
        // not be looped over. The auto lets the lists differ in length.
        const auto expected = [](auto &list) {
            QStringList out;
            for (const char *e : list)
                out << QString::fromLatin1(e);
            return out;
        };
        struct {
            const char *name;
            QStringList entries;
        } lists[] = {{"cboPtMax", expected(PointMaxEntries)},
                     {"cboPenalty", expected(PenaltyEntries)},
                     {"cboTableAlign", expected(TableAlignEntries)}};
        for (const auto &l : lists) {
            auto *combo = f.find<QComboBox>(l.name);
            QVERIFY(combo);
            QCOMPARE(entries(combo), l.entries);
            // Index -1 means that nothing is chosen yet, although the entries are already there.
            QCOMPARE(combo->currentIndex(), -1);
        }

        const Settings defaults;
        QCOMPARE(f.find<QLineEdit>("txtServer")->text(), QString::fromLatin1(defaults.Server));
        QCOMPARE(f.find<QLineEdit>("txtUsername")->text(), QString::fromLatin1(defaults.Username));
        QCOMPARE(f.find<QLineEdit>("txtPtColor")->text(), QStringLiteral("yellow"));
        auto *directory = f.find<QLineEdit>("txtDirectory");
        QVERIFY(directory->text().isEmpty());
        // Goes with chkDirectory, which starts unticked.
        QVERIFY(!directory->isEnabled());

        auto *password = f.find<QLineEdit>("txtPassword");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        password->setText(QStringLiteral("secret"));
        // One mark for each of the six letters. It also fixes the asterisk, where a style would be
        // free to use another mark.
        QCOMPARE(password->displayText(), QStringLiteral("******"));
        // Leaves the box empty again for the slots that follow.
        password->clear();

        QStringList groups;
        // Searches the whole window and not only this tab, so a group box added on any tab has to
        // be listed below.
        for (auto *g : f.window->findChildren<QGroupBox *>()) {
            groups << g->title();
            QVERIFY(g->font().bold());
        }
        // findChildren returns the boxes in the order of the object tree, which the test does not
        // want to depend on.
        groups.sort();
        QCOMPARE(groups, (QStringList{"Page Settings", "Pages to Upload", "Upload Settings"}));
    }

    void aboutTab()
    {
        auto *logo = f.find<QLabel>("picLogo");
        QVERIFY(logo && !logo->pixmap().isNull());
        // Only the version has to appear; the words around it are free.
        QVERIFY(f.find<QLabel>("lblAboutName")->text().contains(QLatin1String(QUORVANE_VERSION)));
        QVERIFY(f.find<QLabel>("lblSlogan")->font().bold());
    }

    // At the opening size a server with scheme and port and a long colour name show
    // whole, and the colour note sits beside its box, not over it.
    void wholeTextsShowAtTheOpeningSize()
    {
        auto *tabs = f.find<QTabWidget>("tabMain");
        // Index 1 is Settings, the page that holds both boxes.
        tabs->setCurrentIndex(1);
        QTest::qWait(20);
        const struct {
            const char *box, *text;
        } cases[] = {
            {"txtServer", "ftp://127.0.0.1:2122"},
            {"txtPtColor", "darkgoldenrod"},
            {"txtPtColor", "joldish"}, // with the "unknown colour" note beside
        };
        for (const auto &c : cases) {
            auto *box = f.find<QLineEdit>(c.box);
            // Kept so that each case starts from the text the window opened with.
            const QString before = box->text();
            box->setText(QLatin1String(c.text));
            QTest::qWait(20); // the swatch beside may take its room now
            // The text area as the style draws it, less the box's own margin of 2.
            QStyleOptionFrame option;
            // Copies the box's present size, font and state, from which the style works out the
            // area for the text.
            option.initFrom(box);
            option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
            const QMargins margins = box->textMargins();
            // For a contents area 120 wide and no text margins, 116 remain, and the text must be
            // narrower than that.
            const int room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() - 2 * 2
                             - margins.left() - margins.right();
            // Strictly less, so at least one pixel stays free after the last letter.
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) < room,
                     qPrintable(QStringLiteral("%1 cuts \"%2\"").arg(QLatin1String(c.box), QLatin1String(c.text))));
            box->setText(before);
        }
        auto *box = f.find<QLineEdit>("txtPtColor");
        auto *swatch = f.find<QLabel>("lblPtColorSwatch");
        // An unknown name brings up the longer content of the swatch, which is the harder case for
        // the layout.
        box->setText(QStringLiteral("joldish"));
        // Both areas are converted to window coordinates, as positions relative to different
        // parents could not be compared.
        const QRect boxArea(box->mapTo(f.window.get(), QPoint()), box->size());
        const QRect note(swatch->mapTo(f.window.get(), QPoint()), swatch->size());
        QVERIFY(!boxArea.intersects(note));
        // QRect::right() is the last pixel inside. A box at 100 with a width of 80 ends at 179, so
        // a note starting at 180 passes.
        QVERIFY(note.left() >= boxArea.right());
        box->setText(QStringLiteral("yellow"));
        tabs->setCurrentIndex(0);
    }

    // Every tab, shown in turn: each caption and box gets at least the room it asks
    // for, lies inside its parent and covers no other control.
    void nothingCutOffOrOverlapping()
    {
        // Collects the visible controls of each page, checks each for its room and its place in
        // the parent, then compares them pair by pair.
        auto *tabs = f.find<QTabWidget>("tabMain");
        for (int t = 0; t < tabs->count(); ++t) {
            tabs->setCurrentIndex(t);
            QWidget *page = tabs->widget(t);
            QTest::qWait(20);
            QList<QWidget *> leaves;
            for (QWidget *w : page->findChildren<QWidget *>()) {
                // Asks whether the control would show if the page did, so parts hidden on purpose
                // are not measured.
                if (!w->isVisibleTo(page) || w->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                // Group boxes and other containers are not counted, because they always lie over
                // the controls inside them.
                const bool leaf = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
                                  || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                                  || qobject_cast<QProgressBar *>(w) || qobject_cast<QAbstractItemView *>(w);
                // Parts inside a line edit or a combo box cover their owner by design.
                if (!leaf || qobject_cast<QLineEdit *>(w->parentWidget())
                    || qobject_cast<QComboBox *>(w->parentWidget()))
                    continue;
                // Added before the checks on its size, so a control excused from those still takes
                // part in the overlap check.
                leaves << w;
                const QString what = tabs->tabText(t) + QLatin1String(": ") + w->objectName() + QLatin1Char(' ')
                                     + QLatin1String(w->metaObject()->className());
                // A widget's geometry is given in its parent's coordinates, which is also how the
                // parent's rect() is measured.
                QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(what + " sticks out"));
                auto *label = qobject_cast<QLabel *>(w);
                // The status line ends a long text in "..."; the logo is stretched to its frame.
                const bool elides = w->objectName() == QLatin1String("lblStatus");
                // A picture that scales to its label has no size of its own to ask for.
                if (label && label->hasScaledContents())
                    continue;
                // A wrapped text needs more height the narrower it gets, so its height is judged
                // at the present width.
                if (label && label->wordWrap())
                    QVERIFY2(w->height() >= label->heightForWidth(w->width()), qPrintable(what + " cut"));
                else if (!elides && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractItemView *>(w))
                    QVERIFY2(w->width() >= w->minimumSizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                             qPrintable(what + " cut"));
            }
            for (int i = 0; i < leaves.size(); ++i)
                for (int j = i + 1; j < leaves.size(); ++j) {
                    // Controls in different group boxes have different parents, so both are mapped
                    // to the page first.
                    const QRect a(leaves[i]->mapTo(page, QPoint()), leaves[i]->size());
                    const QRect b(leaves[j]->mapTo(page, QPoint()), leaves[j]->size());
                    // Neighbours that only touch do not intersect: one at 0 with a width of 50
                    // ends at pixel 49, and the next may start at 50.
                    QVERIFY2(!a.intersects(b),
                             qPrintable(tabs->tabText(t) + QLatin1String(": ") + leaves[i]->objectName()
                                        + QLatin1String(" / ") + leaves[j]->objectName() + QLatin1String(" overlap")));
                }
        }
        tabs->setCurrentIndex(0);
    }
};

QTEST_MAIN(WindowControlsTest)
#include "window_controls_test.moc"
