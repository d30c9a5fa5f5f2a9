#pragma once
// One command of the FTP session and what came of it, as plain data: the facts the
// session found (a refused log-in, an untrusted certificate, an unknown host key, a
// refused rename), never a question; the run decides what to ask.
#include "files/TrustedCertificates.h"
#include "net/FtpAddress.h"
#include "net/RemoteListing.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct HostKey {
    QByteArray type;        // "ssh-ed25519"
    QByteArray base64;      // the key as known_hosts holds it
    QByteArray fingerprint; // "SHA256:..." as ssh shows it
};

struct FtpJob {
    // Files: the directory's files with their sizes; Remove: deletes remoteName there.
    enum class Kind { ChangeDirectory, Put, List, Files, Remove };
    Kind kind = Kind::Put;
    RemoteDirectory directory;         // where the command acts
    QString typedDirectory;            // ChangeDirectory: the directory as the command named it
    QString localFile;                 // Put: the file to send
    QString localName;                 // Put: its name for messages, "upload/x"
    QByteArray remoteName;             // Put, Remove: the name on the server
    std::optional<QByteArray> pinned;  // the certificate fingerprint trusted for this server
    std::optional<QByteArray> hostKey; // an SSH key fingerprint accepted for this run
    bool direct = false;               // Put: straight under the remote name, no temporary file
};

// How far a failed command's fault reaches.
enum class FtpFault {
    None,
    Connection, // no command can succeed until it is mended: server, log-in, certificate, directory
    File,       // this file alone; the connection stays usable for the next
};

struct FtpJobResult {
    bool ok = false;
    QString description;
    FtpFault fault = FtpFault::None;
    bool retryable = true;                    // false when a retry cannot change the outcome
    bool loginRefused = false;                // the server refused the user name or password
    bool loginsSpent = false;                 // no connection opened: the run's log-ins are used up
    bool renameRefused = false;               // Put: the server refused to put the file in place
    QString serverSaid;                       // renameRefused: the server's words
    std::optional<PeerCertificate> untrusted; // the handshake stopped at this certificate
    std::optional<HostKey> unknownHostKey;    // the SSH server showed a key known_hosts lacks
    qint64 sentSize = 0;                      // Put: the bytes that arrived whole
    QByteArray sentSha256;                    // Put: their SHA-256, hex
    int fileCount = -1;                       // List: the directory's entries
    QString details;                          // List: protocol, TLS or SSH details
    RemoteFiles files;                        // Files: the directory's files and their sizes
};
