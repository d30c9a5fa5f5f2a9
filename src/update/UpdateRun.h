#pragma once
// One update run, from "Update!" to the finish: download, time finder, scoring,
// pages, upload and statistics. Its state is plain data (RunData); it reaches the
// operator only through WindowServices.
#include "RunReport.h"

#include <QObject>
#include <QStringList>

class AppState;
class WindowServices;

struct RunOptions {
    // Run the time finder's pass as soon as a page file is written, instead of on the
    // hand-over timer's next tick (an unattended run has no window to keep responsive).
    bool eagerPasses = false;
    // Without a password in the settings, let the FTP client take the login from the
    // user's ~/.netrc, as unattended FTP clients do.
    bool netrcFallback = false;
    // A run that published nothing (the certificate or log-in refused, or not one of
    // the chosen files sent) ends unfinished and leaves stats.dat as it was: nobody is
    // there to read the "Finished!" box that would say so.
    bool finishOnlyWhenPublished = false;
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
    // What the last run did (kept after it ended), or the run under way so far.
    const RunReport &report() const;

Q_SIGNALS:
    // The run is over (finished, aborted, declined or cancelled) and the data reloaded.
    void ended();

private:
    void tick();
    void tickSoon();
    void reportProblems(const QStringList &problems);
    void FinishRun();
    void endRun();
    void writeReport();

    struct Impl;
    Impl *d;
};
