// The transfer protocol of FtpSession: a file goes up under a temporary name, its size
// on the server is checked, and only then does it take the old page's place.
#include "net/FtpCurl.h"
#include "net/RegularFile.h"

#include <QFile>

void FtpSession::removeTemporary(const FtpJob &job, const QByteArray &tempName)
{
    // Best effort: the server may be gone, or may not allow deleting.
    const std::function<bool()> never = [] { return false; };
    const QByteArray command =
        m_endpoint.ssh() ? "rm " + sftpArgument(job.directory.sftpPath() + tempName) : "DELE " + tempName;
    curl_slist *list = curl_slist_append(nullptr, command.constData());
    perform(job.directory.urlPath(m_endpoint.ssh()), never, [list](void *c) {
        curl_easy_setopt(curlOf(c), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curlOf(c), CURLOPT_POSTQUOTE, list);
        curl_easy_setopt(curlOf(c), CURLOPT_CONNECTTIMEOUT, 5L);
        curl_easy_setopt(curlOf(c), CURLOPT_SERVER_RESPONSE_TIMEOUT, 5L);
    });
    curl_slist_free_all(list);
}

FtpJobResult FtpSession::put(const FtpJob &job, const std::function<bool()> &cancelled)
{
    FtpJobResult result;
    QFile file;
    if (const QString refused = openRegularFile(file, job.localFile); !refused.isEmpty()) {
        result.description = QStringLiteral("Cannot read %1: %2").arg(job.localName, refused);
        result.fault = FtpFault::File;
        result.retryable = false; // our own file: waiting for a retry cannot bring it
        return result;
    }
    // Straight under the final name, the old page is gone once the transfer begins:
    // nothing may be removed after a fault.
    QByteArray tempName = job.direct ? job.remoteName : '.' + job.remoteName + ".part";
    const QByteArray dirPath = job.directory.urlPath(m_endpoint.ssh());

    Transfer t;
    t.file = &file;
    // FTP asks for the size the server holds right after the transfer, in the same
    // round of commands ("*": a refusal is no failure of the transfer).
    curl_slist *sizeQuery = m_endpoint.ssh() ? nullptr : curl_slist_append(nullptr, ("*SIZE " + tempName).constData());
    int code = perform(
        dirPath + tempName.toPercentEncoding(), cancelled,
        [&file, &t, sizeQuery](void *c) {
            curl_easy_setopt(curlOf(c), CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curlOf(c), CURLOPT_READFUNCTION, readTransferFile);
            curl_easy_setopt(curlOf(c), CURLOPT_READDATA, &t);
            curl_easy_setopt(curlOf(c), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
            if (sizeQuery)
                curl_easy_setopt(curlOf(c), CURLOPT_POSTQUOTE, sizeQuery);
        },
        &t);
    curl_slist_free_all(sizeQuery);
    if (code != CURLE_OK) {
        result = failure(code, job);
        // Past a connection fault nothing was stored, and a clean-up would log in once more.
        if (!job.direct && code != CURLE_ABORTED_BY_CALLBACK && result.fault != FtpFault::Connection)
            removeTemporary(job, tempName);
        return result;
    }

    // The server may have taken a cut connection for the end of the file: only a
    // temporary file of the whole size replaces the old one.
    curl_off_t held = -1;
    if (const QByteArray &said = m_replies.last(); !m_endpoint.ssh() && said.startsWith("213 ")) {
        bool ok = false;
        held = said.mid(4).trimmed().toLongLong(&ok);
        if (!ok)
            held = -1;
    }
    if (held < 0) { // SFTP, or a server that would not say
        code = perform(dirPath + tempName.toPercentEncoding(), cancelled,
                       [](void *c) { curl_easy_setopt(curlOf(c), CURLOPT_NOBODY, 1L); });
        if (code == CURLE_OK)
            curl_easy_getinfo(curlOf(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &held);
    }
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return failure(code, job);
    if (code != CURLE_OK || held != t.read) {
        const QString leftAs = job.direct ? QStringLiteral("so the page on the server may be incomplete until it is "
                                                           "sent again")
                                          : QStringLiteral("so the file on the server was left as it was");
        result.description =
            code != CURLE_OK
                ? QStringLiteral("The server could not say how much of %1 arrived, %2: %3")
                      .arg(toDisplay(job.remoteName), leftAs, describeFailure(facts(code), m_endpoint, job))
                : QStringLiteral("The server holds %1 of the %2 bytes of %3 after the transfer, %4.")
                      .arg(qint64(held))
                      .arg(t.read)
                      .arg(toDisplay(job.remoteName), leftAs);
        result.description = scrub(result.description);
        result.fault = FtpFault::File;
        if (!job.direct)
            removeTemporary(job, tempName);
        return result;
    }

    if (!job.direct) {
        result = putInPlace(job, tempName, cancelled);
        if (!result.ok) {
            if (!cancelled())
                removeTemporary(job, tempName);
            return result;
        }
    }
    result.ok = true;
    result.sentSize = t.read;
    result.sentSha256 = t.hash.digest().toHex();
    return result;
}

QList<QByteArray> FtpSession::renameCommands(const FtpJob &job, const QByteArray &from, const QByteArray &to) const
{
    if (m_endpoint.ssh())
        return {"rename " + sftpArgument(job.directory.sftpPath() + from) + ' '
                + sftpArgument(job.directory.sftpPath() + to)};
    return {"RNFR " + from, "RNTO " + to};
}

QByteArray FtpSession::deleteCommand(const FtpJob &job, const QByteArray &name) const
{
    return m_endpoint.ssh() ? "rm " + sftpArgument(job.directory.sftpPath() + name) : "DELE " + name;
}

QString FtpSession::serverWords() const
{
    QString said = m_endpoint.ssh() ? QString() : QString::fromUtf8(m_replies.last());
    if (said.isEmpty()) {
        said = QString::fromUtf8(m_errorBuffer).trimmed();
        // curl's "rename command failed: Permission denied": the status is the server's.
        if (const qsizetype colon = said.indexOf(QLatin1String(": ")); colon >= 0 && m_endpoint.ssh())
            said = said.mid(colon + 2);
    }
    return scrub(said);
}

FtpJobResult FtpSession::renameRefusal(const QString &description)
{
    FtpJobResult result;
    result.fault = FtpFault::File;
    result.renameRefused = true;
    result.retryable = false; // the server's rights do not change by asking again
    result.serverSaid = serverWords();
    result.description = scrub(description);
    return result;
}

bool FtpSession::exists(const FtpJob &job, const QByteArray &name, const std::function<bool()> &cancelled)
{
    const int code = perform(job.directory.urlPath(m_endpoint.ssh()) + name.toPercentEncoding(), cancelled,
                             [](void *c) { curl_easy_setopt(curlOf(c), CURLOPT_NOBODY, 1L); });
    curl_off_t size = -1;
    if (code == CURLE_OK)
        curl_easy_getinfo(curlOf(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return code == CURLE_OK && size >= 0;
}

bool FtpSession::refusedForExistingPage(const FtpJob &job, QByteArray &temp, const std::function<bool()> &cancelled)
{
    // A refused source (FTP's RNFR, SFTP's "permission denied") has nothing to do with
    // the page in the way.
    if (m_endpoint.ssh()) {
        if (QString::fromUtf8(m_errorBuffer).contains(QLatin1String("Permission denied"), Qt::CaseInsensitive))
            return false;
    } else if (!m_replies.any("350")) {
        return false;
    }
    if (m_renameOver == RenameOver::Allowed || !exists(job, job.remoteName, cancelled))
        return false;
    if (m_renameOver == RenameOver::Unknown) {
        // Once per connection: the temporary file renamed over an empty file of our own
        // shows whether this server renames over files at all.
        const QByteArray probe = '.' + job.remoteName + ".probe.part";
        const int stored =
            perform(job.directory.urlPath(m_endpoint.ssh()) + probe.toPercentEncoding(), cancelled, [](void *c) {
                curl_easy_setopt(curlOf(c), CURLOPT_UPLOAD, 1L);
                curl_easy_setopt(curlOf(c), CURLOPT_READFUNCTION, readNothing);
                curl_easy_setopt(curlOf(c), CURLOPT_INFILESIZE_LARGE, curl_off_t(0));
            });
        if (stored != CURLE_OK)
            return false;
        const int code = quote(job, renameCommands(job, temp, probe), cancelled);
        if (code == CURLE_OK) {
            // It does: the page itself was refused, and stays.
            m_renameOver = RenameOver::Allowed;
            temp = probe;
            return false;
        }
        removeTemporary(job, probe);
        if (code != CURLE_QUOTE_ERROR)
            return false;
        m_renameOver = RenameOver::Refused;
    }
    return true;
}

FtpJobResult FtpSession::putInPlace(const FtpJob &job, QByteArray &temp, const std::function<bool()> &cancelled)
{
    const QString page = toDisplay(job.remoteName);
    const auto said = [this] {
        const QString words = serverWords();
        return words.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + words;
    };
    int code = quote(job, renameCommands(job, temp, job.remoteName), cancelled);
    if (code == CURLE_OK)
        return {.ok = true};
    if (code != CURLE_QUOTE_ERROR)
        return failure(code, job);
    const QString refusal = said();
    const QString firstWords = serverWords();
    if (!refusedForExistingPage(job, temp, cancelled)) {
        FtpJobResult result = renameRefusal(
            QStringLiteral("The server refused to rename the new %1 into place; the page on the server was left as it "
                           "was")
                .arg(page)
            + refusal);
        result.serverSaid = firstWords;
        return result;
    }
    // This server never renames over a file: the old page goes just before the rename.
    QList<QByteArray> commands = renameCommands(job, temp, job.remoteName);
    commands.prepend(deleteCommand(job, job.remoteName));
    code = quote(job, commands, cancelled);
    if (code == CURLE_OK)
        return {.ok = true};
    if (code != CURLE_QUOTE_ERROR)
        return failure(code, job);
    const QString refusedAgain = said();
    const bool oldGone = !exists(job, job.remoteName, cancelled);
    return renameRefusal((oldGone ? QStringLiteral("The server deleted the old %1 but refused to put the new one "
                                                   "in its place; it is missing until the next run")
                                  : QStringLiteral("The server refused to replace %1, which was left as it was"))
                             .arg(page)
                         + refusedAgain);
}
