/*
 * Turns what a server and curl leave behind after a command into words for the operator. Reply
 * lines come in one at a time and are joined into whole replies, kept until the next clear. The
 * last of them, with curl's code and error text, is then worded as a sentence, and the code is
 * sorted by how far its fault reaches. Masking is a step of its own: the wording takes server text
 * in as it came, so the session passes the result through the masking afterwards.
 */
#include "net/FtpReplies.h"

#include <cctype>
#include <cstring>
#include <curl/curl.h>

namespace {

// The length test must come first, as the loop reads three bytes. The cast keeps isdigit defined
// for bytes above 127.
bool isReplyCode(const QByteArray &line)
{
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return false;
    return true;
}

} // namespace

// A reply opened by "230-Welcome" stays pending until a line with the same code and a space. With
// "Rules apply" and "230 Logged in" after it, the stored reply is "230 Welcome Rules apply Logged
// in".
void FtpReplies::line(const QByteArray &raw)
{
    const QByteArray line = raw.trimmed();
    const bool coded = isReplyCode(line);
    const bool final = coded && (line.size() == 3 || line[3] == ' ');
    if (m_pending.isEmpty()) {
        if (!coded)
            return; // not a server reply (curl's own header lines)
        // Holds at least the code and a space, so an empty m_pending can mean that no reply is
        // open. A bare "226" loses that space in the trim below.
        m_pending = line.left(3) + ' ' + line.mid(4).trimmed();
    } else if (final && line.left(3) == m_pending.left(3)) {
        m_pending += ' ' + line.mid(4).trimmed();
    } else {
        // Only a "230-" style prefix is cut off. A final-looking line with another code is text
        // inside the open reply and must not close it.
        m_pending += ' ' + (coded && line.size() > 3 && line[3] == '-' ? line.mid(4) : line).trimmed();
        return;
    }
    if (final) {
        m_last = m_pending.trimmed();
        m_all.append(m_last);
        m_pending.clear();
    }
}

void FtpReplies::clear()
{
    // A reply cut off halfway goes too, or the next command's first line would be joined to it.
    m_pending.clear();
    m_last.clear();
    m_all.clear();
}

bool FtpReplies::any(const char *code) const
{
    // A prefix test on every reply since the last clear, so an early "350" is found even when a
    // refusal followed it.
    for (const QByteArray &reply : m_all)
        if (reply.startsWith(code))
            return true;
    return false;
}

QString scrubbed(QString text, const QByteArray &password)
{
    // Whatever the server or curl say, the password is not repeated to anyone.
    // Servers that fold letter case repeat it folded.
    if (!password.isEmpty()) {
        // Both readings of the bytes are masked: a password stored as UTF-8 "é" could also show up
        // as "Ã©". An empty password is kept out, because replacing an empty string would put
        // stars between all letters.
        text.replace(QString::fromUtf8(password), QStringLiteral("****"), Qt::CaseInsensitive);
        text.replace(QString::fromLatin1(password), QStringLiteral("****"), Qt::CaseInsensitive);
    }
    // Cutting comes after masking; the other way round, a password lying across the cut would
    // leave its first part readable.
    if (text.size() > 900)
        text = text.left(900) + QStringLiteral("...");
    return text;
}

QString describeFailure(const FailureFacts &facts, const FtpEndpoint &endpoint, const FtpJob &job)
{
    const int code = facts.code;
    const QString server = endpoint.hostPort();
    const QString errorText = facts.errorText;
    const QByteArray &last = facts.lastReply;
    // Only 4xx and 5xx replies explain a failure. A last reply such as "226 Done" is left out of
    // the text.
    const bool replyIsError = !last.isEmpty() && (last[0] == '4' || last[0] == '5');
    const QString reply = replyIsError ? QString::fromUtf8(last) : QString();
    // SFTP has no reply lines; curl's own text carries the server's status.
    const QString said = !reply.isEmpty() ? reply : endpoint.ssh() ? errorText : QString();
    const QString withReply = said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said;
    const QString where = job.kind == FtpJob::Kind::ChangeDirectory ? job.typedDirectory : job.directory.shown();
    const QString directory = where.isEmpty() ? QStringLiteral("/") : where;
    const QString remoteName = toDisplay(job.remoteName);

    switch (code) {
        case CURLE_LOGIN_DENIED: return QStringLiteral("The server refused the log-in") + withReply;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_FTP_COULDNT_SET_TYPE:
            // For a Put, only a 550 is told as a refused directory; other replies fall through to
            // the general text at the end.
            if (job.kind != FtpJob::Kind::Put || reply.startsWith(QLatin1String("550")))
                return QStringLiteral("The server refused the directory \"%1\"").arg(directory) + withReply;
            break;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            if (job.kind != FtpJob::Kind::Put)
                return QStringLiteral("The server refused the directory \"%1\"").arg(directory) + withReply;
            break;
        case CURLE_UPLOAD_FAILED: return QStringLiteral("The server refused the file %1").arg(remoteName) + withReply;
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("The FTP server \"%1\" was not found.").arg(endpoint.host);
        case CURLE_COULDNT_CONNECT: {
            // The system's reason ("Connection refused") says more than curl's text.
            const long osError = facts.osError;
            return QStringLiteral("Could not connect to the FTP server %1").arg(server)
                   + (osError ? QStringLiteral(" (%1).").arg(QString::fromLocal8Bit(std::strerror(int(osError))))
                              : QStringLiteral("."));
        }
        case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("The FTP server %1 stopped answering.").arg(server);
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("The FTP server %1 does not offer an encrypted connection, so nothing was sent")
                       .arg(server)
                   + withReply;
        case CURLE_ABORTED_BY_CALLBACK: return QStringLiteral("The transfer was cancelled.");
        case CURLE_READ_ERROR: return QStringLiteral("Could not read %1.").arg(job.localName);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("The encrypted connection to %1 failed").arg(server)
                   + (errorText.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + errorText);
        default: break;
    }
    QString text = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    // curl may fill its buffer with the same standard text, which is then not said twice.
    if (!errorText.isEmpty() && errorText != text)
        text += QStringLiteral(": ") + errorText;
    if (!reply.isEmpty())
        text += QStringLiteral(" (") + reply + QLatin1Char(')');
    return text;
}

// Decides from the code and the job's kind alone; the session's failure can still raise the result
// to Connection for trust or log-in reasons.
FtpFault faultOf(int code, const FtpJob &job)
{
    // A directory that cannot be entered would send every file to the wrong place.
    if (job.kind != FtpJob::Kind::Put)
        return FtpFault::Connection;
    switch (code) {
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_LOGIN_DENIED:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_FTP_WEIRD_SERVER_REPLY:
        case CURLE_REMOTE_ACCESS_DENIED:  // the directory of the file (CWD) was refused
        case CURLE_REMOTE_FILE_NOT_FOUND: // SFTP: the directory is not there
            return FtpFault::Connection;
        // Timeouts, refused uploads and refused quote commands land here, so put still tries to
        // remove its temporary file after them.
        default: return FtpFault::File;
    }
}
