#pragma once
// What the download's writer thread does to the files, one file at a time: a member's
// page (and, with a kept folder, its copy for the next run), the end marker, the
// deletion of the old pages and of the copies no member needs any more.
#include "model/Text.h"
#include "net/DownloadService.h"

#include <QSet>
#include <QString>
#include <functional>

struct PageFile {
    QString path;
    Text data; // the page text and CR LF; empty when it is the kept copy itself
    // With a kept folder: the member's kept copy, the address and validators to keep
    // with the page, and whether the page is the kept copy itself (a 304).
    QString keptPath;
    Text address;
    Validators validators;
    bool fromKept = false;
};

struct PageFileWritten {
    QString error;         // why the page file could not be written
    bool keptGone = false; // the kept copy was missing or not this address's
    QString keepError;     // the page is written, but its copy could not be kept
};

// Writes the page file, replaced whole without a sync, and keeps or drops its copy: a
// page with validators is kept with them, one without has its old copy removed, and a
// kept copy written as the page gets the validators a 304 brought.
PageFileWritten writePageFile(const PageFile &file);

// Writes the empty tempfile.html, then deletes every ".html" file of the folder; the
// reason when one cannot be deleted. Stops early, saying nothing, once stopped().
QString deleteOldPages(const QString &folder, const std::function<bool()> &stopped);

// Removes the kept pages whose names are not in keep, and the leftovers of interrupted
// saves among them, until stopped().
void pruneKeptPages(const QString &folder, const QSet<QString> &keep, const std::function<bool()> &stopped);
