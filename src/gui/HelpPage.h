#pragma once
// F1's help: the user's manual installed with the program, as a page the browser shows.
#include <QString>

// The manual beside the program: <prefix>/share/doc/quorvane-updater/manual.html for an
// installed program, the same place in the build folder for a built one. Empty when
// there is none.
QString installedManual();
