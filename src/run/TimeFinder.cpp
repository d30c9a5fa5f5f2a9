#include "run/TimeFinder.h"

#include "files/BackupFile.h"
#include "files/LineFile.h"
#include "files/SafeNames.h"
#include "net/DownloadService.h"
#include "run/PageScan.h"
#include "run/Scoring.h"
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

// No download writes more (the body limit and its CR LF); a bigger page file was put
// there by hand and is not read, so it cannot take the machine's memory.
constexpr qint64 MaxPageFileBytes = DownloadService::MaxBodyBytes + 2;

// Reading the pages and backups is mostly system calls, which scale with threads; a
// few are enough on a machine others share.
constexpr int MaxScanThreads = 4;
// Members scanned side by side before they are handed on: a long block for a pass
// without a time limit, else about a third of the slice's time at the pace of pages
// read from the cache, so that starting the threads costs next to nothing.
constexpr std::size_t LongBlock = 1024;
constexpr std::size_t BlockPerMs = 64;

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
    while (m_next < n) {
        const std::size_t i = m_next;
        if (m_run.Members[i].PageDone) {
            ++m_next;
            continue;
        }
        if (budgetMs >= 0 && handled > 0 && clock.elapsed() >= budgetMs)
            return Result::Paused;
        if (endMarkerSeen && budgetMs != 0) {
            // Every page is complete: a block of members is scanned side by side and
            // handed on in table order, as one member after another would be.
            const std::size_t block =
                budgetMs < 0 ? LongBlock : std::min(LongBlock, BlockPerMs * std::size_t(budgetMs));
            const std::size_t end = std::min(n, i + block);
            readForced();
            for (std::size_t k = i; k < end; ++k)
                safeNameOf(k); // the cache is filled here: the helpers only read it
            std::vector<std::optional<Found>> found = scanBlock(i, end);
            for (std::size_t k = i; k < end; ++k, ++m_next) {
                if (!found[k - i])
                    continue;
                showProgress(k);
                handOn(k, std::move(*found[k - i]));
                ++handled;
            }
            continue;
        }
        m_run.Members[i].TimesFound = true;
        showProgress(i);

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

        readForced();
        handOn(i, findTimes(i, safeNameOf(i), *m_forced));
        ++handled;
        ++m_next;
    }
    endPass();
    return Result::Done;
}

void FindTimesPass::readForced()
{
    if (m_forced)
        return;
    m_forced = std::make_shared<Forced>(readForcedRecords(m_workspace.times()));
    // Every pass reads the file again; the operator hears of it once.
    if (!m_forced->error.isEmpty() && !m_problems.contains(m_forced->error))
        m_problems << m_forced->error;
}

void FindTimesPass::showProgress(std::size_t index)
{
    if (m_hooks.progress && !(m_hooks.transferBusy && m_hooks.transferBusy()))
        m_hooks.progress({WindowServices::Stage::FindTimes,
                          QStringLiteral("Finding times (%1 of %2): %3")
                              .arg(index + 1)
                              .arg(m_run.Members.size())
                              .arg(toDisplay(m_run.Members[index].Alias)),
                          int(index), int(m_run.Members.size())});
}

std::vector<std::optional<FindTimesPass::Found>> FindTimesPass::scanBlock(std::size_t begin, std::size_t end)
{
    std::vector<std::optional<Found>> found(end - begin);
    std::atomic<std::size_t> next{begin};
    // Each member's record and files are its own (the base names are all different),
    // so the helpers share nothing but the read-only forced times and names.
    const auto work = [&] {
        for (std::size_t k; (k = next++) < end;) {
            if (!m_run.Members[k].PageDone) {
                m_run.Members[k].TimesFound = true;
                found[k - begin] = findTimes(k, m_safeNames[k], *m_forced);
            }
        }
    };
    // Threads of their own for each block: their start and join are all the hand-over
    // there is, and a block is long enough that starting them costs next to nothing.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min({cores, std::size_t(MaxScanThreads), (end - begin + 1) / 2}) - 1;
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    threads.clear(); // joined
    return found;
}

void FindTimesPass::endPass()
{
    m_forced.reset();
    m_errors.reset();
}

// What one member's scan found is told in the order a scan one member after another
// tells it: the page's problem, errors.txt, the backup's, then the notes.
void FindTimesPass::handOn(std::size_t index, Found found)
{
    m_problems << found.pageProblems;
    if (!found.errorsLine.isEmpty())
        if (const QString error = m_errors->append(found.errorsLine).text(); !error.isEmpty())
            m_problems << error;
    m_problems << found.backupProblems;
    for (const QString &reason : std::as_const(found.notes))
        if (m_hooks.note)
            m_hooks.note(index, reason);
    m_run.Members[index].PageDone = true;
    if (m_hooks.memberDone)
        m_hooks.memberDone();
}

FindTimesPass::Found FindTimesPass::findTimes(std::size_t index, const Text &safeName, const Forced &forced) const
{
    Found out;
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
        out.pageProblems << read.error.text();

    BackupFile backup(m_downloadFolder + backupFileName(safeName));
    PageScanResult scan;
    out.errorsLine = ScanMemberPage(member, page, penalty, backup, &scan);
    if (!scan.complete)
        out.notes << (backup.lines() ? QStringLiteral("incomplete page, backup times used")
                                     : QStringLiteral("incomplete page, no backup: N/A for every time"));
    else if (scan.implausible)
        out.notes << QStringLiteral("a time too short to be real was replaced");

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
            out.notes << QStringLiteral("only N/A on the page, backup times used");
        } else if (!backup.error().isEmpty()) {
            member.TimesFound = false;
        }
    }

    if (member.TimesFound) {
        const QString error = backup.write(member.Times);
        if (!error.isEmpty())
            out.backupProblems << error;
    }

    if (!backup.error().isEmpty()) {
        out.backupProblems << backup.error();
        out.notes << QStringLiteral("backup unreadable: ") + backup.error();
    }

    if (const auto records = forced.byAlias.constFind(member.Alias); records != forced.byAlias.cend()) {
        ApplyForcedTimes(member, *records, penalty);
        out.notes << (records->size() == 1 ? QStringLiteral("1 forced time applied")
                                           : QStringLiteral("%1 forced times applied").arg(records->size()));
    }
    return out;
}
