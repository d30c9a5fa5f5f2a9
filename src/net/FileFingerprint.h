#pragma once
// The size and SHA-256 of the files to send, to compare with what the manifest says
// the server holds.
#include "files/UploadManifest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The size and SHA-256 of a local file; nullopt when it cannot be read. With a stamp
// (the run's date-and-time text), also the SHA-256 of the bytes with every copy of the
// stamp left out, in the same read.
std::optional<SentFile> fingerprintFile(const QString &path, const QByteArray &stamp = {});
// The same for several files at once, each on its own thread, in the order given (an
// empty path gives nullopt).
QList<std::optional<SentFile>> fingerprintFiles(const QStringList &paths, const QByteArray &stamp = {});
