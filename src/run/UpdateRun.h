#pragma once
// One update run, from "Update!" to the finish: download, time finder, scoring,
// pages, upload and statistics. The run is one state machine: its state is plain data
// (where it stands, RunData), and every event (a page written, a pass due, a slice of
// work due, an answer given, a file sent, Cancel) is one transition. The stages work
// and report; only the run talks to the window services, and it never waits inside a
// call: a question is asked and the run goes on when the answer comes.
#include "run/RunReport.h"
#include "run/Uploader.h"
#include "run/WindowServices.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class RunSource;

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
    // A run that published nothing (the certificate or log-in refused, or not one of
    // the chosen files sent) ends Unpublished and leaves stats.dat as it was: nobody is
    // there to read the "Finished!" box that would say so.
    bool finishOnlyWhenPublished = false;
};

// How a run ended, for the front ends.
struct RunEnd {
    enum class Outcome {
        Finished,    // the pages were built and sent, the statistics written (or ignored)
        Refused,     // it never started: no members, no point choices
        Stopped,     // a file or folder the run needs failed; told in a box
        Aborted,     // Abort in a download, page or upload error box
        Declined,    // No at the world-records box
        Cancelled,   // the Cancel button
        Unpublished, // finishOnlyWhenPublished: the upload sent nothing; stats.dat as it was
    };
    Outcome outcome = Outcome::Refused;
    int members = 0; // finished runs: the members counted, and those whose times failed
    int failed = 0;
    // The run's figures as the "Finished!" box shows them, however the run ended after
    // its start (empty when it never began).
    QStringList summary;
};

// Puts the window back at rest: caption, bars at 0, "Ready", tabs enabled.
void RestoreIdle(WindowServices &ui);

class UpdateRun : public QObject
{
    Q_OBJECT
public:
    UpdateRun(RunSource &source, WindowServices &ui, QObject *parent = nullptr);
    ~UpdateRun() override;

    void setOptions(const RunOptions &options);

    // The "Update!" button's action.
    void StartUpdate();
    // The Cancel button: ends a run under way as Abort does.
    void cancel();
    // From "Update!" until the run has ended (the last box is answered or Cancel).
    bool running() const;
    // What the last run did (kept after it ended), or the run under way so far.
    const RunReport &report() const;

Q_SIGNALS:
    // The run is over. Every way out after the start puts the window at rest and
    // reloads the data exactly once before this; a refused start changes nothing.
    void ended(const RunEnd &end);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
