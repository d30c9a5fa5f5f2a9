/*
 * Turns rosters and forced times into file bytes, loads them from a temporary folder and lets a
 * test reach the tabs' controls by objectName. The constructor writes the files, builds both tabs
 * and then loads, so a test starts with filled controls. From there it acts on widgets and
 * compares what they show, the boxes recorded in ui, or the bytes read back from the folder.
 * clippedControls works apart from the fixture, on a page that has a layout.
 */
#pragma once
// The two editor tabs on a real AppState over a scratch working folder, with the
// scripted window services answering the boxes. Shared by the editor tests.
#include "ListRows.h"
#include "gui/ForcedTimesTab.h"
#include "gui/MembersTab.h"
#include "state/AppState.h"
#include "support/ScriptedServices.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// One roster member as its 8 lines.
inline QByteArray rosterMember(const QByteArray &alias, const QByteArray &page = "http://x",
                               const QByteArray &status = "A", const QByteArray &initials = "",
                               const QByteArray &realName = "", const QByteArray &color = "",
                               const QByteArray &email = "")
{
    // The arguments are not in file order: page and status come early so that a test can give them
    // without the rest, yet they are written as the fifth and seventh lines. The eighth line is
    // blank.
    return alias + "\r\n" + initials + "\r\n" + realName + "\r\n" + color + "\r\n" + page + "\r\n" + email + "\r\n"
           + status + "\r\n\r\n";
}

// One times.dat group.
inline QByteArray forcedGroup(const QByteArray &alias, int level, int difficulty, const QByteArray &time)
{
    // Level and difficulty stand between single spaces, the time does not: Joe, 3, 1, 1:05 gives
    // "Joe", " 3 ", " 1 ", "1:05" and a blank line. Tests compare saved files with this byte for
    // byte.
    return alias + "\r\n " + QByteArray::number(level) + " \r\n " + QByteArray::number(difficulty) + " \r\n" + time
           + "\r\n\r\n";
}

class EditorFixture
{
public:
    explicit EditorFixture(const QByteArray &roster, const QByteArray &times = {}, const QByteArray &invalid = {})
    {
        // The data files are all written before the load, empty ones included, so that no message
        // about a missing file mixes with the boxes a test counts.
        write("roster.txt", roster);
        write("times.dat", times);
        write("invalidchrs.dat", invalid);
        write("settings.dat", {});
        write("stats.dat", "N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n");
        state = std::make_unique<AppState>(dir.path(), nullptr);
        host = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(host.get());
        membersTab = new MembersTab(*state, ui, host.get());
        forcedTab = new ForcedTimesTab(*state, ui, host.get());
        row->addWidget(membersTab);
        row->addWidget(forcedTab);
        // Both tabs already exist here, so they have to take up the loaded members and times while
        // built, as in the main window.
        state->LoadAll(ui);
        host->show();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        // A file that cannot be opened gives a marker, so it never compares equal to an empty
        // file, which is a valid result once the last forced time is removed.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    template <typename T>
    T *find(const char *name) const
    {
        // Searches everything below host, so one call reaches the controls of either tab. A wrong
        // name or type ends the program, which is why callers use the result unchecked.
        T *w = host->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    QListWidget *list(const char *name) const { return find<QListWidget>(name); }
    QListView *view(const char *name) const { return find<QListView>(name); }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    QComboBox *combo(const char *name) const { return find<QComboBox>(name); }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }

    // A click on the line at row, as the operator makes it.
    void clickRow(const char *listName, int row) const
    {
        QListView *l = view(listName);
        QVERIFY(row >= 0 && row < rowCount(l));
        // The row's rectangle is relative to the viewport, so the row must be scrolled into view
        // before its centre is a point that can be clicked.
        l->scrollTo(rowIndex(l, row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rowRect(l, row).center());
    }

    static QStringList entries(const QAbstractItemView *l) { return rowTexts(l); }
    static QStringList entries(const QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    QStringList tableAliases() const
    {
        QStringList out;
        for (const MemberRecord &m : state->members())
            out << toDisplay(m.Alias);
        return out;
    }

    // Members are destroyed in reverse order: host goes first and takes its child tabs along,
    // while the state and services they refer to still exist. The two tab pointers own nothing.
    QTemporaryDir dir;
    ScriptedServices ui;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    MembersTab *membersTab = nullptr;
    ForcedTimesTab *forcedTab = nullptr;
};

// The controls that a page of the given size cuts: outside the page, or smaller than
// their captions or fixed lists need (the boxes and the member lists may scroll).
inline QStringList clippedControls(QWidget &page, QSize area)
{
    page.resize(area);
    page.show();
    page.layout()->activate();
    QStringList out;
    if (page.size() != area) // a page shown alone grows to what its layout needs
        out << QStringLiteral("page needs %1 x %2").arg(page.width()).arg(page.height());
    for (QWidget *w : page.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible())
            continue;
        const QRect r = w->geometry();
        bool cut = !page.rect().contains(r) || r.height() < w->minimumSizeHint().height();
        const bool fixedText = qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w)
                               || (qobject_cast<QComboBox *>(w) && w->objectName() != "cboMembers");
        // A control can lie inside the page and still be cut: a label that needs 90 pixels for its
        // caption but is given 80 is reported.
        if (fixedText && (r.width() < w->sizeHint().width() || r.height() < w->sizeHint().height()))
            cut = true;
        if (cut)
            out << w->objectName();
    }
    return out;
}

// Both member lists hold the table's aliases in table order.
#define CHECK_LISTS_IN_STEP(fx)                                                                                        \
    do {                                                                                                               \
        QCOMPARE(EditorFixture::entries((fx).view("lstMembers")), (fx).tableAliases());                                \
        QCOMPARE(EditorFixture::entries((fx).combo("cboMembers")), (fx).tableAliases());                               \
    } while (0)
