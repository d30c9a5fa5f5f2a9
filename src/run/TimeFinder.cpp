#include "run/TimeFinder.h"

#include "files/BackupFile.h"
#include "files/LineFile.h"
#include "files/SafeNames.h"
#include "net/DownloadService.h"
#include "run/PageScan.h"
#include "run/Scoring.h"
#include <QElapsedTimer>
#include <QHash>
#include <optional>

namespace {

// No download writes more (the body limit and its CR LF); a bigger page file was put
// there by hand and is not read, so it cannot take the machine's memory.
constexpr qint64 MaxPageFileBytes = DownloadService::MaxBodyBytes + 2;

} // namespace

FindTimesPass::FindTimesPass(RunData &run, const Workspace &workspace, Hooks hooks)
    : m_run(run), m_workspace(workspace), m_hooks(std::move(hooks))
{ }

const Text &FindTimesPass::safeNameOf(std::size_t index)
{
    if (m_safeNames.size() != m_run.Members.size()) {
        m_safeNames.assign(m_run.Members.size(), Text());
        m_safeNameKnown.assign(m_run.Members.size(), false);
    }
    if (!m_safeNameKnown[index]) {
        if (m_hooks.safeName) {
            m_safeNames[index] = m_hooks.safeName(index);
        } else {
            if (!m_pageFiles)
                m_pageFiles = runPageFiles(m_run.Members, SafeNameTable::read(m_workspace.invalidChars()));
            m_safeNames[index] = m_pageFiles->names[index];
        }
        m_safeNameKnown[index] = true;
    }
    return m_safeNames[index];
}

// times.dat as one pass uses it: each member's records found by a lookup, in file order.
struct FindTimesPass::Forced {
    QString error;
    QHash<Text, ForcedRecords> byAlias;

    explicit Forced(const ForcedRecordsRead &read) : error(read.error)
    {
        for (const ForcedRecord &r : read.records)
            byAlias[r.Alias].push_back(r);
    }
};

FindTimesPass::Result FindTimesPass::run(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    int handled = 0;
    if (!m_errors)
        m_errors = std::make_unique<AppendFile>(m_workspace.errors());
    const std::size_t n = m_run.Members.size();
    if (m_downloadFolder.isEmpty())
        m_downloadFolder = m_workspace.download(QString());
    // Nothing is written after the end marker and nothing removes it before the
    // scoring: once it is there, every page is complete.
    bool endMarkerSeen = fileExists(m_downloadFolder + EndMarkerName);
    // Members are done in table order: a slice takes up where the last one stopped
    // instead of stepping over every member done so far.
    if (m_next > n)
        m_next = 0;
    for (std::size_t &i = m_next; i < n; ++i) {
        if (m_run.Members[i].PageDone)
            continue;
        if (budgetMs >= 0 && handled > 0 && clock.elapsed() >= budgetMs)
            return Result::Paused;
        m_run.Members[i].TimesFound = true;
        if (m_hooks.progress && !(m_hooks.transferBusy && m_hooks.transferBusy()))
            m_hooks.progress({WindowServices::Stage::FindTimes,
                              QStringLiteral("Finding times (%1 of %2): %3")
                                  .arg(i + 1)
                                  .arg(n)
                                  .arg(toDisplay(m_run.Members[i].Alias)),
                              int(i), int(n)});

        // The page is complete once the file after it exists, or the end marker: after
        // it nothing more is written, so a page that is missing then never comes and
        // waiting for it would hold the run for ever.
        if (!endMarkerSeen) {
            const QString next = i + 1 < n ? pageFileName(safeNameOf(i + 1)) : EndMarkerName;
            if (!fileExists(m_downloadFolder + next)) {
                endMarkerSeen = fileExists(m_downloadFolder + EndMarkerName);
                if (!endMarkerSeen) {
                    endPass();
                    return Result::Waiting;
                }
            }
        }

        if (!m_forced) {
            m_forced = std::make_shared<Forced>(readForcedRecords(m_workspace.times()));
            // Every pass reads the file again; the operator hears of it once.
            if (!m_forced->error.isEmpty() && !m_problems.contains(m_forced->error))
                m_problems << m_forced->error;
        }
        findTimes(i, safeNameOf(i), *m_forced, *m_errors);
        ++handled;
        if (m_hooks.memberDone)
            m_hooks.memberDone();
    }
    endPass();
    return Result::Done;
}

void FindTimesPass::endPass()
{
    m_forced.reset();
    m_errors.reset();
}

void FindTimesPass::note(std::size_t index, const QString &reason)
{
    if (m_hooks.note)
        m_hooks.note(index, reason);
}

void FindTimesPass::findTimes(std::size_t index, const Text &safeName, const Forced &forced, AppendFile &errors)
{
    MemberRecord &member = m_run.Members[index];
    const std::int16_t penalty = m_run.Params.PenaltySeconds;

    // A page file that is missing (removed by hand while old pages are kept), too big
    // or unreadable counts as an empty page: incomplete. Only a page that is there but
    // cannot be read is a problem.
    const QString pagePath = m_downloadFolder + pageFileName(safeName);
    Text page;
    if (FileRead read = readWholeFile(pagePath, MaxPageFileBytes); read.ok)
        page = std::move(read.data);
    else if (fileExists(pagePath))
        m_problems << read.error.text();

    BackupFile backup(m_downloadFolder + backupFileName(safeName));
    PageScanResult scan;
    m_problems << ScanPage(member, page, penalty, backup, errors, &scan);
    if (!scan.complete)
        note(index, backup.lines() ? QStringLiteral("incomplete page, backup times used")
                                   : QStringLiteral("incomplete page, no backup: N/A for every time"));
    else if (scan.implausible)
        note(index, QStringLiteral("a time too short to be real was replaced"));

    for (int d = 0; d < DifficultyCount; ++d)
        for (int l = 0; l < LevelCount; ++l)
            member.TimeTotals[d] += member.Times[d][l];

    // A page of nothing but penalties while a backup exists: the backup's times count.
    // A backup that exists but cannot be read is not replaced by the penalties: it
    // still holds the member's last good times.
    const std::int64_t total = std::int64_t(member.TimeTotals[0]) + member.TimeTotals[1] + member.TimeTotals[2];
    if (total == std::int64_t(LevelCount) * DifficultyCount * penalty) {
        if (const auto *lines = backup.lines()) {
            applyBackup(*lines, member.Times);
            member.TimesFound = false;
            note(index, QStringLiteral("only N/A on the page, backup times used"));
        } else if (!backup.error().isEmpty()) {
            member.TimesFound = false;
        }
    }

    if (member.TimesFound) {
        const QString error = backup.write(member.Times);
        if (!error.isEmpty())
            m_problems << error;
    }

    if (!backup.error().isEmpty()) {
        m_problems << backup.error();
        note(index, QStringLiteral("backup unreadable: ") + backup.error());
    }

    if (const auto records = forced.byAlias.constFind(member.Alias); records != forced.byAlias.cend()) {
        ApplyForcedTimes(member, *records, penalty);
        note(index, records->size() == 1 ? QStringLiteral("1 forced time applied")
                                         : QStringLiteral("%1 forced times applied").arg(records->size()));
    }
    member.PageDone = true;
}
