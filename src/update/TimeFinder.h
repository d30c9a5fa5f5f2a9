#pragma once
// The time finder's pass: the body of the hand-over timer's tick. It takes the members
// in table order and handles each one once its page is complete, that is once the next
// member's page file (or, after the last member, the end marker) exists.
#include "RunData.h"
#include "data/SafeNames.h"
#include "data/Workspace.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class AppendFile;
class WindowServices;

class FindTimesPass
{
public:
    enum class Result {
        Done,      // every member is done: scoring comes next
        Waiting,   // a page is not there yet: the caller re-arms the timer
        Cancelled, // the run was cancelled while the window handled its events
    };

    struct Hooks {
        std::function<Text(const Text &alias)> safeName; // SafeName by invalidchrs.dat when unset
        std::function<bool()> transferBusy;              // a fetch is executing
        std::function<bool()> cancelled;                 // asked after every yield
        // Why member index did not simply succeed (a fallback, forced times applied).
        std::function<void(std::size_t index, const QString &reason)> note;
    };

    // The pass may live for the whole run; every run() takes up the first member whose
    // page is not done yet. run and ui must outlive every call of run().
    FindTimesPass(RunData &run, const Workspace &workspace, WindowServices &ui, Hooks hooks);

    // One pass with the run parameters as they stand in run.Params.
    Result run();

    // File errors met so far (a page, backup, errors.txt or times.dat that could not be
    // read or written), in the operator's words. None of them stops the run.
    const QStringList &problems() const { return m_problems; }

private:
    const Text &safeNameOf(std::size_t index);
    struct Forced;
    void findTimes(std::size_t index, const Text &safeName, const Forced &forced, AppendFile &errors);
    void note(std::size_t index, const QString &reason);

    RunData &m_run;
    Workspace m_workspace;
    WindowServices &m_ui;
    Hooks m_hooks;
    std::vector<Text> m_safeNames; // worked out once per member: the files cannot change names mid-run
    std::vector<bool> m_safeNameKnown;
    std::optional<SafeNameTable> m_safeNameTable; // invalidchrs.dat, read at the first need
    QStringList m_problems;
    QString m_downloadFolder; // download/ with its separator, for the members' file names
};
