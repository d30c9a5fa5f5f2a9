/*
 * Builds the Update tab and leaves it passive: the constructor creates the widgets, sets their
 * first texts and arranges them, but connects no signals. Other code reaches the widgets through
 * the public members; linkUnattended(), for one, wires the history button and fills the notice.
 * The widgets are created without naming a parent and become the page's children when the nested
 * layouts are added to the page's own layout at the end. Two helpers keep the status and the bars
 * readable while a run has the tabs disabled.
 */
#include "gui/UpdatePage.h"

#include "gui/Named.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The status line: a text too long for the line ends in "..." instead of being cut.
class StatusLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting, so the frame has to be drawn here too. Only the drawn string
    // is shortened; text() still returns it in full, and a wider label shows more of it at the
    // next paint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawFrame(&p);
        const QRect r = contentsRect().adjusted(3, 0, -3, 0);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
        style()->drawItemText(&p, r, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown, foregroundRole());
    }
};

// The run disables the tabs, but its progress must stay readable: these widgets draw
// their disabled state in the normal colours.
void readableWhenDisabled(QWidget *w)
{
    QPalette pal = w->palette();
    // Copies the active colour of each role over the disabled one, so disabling the widget changes
    // no colour taken from its palette.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        pal.setColor(QPalette::Disabled, r, pal.color(QPalette::Active, r));
    }
    w->setPalette(pal);
}

} // namespace

UpdatePage::UpdatePage(QWidget *parent) : QWidget(parent)
{
    auto *top = new QGridLayout;
    top->setHorizontalSpacing(8);
    top->setVerticalSpacing(4);
    // Index i ties a bar's object name, its label and its grid row together; bars in the header is
    // documented in the same order, so an entry moved here must move there too.
    const char *barNames[] = {"pgbDownload", "pgbFindTimes", "pgbCreate", "pgbUpload"};
    const char *barLabels[] = {"Download Pages:", "Find Times:", "Create Pages:", "Upload Pages:"};
    for (int i = 0; i < 4; ++i) {
        bars[i] = named<QProgressBar>(barNames[i]);
        bars[i]->setTextVisible(false);
        bars[i]->setFixedHeight(16);
        readableWhenDisabled(bars[i]);
        auto *label = new QLabel(QLatin1String(barLabels[i]));
        label->setBuddy(bars[i]); // names the bar for a screen reader
        top->addWidget(label, i, 0);
        top->addWidget(bars[i], i, 1);
    }
    status = named<StatusLabel>("lblStatus", QStringLiteral("Ready"));
    status->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    readableWhenDisabled(status);
    status->setTextFormat(Qt::PlainText);
    status->setMinimumWidth(1); // a long status text must not widen the window
    // The bars fill rows 0 to 3, so the status line takes row 4.
    top->addWidget(new QLabel(QStringLiteral("Status:")), 4, 0);
    top->addWidget(status, 4, 1);

    auto *heading = named<QLabel>("Sort", QStringLiteral("Last Update"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    const char *statNames[] = {"lblDate", "lblTime", "lblTotal", "lblFailed", "lblPercent"};
    for (int i = 0; i < 5; ++i) {
        stats[i] = named<QLabel>(statNames[i], QStringLiteral("N/A"));
        stats[i]->setTextFormat(Qt::PlainText);
    }
    // Date and time at the left, the three counts at the right: the long date needs
    // the width.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Columns 0 and 1 hold date and time, 3 and 4 the counts; column 2 stays empty and takes the
    // spare width, which keeps the two groups at opposite edges.
    grid->addWidget(heading, 0, 0, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Date:")), 1, 0);
    grid->addWidget(stats[0], 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time:")), 2, 0);
    grid->addWidget(stats[1], 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Total Members:")), 1, 3);
    grid->addWidget(stats[2], 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Failed Members:")), 2, 3);
    grid->addWidget(stats[3], 2, 4);
    grid->addWidget(new QLabel(QStringLiteral("Percent of Failed:")), 3, 3);
    grid->addWidget(stats[4], 3, 4);
    details = named<QPushButton>("cmdDetails", QStringLiteral("&Details"));
    history = named<QPushButton>("cmdHistory", QStringLiteral("&History"));
    history->setAccessibleName(QStringLiteral("History of the last runs"));
    auto *reports = new QHBoxLayout;
    reports->setSpacing(6); // apart, as every other row of buttons
    reports->addWidget(details);
    reports->addWidget(history);
    reports->addStretch(1);
    grid->addLayout(reports, 3, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    // Keeps room for the counts, so the column does not narrow below 36 pixels for a single digit.
    grid->setColumnMinimumWidth(4, 36);

    keepPages = named<QCheckBox>("chkKeepPages", QStringLiteral("Do not download new pages"));
    showWRs = named<QCheckBox>("chkShowWRs", QStringLiteral("Show me WRs when calculated"));
    update = named<QPushButton>("cmdUpdate", QStringLiteral("&Update!"));
    update->setDefault(true); // Enter on this tab presses it (the window's shortcut)
    QFont big = update->font();
    big.setBold(true);
    update->setFont(big);
    atLeast(update, 89, 33);

    auto *options = new QVBoxLayout;
    options->setSpacing(2);
    options->addWidget(keepPages);
    options->addWidget(showWRs);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(options);
    bottom->addStretch(1);
    bottom->addWidget(update, 0, Qt::AlignBottom);

    unattendedNotice = named<QLabel>("lblUnattendedRun");
    unattendedNotice->setTextFormat(Qt::PlainText);
    unattendedNotice->setWordWrap(true);
    unattendedReport = named<QPushButton>("cmdUnattendedReport", QStringLiteral("Show &Report"));
    unattendedReport->setAccessibleName(QStringLiteral("Show the report of the unattended run"));
    auto *notice = new QHBoxLayout;
    notice->addWidget(unattendedNotice, 1);
    notice->addWidget(unattendedReport);
    // Hidden explicitly, so showing the page does not bring them up; linkUnattended() shows both
    // when there is something to tell. While hidden they take no room in the layout.
    unattendedNotice->hide();
    unattendedReport->hide();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 6);
    page->setSpacing(6);
    page->addLayout(top);
    page->addLayout(grid);
    page->addLayout(notice);
    // Takes up extra height, so the options and the button stay at the bottom edge.
    page->addStretch(1);
    page->addLayout(bottom);
}
