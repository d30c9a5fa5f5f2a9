/*
 * Takes a run from raw times to points: it overrides times by the forced records, finds the best
 * time per level and difficulty, and awards points by place. ApplyForcedTimes has to come before
 * PrepareScoring and FinishScoring, because both work from the Times it changes. PrepareScoring
 * sets the run's date, time and world records, which can be shown as a question before
 * FinishScoring goes on. The two forcedTime texts use the same reader as ApplyForcedTimes, so what
 * they tell about a typed time agrees with what a run makes of it.
 */
#include "run/Scoring.h"

#include "files/LineFile.h"
#include "files/Workspace.h"
#include "model/NumberText.h"
#include "model/ScoreTotals.h"
#include "model/TimeText.h"
#include "run/RunParameters.h"
#include "run/WindowServices.h"

#include <QFile>
#include <algorithm>
#include <limits>

namespace {

std::optional<std::int64_t> wholeNumber(const Text &text)
{
    return roundHalfEven(LeadingNumber(text));
}

// The seconds of a forced time text "m:ss"; the character before the seconds is
// skipped whatever it is. Empty when the text is too short or the value too large.
std::optional<std::int16_t> forcedSeconds(const Text &time)
{
    const qsizetype length = time.size();
    if (length < 3)
        return std::nullopt;
    // "12:30" gives 12 * 60 + 30 = 750. The last two characters are the seconds, and what stands
    // before the skipped one is the minutes.
    const double seconds = LeadingNumber(time.right(2));
    const double minutes = LeadingNumber(time.left(length - 3));
    const auto value = roundHalfEven(minutes * 60 + seconds);
    // Checked before the cast, which would otherwise change the value: "546:07" is 32767 and just
    // fits, "546:08" does not.
    if (!value || *value < std::numeric_limits<std::int16_t>::min()
        || *value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(*value);
}

} // namespace

void ApplyForcedTimes(MemberRecord &member, const ForcedRecords &records, std::int16_t penaltySeconds)
{
    // Goes through all records without stopping at a match, so of two for the same cell the later
    // one wins.
    for (const ForcedRecord &r : records) {
        if (r.Alias != member.Alias)
            continue;
        // Level and difficulty are texts and count from 0. One that gives no number or lies
        // outside the table skips the record before it is used as an index.
        const auto level = wholeNumber(r.Level);
        const auto difficulty = wholeNumber(r.Difficulty);
        if (!level || !difficulty || *level < 0 || *level >= LevelCount || *difficulty < 0
            || *difficulty >= DifficultyCount)
            continue;
        std::int16_t &t = member.Times[*difficulty][*level];
        if (r.Time.compare("N/A", Qt::CaseInsensitive) == 0) {
            t = penaltySeconds;
        } else if (const auto seconds = forcedSeconds(r.Time)) {
            t = *seconds;
        }
    }
}

QString forcedTimeMeaning(const Text &time)
{
    if (time.isEmpty())
        return {}; // no forced time: the help line says that saving it removes one
    if (time.compare("N/A", Qt::CaseInsensitive) == 0)
        return QStringLiteral("the N/A penalty");
    // Null here is the same case in which ApplyForcedTimes leaves the time alone.
    const auto seconds = forcedSeconds(time);
    if (!seconds)
        return QStringLiteral("not understood: this forced time will be skipped");
    return QStringLiteral("%1 = %2 %3")
        .arg(QString::fromLatin1(minuteForm(*seconds)))
        .arg(*seconds)
        .arg(*seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

QString forcedTimeRefusal(const Text &time)
{
    constexpr int Shortest = 5; // no level is played faster than this
    // An empty result means no objection. "N/A" passes because it stands for the penalty and not
    // for a time played.
    if (time.isEmpty() || time.compare("N/A", Qt::CaseInsensitive) == 0)
        return {};
    const QString shown = toDisplay(time);
    const auto seconds = forcedSeconds(time);
    if (!seconds)
        return QStringLiteral("The forced time \"%1\" is not a time the update run can read, so it would be "
                              "skipped.")
            .arg(shown);
    // "0:04" is refused and "0:05" passes; negative values are caught here as well.
    if (*seconds < Shortest)
        return QStringLiteral("The forced time \"%1\" would count as %2 = %3 %4, a record nobody could beat.")
            .arg(shown, QString::fromLatin1(minuteForm(*seconds)))
            .arg(*seconds)
            .arg(*seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
    return {};
}

PerLevel<std::int16_t> computeWorldRecords(const MemberTable &members)
{
    PerLevel<std::int16_t> records;
    // A start value above the times expected, so that the first member's time replaces it. Without
    // members it stays, and no record can come out higher than 10000.
    for (auto &row : records)
        row.fill(10000);
    for (const MemberRecord &m : members)
        for (int d = 0; d < DifficultyCount; ++d)
            for (int l = 0; l < LevelCount; ++l)
                records[d][l] = std::min(records[d][l], m.Times[d][l]);
    return records;
}

QString worldRecordsText(const PerLevel<std::int16_t> &records)
{
    Text text = "World Records:\r\n\r\n";
    // One row per level, with difficulties 0, 1 and 2 from left to right.
    for (int l = 0; l < LevelCount; ++l) {
        text +=
            minuteForm(records[0][l]) + " | " + minuteForm(records[1][l]) + " | " + minuteForm(records[2][l]) + "\r\n";
    }
    text += "\r\nContinue?";
    return QString::fromLatin1(text);
}

int pointsForPlace(int pointMax, qsizetype place)
{
    // place is the number of strictly better times, so equal times share a place. With pointMax
    // 100 the places give 100, 97, 95, 94, 93 and so on, reaching 0 at place 97.
    switch (place) {
        case 0: return pointMax;
        case 1: return pointMax - 3;
        case 2: return pointMax - 5;
        default: return std::max<qsizetype>(0, pointMax - 3 - place);
    }
}

void AwardPoints(MemberTable &members, std::int16_t pointMax)
{
    // The smallest and largest time are dereferenced below, which needs at least one member.
    if (members.empty())
        return;
    // Times are 16-bit numbers in a narrow span (seconds up to the penalty): the number
    // of strictly better times of each value is a running sum of counts per value,
    // with no sort.
    std::vector<qsizetype> better;
    // Each cell is scored by itself; the vector is declared outside the loops so that its memory
    // can be reused.
    for (int d = 0; d < DifficultyCount; ++d) {
        for (int l = 0; l < LevelCount; ++l) {
            const auto [lo, hi] = std::minmax_element(
                members.begin(), members.end(),
                [d, l](const MemberRecord &a, const MemberRecord &b) { return a.Times[d][l] < b.Times[d][l]; });
            const int low = lo->Times[d][l];
            // One slot per value from low to high, and one more because counts are stored a slot
            // further on.
            better.assign(std::size_t(hi->Times[d][l] - low) + 2, 0);
            // Stored one slot up, so that after summing, a slot holds the times below its value
            // and not those equal to it.
            for (const MemberRecord &m : members)
                ++better[std::size_t(m.Times[d][l] - low) + 1];
            // For times 60, 62, 62, 65 the slots become 0, 1, 1, 3, 3, 3, 4. Slot 0 gives 60 no
            // better time, slot 2 gives both 62s one, slot 5 gives 65 three; with pointMax 100
            // that is 100, 97, 97 and 94 points.
            for (std::size_t v = 1; v < better.size(); ++v)
                better[v] += better[v - 1];
            for (MemberRecord &m : members)
                m.Points[d][l] =
                    static_cast<std::int16_t>(pointsForPlace(pointMax, better[std::size_t(m.Times[d][l] - low)]));
        }
    }
}

void FinishScoring(RunData &run)
{
    // Points are filled in before the run is handed on for its standings.
    AwardPoints(run.Members, run.Params.PointMax);
    ComputeStandings(run);
}

QStringList PrepareScoring(RunData &run, const Workspace &workspace)
{
    QStringList problems;
    const QString marker = workspace.download(EndMarkerName);
    QFile markerFile(marker);
    // A marker that is not there is no problem. One that cannot be deleted is reported, but the
    // preparation goes on.
    if (markerFile.exists() && !markerFile.remove())
        problems << QStringLiteral("Cannot delete \"%1\": %2").arg(EndMarkerName, markerFile.errorString());

    takeRunDateAndTime(run);
    // Read from the times as they are now; a time changed later does not reach the records.
    run.WorldRecords = computeWorldRecords(run.Members);
    return problems;
}

WindowServices::Question worldRecordsQuestion(const PerLevel<std::int16_t> &records)
{
    // Yes and No answer the "Continue?" that ends the text.
    return {WindowServices::Topic::WorldRecords, worldRecordsText(records), QStringLiteral("World Records"),
            WindowServices::Icon::Information, WindowServices::Buttons::YesNo};
}
