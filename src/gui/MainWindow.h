#pragma once
// frmMain: the program's one window. Five tabs (Update, Settings, Members, Forced
// Times, About) and, below them, "Cancel" and "Exit".
#include <QWidget>
#include <memory>

class AppState;
class QPushButton;
class QTabWidget;
class SettingsBinder;
class WidgetServices;
class WindowServices;

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(AppState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window services on this window's widgets, for the core and the tabs.
    WindowServices &services();

    // The one short message after the program made a new working folder.
    void welcome();
    // F1: the user's manual in the browser.
    void showHelp();

    // The design's size, or more where the desktop's font needs it; the window never
    // gets smaller.
    static constexpr int DesignWidth = 433, DesignHeight = 319;

Q_SIGNALS:
    void updateRequested(); // "Update!"
    void cancelRequested(); // "Cancel" during a run

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void centre();
    void showLastRun();
    void exitNow();
    void addShortcuts();
    void restoreSize();
    void rememberSize();

    AppState &m_state;
    std::unique_ptr<WidgetServices> m_services;
    QTabWidget *m_tabs;
    class UpdatePage *m_update;
    SettingsBinder *m_binder;
    bool m_placed = false;
};
