#pragma once
// Opening a file of upload/ to send or hash it: never through a symbolic link (a link
// to a private file would publish it), and only a regular file (a device or a pipe
// could block or never end).
#include <QFile>
#include <QString>

// Opens path for reading into file. Returns an empty string, or why it was refused in
// the system's words ("it is a symbolic link, ...", "No such file or directory").
QString openRegularFile(QFile &file, const QString &path);
