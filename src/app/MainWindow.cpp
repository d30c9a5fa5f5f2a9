/*
 * Assembles the window and connects its parts, leaving the work of a run to whoever receives its
 * signals. The services object is made before the tabs that take a reference to it, and gets its
 * widgets once they exist. "Update!" and "Cancel" are only passed on as signals, while "Exit" and
 * the close button both end in exitNow(). The tabs, the binder and the services share one AppState
 * or act on this window's widgets.
 */
#include "MainWindow.h"

#include "AboutPage.h"
#include "AppResources.h"
#include "Named.h"
#include "SettingsBinder.h"
#include "SettingsPage.h"
#include "RunReportDialog.h"
#include "UpdatePage.h"
#include "WidgetServices.h"
#include "data/AppState.h"
#include "editors/ForcedTimesTab.h"
#include "editors/MembersTab.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

MainWindow::MainWindow(AppState &state, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_state(state)
{
    // AboutPage loads its logo from a resource path while it is built, so this call stays ahead of
    // the tabs.
    initAppResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Updater - Quorvane"));
    setWindowIcon(programIcon());

    m_services = std::make_unique<WidgetServices>(this);

    m_tabs = named<QTabWidget>("tabMain");
    m_update = new UpdatePage;
    auto *settingsPage = new SettingsPage;
    m_tabs->addTab(m_update, QStringLiteral("Update"));
    m_tabs->addTab(settingsPage, QStringLiteral("Settings"));
    m_tabs->addTab(new MembersTab(state, *m_services), QStringLiteral("Members"));
    m_tabs->addTab(new ForcedTimesTab(state, *m_services), QStringLiteral("Forced Times"));
    m_tabs->addTab(new AboutPage, QStringLiteral("About"));
    m_tabs->setCurrentIndex(0);

    auto *cancel = named<QPushButton>("cmdCancel", QStringLiteral("Cancel"));
    cancel->setFixedSize(89, 33);
    // WidgetServices::setTabsEnabled() later switches it opposite to the tabs.
    cancel->setEnabled(false); // usable only while a run is under way
    auto *exit = named<QPushButton>("cmdExit", QStringLiteral("Exit"));
    exit->setFixedSize(89, 33);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 6);
    layout->setSpacing(6);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    // From attach() on, status texts, bar values and the caption reach these widgets.
    WidgetServices::Widgets widgets;
    widgets.window = this;
    widgets.tabs = m_tabs;
    widgets.cancel = cancel;
    widgets.status = m_update->status;
    widgets.bars = m_update->bars;
    m_services->attach(widgets);

    m_binder = new SettingsBinder(state, *m_services, *settingsPage, *m_update, this);
    connect(&state, &AppState::statsChanged, this, &MainWindow::showLastRun);
    connect(m_update->update, &QPushButton::clicked, this, &MainWindow::updateRequested);
    connect(cancel, &QPushButton::clicked, this, &MainWindow::cancelRequested);
    // The folder is asked for at each click, so the report belongs to the workspace open at that
    // moment.
    connect(m_update->details, &QPushButton::clicked, this,
            [this] { showRunReport(this, m_state.workspace().folder()); });
    connect(exit, &QPushButton::clicked, this, &MainWindow::exitNow);

    // 433 x 319, or more where the desktop's font needs it: nothing may be cut off.
    setFixedSize(layout->minimumSize().expandedTo(QSize(433, 319)));
}

// Defined here because the header only declares WidgetServices, and the unique_ptr needs the full
// type to delete it.
MainWindow::~MainWindow() = default;

// The reference is valid only as long as the window lives.
WindowServices &MainWindow::services()
{
    return *m_services;
}

void MainWindow::centre()
{
    if (const QScreen *s = screen()) {
        // The frame includes the title bar, and move() places the frame's corner, so the whole
        // window is centred in the area that task bars leave free.
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void MainWindow::showLastRun()
{
    const Stats &stats = m_state.stats();
    // The Update tab needs a label for each entry of Stats, in the same order.
    for (std::size_t i = 0; i < stats.size(); ++i)
        m_update->stats[i]->setText(toDisplay(stats[i]));
}

// "Exit" and the window's close button end the program at once, without a question
// and without saving; a run under way is cut off (it gets no further boxes).
void MainWindow::exitNow()
{
    // The services go first: a run still on the stack then gets stop answers instead of boxes, and
    // no timer tick follows. QCoreApplication::exit() only tells the event loop to end and returns
    // here.
    m_services->shutDown();
    hide();
    QCoreApplication::exit(0);
}

void MainWindow::showEvent(QShowEvent *event)
{
    // A window can be shown more than once, hence the flag.
    if (!m_placed) { // centred when it first opens; later the operator's place is kept
        m_placed = true;
        centre();
    }
    QWidget::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    exitNow();
}
