#pragma once
// One whole update run in a working folder with nobody at the screen: the load, the
// password (the credential store, else ~/.netrc), and the run to its end.
#include <QString>

class CliServices;

// Runs the update with ui answering every box; returns the number of failed members
// that the reloaded statistics show (0 when the run did not finish).
int runUnattended(const QString &folder, CliServices &ui);
