/*
 * Reads settings.dat, writes it and counts an upload's files by walking one table, Lines, whose
 * rows tie a line of the file to a member of Settings. Reading stops at the first faulty fixed
 * row; the name=state lines after the fixed ones go through applyAddedLines(). The directory flag
 * steers each of these walks: its value decides whether the directory text has a line at all, so
 * its row has to come before that text's row.
 */
#include "files/SettingsFile.h"

#include "files/LineFile.h"
#include "model/NumberText.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int CheckStateMax = 2; // 0 unchecked, 1 checked, 2 grey (hand-edited files)

// A list position or check state: LeadingNumber, rounded, within [low, high].
bool readState(QByteArrayView line, int low, int high, int &into)
{
    // Nothing is stored on failure, so the caller's value stays as it was: with low 0 and high 2,
    // a 3 returns false, as does a line for which leadingInt16() gives no value.
    const auto v = leadingInt16(line);
    if (!v || *v < low || *v > high)
        return false;
    into = *v;
    return true;
}

using Kind = SettingsLine::Kind;

// The order of the rows is the file format: a row moved, added or removed here shifts the lines
// after it in files already saved. Rows without names have a count of 0 and so send no files.
const SettingsLine Lines[] = {
    {.kind = Kind::Typed, .text = &Settings::Server},
    {.kind = Kind::Typed, .text = &Settings::Username},
    {.kind = Kind::Password, .text = &Settings::Password},
    {.kind = Kind::Typed, .text = &Settings::PointColor},
    {.kind = Kind::List, .state = &Settings::PtMax, .entries = PointMaxEntryCount},
    {.kind = Kind::List, .state = &Settings::Penalty, .entries = PenaltyEntryCount},
    {.kind = Kind::List, .state = &Settings::TableAlign, .entries = TableAlignEntryCount},
    {.kind = Kind::DirectoryFlag, .state = &Settings::Directory},
    {.kind = Kind::DirectoryText, .text = &Settings::DirectoryText},
    {.kind = Kind::Check, .state = &Settings::Tavro, .names = {"tavro.htm"}, .count = 1},
    {.kind = Kind::Check, .state = &Settings::Tavro2, .names = {"tavro2.htm"}, .count = 1},
    {.kind = Kind::Check, .state = &Settings::Stage, .names = {"stage%1.htm"}, .count = 21},
    {.kind = Kind::Check, .state = &Settings::Diff, .names = {"diffp-%1.htm", "difft-%1.htm"}, .count = 3},
    {.kind = Kind::Check, .state = &Settings::Leaders, .names = {"leaders.htm"}, .count = 1},
    {.kind = Kind::Check, .state = &Settings::Roster, .names = {"roster.htm"}, .count = 1},
    {.kind = Kind::Check, .state = &Settings::Points, .names = {"points.htm"}, .count = 1},
    {.kind = Kind::Check, .state = &Settings::Pic, .names = {"tavro.jpg"}, .count = 1},
    {.kind = Kind::Check, .state = &Settings::KeepPages},
    {.kind = Kind::Check, .state = &Settings::ShowWRs},
    {.kind = Kind::Check, .state = &Settings::Rank123},
};

// Choices added since the file's fixed layout, each on a line "name=state" after the
// last fixed line: older copies of the program ignore them, and a line is written only
// when its state differs from the default, so a file that never used one stays as
// older copies write it. Unknown names are passed over (a newer copy's).
struct AddedLine {
    const char *name;
    int Settings::*state;
    int byDefault;
    const char *files[2]; // what a checked box uploads besides the pages
};
const AddedLine Added[] = {
    {"history", &Settings::History, 0, {"history.htm", "records.xml"}},
    {"changedonly", &Settings::ChangedOnly, 1, {}},
    {"emptypassword", &Settings::EmptyPassword, 0, {}},
    {"directnames", &Settings::DirectNames, 0, {}},
};

// The added lines left in the file, in any order; a state that cannot be read keeps
// the default.
void applyAddedLines(LineCursor &lines, Settings &s)
{
    // Defaults come first, so a choice without a line ends at its default, whatever the caller's
    // Settings held before.
    for (const AddedLine &a : Added)
        s.*a.state = a.byDefault;
    while (!lines.atEnd()) {
        const QByteArrayView line = lines.next();
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        // With a name given twice the last line decides: "history=1" and then "history=5" ends at
        // 0, since 5 is over CheckStateMax and the default is put back.
        for (const AddedLine &a : Added)
            if (line.first(eq) == QByteArrayView(a.name)
                && !readState(line.sliced(eq + 1), 0, CheckStateMax, s.*a.state))
                s.*a.state = a.byDefault;
    }
}

// The number of files a page choice sends.
int fileCount(const SettingsLine &l)
{
    return l.count * ((l.names[0] ? 1 : 0) + (l.names[1] ? 1 : 0));
}
} // namespace

std::span<const SettingsLine> settingsLines()
{
    return Lines;
}

QStringList pageFiles(const SettingsLine &line)
{
    QStringList files;
    // The numbers run in the outer loop, so Diff gives diffp-1.htm, difft-1.htm, diffp-2.htm and
    // so on; a count of 0 leaves the list empty.
    for (int n = 1; n <= line.count; ++n)
        for (const char *name : line.names)
            if (name)
                files << (line.count == 1 ? QString::fromLatin1(name) : QString::fromLatin1(name).arg(n));
    return files;
}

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
    // lineNo is the number of lines read so far, so a file that ends too early is reported with
    // the number of its last line.
    const auto fail = [&](const QString &why) {
        r.ok = false;
        r.error = QStringLiteral("settings.dat, line %1: %2").arg(lineNo).arg(why);
        return r;
    };
    const auto next = [&](QByteArrayView &line) {
        if (lines.atEnd())
            return false;
        line = lines.next();
        ++lineNo;
        return true;
    };
    QByteArrayView line;
    for (const SettingsLine &l : Lines) {
        // s.Directory was set by the flag's row just before. At 0 or 2 no line is taken, so the
        // next one goes to Tavro.
        if (l.kind == Kind::DirectoryText && s.Directory != 1)
            continue;
        if (!next(line))
            return fail(QStringLiteral("the file ends too early"));
        switch (l.kind) {
            case Kind::Password:
                r.passwordLineRead = true;
                if (line.isEmpty())
                    break; // the password is in the credential store
                r.hadClearPassword = true;
                s.Password = line.toByteArray();
                break;
            case Kind::Typed:
            case Kind::DirectoryText: s.*l.text = line.toByteArray(); break;
            case Kind::List:
                if (!readState(line, -1, l.entries - 1, s.*l.state))
                    return fail(QStringLiteral("not a position of its list"));
                break;
            case Kind::DirectoryFlag:
            case Kind::Check:
                if (!readState(line, 0, CheckStateMax, s.*l.state))
                    return fail(QStringLiteral("not a check state"));
                // The rule runs here because the directory text's row is skipped unless the flag
                // is 1, and a text held from before would otherwise stay.
                if (l.kind == Kind::DirectoryFlag)
                    applyDirectoryRule(s);
                break;
        }
    }
    // Reached only when the fixed rows were all read: after a failure the added choices keep the
    // caller's values.
    applyAddedLines(lines, s);
    return r;
}

Text formatSettings(const Settings &s)
{
    Text out;
    for (const SettingsLine &l : Lines) {
        switch (l.kind) {
            case Kind::Password:
                appendLine(out, {}); // the password lives in the credential store
                break;
            case Kind::DirectoryText:
                // Must match the reader's test: a line written with the flag at 0 or 2 would be
                // read back as Tavro's state.
                if (s.Directory == 1)
                    appendField(out, s.DirectoryText);
                break;
            case Kind::Typed: appendField(out, s.*l.text); break;
            case Kind::List:
            case Kind::DirectoryFlag:
            case Kind::Check: appendLine(out, numberLine(s.*l.state)); break;
        }
    }
    for (const AddedLine &a : Added)
        if (s.*a.state != a.byDefault)
            appendLine(out, Text(a.name) + '=' + Text::number(s.*a.state));
    return out;
}

QString writeSettingsFile(const QString &path, const Settings &settings)
{
    return writeFileAtomic(path, formatSettings(settings)).text();
}

int uploadCountFromSettings(const Text &data)
{
    LineCursor lines(data);
    // Past the end this gives an empty line instead of failing, so a short file still gets a
    // count.
    const auto next = [&] { return lines.atEnd() ? QByteArrayView() : lines.next(); };
    bool directory = false;
    std::int64_t sum = 0;
    for (const SettingsLine &l : Lines) {
        if (l.kind == Kind::DirectoryText && !directory)
            continue;
        const QByteArrayView line = next();
        if (l.kind == Kind::DirectoryFlag)
            directory = LeadingNumber(line) == 1;
        // The state is a factor: Stage at 1 adds 21, Diff at 1 adds 6. Rows without files add
        // nothing, but their line was taken above all the same, to keep the place in the file.
        if (const int files = fileCount(l))
            sum += std::int64_t(files) * leadingInt16(line).value_or(0);
    }
    Settings added;
    applyAddedLines(lines, added);
    // An added choice counts its files only at exactly 1: history=1 adds 2, a grey history=2 adds
    // none.
    for (const AddedLine &a : Added)
        sum += std::int64_t((a.files[0] ? 1 : 0) + (a.files[1] ? 1 : 0)) * (added.*a.state == 1 ? 1 : 0);
    return int(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int16_t>::min(),
                                        std::numeric_limits<std::int16_t>::max()));
}
