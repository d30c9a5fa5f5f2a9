#pragma once
// Writes that never leave a torn or emptied file: a failure, a crash or a full disk
// leaves the old file or the new one whole, and a failure says why in the system's
// words. Every write goes straight to the system (nothing buffered that a later
// flush could lose) and every count is checked.
#include "files/Descriptor.h"
#include "files/FileError.h"
#include "model/Text.h"

#include <QString>
#include <QStringList>
#include <functional>

// Data files (roster, settings, forced times, safe names, statistics, trusted
// certificates, the faulty copies): the new bytes go to a temporary file beside the
// old one, which is synced, renamed over it, and the folder synced, so the new file
// is on the disk before it counts. A symbolic link of that name is refused and left
// as it is, like the file it points at.
FileError writeFileAtomic(const QString &path, const Text &data);

// Pages, backups and the run's markers, written by the thousand: the same temporary
// file and rename without the syncs (a crash may lose the newest files but never
// tears one). The folder's entry itself is replaced: a link of that name becomes a
// plain file and what it pointed at is left alone.
FileError writeFileReplace(const QString &path, const Text &data);

// Takes bytes made piece by piece: 0, or the errno of the write that failed.
using ByteSink = std::function<int(const char *data, qsizetype size)>;
// writeFileReplace for a file too large to hold whole (a page of every member):
// produce hands the bytes to the sink piece by piece and returns 0 or the first
// errno the sink gave. It may be called a second time, for a fresh try.
FileError writeFileReplaceStreamed(const QString &path, const std::function<int(const ByteSink &)> &produce);

// A file written ahead of its turn (a page built while an earlier one is): the bytes go
// to a temporary file beside it at once, and commit() puts it in place later as
// writeFileReplaceStreamed would, with the same checks made then. Dropped uncommitted,
// it leaves the old file as it was.
class PreparedFile
{
public:
    // Writes the temporary file; not ok() when it could not be made or written whole.
    static PreparedFile write(const QString &path, const std::function<int(const ByteSink &)> &produce);

    PreparedFile() = default;
    PreparedFile(PreparedFile &&other) noexcept;
    PreparedFile &operator=(PreparedFile &&other) noexcept;
    ~PreparedFile();

    bool ok() const { return m_file.fd >= 0; }
    // Renames it over the file; once, and only when ok().
    FileError commit();

private:
    void drop();

    QString m_path;
    QByteArray m_temp;
    Descriptor m_file;
};

// Appends to a data file (created when missing) and syncs it. A failed append is
// undone: the file goes back to its old length, and a file the append created is
// removed again.
FileError appendToFile(const QString &path, const Text &data);

// Appends many times over to a file opened once, at the first append, without a
// sync (errors.txt, which may list every member). Each failed append is undone as
// appendToFile undoes it; after a failure the next append opens the file again.
class AppendFile
{
public:
    explicit AppendFile(const QString &path) : m_path(path) { }
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    FileError append(const Text &data);

private:
    QString m_path;
    int m_fd = -1;
};

// The name a save gives its temporary file: "roster.txt.saving-k3x9q2".
QString temporaryNameFor(const QString &fileName);

// Removes the temporary files interrupted saves left in the folder: those of this
// program's naming beside any file ("run-report.txt.saving-k3x9q2"), and beside the
// files matching savedNames (wildcards of names with an extension: "roster.txt",
// "*.htm") the six random letters and digits mixing both cases and digits
// ("roster.txt.aB3xY9") of the saves of earlier versions. With
// programOwnsFolder any ending of up to six letters and digits goes too (download/
// holds nothing but the program's files). Only plain files are removed. Returns the
// names removed; a file that cannot be removed is left, as it holds nothing needed.
QStringList removeStaleTemporaryFiles(const QString &folder, const QStringList &savedNames,
                                      bool programOwnsFolder = false);
