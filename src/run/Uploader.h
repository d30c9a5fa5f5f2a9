#pragma once
// The upload of a run: sends the pages chosen on the Settings tab to the site's FTP
// server, one command at a time, without ever holding the window's thread. Every
// failure is put to the operator (Abort, Retry, Ignore) as the upload error question;
// the upload waits for answer(). With "Upload only changed files", a page whose bytes
// the server already holds (by the working folder's upload manifest), or holds but for
// the run's date-and-time text, is passed over as "Unchanged: " (see UploadChoice).
//
// A fault of the connection (the server, the log-in, the certificate or host key, the
// remote directory) is one question for the whole upload: Retry tries the connection
// (or the directory) again, and both Ignore and Abort send no further file, since every
// file would fail the same way or land in the wrong directory. A fault of one file
// leaves the connection usable and asks about that file alone, naming it. The upload
// logs in at most MaxLogins times in a run, whatever ended each connection; past that,
// and when the server refuses the first rename of the run, it stops with one notice.
#include "files/UploadManifest.h"
#include "model/Settings.h"
#include "model/Text.h"
#include "net/LoginBudget.h"
#include "net/RemoteListing.h"
#include "run/FtpClientFactory.h"
#include "run/UploadChoice.h"
#include "run/UploadPlan.h"
#include "run/WindowServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

class ExtraConnections;
struct FtpJobResult;
class FtpClient;

// The upload error box, which also covers the finish of the run. step and retryable
// tell a front end without a person what a retry would try again.
WindowServices::Question UploadErrorQuestion(const QString &description, const QString &step = {},
                                             bool retryable = true);

// What an upload did.
struct UploadTally {
    int chosen = 0; // files the settings chose
    int sent = 0;
    int unchanged = 0; // the server holds them already
    int failed = 0;    // files that failed and were passed over
    int skipped = 0;   // files not tried because the connection could not be made
    QString stoppedBy; // why the upload stopped before its last file, when it did
};

// Where the settings send files, as the manifest names it, when the directory exists.
QString UploadLocationFor(const Settings &settings);

// What an upload would do, for a dry run: every chosen file (history and feed
// included) with its size and why it goes or stays (Uploader::plan()).
struct PlannedFile {
    QString name;
    qint64 size = 0;
    UploadReason reason = UploadReason::New;
};

class Uploader : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxLogins = LoginBudget::PerRun;
    // Connections at once, where the server allows: the main one and extra ones.
    static constexpr int MaxConnections = 4;

    explicit Uploader(const QString &workingFolder, QObject *parent = nullptr);
    ~Uploader() override;

    // Starts the upload with the settings as the controls hold them now; finished()
    // follows (possibly before this returns, when there is nothing to send).
    void UploadPages(const Settings &settings);
    // The same with the plan the run built for these settings.
    void UploadPages(const QList<UploadStep> &plan, const Settings &settings);
    bool running() const { return m_running; }
    // Stops the upload under way without asking; finished() does not follow.
    void cancel();
    // The operator's answer to the question signalled last: after an upload error,
    // Retry sends the same command again, Ignore goes on with the next, Abort ends the
    // upload (finished(false)); a certificate question goes to the FTP client.
    void answer(WindowServices::Answer answer);

    // Certificates issued by the authorities in this file count as trusted too.
    void setCertificateAuthorities(const QString &caFile) { m_options.caFile = caFile; }
    // Without a password, the login may come from the user's ~/.netrc.
    void setNetrcFallback(bool on) { m_options.netrcFallback = on; }
    // Sends every chosen file, whatever "Upload only changed files" says.
    void setSendAll(bool on) { m_sendAll = on; }
    // A dry run: decides what the upload would send (the server's listing read as the
    // real upload reads it) and sends, deletes and records nothing; plan() then says.
    void setPlanOnly(bool on) { m_planOnly = on; }
    // Up to this many connections send files at once (1: the main connection alone).
    // Extra ones open only after the main one has sent a file (see ExtraConnections).
    void setConnections(int n) { m_connections = std::clamp(n, 1, MaxConnections); }
    const QList<PlannedFile> &plan() const { return m_plan; }
    // The run's date-and-time text: a page that differs from the server's copy only
    // there is not sent again (the main page excepted).
    void setRunStamp(const QByteArray &stamp) { m_stamp = stamp; }
    // SFTP: the known_hosts file and the user's keys are looked for here (default ~/.ssh).
    void setSshFolder(const QString &folder) { m_options.sshFolder = folder; }

    // What the upload did so far: files sent, unchanged, failed, skipped, and why it stopped.
    const UploadTally &tally() const { return m_tally; }
    // The connection was refused in a way no retry mends: the log-in, the certificate
    // or host key (by the operator or the trust files), an unusable server text, the
    // run's log-ins used up, or a server that does not allow renaming files.
    bool refused() const { return m_refused; }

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
    // Connection: a fault no file can get past (Ignore sends nothing more); GaveUp: the
    // notice that the log-in is not tried again.
    enum class Asked { Nothing, SetUp, Command, Listing, Leftover, Connection, GaveUp, Client, Warning };
    // The server's listing, read once before the first file when only changed files go.
    enum class Listing { NotNeeded, Due, Running, Read, Ignored };

    void setUp();
    void proceed();
    // The listing and the removal of temporary files that an earlier upload left.
    void listRemote();
    void removeLeftover();
    void onListed();
    bool changedOnly() const { return !m_sendAll && m_settings.ChangedOnly == 1; }
    UploadReason reasonFor(qsizetype step) const;
    void onCommandFinished(bool ok, const QString &description);
    void ask(Asked about, const QString &description);
    // A failed command or set-up: one question for the connection, or one for the file.
    void failed(bool setUp, const QString &description);
    // The listing or a leftover's removal failed: a connection fault as ever, else one
    // question about that alone.
    // what names it before the server's description.
    void sideStepFailed(Asked about, const QString &description, const QString &what, const QString &step);
    // Ends the upload without sending the files left, for reason.
    void stopSending(const QString &reason);
    // Stops the upload with one notice (Ok): nothing more is tried in this run; with
    // fileFailed the file under way counts as failed.
    void giveUp(const WindowServices::Question &notice, bool fileFailed = false);
    void completeStep();
    // The extra connections, once the main one has sent a file.
    void openExtraConnections();
    std::optional<qsizetype> takeForExtra();
    void sentByExtra(qsizetype step, const FtpJobResult &sent, const QString &location);
    // Remembers what the step sent, for the manifest written at the end.
    void recordSent(qsizetype step, const FtpJobResult &sent, const QString &location);
    QString saveManifest();
    void localKnown(int generation, QList<std::optional<SentFile>> local);
    void stopFingerprints();
    void end(bool completed);
    void manifestSaved(const QString &error, bool completed);

    QString m_folder;
    Asked m_asked = Asked::Nothing;
    FtpClientOptions m_options; // its log-in budget is the run's, over every client the upload makes
    bool m_sendAll = false;
    bool m_planOnly = false;
    int m_connections = 1;
    std::unique_ptr<ExtraConnections> m_extra;
    // Per step: 0 still to do, 1 with an extra connection, 2 done (sent, unchanged,
    // passed over). Steps an extra connection gave back behind the main one's place.
    QList<char> m_stepState;
    QList<qsizetype> m_givenBack;
    bool m_waiting = false; // the main connection is done and waits for the extra ones
    QList<PlannedFile> m_plan;
    QByteArray m_stamp;
    Listing m_listing = Listing::NotNeeded;
    RemoteFiles m_remote;
    QList<QByteArray> m_leftovers; // ".NAME.part" files of ours found in the listing
    bool m_removing = false;
    UploadManifest m_manifest;
    bool m_manifestDirty = false;
    bool m_endCompleted = false; // what finished() says once the manifest warning is read
    Settings m_settings;
    QList<UploadStep> m_steps;
    QList<std::optional<SentFile>> m_local; // per step: the file's size and SHA-256s
    // m_local is worked out on a thread of its own while the log-in runs; the first file
    // waits for it (m_awaitingLocal) without holding the window's thread.
    std::thread m_fingerprinter;
    std::atomic<bool> m_stopFingerprints{false};
    int m_fingerprintRun = 0;
    bool m_localKnown = false;
    bool m_awaitingLocal = false;
    // The manifest is written (and synced) on a thread of its own at the end.
    std::thread m_manifestWriter;
    bool m_savingManifest = false;
    qsizetype m_index = 0;
    bool m_running = false;
    QString m_fault; // the connection fault the open question is about
    UploadTally m_tally;
    int m_loginRefusals = 0;
    bool m_renamed = false;       // a file was put in place by a rename this run
    bool m_stopFailsFile = false; // the notice of giveUp counts the file under way
    bool m_refused = false;
    QPointer<FtpClient> m_client;
};
