#include "run/PageScan.h"

#include "files/LineFile.h"
#include "model/NumberText.h"

#include <array>

namespace {

// The characters the scan must stop at, by what can still happen: "def" matters until
// it is seen, ":" and "N/A" only while an entry could start. Every other character is
// skipped in a tight loop.
using Triggers = std::array<bool, 256>;
constexpr Triggers makeTriggers(bool def, bool entries)
{
    Triggers t{};
    t['<'] = t['>'] = true;
    if (def)
        t['d'] = t['D'] = true;
    if (entries)
        t[':'] = t['n'] = t['N'] = true;
    return t;
}
constexpr Triggers BeforeDef = makeTriggers(true, false);
constexpr Triggers AfterDef = makeTriggers(false, false);
constexpr Triggers EntryPossible = makeTriggers(false, true); // implies "def" was seen

inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True when the lower-case word stands at s[i], in any letter case.
template <std::size_t N>
inline bool wordAt(const char *s, qsizetype n, qsizetype i, const char (&word)[N])
{
    constexpr qsizetype len = N - 1;
    if (n - i < len)
        return false;
    for (qsizetype k = 0; k < len; ++k)
        if (lower(s[i + k]) != word[k])
            return false;
    return true;
}

// Seconds of the m:ss entry whose colon is at s[i] (the two digits after it checked).
std::int16_t timeAt(const char *s, qsizetype i)
{
    const int seconds = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
    // q: just past the minute digits, which may be followed by an "m" before the colon.
    const qsizetype q = (i > 0 && lower(s[i - 1]) == 'm') ? i - 1 : i;
    qsizetype width = 2;
    if (q == 1 || (q >= 2 && s[q - 2] == '>'))
        width = 1;
    if (q == 0 || !isDigit(s[q - 1]))
        width = 0;
    // The two-character field may start with a blank, a sign or a point: read it the
    // way every number text is read.
    const double minutes = width ? LeadingNumber(Text::fromRawData(s + q - width, width)) : 0.0;
    // -9..99 minutes and 0..99 seconds always fit 16 bits.
    return static_cast<std::int16_t>(roundHalfEven(minutes * 60 + seconds).value_or(0));
}

} // namespace

PageScanResult scanTimes(const Text &page, std::int16_t penaltySeconds, BackupFile *backup,
                         PerLevel<std::int16_t> &times)
{
    PageScanResult result;
    const char *s = page.constData();
    const qsizetype n = page.size();
    bool inTable = false, inRow = false, inCell = false, inTag = false, afterDef = false;
    int level = 0, difficulty = 0;

    // The last character is never examined: the scan stops when it reaches it.
    const qsizetype last = n - 1;
    const Triggers *triggers = &BeforeDef;
    // Flags change only at trigger characters; the stop set follows them.
    auto retrigger = [&] {
        triggers = inTable && inRow && inCell && afterDef && !inTag ? &EntryPossible
                   : afterDef                                       ? &AfterDef
                                                                    : &BeforeDef;
    };
    for (qsizetype i = 0; i < last; ++i) {
        while (i < last && !(*triggers)[static_cast<unsigned char>(s[i])])
            ++i;
        if (i >= last)
            break;

        bool entry = false;
        switch (s[i]) {
            case '<':
                // Only "<t" can open a table, a row or a cell: most "<" cost one look ahead.
                inTag = true;
                if (i + 2 < n && lower(s[i + 1]) == 't') {
                    const char c = lower(s[i + 2]);
                    if (c == 'd')
                        inCell = true;
                    else if (c == 'r')
                        inRow = true;
                    else if (c == 'a' && wordAt(s, n, i, "<table"))
                        inTable = true;
                }
                triggers = afterDef ? &AfterDef : &BeforeDef; // inside a tag no entry starts
                continue;
            case '>':
                inTag = false;
                retrigger();
                continue;
            case 'd':
            case 'D':
                if (i + 2 < n && lower(s[i + 1]) == 'e' && lower(s[i + 2]) == 'f') {
                    afterDef = true;
                    retrigger();
                }
                continue;
            case ':': entry = i + 2 < n && isDigit(s[i + 1]) && isDigit(s[i + 2]); break;
            default: // n, N
                entry = i + 2 < n && s[i + 1] == '/' && wordAt(s, n, i, "n/a") && !wordAt(s, n, i, "n/ad");
                break;
        }
        if (!entry || !inTable || !inRow || !inCell || !afterDef || inTag)
            continue;

        inCell = false;
        triggers = &AfterDef;
        std::int16_t &t = times[difficulty][level];
        if (s[i] == ':') {
            t = timeAt(s, i);
            const int shortest = level == LevelCount - 1 ? 2 : 5; // The Duel can be that quick
            if (t < shortest) {
                result.implausible = true;
                if (const auto *lines = backup ? backup->lines() : nullptr) {
                    if (static_cast<std::size_t>(level) < lines->size() && (*lines)[level][difficulty])
                        t = *(*lines)[level][difficulty];
                } else {
                    t = penaltySeconds;
                }
            }
        } else {
            t = penaltySeconds;
        }

        if (++difficulty == DifficultyCount) {
            difficulty = 0;
            inRow = false; // the stop set is already AfterDef: no entry before the next "<td"
            if (++level == LevelCount) {
                result.complete = true;
                return result;
            }
        }
    }
    return result;
}

Text ScanMemberPage(MemberRecord &member, const Text &page, std::int16_t penaltySeconds, BackupFile &backup,
                    PageScanResult *scanOut)
{
    const PageScanResult scan = scanTimes(page, penaltySeconds, &backup, member.Times);
    if (scanOut)
        *scanOut = scan;
    if (scan.implausible)
        member.TimesFound = false;
    if (scan.complete)
        return {};
    member.TimesFound = false;
    const auto *lines = backup.lines();
    Text line = member.Alias + (lines ? "" : " - No backup!") + "\r\n";
    if (lines) {
        applyBackup(*lines, member.Times);
    } else {
        for (auto &row : member.Times)
            row.fill(penaltySeconds);
    }
    return line;
}

QStringList ScanPage(MemberRecord &member, const Text &page, std::int16_t penaltySeconds, BackupFile &backup,
                     AppendFile &errors, PageScanResult *scanOut)
{
    const Text line = ScanMemberPage(member, page, penaltySeconds, backup, scanOut);
    if (line.isEmpty())
        return {};
    const QString error = errors.append(line).text();
    return error.isEmpty() ? QStringList() : QStringList{error};
}
