#pragma once
// One copy of the program per working folder: the window holds the folder's lock for
// as long as it is open, a command-line run while it works. A lock left behind by a
// copy that is no longer running (killed, crashed, cut off by a power cut that left
// the file empty or torn) is taken over.
#include <QLockFile>
#include <QString>

class FolderLock
{
public:
    enum class State { Held, Busy, Failed };

    // The lock file's name in the working folder.
    static QString fileName() { return QStringLiteral("quorvane.lock"); }

    explicit FolderLock(const QString &folder);
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock unless a running copy holds it; never waits. Busy touches nothing.
    State acquire();
    // Why the lock could not be made (Failed), in the system's words.
    const QString &error() const { return m_error; }
    // Said when acquire took over a stale lock file ("... it was empty"); else empty.
    const QString &takenOver() const { return m_takenOver; }

    // Who holds the lock (Busy): its process id and program name, as far as known.
    struct Holder {
        qint64 pid = 0;
        QString program;
    };
    Holder holder() const;

private:
    QString m_path;
    QLockFile m_lock;
    QString m_error;
    QString m_takenOver;
};
