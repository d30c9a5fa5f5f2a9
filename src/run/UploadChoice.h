#pragma once
// Which of the chosen files an upload sends, and why: the file as it is now against
// what the manifest says the server holds, and against the server's own listing
// where the upload has one.
#include "files/UploadManifest.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The main rankings page: sent with every upload that sends anything of its own
// choice, so the site shows when it was last updated.
inline constexpr const char *MainPageFile = "tavro.htm";

enum class UploadReason {
    Everything,      // every chosen file goes ("Upload only changed files" off, or --all)
    New,             // the manifest knows no copy of it on the server
    Changed,         // its bytes differ from the copy the server holds
    MissingRemote,   // the server's listing lacks it
    OtherSizeRemote, // the server's listing shows another size than the one sent
    MainPage,        // only the date differs, but the main page always goes
    Unchanged,       // the server holds these very bytes
    OnlyTheDate,     // the server's copy differs only in the run's date-and-time text
    MissingLocally,  // upload/ holds no such file: it cannot go
};

// What the server's listing says of one file: nullopt when there was no listing.
struct RemoteEntry {
    bool present = false;
    qint64 size = 0;
};

// The reason for one file. local is the file as it is now (nullopt: unreadable);
// recorded is the manifest's line for it.
UploadReason chooseUpload(const QByteArray &name, const std::optional<SentFile> &local,
                          const std::optional<SentFile> &recorded, const std::optional<RemoteEntry> &remote,
                          bool changedOnly);
bool sends(UploadReason reason);
// The reason as the dry run prints it: "changed", "only the date", ...
QString reasonText(UploadReason reason);
