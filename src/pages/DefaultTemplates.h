#pragma once
// The default page templates that travel inside the programs, and the check that a
// working folder holds every template the site's pages are built from.
#include <QString>
#include <QStringList>

class Workspace;

// The templates the site's pages are built from, each named once, in build order.
QStringList requiredTemplates();

// The required templates that templates/ does not hold (all of them when the folder
// itself is missing). One that is there but cannot be read is not missing: restoring
// would not replace it, and building its pages reports it.
QStringList missingTemplates(const Workspace &ws);

// Writes the default template of each name into templates/ (made when missing), but
// never over a file that is there. created lists what was written. Returns an empty
// string or the reason.
QString restoreDefaultTemplates(const Workspace &ws, const QStringList &names, QStringList *created = nullptr);

// Every default template's name.
QStringList defaultTemplateNames();
