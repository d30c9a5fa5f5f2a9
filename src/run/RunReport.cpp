/*
 * Collects what happens to members, pages and files during a run and words it as a short summary
 * and as a file of reasons. begin comes first, since until then the member count is 0 and reports
 * about members are dropped. Members are known by their index in the run's table, and m_named
 * holds alias and reasons for those worth naming. takeFailed settles the failed list and lets go
 * of the table; the texts are then built from the report's own data.
 */
#include "run/RunReport.h"

#include "files/FileWrite.h"

#include <algorithm>

void RunReport::begin(const MemberTable &members, bool fetching)
{
    *this = RunReport();
    m_begun = true;
    m_fetching = fetching;
    m_table = &members;
    m_memberCount = members.size();
}

RunReport::Named &RunReport::named(std::size_t index)
{
    // Creates the entry at the first mention of the member; the alias is looked up while it is
    // still null.
    Named &entry = m_named[index];
    if (entry.alias.isNull() && m_table && index < m_table->size())
        entry.alias = (*m_table)[index].Alias; // shared with the member's, not copied
    return entry;
}

void RunReport::fetchFailed(std::size_t index, const QString &reason)
{
    if (index >= m_memberCount)
        return;
    // Counts failures, not members. If member 7 fails twice in a row, this grows by 2 while
    // m_notFetched gets one entry. The test looks at the last index alone, so it relies on
    // repeated failures of a member coming one after another.
    ++m_fetchFailures;
    if (m_notFetched.empty() || m_notFetched.back() != index)
        m_notFetched.push_back(index);
    named(index).reasons << QStringLiteral("not fetched (%1)").arg(reason);
}

void RunReport::note(std::size_t index, const QString &reason)
{
    if (index >= m_memberCount)
        return;
    // The same reason given twice for a member is kept once.
    if (const auto it = m_named.find(index); it != m_named.end() && it->second.reasons.contains(reason))
        return;
    named(index).reasons << reason;
}

void RunReport::takeFailed(const MemberTable &members)
{
    // Starting afresh lets a second call replace the list instead of doubling it.
    m_failed.clear();
    // Going up by index gives the ascending order that fileText depends on. A member whose page is
    // not done is not judged.
    for (std::size_t i = 0; i < members.size() && i < m_memberCount; ++i)
        if (members[i].PageDone && !members[i].TimesFound) {
            m_failed.push_back(i);
            // Makes an entry even for a member without reasons, so that fileText has a line for it
            // and aliasOf finds its name.
            Named &entry = m_named[i];
            if (entry.alias.isNull())
                entry.alias = members[i].Alias;
        }
    // What the report names is its own from here: the table may go.
    m_table = nullptr;
}

QString RunReport::aliasList(const std::vector<std::size_t> &indexes) const
{
    QStringList shown;
    // Of 12 indexes the first 10 are named, followed by "and 2 more".
    for (std::size_t k = 0; k < indexes.size() && k < std::size_t(AliasesShown); ++k)
        shown << toDisplay(aliasOf(indexes[k]));
    QString text = shown.join(QStringLiteral(", "));
    if (indexes.size() > std::size_t(AliasesShown))
        text += QStringLiteral(" and %1 more").arg(indexes.size() - AliasesShown);
    return text;
}

QStringList RunReport::summaryLines() const
{
    QStringList lines;
    const int n = memberCount();
    // A member fetched again after a Retry counts once.
    const int notFetched = int(m_notFetched.size());
    // Unchanged pages are part of the fetched ones, so this goes in brackets behind that figure
    // and is not added to it.
    const QString unchanged =
        m_unchanged > 0 ? QStringLiteral(" (%1 unchanged on the server)").arg(m_unchanged) : QString();
    QString members = m_fetching ? QStringLiteral("Members: %1 in the run, %2 fetched%3, %4 not fetched")
                                       .arg(n)
                                       .arg(n - notFetched)
                                       .arg(unchanged)
                                       .arg(notFetched)
                                 : QStringLiteral("Members: %1 in the run, the pages of the last run kept").arg(n);
    if (m_fetching && notFetched > 0)
        members += QStringLiteral(" (%1)").arg(aliasList(m_notFetched));
    members += m_failed.empty() ? QStringLiteral("; none failed.")
                                : QStringLiteral("; %1 failed: %2.").arg(m_failed.size()).arg(aliasList(m_failed));
    lines << members;
    lines << QStringLiteral("Pages written: %1.").arg(m_pagesWritten);
    if (!m_uploadRan) {
        lines << QStringLiteral("Nothing was uploaded.");
    } else if (m_upload.chosen == 0) {
        lines << QStringLiteral("Nothing was uploaded: no page is chosen for upload.");
    } else {
        QString upload;
        // Files already on the server count as success, so this wording needs both figures to be
        // 0.
        if (m_upload.sent == 0 && m_upload.unchanged == 0)
            upload = QStringLiteral("Nothing was uploaded");
        else
            upload = QStringLiteral("Files uploaded: %1 of %2").arg(m_upload.sent).arg(m_upload.chosen);
        if (m_upload.unchanged > 0)
            upload += QStringLiteral(", %1 unchanged").arg(m_upload.unchanged);
        upload += QStringLiteral(", %1 skipped, %2 failed").arg(m_upload.skipped).arg(m_upload.failed);
        // The cause of a stop takes the place of the closing full stop.
        upload += m_upload.stoppedBy.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + m_upload.stoppedBy;
        lines << upload;
    }
    // Entries made just because the member failed hold no reasons and do not bring up this line.
    const bool anyReason =
        std::any_of(m_named.begin(), m_named.end(), [](const auto &entry) { return !entry.second.reasons.isEmpty(); });
    if (anyReason)
        lines << QStringLiteral("The reasons for each member are in %1.").arg(QString::fromLatin1(FileName));
    return lines;
}

QByteArray RunReport::fileText() const
{
    QByteArray out;
    // Every member with a reason or failed is in m_named, in member order.
    auto nextFailed = m_failed.begin();
    for (const auto &[i, entry] : m_named) {
        // Walks two ascending lists side by side. With entries 2, 5, 9 and failed 5, 9, the
        // iterator waits at 5 during entry 2, then matches 5 and 9.
        while (nextFailed != m_failed.end() && *nextFailed < i)
            ++nextFailed;
        const bool failed = nextFailed != m_failed.end() && *nextFailed == i;
        if (entry.reasons.isEmpty() && !failed)
            continue;
        const QString shown =
            entry.reasons.isEmpty() ? QStringLiteral("failed") : entry.reasons.join(QStringLiteral("; "));
        out += (toDisplay(entry.alias) + QStringLiteral(": ") + shown).toUtf8() + "\r\n";
    }
    return out;
}

Text RunReport::aliasOf(std::size_t index) const
{
    // Asks the report's own entries and not the table, so it still works after takeFailed.
    if (const auto it = m_named.find(index); it != m_named.end())
        return it->second.alias;
    return {};
}

FileError RunReport::write(const QString &path) const
{
    // A run without reasons or failures gives an empty text, which is written all the same and so
    // replaces an earlier run's lines.
    return writeFileAtomic(path, fileText());
}
