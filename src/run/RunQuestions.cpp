/*
 * Words a failed page or a trust request as a question ready to be shown, with its topic, title,
 * icon and buttons. Both functions just format what they are given; asking, and acting on the
 * answer, is left to the caller. In TrustQuestion the request's kind decides which of its other
 * fields are read.
 */
#include "run/RunQuestions.h"

#include "net/FtpClient.h"
#include "pages/PageBuilder.h"

using Question = WindowServices::Question;
using Icon = WindowServices::Icon;
using Buttons = WindowServices::Buttons;
using Topic = WindowServices::Topic;

Question PageErrorQuestion(const PageFailure &failure)
{
    Question q{Topic::PageError,
               failure.what + QStringLiteral("\n\n") + failure.reason
                   + QStringLiteral("\n\nAbort ends the update, Retry tries again, Ignore skips this page."),
               QStringLiteral("Error"), Icon::Error, Buttons::AbortRetryIgnore};
    // The initializer above does not cover these two; without the copies the question would keep
    // its defaults.
    q.retryable = failure.retryable;
    q.cause = failure.cause;
    return q;
}

Question TrustQuestion(const TrustRequest &request)
{
    switch (request.kind) {
        case TrustRequest::Kind::Certificate: {
            // A request of this kind has to come with its certificate set.
            const PeerCertificate &cert = *request.certificate;
            // One arg call with all the values fills the places in a single pass, so a "%3" inside
            // a subject or issuer stays plain text. Chained calls would replace it.
            return {Topic::Certificate,
                    QStringLiteral(
                        "The FTP server %1 shows a certificate that this computer does not trust (%2).\n\n"
                        "Subject: %3\nIssued by: %4\nValid from %5 to %6\nSHA-256 fingerprint:\n%7\n\n"
                        "Trust this certificate for %1? Say Yes only if it is your server's certificate; it will be "
                        "remembered and accepted without asking from now on.")
                        .arg(request.server, cert.problem, cert.subject, cert.issuer, cert.validFrom, cert.validUntil,
                             QString::fromLatin1(cert.fingerprint)),
                    QStringLiteral("Untrusted Certificate"), Icon::Question, Buttons::YesNo};
        }
        case TrustRequest::Kind::HostKey: {
            // Likewise, this kind needs the host key set.
            const HostKey &key = *request.hostKey;
            return {Topic::HostKey,
                    QStringLiteral("The SSH server %1 shows a host key that %2 does not hold, so its identity cannot "
                                   "be checked.\n\nKey type: %3\nSHA-256 fingerprint:\n%4\n\nRemember this key for "
                                   "%1? Say Yes only if it is your server's key (its keeper can tell you the "
                                   "fingerprint); it will be added to %2 and accepted without asking from now on.")
                        .arg(request.server, request.knownHosts, QString::fromLatin1(key.type),
                             QString::fromLatin1(key.fingerprint)),
                    QStringLiteral("Unknown Host Key"), Icon::Question, Buttons::YesNo};
        }
        // Leaves the switch for the notice below.
        case TrustRequest::Kind::NotRemembered: break;
    }
    // The text comes ready-made in the request, and as there is nothing left to decide, Ok is the
    // one button.
    return {Topic::Notice, request.notRemembered,
            request.aboutCertificate ? QStringLiteral("Certificate") : QStringLiteral("Host Key"), Icon::Warning,
            Buttons::Ok};
}
