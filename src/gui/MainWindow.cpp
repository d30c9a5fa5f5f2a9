/*
 * Builds the main window, wires its tabs to the shared AppState and carries out the window's own
 * actions: help, shortcuts, size and exit. Clicks on "Update!" and "Cancel" leave as signals, so
 * the run itself is started and stopped elsewhere, while new statistics come back through
 * statsChanged into the Update tab's labels. Boxes go through the one WidgetServices object, which
 * the tabs share. The Exit button, Ctrl+Q and the close button meet in exitNow, which stores the
 * size that the next start restores.
 */
#include "gui/MainWindow.h"

#include "gui/AboutPage.h"
#include "gui/AppResources.h"
#include "gui/ConnectionTestLink.h"
#include "gui/ForcedTimesTab.h"
#include "gui/HelpPage.h"
#include "gui/MembersTab.h"
#include "gui/Named.h"
#include "gui/RunReportDialog.h"
#include "gui/SettingsBinder.h"
#include "gui/SettingsPage.h"
#include "gui/UnattendedLink.h"
#include "gui/UpdatePage.h"
#include "gui/WidgetServices.h"
#include "gui/WorkingFolder.h"
#include "state/AppState.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

MainWindow::MainWindow(AppState &state, QWidget *parent) : QWidget(parent, Qt::Window), m_state(state)
{
    initAppResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Updater - Quorvane"));
    setWindowIcon(programIcon());

    // Made before the tabs because two of them take a reference to it while they are built; its
    // widgets follow through attach() once they exist.
    m_services = std::make_unique<WidgetServices>(this);

    m_tabs = named<QTabWidget>("tabMain");
    m_update = new UpdatePage;
    auto *settingsPage = new SettingsPage;
    m_tabs->addTab(m_update, QStringLiteral("Update"));
    m_tabs->addTab(settingsPage, QStringLiteral("Settings"));
    m_tabs->addTab(new MembersTab(state, *m_services), QStringLiteral("Members"));
    m_tabs->addTab(new ForcedTimesTab(state, *m_services), QStringLiteral("Forced Times"));
    m_tabs->addTab(new AboutPage(state.workspace().folder()), QStringLiteral("About"));
    m_tabs->setCurrentIndex(0);
    // Index 0 is the Update tab, the first one added above.
    m_tabs->setTabToolTip(
        0, QStringLiteral("Working folder: %1").arg(QDir::toNativeSeparators(state.workspace().folder())));

    auto *cancel = named<QPushButton>("cmdCancel", QStringLiteral("&Cancel"));
    atLeast(cancel, 89, 33);
    cancel->setEnabled(false); // usable only while a run is under way
    auto *exit = named<QPushButton>("cmdExit", QStringLiteral("E&xit"));
    atLeast(exit, 89, 33);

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

    // The services get their widgets before the binder and the links below are handed the
    // services.
    WidgetServices::Widgets widgets;
    widgets.window = this;
    widgets.tabs = m_tabs;
    widgets.cancel = cancel;
    widgets.status = m_update->status;
    widgets.bars = m_update->bars;
    m_services->attach(widgets);

    m_binder = new SettingsBinder(state, *m_services, *settingsPage, *m_update, this);
    new ConnectionTestLink(state, *m_services, *settingsPage->testConnection, this, this);
    linkUnattended(state, *m_services, *settingsPage, *m_update, this);
    connect(&state, &AppState::statsChanged, this, &MainWindow::showLastRun);
    connect(m_update->update, &QPushButton::clicked, this, &MainWindow::updateRequested);
    connect(cancel, &QPushButton::clicked, this, &MainWindow::cancelRequested);
    connect(m_update->details, &QPushButton::clicked, this,
            [this] { showRunReport(this, m_state.workspace().folder()); });
    connect(exit, &QPushButton::clicked, this, &MainWindow::exitNow);

    addShortcuts();
    // Nothing may be cut off: the design's size, or more where the font needs it.
    setMinimumSize(layout->minimumSize().expandedTo(QSize(DesignWidth, DesignHeight)));
    // Comes after setMinimumSize because it reads minimumSize() both as the fallback and as the
    // lower bound.
    restoreSize();
}

// Defined here because the header only declares WidgetServices, and unique_ptr needs the complete
// type to delete it. The services are destroyed before the tabs, which QWidget's destructor
// deletes later, so a tab's destructor must not use them.
MainWindow::~MainWindow() = default;

WindowServices &MainWindow::services()
{
    return *m_services;
}

void MainWindow::addShortcuts()
{
    // Ctrl+Q ends the program as Exit does, also during a run.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &MainWindow::exitNow);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &MainWindow::showHelp);

    // Ctrl+S presses the Save of the tab shown; Enter presses "Update!" on the Update tab.
    // A disabled button (a run under way, no member chosen) is not pressed.
    const auto pressOn = [](QWidget *tab, const QKeySequence &keys, const char *buttonName) {
        // A tab without a button of this name gets no shortcut, which lets the loop below try the
        // three Save names on every tab.
        auto *button = tab->findChild<QPushButton *>(QLatin1String(buttonName));
        if (!button)
            return;
        auto *shortcut = new QShortcut(keys, tab);
        // The keys work only while the focus is inside this tab. With the default window-wide
        // context, the Ctrl+S shortcuts of several tabs could compete, and Enter would reach
        // "Update!" from other controls of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    };
    for (int i = 0; i < m_tabs->count(); ++i)
        for (const char *save : {"cmdSaveSettings", "cmdSaveMembers", "cmdSaveTimes"})
            pressOn(m_tabs->widget(i), QKeySequence::Save, save);
    pressOn(m_update, QKeySequence(Qt::Key_Return), "cmdUpdate");
    // Qt tells the main Enter key (Key_Return) from the keypad's (Key_Enter), so each needs its
    // own shortcut.
    pressOn(m_update, QKeySequence(Qt::Key_Enter), "cmdUpdate");
}

// The size is the operator's, remembered per user; the place is the desktop's (centred
// when the window first opens).
void MainWindow::restoreSize()
{
    const QSettings saved;
    QSize size = saved.value(QStringLiteral("window/size")).toSize();
    // With nothing stored, toSize() gives an invalid size and the window opens at its minimum.
    if (!size.isValid())
        size = minimumSize();
    if (const QScreen *s = screen())
        size = size.boundedTo(s->availableGeometry().size());
    // The minimum is applied last and so wins over the screen's limit. A stored 1600x1200 on a
    // screen with 1280x720 available becomes 1280x720 if the minimum is smaller; a stored 300x200
    // grows to the minimum, at least 433x319.
    resize(size.expandedTo(minimumSize()));
    if (saved.value(QStringLiteral("window/maximized")).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::rememberSize()
{
    QSettings saved;
    const bool maximised = isMaximized();
    saved.setValue(QStringLiteral("window/maximized"), maximised);
    // While maximised, size() is the maximised size; skipping it keeps the last normal size stored
    // for when the operator leaves that state.
    if (!maximised)
        saved.setValue(QStringLiteral("window/size"), size());
}

void MainWindow::welcome()
{
    m_services->tell({WindowServices::Topic::Notice, welcomeText(m_state.workspace().folder()),
                      QStringLiteral("Welcome"), WindowServices::Icon::Information, WindowServices::Buttons::Ok});
}

void MainWindow::showHelp()
{
    const QString manual = installedManual();
    QString error = QStringLiteral("The user's manual (manual.html) is not installed beside the program.");
    if (!manual.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        return;
    // A manual that exists but did not open needs the other message; the first one stands only
    // when no manual was found.
    if (!manual.isEmpty())
        error = QStringLiteral("No browser could be opened for the user's manual \"%1\".")
                    .arg(QDir::toNativeSeparators(manual));
    m_services->tell({WindowServices::Topic::Notice, error, QStringLiteral("Help"), WindowServices::Icon::Warning,
                      WindowServices::Buttons::Ok});
}

void MainWindow::centre()
{
    if (const QScreen *s = screen()) {
        // move() places the window's frame, not its inner area, so the rectangle centred is the
        // one that includes the frame.
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void MainWindow::showLastRun()
{
    const Stats &stats = m_state.stats();
    // Entry i goes to label i, so the Update page must have at least as many labels as Stats has
    // entries, in the same order.
    for (std::size_t i = 0; i < stats.size(); ++i)
        m_update->stats[i]->setText(toDisplay(stats[i]));
}

// "Exit" and the window's close button end the program at once, without a question
// and without saving; a run under way is cut off (it gets no further boxes).
void MainWindow::exitNow()
{
    // The size is taken while the window still stands as the operator left it, before it is
    // hidden.
    rememberSize();
    m_services->shutDown();
    hide();
    // This only asks the event loops to return, nested ones included; the code that called exitNow
    // still runs on to its end.
    QCoreApplication::exit(0);
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Show events can come again, for instance after a hide, so the flag keeps a later one from
    // moving the window back to the centre.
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
