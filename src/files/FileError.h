#pragma once
// Why a file could not be read or written: the file, what was being done and the
// system's own reason ("No space left on device"). A default-made value means the
// operation succeeded. Small and copyable, so every layer can hand it on as it is.
#include <QString>

class FileError
{
public:
    enum class Action { Read, Write };

    FileError() = default;

    // A failed system call: the reason is the system's text for errno.
    static FileError fromErrno(int code, const QString &path, Action action);
    // A reason of the program's own ("it is a folder"), shown after "Cannot write ...:".
    static FileError because(const QString &reason, const QString &path, Action action);
    // A reason that makes a whole sentence of its own ("\"x\" is too large ...").
    static FileError sentence(const QString &text, const QString &path, Action action);

    bool ok() const { return m_reason.isEmpty(); }
    bool failed() const { return !ok(); }

    int code() const { return m_code; }                // errno, or 0 for the program's own reasons
    const QString &reason() const { return m_reason; } // "No space left on device"
    const QString &path() const { return m_path; }
    Action action() const { return m_action; }
    QString fileName() const;
    // What the operator is shown: "Cannot write \"roster.txt\": No space left on device";
    // empty on success.
    QString text() const;

private:
    QString m_path;
    QString m_reason;
    QString m_sentence; // set when the reason reads as a sentence on its own
    int m_code = 0;
    Action m_action = Action::Write;
};
