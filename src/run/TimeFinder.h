#pragma once
// The time finder's pass: the body of the hand-over timer's tick. It takes the members
// in table order and handles each one once its page is complete, that is once the next
// member's page file (or, after the last member, the end marker) exists. A pass may be
// cut into slices of a few milliseconds, so the window gets its turn in between. Once
// every page is complete, a block of members is scanned on a few threads at once and
// handed on in table order: the notes, problems and errors.txt are those of one
// member after another.
#include "files/LineFile.h"
#include "files/SafeNames.h"
#include "files/Workspace.h"
#include "model/RunData.h"
#include "run/WindowServices.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FindTimesPass
{
public:
    enum class Result {
        Done,    // every member is done: scoring comes next
        Waiting, // a page is not there yet: the caller re-arms the timer
        Paused,  // the slice's time is up: call run() again soon, the pass goes on
    };

    struct Hooks {
        // The base name of member index's files; when unset, runPageFiles over invalidchrs.dat.
        std::function<Text(std::size_t index)> safeName;
        std::function<void(const WindowServices::Progress &)> progress; // before each member
        std::function<bool()> transferBusy; // a fetch is executing: the status line keeps its text
        std::function<void()> memberDone;   // after each member handled
        // Why member index did not simply succeed (a fallback, forced times applied).
        std::function<void(std::size_t index, const QString &reason)> note;
    };

    // The pass may live for the whole run; every run() takes up the first member whose
    // page is not done yet. run must outlive every call of run().
    FindTimesPass(RunData &run, const Workspace &workspace, Hooks hooks);

    // One pass with the run parameters as they stand in run.Params, or its next slice.
    // A slice ends after the member that used up budgetMs (0: one member a slice; less
    // than 0: no limit).
    Result run(int budgetMs = -1);

    // File errors met so far (a page, backup, errors.txt or times.dat that could not be
    // read or written), in the operator's words. None of them stops the run.
    const QStringList &problems() const { return m_problems; }

private:
    const Text &safeNameOf(std::size_t index);
    struct Forced;
    // What the scan of one member found, kept until it is handed on in table order.
    struct Found {
        QStringList pageProblems;   // the page file could not be read
        Text errorsLine;            // for errors.txt: the page is incomplete
        QStringList backupProblems; // the backup could not be read or written
        QStringList notes;
    };
    Found findTimes(std::size_t index, const Text &safeName, const Forced &forced) const;
    std::vector<std::optional<Found>> scanBlock(std::size_t begin, std::size_t end);
    void handOn(std::size_t index, Found found);
    void showProgress(std::size_t index);
    void readForced();
    void endPass();

    RunData &m_run;
    Workspace m_workspace;
    Hooks m_hooks;
    // What one pass reads once and keeps over its slices: times.dat (read only when a
    // member is handled; the tabs are locked during a run, so it cannot change), and
    // errors.txt, open once a member is listed there.
    std::shared_ptr<Forced> m_forced;
    std::unique_ptr<AppendFile> m_errors;
    std::vector<Text> m_safeNames; // worked out once per member: the files cannot change names mid-run
    std::vector<bool> m_safeNameKnown;
    std::optional<RunPageFiles> m_pageFiles; // from invalidchrs.dat, read at the first need
    QStringList m_problems;
    std::size_t m_next = 0;   // every member before it is done
    QString m_downloadFolder; // download/ with its separator, for the members' file names
};
