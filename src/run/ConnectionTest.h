#pragma once
// "Test Connection": logs in with the settings as they stand, changes to the upload
// directory and lists it, off the window's thread, and reports in one text what it
// found (protocol, TLS or SSH details, the directory's file count) or the server's
// reply on failure. Certificate and host-key questions come as in a run.
#include "model/Settings.h"
#include "run/FtpClientFactory.h"

#include <QObject>
#include <QPointer>
#include <QString>

class FtpClient;
class WindowServices;

class ConnectionTest : public QObject
{
    Q_OBJECT
public:
    ConnectionTest(const QString &workingFolder, WindowServices &ui, QObject *parent = nullptr);
    ~ConnectionTest() override;

    void setNetrcFallback(bool on) { m_options.netrcFallback = on; }
    void setSshFolder(const QString &folder) { m_options.sshFolder = folder; }
    void setCertificateAuthorities(const QString &caFile) { m_options.caFile = caFile; }

    // Starts the test; done() follows (possibly before this returns).
    void start(const Settings &settings);
    // Stops a test under way; done() does not follow.
    void cancel();
    bool running() const { return m_running; }

Q_SIGNALS:
    void done(bool ok, const QString &report);

private:
    void onFinished(bool ok, const QString &description);
    void end(bool ok, const QString &report);
    QString successReport() const;

    QString m_folder;
    WindowServices &m_ui;
    FtpClientOptions m_options;
    Settings m_settings;
    bool m_running = false;
    bool m_listing = false;
    QPointer<FtpClient> m_client;
};
