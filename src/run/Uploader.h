#pragma once
// The upload of a run: sends the pages chosen on the Settings tab to the site's FTP
// server, one command at a time, without ever holding the window's thread. Every
// failure is put to the operator (Abort, Retry, Ignore) as the upload error question;
// the upload waits for answer(). With "Upload only changed files", a page whose bytes
// the server already holds (by the working folder's upload manifest) is passed over as
// "Unchanged: ".
#include "files/UploadManifest.h"
#include "model/Settings.h"
#include "model/Text.h"
#include "run/WindowServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <future>

class FtpClient;

// The upload error box, which also covers the finish of the run.
WindowServices::Question UploadErrorQuestion(const QString &description);

// One command of the upload: its text, the status line while it runs (empty: none)
// and whether it counts on the upload bar.
struct UploadStep {
    Text command;
    QString status;
    bool counts = true;
    QByteArray file; // the file a PUT sends (its name in upload/ and on the server)
};

// The commands for these settings, in the order they are sent. The record history's
// pages ("history and feed") go only where the working folder has their templates.
QList<UploadStep> UploadSteps(const Settings &settings, const QString &workingFolder = {});

// Where the settings send files, as the manifest names it, when the directory exists.
QString UploadLocationFor(const Settings &settings);

// What an upload would do, for a dry run: every chosen file with its size, and
// whether the server already holds it (with changedOnly) or it is missing here.
struct PlannedFile {
    QString name;
    qint64 size = 0;
    bool unchanged = false;
    bool missing = false;
};
QList<PlannedFile> PlanUpload(const QString &workingFolder, const Settings &settings, bool changedOnly);

class Uploader : public QObject
{
    Q_OBJECT
public:
    explicit Uploader(const QString &workingFolder, QObject *parent = nullptr);
    ~Uploader() override;

    // Starts the upload with the settings as the controls hold them now; finished()
    // follows (possibly before this returns, when there is nothing to send).
    void UploadPages(const Settings &settings);
    bool running() const { return m_running; }
    // Stops the upload under way without asking; finished() does not follow.
    void cancel();
    // The operator's answer to the question signalled last: after an upload error,
    // Retry sends the same command again, Ignore goes on with the next, Abort ends the
    // upload (finished(false)); a certificate question goes to the FTP client.
    void answer(WindowServices::Answer answer);

    // Certificates issued by the authorities in this file count as trusted too.
    void setCertificateAuthorities(const QString &caFile) { m_caFile = caFile; }
    // Without a password, the login may come from the user's ~/.netrc.
    void setNetrcFallback(bool on) { m_netrcFallback = on; }
    // Sends every chosen file, whatever "Upload only changed files" says.
    void setSendAll(bool on) { m_sendAll = on; }
    // SFTP: the known_hosts file and the user's keys are looked for here (default ~/.ssh).
    void setSshFolder(const QString &folder) { m_sshFolder = folder; }

    // A receiver of these signals may cancel or answer at once; finished() is the
    // only one after which the uploader may be deleted on the spot.
Q_SIGNALS:
    void progress(const WindowServices::Progress &p); // the command under way
    void advanced();                                  // one file sent (or passed over)
    void question(const WindowServices::Question &q);
    // completed is false when the operator chose Abort: the run ends there.
    void finished(bool completed);

private:
    // What the open question is about.
    enum class Asked { Nothing, SetUp, Command, Client, Warning };

    void setUp();
    void proceed();
    void onCommandFinished(bool ok, const QString &description);
    void ask(Asked about, const QString &description);
    void completeStep();
    // True when the step's file is one the server holds already, byte for byte.
    bool unchanged(qsizetype step) const;
    // Remembers what the step sent; false when the uploader went while a box was open.
    bool recordSent(const UploadStep &step);
    void end(bool completed);

    QString m_folder;
    Asked m_asked = Asked::Nothing;
    QString m_caFile;
    bool m_netrcFallback = false;
    bool m_sendAll = false;
    QString m_sshFolder;
    UploadManifest m_manifest;
    bool m_manifestWarned = false;
    Settings m_settings;
    QList<UploadStep> m_steps;
    QList<std::optional<SentFile>> m_local; // per step: the file's size and SHA-256, when compared
    std::future<QList<std::optional<SentFile>>> m_pendingLocal; // worked out while the log-in runs
    qsizetype m_index = 0;
    bool m_running = false;
    QPointer<FtpClient> m_client;
};
