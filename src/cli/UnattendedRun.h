#pragma once
// One whole update run in a working folder with nobody at the screen: the load, the
// password (the credential store, else ~/.netrc), and the run to its end.
#include "update/UpdateRun.h"

#include <QString>

class CliServices;

// Runs the update with ui answering every box; returns the number of failed members
// that the reloaded statistics show (0 when the run did not finish). The options'
// eager passes and ~/.netrc fallback are set here.
int runUnattended(const QString &folder, CliServices &ui, RunOptions options = {});

// Tests the connection with the saved settings (and the stored password); prints
// the report to standard output. True when it succeeded.
bool checkUnattended(const QString &folder, CliServices &ui);
