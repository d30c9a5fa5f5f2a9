/*
 * Converts settings.dat between its lines and a Settings object, and works out an upload's file
 * count straight from the bytes. Lines carry no names, so their position alone gives them meaning:
 * applySettingsFile, formatSettings and uploadCountFromSettings must agree on the order. The
 * directory line exists only when the check state before it is 1, and every later line moves with
 * it.
 */
#include "SettingsFile.h"

#include "LineFile.h"
#include "NumberText.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int CheckStateMax = 2; // 0 unchecked, 1 checked, 2 grey (hand-edited files)

// A list position or check state: LeadingNumber, rounded, within [low, high].
bool readState(QByteArrayView line, int low, int high, int &into)
{
    // A line without a digit reads as 0, so a blank check state counts as unchecked. The target is
    // written only on success, so a refused line leaves the setting as it was.
    const auto v = leadingInt16(line);
    if (!v || *v < low || *v > high)
        return false;
    into = *v;
    return true;
}
} // namespace

void applyDirectoryRule(Settings &settings)
{
    if (settings.Directory != 1)
        settings.DirectoryText.clear();
}

SettingsRead applySettingsFile(const Text &data, Settings &s)
{
    SettingsRead r;
    if (data.isEmpty()) {
        r.empty = true;
        return r;
    }
    LineCursor lines(data);
    int lineNo = 0;
    // Flags set earlier, such as passwordLineRead, survive in the returned result, so the caller
    // can tell how far a faulty file got.
    const auto fail = [&](const QString &why) {
        r.ok = false;
        r.error = QStringLiteral("settings.dat, line %1: %2").arg(lineNo).arg(why);
        return r;
    };
    // The line number moves only when a line was read, so an early end is reported with the last
    // line present.
    const auto next = [&](QByteArrayView &line) {
        if (lines.atEnd())
            return false;
        line = lines.next();
        ++lineNo;
        return true;
    };
    QByteArrayView line;

    for (Text *text : {&s.Server, &s.Username, &s.Password, &s.PointColor}) {
        if (!next(line))
            return fail(QStringLiteral("the file ends too early"));
        if (text == &s.Password) {
            r.passwordLineRead = true;
            if (line.isEmpty())
                continue; // the password is in the credential store
            r.hadClearPassword = true;
        }
        *text = line.toByteArray();
    }

    struct ListLine {
        int *into;
        int entries;
    };
    // Position -1 is accepted besides 0 to entries - 1; with 5 entries, -1 to 4 pass and 5 fails.
    for (const ListLine &l : {ListLine{&s.PtMax, PointMaxEntryCount}, ListLine{&s.Penalty, PenaltyEntryCount},
                              ListLine{&s.TableAlign, TableAlignEntryCount}}) {
        if (!next(line))
            return fail(QStringLiteral("the file ends too early"));
        if (!readState(line, -1, l.entries - 1, *l.into))
            return fail(QStringLiteral("not a position of its list"));
    }

    if (!next(line))
        return fail(QStringLiteral("the file ends too early"));
    if (!readState(line, 0, CheckStateMax, s.Directory))
        return fail(QStringLiteral("not a check state"));
    // Must run before the directory line is read: it drops a text left from earlier settings when
    // the state is 0 or 2, and no line follows to replace it.
    applyDirectoryRule(s);
    if (s.Directory == 1) {
        if (!next(line))
            return fail(QStringLiteral("the file ends too early"));
        s.DirectoryText = line.toByteArray();
    }

    // Same order as in formatSettings; a state added to one list alone would shift the lines after
    // it.
    for (int *state : {&s.Tavro, &s.Tavro2, &s.Stage, &s.Diff, &s.Leaders, &s.Roster, &s.Points, &s.Pic,
                       &s.KeepPages, &s.ShowWRs, &s.Rank123}) {
        if (!next(line))
            return fail(QStringLiteral("the file ends too early"));
        if (!readState(line, 0, CheckStateMax, *state))
            return fail(QStringLiteral("not a check state"));
    }
    // Added lines: a file from an older copy ends before them, and one that holds
    // something else there (a hand-edited file) keeps the default, never faulty.
    if (next(line)) {
        // Trimming removes the blanks numberLine puts around the digit. The text is compared
        // whole, not parsed, so "1x" gives the default instead of 1.
        const QByteArray state = line.toByteArray().trimmed();
        s.ChangedOnly = state == "0" ? 0 : state == "1" ? 1 : state == "2" ? 2 : Settings().ChangedOnly;
    }
    return r; // lines after the last are ignored
}

Text formatSettings(const Settings &s)
{
    Text out;
    appendField(out, s.Server);
    appendField(out, s.Username);
    // The empty line holds the password's place; without it, the point colour would be read as the
    // password.
    appendLine(out, {}); // the password lives in the credential store
    appendField(out, s.PointColor);
    for (int v : {s.PtMax, s.Penalty, s.TableAlign, s.Directory})
        appendLine(out, numberLine(v));
    // Written under the same condition as it is read, since an extra line here would be taken for
    // the first page state.
    if (s.Directory == 1)
        appendField(out, s.DirectoryText);
    for (int v : {s.Tavro, s.Tavro2, s.Stage, s.Diff, s.Leaders, s.Roster, s.Points, s.Pic, s.KeepPages, s.ShowWRs,
                  s.Rank123, s.ChangedOnly})
        appendLine(out, numberLine(v));
    return out;
}

QString writeSettingsFile(const QString &path, const Settings &settings)
{
    return writeFileAtomic(path, formatSettings(settings));
}

int uploadCountFromSettings(const Text &data)
{
    LineCursor lines(data);
    const auto next = [&] { return lines.atEnd() ? QByteArrayView() : lines.next(); };
    // Passes over the four texts and three list positions, leaving the directory state as the next
    // line.
    for (int i = 0; i < 7; ++i)
        next();
    if (LeadingNumber(next()) == 1)
        next(); // the directory
    std::int64_t sum = 0;
    // With all eight states 1 the sum is 33. A grey state counts its weight twice, so 2 on the
    // third line adds 42.
    for (int weight : {1, 1, 21, 6, 1, 1, 1, 1})
        sum += std::int64_t(weight) * leadingInt16(next()).value_or(0);
    // Hand-edited states can reach 32767 each, and 33 times that is far beyond 16 bits, so the sum
    // is built in 64 bits and clamped only at the end.
    return int(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int16_t>::min(),
                                        std::numeric_limits<std::int16_t>::max()));
}
