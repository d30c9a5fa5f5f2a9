#pragma once
// The copy of a member's page kept from its last fetch, with what the server said about
// its version, so that the next run can ask "has it changed?" and, when it has not, use
// the copy instead of fetching it whole. One file per member in the folder "page-cache"
// of the working folder (download/ is emptied by every run):
//
//   kept page 1 CR LF
//   the page address as the roster gives it CR LF
//   the ETag, or nothing CR LF
//   the Last-Modified date, or nothing CR LF
//   CR LF
//   the page's bytes as received, to the end of the file
//
// A file that does not read so is no kept page: the member is fetched whole.
#include "files/FileError.h"
#include "model/Text.h"

#include <QString>
#include <optional>

struct KeptPage {
    Text address;
    QByteArray etag;
    QByteArray lastModified;
    Text body; // empty when only the head was read
};

// The name of a member's kept page: the member's SafeName and ".page".
QString keptPageFileName(const Text &safeName);

// The address and validators alone, from the first few kilobytes.
std::optional<KeptPage> readKeptPageHead(const QString &path);
// The whole kept page; a page larger than maxBodyBytes is none.
std::optional<KeptPage> readKeptPage(const QString &path, qint64 maxBodyBytes);
// Replaces the file whole; a field holding a line end is refused (nothing written).
FileError writeKeptPage(const QString &path, const KeptPage &page);
