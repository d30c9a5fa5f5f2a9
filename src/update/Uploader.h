#pragma once
// The upload of a run: sends the pages chosen on the Settings tab to the site's FTP
// server, one command at a time, without ever holding the window's thread. Every
// failure asks the operator (Abort, Retry, Ignore) through the upload error box.
//
// A fault of the connection (the server, the log-in, the certificate, the remote
// directory) is one question for the whole upload: Retry tries the connection (or the
// directory) again, and both Ignore and Abort send no further file, since every file
// would fail the same way or land in the wrong directory. A fault of one file leaves
// the connection usable and asks about that file alone. The server is never asked to
// log in more than MaxLogins times when it refuses.
#include "data/Settings.h"
#include "data/Text.h"
#include "data/WindowServices.h"
#include "update/RunReport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class FtpClient;

// The upload error box, which also covers the finish of the run.
WindowServices::Answer ShowUploadError(WindowServices &ui, const QString &description,
                                       const QuestionContext &context = {QuestionKind::UploadError});

// One command of the upload: its text, the status line while it runs (empty: none)
// and whether it counts on the upload bar.
struct UploadStep {
    Text command;
    QString status;
    bool counts = true;
    QString file; // the remote name of a file; empty for the directory
};

// The commands for these settings, in the order they are sent.
QList<UploadStep> UploadSteps(const Settings &settings);

class Uploader : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxLogins = 3;

    Uploader(const QString &workingFolder, WindowServices &ui, QObject *parent = nullptr);
    ~Uploader() override;

    // Starts the upload with the settings as the controls hold them now; finished()
    // follows (possibly before this returns, when there is nothing to send).
    void UploadPages(const Settings &settings);
    bool running() const { return m_running; }
    // Stops the upload under way without asking; finished() does not follow.
    void cancel();

    // Certificates issued by the authorities in this file count as trusted too.
    void setCertificateAuthorities(const QString &caFile) { m_caFile = caFile; }
    // Without a password, the login may come from the user's ~/.netrc.
    void setNetrcFallback(bool on) { m_netrcFallback = on; }

    // What the upload did so far: files sent, failed, skipped, and why it stopped.
    const UploadTally &tally() const { return m_tally; }
    // The connection was refused in a way no retry mends: the log-in, the certificate
    // (by the operator or the trust file), or an unusable server text.
    bool refused() const { return m_refused; }

Q_SIGNALS:
    // completed is false when the operator chose Abort: the run ends there.
    void finished(bool completed);

private:
    void setUp();
    void proceed();
    void onCommandFinished(bool ok, const QString &description);
    // Asks the operator; false when the upload is over (Abort, or a connection given up).
    bool handleFailure(const QString &description);
    bool handleConnectionFault(const QString &description, bool retryable, bool loginRefused);
    // Ends the upload without sending the files left, for reason.
    void stopSending(const QString &reason);
    void completeStep();
    void end(bool completed);

    QString m_folder;
    WindowServices &m_ui;
    QString m_caFile;
    bool m_netrcFallback = false;
    Settings m_settings;
    QList<UploadStep> m_steps;
    qsizetype m_index = 0;
    bool m_running = false;
    UploadTally m_tally;
    int m_loginRefusals = 0;
    bool m_refused = false;
    QPointer<FtpClient> m_client;
};
