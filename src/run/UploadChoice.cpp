/*
 * Settles for one file whether an upload sends it: chooseUpload returns the first reason that
 * fits, sends turns that reason into yes or no, and reasonText words it. No state is kept, so the
 * order of the tests decides which reason wins.
 */
#include "run/UploadChoice.h"

UploadReason chooseUpload(const QByteArray &name, const std::optional<SentFile> &local,
                          const std::optional<SentFile> &recorded, const std::optional<RemoteEntry> &remote,
                          bool changedOnly)
{
    // Stays first: the later tests dereference local, and a missing file cannot go even when every
    // file is wanted.
    if (!local)
        return UploadReason::MissingLocally;
    if (!changedOnly)
        return UploadReason::Everything;
    if (!recorded)
        return UploadReason::New;
    // Someone else may have removed or damaged the server's copy: its listing outweighs
    // the manifest.
    if (remote && !remote->present)
        return UploadReason::MissingRemote;
    // Compared with the recorded size, not the local one: a file recorded and listed at 100 bytes
    // but now 120 passes here and ends as Changed.
    if (remote && remote->size != recorded->size)
        return UploadReason::OtherSizeRemote;
    if (local->sameBytes(*recorded))
        return UploadReason::Unchanged;
    if (local->sameButTheDate(*recorded))
        return name == MainPageFile ? UploadReason::MainPage : UploadReason::OnlyTheDate;
    return UploadReason::Changed;
}

bool sends(UploadReason reason)
{
    // A reason added to the enum without a case here falls to the last return and is not sent.
    switch (reason) {
        case UploadReason::Everything:
        case UploadReason::New:
        case UploadReason::Changed:
        case UploadReason::MissingRemote:
        case UploadReason::OtherSizeRemote:
        case UploadReason::MainPage: return true;
        case UploadReason::Unchanged:
        case UploadReason::OnlyTheDate:
        case UploadReason::MissingLocally: return false;
    }
    return false;
}

QString reasonText(UploadReason reason)
{
    switch (reason) {
        case UploadReason::Everything: return QStringLiteral("every chosen file");
        case UploadReason::New: return QStringLiteral("new");
        case UploadReason::Changed: return QStringLiteral("changed");
        case UploadReason::MissingRemote: return QStringLiteral("missing on the server");
        case UploadReason::OtherSizeRemote: return QStringLiteral("another size on the server");
        case UploadReason::MainPage: return QStringLiteral("only the date, the main page always goes");
        case UploadReason::Unchanged: return QStringLiteral("unchanged");
        case UploadReason::OnlyTheDate: return QStringLiteral("only the date");
        case UploadReason::MissingLocally: return QStringLiteral("not in upload/");
    }
    return {};
}
