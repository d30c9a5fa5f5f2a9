#pragma once
// The SSH known_hosts file: where the host keys of SFTP servers are remembered, the
// same file the ssh command uses.
#include <QByteArray>
#include <QString>

// The user's known_hosts file and the folder of his keys (~/.ssh).
QString defaultSshFolder();

// Adds "name type key" as a line at the end of the file (made, with its folder, when
// missing), durably. Returns an empty string or the reason.
QString rememberHostKey(const QString &path, const QByteArray &name, const QByteArray &type,
                        const QByteArray &base64Key);
