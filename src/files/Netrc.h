#pragma once
// The passwords of the user's ~/.netrc that libcurl may send to an FTP server, so
// that a run which lets curl log in from there knows what to keep out of its texts.
#include "model/Text.h"

#include <QList>
#include <QString>

// The host name in a server text as the Settings tab holds it ("host", "host:port",
// "ftpes://host/dir"), in lower case; empty when there is none.
QString netrcHostOf(const Text &server);
// The passwords of every entry curl may take for the host: its "machine" entries
// (the name compared without regard to case) and the "default" entry.
QList<Text> netrcPasswordsIn(const Text &netrc, const QString &host);
// The same from the file curl reads: .netrc in $HOME, else in the user's home folder.
// A missing or unreadable file holds none.
QList<Text> netrcPasswords(const QString &host);

// The password curl takes for this host and login: the first "machine" entry of the
// host (or else the "default" entry) whose login is this one. Empty when none has one.
Text netrcPasswordFor(const Text &netrc, const QString &host, const Text &login);

// The file with one entry "machine HOST login LOGIN password PASSWORD" for the host and
// login: an entry of theirs that stands on lines of its own is replaced where it is,
// else the line is added at the end; every other line is kept as it was. Empty, with
// *error set, when an entry of theirs shares a line with another entry (curl would
// still take the old one).
Text netrcWithEntry(const Text &netrc, const QString &host, const Text &login, const Text &password, QString *error);

// ~/.netrc: in $HOME, else in the user's home folder from the system.
QString netrcPath();
