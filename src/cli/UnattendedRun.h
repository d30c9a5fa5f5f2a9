#pragma once
// One whole update run in a working folder with nobody at the screen: the load, the
// password (the credential store, else ~/.netrc), and the run to its end.
#include "run/RunHistory.h"
#include "run/UpdateRun.h"

#include <QString>
#include <optional>

class CliServices;

// What the command line changes for one run, and how the run was started.
struct UnattendedChoices {
    std::optional<bool> keepPages; // overrides the saved "Do not download new pages"
    QString startedBy = QStringLiteral("command line");
};

// Runs the update with ui answering every question; returns how the run ended. The
// options' eager passes, ~/.netrc fallback and finishOnlyWhenPublished are set here.
// A working folder whose roster, settings or forced times had to be repaired at the
// load is not run (Refused): the repair's defaults are no ground for publishing a site.
// Every run, refused ones too, gets its line in run-history.txt; *record (when given)
// receives it.
RunEnd runUnattended(const QString &folder, CliServices &ui, RunOptions options = {},
                     const UnattendedChoices &choices = {}, RunHistoryEntry *record = nullptr);

// Tests the connection with the saved settings (and the stored password); prints
// the report to standard output. True when it succeeded.
bool checkUnattended(const QString &folder, CliServices &ui);
