#pragma once
// One update run, from "Update!" to the finish: download, time finder, scoring,
// pages, upload and statistics. Its state is plain data (RunData); it reaches the
// operator only through WindowServices.
#include "update/Uploader.h"

#include <QObject>
#include <QStringList>
#include <functional>

class AppState;
class WindowServices;

struct RunOptions {
    // Run the time finder's pass as soon as a page file is written, instead of on the
    // hand-over timer's next tick (an unattended run has no window to keep responsive).
    bool eagerPasses = false;
    // Without a password in the settings, let the FTP client take the login from the
    // user's ~/.netrc, as unattended FTP clients do.
    bool netrcFallback = false;
    // Send every chosen file, whatever "Upload only changed files" says.
    bool sendAll = false;
    // A dry run: in place of the upload this is called with what it would do, and
    // the run goes on to its finish; nothing is sent and the manifest stays as it is.
    std::function<void(const QList<PlannedFile> &)> dryRun;
};

// Puts the window back at rest: caption, bars at 0, "Ready", tabs enabled.
void RestoreIdle(WindowServices &ui);

class UpdateRun : public QObject
{
    Q_OBJECT
public:
    UpdateRun(AppState &state, WindowServices &ui, QObject *parent = nullptr);
    ~UpdateRun() override;

    void setOptions(const RunOptions &options);

    // The "Update!" button's action.
    void StartUpdate();
    // The Cancel button: ends a run under way as Abort does.
    void cancel();
    bool running() const;

Q_SIGNALS:
    // The run is over (finished, aborted, declined or cancelled) and the data reloaded.
    void ended();

private:
    void tick();
    void tickSoon();
    void reportProblems(const QStringList &problems);
    void FinishRun();
    void endRun();

    struct Impl;
    Impl *d;
};
