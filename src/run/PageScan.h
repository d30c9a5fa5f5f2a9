#pragma once
// The scan of one member's page for the 63 times: 21 table rows, one per level in the
// game's order, each with a cell per difficulty holding m:ss or N/A.
#include "files/BackupFile.h"
#include "files/LineFile.h"
#include "model/MemberRecord.h"

#include <QStringList>

struct PageScanResult {
    bool complete = false;    // all 63 entries were found
    bool implausible = false; // a time too short to be real was replaced
};

// Fills times from the page text. A rejected time is taken from the backup (null when
// there is none) or set to the penalty. Stops after the 63rd entry; times past the
// last entry found stay as they were.
PageScanResult scanTimes(const Text &page, std::int16_t penaltySeconds, BackupFile *backup,
                         PerLevel<std::int16_t> &times);

// The whole scan of one member without errors.txt, so that members can be scanned side
// by side: as ScanPage, returning the line errors.txt gets (empty for a complete page).
Text ScanMemberPage(MemberRecord &member, const Text &page, std::int16_t penaltySeconds, BackupFile &backup,
                    PageScanResult *scan = nullptr);

// The whole scan of one member: fills Times, clears TimesFound on any fault, and for
// an incomplete page appends the member to errors.txt and falls back to the backup
// times or the penalty. Returns the errors.txt failure, if any, in the operator's
// words; a backup that cannot be read is left in backup.error(). errors.txt stays open
// across members; scan, when given, receives what the scan found.
QStringList ScanPage(MemberRecord &member, const Text &page, std::int16_t penaltySeconds, BackupFile &backup,
                     AppendFile &errors, PageScanResult *scan = nullptr);
