/*
 * Does the file work behind a download: clears old pages, writes each page with its kept copy, and
 * prunes copies no longer wanted. PageDownloader calls these functions on its writer thread. They
 * share no state; failures come back as text or flags, and the deletion and pruning loops poll
 * stopped() between files.
 */
#include "run/PageFiles.h"

#include "files/FileWrite.h"
#include "files/KeptPage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QString deleteOldPages(const QString &folder, const std::function<bool()> &stopped)
{
    writeFileReplace(QDir(folder).filePath(QStringLiteral("tempfile.html")), Text());
    QDirIterator it(folder, {QStringLiteral("*.html")}, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        // Empty also means success; the caller tells a stop apart by its generation number.
        if (stopped())
            return {};
        QFile page(it.next());
        // The name filter ignores letter case, so "A.HTML" is listed too; this exact test leaves
        // it in place.
        if (!it.fileName().endsWith(QLatin1String(".html")) || page.remove())
            continue;
        return QStringLiteral("Cannot delete the old page \"%1\" in the download folder: %2")
            .arg(it.fileName(), page.errorString());
    }
    return {};
}

void pruneKeptPages(const QString &folder, const QSet<QString> &keep, const std::function<bool()> &stopped)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext() && !stopped()) {
        it.next();
        const QString name = it.fileName();
        if (name.contains(QLatin1String(".page")) && !keep.contains(name))
            QFile::remove(it.filePath()); // one left behind is removed by the next run
    }
}

PageFileWritten writePageFile(const PageFile &write)
{
    PageFileWritten out;
    if (write.fromKept) {
        std::optional<KeptPage> kept = readKeptPage(write.keptPath, DownloadService::MaxBodyBytes);
        // The copy is found by file name alone, so it may hold another address's page. Returning
        // before any write lets finishWrite() fetch the page whole.
        if (!kept || kept->address != write.address) {
            out.keptGone = true;
            return out;
        }
        out.error = writeFileReplace(write.path, kept->body + "\r\n").text();
        // A 304 may bring validators of its own: they are the ones to send next time.
        if (out.error.isEmpty() && write.validators.any()
            && write.validators != Validators{kept->etag, kept->lastModified}) {
            kept->etag = write.validators.etag;
            kept->lastModified = write.validators.lastModified;
            out.keepError = writeKeptPage(write.keptPath, *kept).text();
        }
        return out;
    }
    out.error = writeFileReplace(write.path, write.data).text();
    // The end marker and an ignored page carry no keptPath, so an existing copy survives them.
    if (!out.error.isEmpty() || write.keptPath.isEmpty())
        return out;
    if (write.validators.any()) {
        // Drops the CR LF that advance() appended: a 1000-byte body is written as 1002 bytes but
        // kept as 1000.
        const KeptPage kept{write.address, write.validators.etag, write.validators.lastModified, write.data.chopped(2)};
        out.keepError = writeKeptPage(write.keptPath, kept).text();
    } else if (QFile::exists(write.keptPath) && !QFile::remove(write.keptPath)) {
        // Without validators there is nothing to ask next time; an old copy would only
        // be asked about with validators the server no longer sends.
        out.keepError = QStringLiteral("Cannot remove \"%1\"").arg(write.keptPath);
    }
    return out;
}
