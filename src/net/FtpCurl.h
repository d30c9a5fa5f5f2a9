#pragma once
// What the FTP session's two halves (the curl plumbing and the transfer protocol)
// share: the state of one perform, and curl's read callbacks. Inside net only.
#include "net/FileFingerprint.h"
#include "net/FtpSession.h"

#include <QFile>
#include <QString>
#include <curl/curl.h>
#include <functional>

// What one perform reads from, counts and asks.
struct FtpSession::Transfer {
    const std::function<bool()> *cancelled = nullptr;
    QFile *file = nullptr;
    Sha256 hash;
    qint64 read = 0;
    QByteArray listing;
    FtpSession *session = nullptr;
    bool wantDetails = false;
    QString details;
};

inline CURL *curlOf(void *p)
{
    return static_cast<CURL *>(p);
}

// Reads the transfer's file, hashing what goes.
size_t readTransferFile(char *buffer, size_t size, size_t count, void *transfer);
// Reads nothing: an empty file.
size_t readNothing(char *, size_t, size_t, void *);
// An argument of an SFTP command, quoted as curl reads it.
QByteArray sftpArgument(const QByteArray &path);
