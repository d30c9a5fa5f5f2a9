#include "BackupFile.h"

#include "data/LineFile.h"
#include "data/NumberText.h"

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
    Text out;
    out.reserve(LevelCount * 36);
    for (int level = 0; level < LevelCount; ++level) {
        const qsizetype start = out.size();
        for (int d = 0; d < DifficultyCount; ++d) {
            // Each number begins a new zone, as a printed list with commas lays it out.
            const qsizetype zone = start + d * ZoneWidth;
            if (out.size() < zone)
                out.append(zone - out.size(), ' ');
            out += numberLine(times[d][level]);
        }
        out += "\r\n";
    }
    return out;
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

const std::vector<BackupLine> *BackupFile::lines()
{
    if (!m_loaded) {
        m_loaded = true;
        if (fileExists(m_path)) {
            // A real backup is under a kilobyte; a huge file is not read whole.
            const FileRead read = readDataFile(m_path);
            if (read.ok) {
                m_lines = parseBackup(read.data);
                m_data = read.data;
            } else {
                m_error = read.error;
            }
        }
    }
    return m_lines ? &*m_lines : nullptr;
}

QString BackupFile::write(const PerLevel<std::int16_t> &times)
{
    const Text data = formatBackup(times);
    if (lines() && m_data == data)
        return {};
    const QString error = writeFileAtomic(m_path, data);
    if (error.isEmpty()) {
        m_lines = parseBackup(data);
        m_data = data;
        m_error.clear();
    }
    return error;
}
