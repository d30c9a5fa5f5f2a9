#pragma once
// The Settings tab's "Test Connection": runs the test with the controls as they stand
// while a box with Cancel stands open, then shows what it found in one box.
#include <QObject>
#include <QPointer>

class AppState;
class ConnectionTest;
class QProgressDialog;
class QPushButton;
class QWidget;
class WindowServices;

class ConnectionTestLink : public QObject
{
    Q_OBJECT
public:
    ConnectionTestLink(AppState &state, WindowServices &ui, QPushButton &button, QWidget *window,
                       QObject *parent = nullptr);
    ~ConnectionTestLink() override;

private:
    void start();
    void onDone(bool ok, const QString &report);

    AppState &m_state;
    WindowServices &m_ui;
    QWidget *m_window;
    ConnectionTest *m_test = nullptr;
    QPointer<QProgressDialog> m_progress;
};
