#include "files/BackupFile.h"

#include "files/LineFile.h"
#include "model/NumberText.h"

#include <cerrno>
#include <charconv>

namespace {

constexpr qsizetype ZoneWidth = 14;

std::optional<std::int16_t> piece(QByteArrayView line, qsizetype from, qsizetype count)
{
    if (count <= 0 || from >= line.size())
        return leadingInt16(QByteArrayView());
    return leadingInt16(line.sliced(from, std::min(count, line.size() - from)));
}

} // namespace

Text formatBackup(const PerLevel<std::int16_t> &times)
{
    // Built in a stack buffer: every run formats the backup of every member.
    char buffer[LevelCount * (DifficultyCount * ZoneWidth + 2)];
    char *out = buffer;
    for (int level = 0; level < LevelCount; ++level) {
        char *const start = out;
        for (int d = 0; d < DifficultyCount; ++d) {
            // Each number begins a new zone, as a printed list with commas lays it out;
            // it is written as numberLine writes it: " 83 ", "-5 ".
            char *const zone = start + d * ZoneWidth;
            while (out < zone)
                *out++ = ' ';
            const int value = times[d][level];
            *out++ = value < 0 ? '-' : ' ';
            out = std::to_chars(out, out + 8, value < 0 ? -value : value).ptr;
            *out++ = ' ';
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    return Text(buffer, out - buffer);
}

std::vector<BackupLine> parseBackup(const Text &data)
{
    // Lines past the last level are never used: a file of millions of them costs nothing.
    std::vector<BackupLine> result;
    LineCursor cursor(data);
    while (!cursor.atEnd() && result.size() < std::size_t(LevelCount)) {
        const QByteArrayView line = cursor.next();
        // The last piece runs from column 28 to just before the line's last character.
        result.push_back({piece(line, 0, 6), piece(line, 14, 6), piece(line, 27, line.size() - 28)});
    }
    return result;
}

void applyBackup(const std::vector<BackupLine> &lines, PerLevel<std::int16_t> &times)
{
    const std::size_t count = std::min<std::size_t>(lines.size(), LevelCount);
    for (std::size_t level = 0; level < count; ++level)
        for (int d = 0; d < DifficultyCount; ++d)
            if (lines[level][d])
                times[d][level] = *lines[level][d];
}

const Text *BackupFile::bytes()
{
    if (!m_loaded) {
        m_loaded = true;
        // Most members have one: read first, and only a failed read asks why. A real
        // backup is under a kilobyte; a huge file is not read whole.
        // A first run finds none: no second look at a name the system said is not there.
        if (FileRead read = readDataFile(m_path); read.ok)
            m_data = std::move(read.data);
        else if (read.error.code() != ENOENT && fileExists(m_path))
            m_error = read.error.text();
    }
    return m_data ? &*m_data : nullptr;
}

const std::vector<BackupLine> *BackupFile::lines()
{
    // Parsed only when a time is taken from it; the usual run only compares bytes.
    if (!m_lines && bytes())
        m_lines = parseBackup(*m_data);
    return m_lines ? &*m_lines : nullptr;
}

QString BackupFile::write(const PerLevel<std::int16_t> &times)
{
    const Text data = formatBackup(times);
    if (const Text *old = bytes(); old && *old == data)
        return {};
    // One backup per member: a sync each would hold a big run for seconds.
    const QString error = writeFileReplace(m_path, data).text();
    if (error.isEmpty()) {
        m_data = data;
        m_lines.reset();
        m_error.clear();
    }
    return error;
}
