#pragma once
// The files of a remote directory with their sizes, read from what the server sent:
// MLSD lines ("type=file;size=12;modify=...; name"), or the long form of LIST and of
// an SFTP directory read ("-rw-r--r-- 1 owner group 12 Jan  2 06:00 name", or the
// "01-02-27  06:00AM  12 name" of Windows servers). Directories and links are left out.
#include <QByteArray>
#include <QHash>

using RemoteFiles = QHash<QByteArray, qint64>; // name -> size

RemoteFiles parseMlsd(const QByteArray &text);
RemoteFiles parseLongListing(const QByteArray &text);
