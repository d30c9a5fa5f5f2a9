#pragma once
// What one update run did, for the operator: the members fetched and failed, the pages
// written, the files uploaded, and one line of reasons per member that did not simply
// succeed. The finish shows it in the "Finished!" box and keeps the member lines in
// run-report.txt; the command line prints the same summary.
#include "files/FileError.h"
#include "model/MemberRecord.h"
#include "run/Uploader.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class RunReport
{
public:
    static constexpr int AliasesShown = 10;
    static constexpr const char *FileName = "run-report.txt";

    // A new run of these members; fetching is false when the pages of the last run are
    // kept. The table must stay until takeFailed: the report keeps only the aliases of
    // the members it names.
    void begin(const MemberTable &members, bool fetching);

    // Member index's page could not be fetched (listed even when every further failure
    // was ignored without asking).
    void fetchFailed(std::size_t index, const QString &reason);
    // Something worth knowing about member index (a fallback, forced times).
    void note(std::size_t index, const QString &reason);
    // A member's page was fetched as the server's "unchanged" and taken from its kept copy.
    void unchangedOnServer() { ++m_unchanged; }
    void setPagesWritten(int count) { m_pagesWritten = count; }
    void setUpload(const UploadTally &tally)
    {
        m_upload = tally;
        m_uploadRan = true;
    }
    // The members the time finder has done whose times count as failed (TimesFound false).
    void takeFailed(const MemberTable &members);

    bool begun() const { return m_begun; }
    int memberCount() const { return int(m_memberCount); }
    int failedCount() const { return int(m_failed.size()); }
    int fetchFailedCount() const { return m_fetchFailures; }
    int unchangedCount() const { return m_unchanged; }
    int notFetchedCount() const { return int(m_notFetched.size()); } // each member once
    bool fetching() const { return m_fetching; }
    const UploadTally &upload() const { return m_upload; }
    // Files were chosen and not one of them reached the server (nor was there already).
    bool uploadSentNothing() const
    {
        return m_uploadRan && m_upload.chosen > 0 && m_upload.sent == 0 && m_upload.unchanged == 0;
    }

    // The run's figures in a few lines: the "Finished!" box's informative text and the
    // command line's closing summary.
    QStringList summaryLines() const;
    QString informativeText() const { return summaryLines().join(QLatin1Char('\n')); }

    // run-report.txt: one UTF-8 line per member that did not simply succeed,
    // "alias: reason; reason".
    QByteArray fileText() const;
    // Replaces path whole, durably.
    FileError write(const QString &path) const;

private:
    // A member the report names: failed, or with a reason.
    struct Named {
        Text alias;
        QStringList reasons;
    };
    Named &named(std::size_t index);
    Text aliasOf(std::size_t index) const;
    QString aliasList(const std::vector<std::size_t> &indexes) const;

    // Only the members named, not one entry per member: a million members' run names few.
    std::map<std::size_t, Named> m_named;
    const MemberTable *m_table = nullptr; // the run's, from begin until takeFailed
    std::size_t m_memberCount = 0;
    std::vector<std::size_t> m_failed; // in member order
    std::vector<std::size_t> m_notFetched;
    int m_fetchFailures = 0;
    int m_unchanged = 0;
    bool m_begun = false;
    bool m_fetching = false;
    int m_pagesWritten = 0;
    bool m_uploadRan = false;
    UploadTally m_upload;
};
