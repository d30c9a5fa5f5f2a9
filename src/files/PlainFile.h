#pragma once
// Opening a file of the working folder for reading without being led elsewhere: a
// symbolic link is never followed (it could point at any file of the machine, which
// would then be published), and only a plain file is opened (a device or a pipe could
// block the read for ever or never end). Every reader of the folder's files opens
// them here.
#include "files/Descriptor.h"
#include "files/FileError.h"

#include <QString>
#include <sys/stat.h>

struct PlainFile {
    Descriptor file;        // open for reading (plain files ignore O_NONBLOCK); -1 when refused
    struct stat status { }; // also when the open failed, as far as known (a file one may not read)
    FileError error;        // why, when refused: a missing file gives the system's reason

    bool ok() const { return file.fd >= 0; }
    qint64 size() const { return qint64(status.st_size); }
};

enum class Links { Refuse, Follow };

// The refusal of a symbolic link, naming it.
FileError linkRefused(const QString &path, FileError::Action action);

// Opens path for reading when it is a plain file. A link (with Links::Refuse), a
// folder, a device or a pipe is refused with a sentence naming the file; a device is
// never opened at all.
PlainFile openPlainFile(const QString &path, Links links = Links::Refuse);
