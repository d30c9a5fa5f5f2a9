#pragma once
// What a run takes from the program's data and gives back: the members, the live
// settings and the working folder while it runs, a fresh load once it has ended.
#include "files/Workspace.h"
#include "model/MemberRecord.h"
#include "model/Settings.h"

#include <functional>

class WindowServices;

class RunSource
{
public:
    virtual const MemberTable &members() const = 0;
    virtual const Settings &settings() const = 0;
    virtual const Workspace &workspace() const = 0;
    // Rereads every data file once a run has ended, in two halves: the reader may run on
    // any thread and touches nothing of the source's; what it returns puts the files in
    // place on the source's thread, and tells through ui what fails.
    using ReloadApply = std::function<void(WindowServices &ui)>;
    virtual std::function<ReloadApply()> reloadReader() = 0;
    // The run has begun and reads its own table from roster.txt: the source's table is
    // not needed until the reload, and a big roster need not be held twice.
    virtual void releaseMembers() = 0;

protected:
    ~RunSource() = default;
};
