#pragma once
// The server's words and the operator's: reply lines gathered into whole replies, a
// failed command told in plain words, how far its fault reaches, and the password
// never repeated, whatever a server echoes.
#include "net/FtpJob.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The replies of one command, as curl hands over their lines.
class FtpReplies
{
public:
    void line(const QByteArray &raw);
    void clear();
    // The last complete reply ("550 Not enough privileges."); empty: none.
    const QByteArray &last() const { return m_last; }
    // True when one of the replies so far starts with code ("350").
    bool any(const char *code) const;

private:
    QByteArray m_pending; // lines of a reply still coming
    QByteArray m_last;
    QList<QByteArray> m_all;
};

// What a failed command left to describe it.
struct FailureFacts {
    int code = 0;         // the CURLcode
    QString errorText;    // curl's own words
    QByteArray lastReply; // the server's last reply
    long osError = 0;     // the system's reason for a refused connection
};

// The failure in the operator's words.
QString describeFailure(const FailureFacts &facts, const FtpEndpoint &endpoint, const FtpJob &job);
// How far a failure of the job reaches.
FtpFault faultOf(int code, const FtpJob &job);
// The text with the password masked (in any letter case) and held to a readable length.
QString scrubbed(QString text, const QByteArray &password);
