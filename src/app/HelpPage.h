#pragma once
// F1's help: the README installed with the program, as a page the browser shows.
#include <QString>

// The README beside the program: <prefix>/share/doc/quorvane-updater/README.md for an
// installed program, the same place in the build folder for a built one. Empty when
// there is none.
QString installedReadme();

// The README's text (Markdown) as an HTML page.
QString readmeAsHtml(const QString &markdown);

// Writes the help page for the README at readmePath into the user's cache folder.
// Returns the page's path, or empty with *error set.
QString writeHelpPage(const QString &readmePath, QString *error);
