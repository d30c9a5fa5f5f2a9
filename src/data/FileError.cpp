/*
 * Turns a failed file operation into a value that keeps its path, action and reason, and words it
 * for the user on request. The factories never leave the reason empty, so text() always has
 * something to say about a failure.
 */
#include "FileError.h"

#include <QByteArray>
#include <QFileInfo>

FileError FileError::fromErrno(int code, const QString &path, Action action)
{
    FileError e;
    e.m_path = path;
    e.m_code = code;
    e.m_action = action;
    e.m_reason = qt_error_string(code);
    if (e.m_reason.isEmpty())
        e.m_reason = QStringLiteral("error %1").arg(code);
    return e;
}

FileError FileError::because(const QString &reason, const QString &path, Action action)
{
    FileError e;
    e.m_path = path;
    e.m_action = action;
    e.m_reason = reason.isEmpty() ? QStringLiteral("reason unknown") : reason;
    return e;
}

FileError FileError::sentence(const QString &text, const QString &path, Action action)
{
    // Goes through because() for its fallback: an empty m_sentence would make text() build the
    // "Cannot read" or "Cannot write" form.
    FileError e = because(text, path, action);
    e.m_sentence = e.m_reason;
    return e;
}

QString FileError::fileName() const
{
    return QFileInfo(m_path).fileName();
}

QString FileError::text() const
{
    if (ok())
        return {};
    if (!m_sentence.isEmpty())
        return m_sentence;
    return QStringLiteral("Cannot %1 \"%2\": %3")
        .arg(m_action == Action::Read ? QStringLiteral("read") : QStringLiteral("write"), fileName(), m_reason);
}
