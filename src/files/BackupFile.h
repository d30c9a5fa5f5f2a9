#pragma once
// A member's backup times, download/<SafeName>.txt: the last good 63 times, one line
// per level holding Agent, Special Agent and Perfect Agent in zones of 14 columns.
#include "model/MemberRecord.h"

#include <QString>
#include <optional>
#include <vector>

// The times of one level as read back. A piece that does not make a 16-bit number is
// empty, and the time it would set stays as it is.
using BackupLine = PerDifficulty<std::optional<std::int16_t>>;

// The file's bytes: 21 lines, each number as " 83 " (a minus sign for a negative one),
// starting in columns 1, 15 and 29, every line ended by CR LF.
Text formatBackup(const PerLevel<std::int16_t> &times);
// The file's lines, at most 21: columns 1-6, 15-20, and 28 up to the line's last character.
std::vector<BackupLine> parseBackup(const Text &data);
// Line n sets level n - 1; at most 21 lines count; a level without a line keeps its times.
void applyBackup(const std::vector<BackupLine> &lines, PerLevel<std::int16_t> &times);

// The backup file of one member, read at most once.
class BackupFile
{
public:
    explicit BackupFile(QString path) : m_path(std::move(path)) { }

    const QString &path() const { return m_path; }
    // The file's lines; null when there is no backup. A backup that exists but cannot
    // be read counts as none, with the reason in error().
    const std::vector<BackupLine> *lines();
    const QString &error() const { return m_error; }
    // Replaces the file with these times (a file that already holds exactly these bytes
    // is left alone: most members' times do not change between runs). Returns an empty
    // string or the reason.
    QString write(const PerLevel<std::int16_t> &times);

private:
    const Text *bytes(); // the file's bytes, read at most once; null when there are none

    QString m_path;
    bool m_loaded = false;
    std::optional<Text> m_data;
    std::optional<std::vector<BackupLine>> m_lines; // m_data parsed
    QString m_error;
};
