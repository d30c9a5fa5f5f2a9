#pragma once
// One whole update run in a working folder with nobody at the screen: the load, the
// password (the credential store, else ~/.netrc), and the run to its end.
#include <QString>
#include <QStringList>

class CliServices;

struct UnattendedOutcome {
    bool started = false;   // false: refused before anything was fetched or written
    int failedMembers = 0;  // as the new stats.dat says (0 when the run did not finish)
    QStringList summary;    // the run's figures, as the "Finished!" box shows them
};

// Runs the update with ui answering every box. A working folder whose roster,
// settings or forced times had to be repaired at the load is not run: the repair's
// defaults are no ground for publishing a site.
UnattendedOutcome runUnattended(const QString &folder, CliServices &ui);
