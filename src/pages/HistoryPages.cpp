#include "pages/HistoryPages.h"

#include "files/LineFile.h"
#include "files/RecordsHistory.h"
#include "files/Workspace.h"
#include "model/Levels.h"
#include "pages/PageFormats.h"

#include <QUuid>

namespace {

using Kind = RecordEntry::Kind;

// The name space of the feed's ids: each id is a name-based UUID of the history
// line it stands for, so it never changes from one run to the next.
const QUuid IdSpace(QStringLiteral("{6c0f3a52-8e1d-4b7a-9f35-2d4c81e0b7a6}"));

Text utf8(const QString &s)
{
    return s.toUtf8();
}
Text escaped(const QString &s)
{
    return s.toHtmlEscaped().toUtf8();
}
Text latin(std::string_view s)
{
    return Text(s.data(), qsizetype(s.size()));
}

QList<RecordEntry> wholeHistory(const RunData &run)
{
    return run.RecordHistory + run.RecordChanges;
}

QString timeOf(const RecordState &s)
{
    return s.time < 0 ? QStringLiteral("N/A") : QString::fromLatin1(timeText(s.time));
}
QString holdersOf(const RecordState &s)
{
    return s.holders.isEmpty() ? QStringLiteral("nobody") : s.holders;
}
QString dateOf(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd"));
}

// How long a record stood: whole days between two moments.
QString stood(const QDateTime &from, const QDateTime &to)
{
    const qint64 days = from.secsTo(to) / 86400;
    if (days < 1)
        return QStringLiteral("less than a day");
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}

Text anchor(int level, int difficulty)
{
    return "l" + QByteArray::number(level + 1) + "-" + QByteArray::number(difficulty + 1);
}
Text recordName(const RecordEntry &e)
{
    return latin(LevelShortNames[e.level]) + ", " + latin(DifficultyNames[e.difficulty]);
}

// The progression of one record: its starting point and every fall, oldest first.
QList<RecordEntry> progression(const QList<RecordEntry> &history, int level, int difficulty)
{
    QList<RecordEntry> steps;
    for (const RecordEntry &e : history)
        if (e.level == level && e.difficulty == difficulty && e.kind != Kind::Set)
            steps.append(e);
    return steps;
}

// When the record an entry replaced was set: the entry before it in the progression.
QDateTime setSince(const QList<RecordEntry> &history, const RecordEntry &fell)
{
    QDateTime since;
    for (const RecordEntry &e : history) {
        if (&e == &fell || e.when > fell.when)
            break;
        if (e.level == fell.level && e.difficulty == fell.difficulty && e.kind != Kind::Set)
            since = e.when;
    }
    return since;
}

// A small step chart of the record's time over the dates, the newest on the right.
Text chart(const QList<RecordEntry> &steps, const QDateTime &now)
{
    constexpr int W = 320, H = 90, Pad = 8;
    const qint64 t0 = steps.first().when.toSecsSinceEpoch();
    const qint64 span = std::max<qint64>(1, now.toSecsSinceEpoch() - t0);
    int lo = INT_MAX, hi = 0;
    for (const RecordEntry &e : steps)
        if (e.after.time >= 0) {
            lo = std::min(lo, e.after.time);
            hi = std::max(hi, e.after.time);
        }
    if (lo == INT_MAX)
        return {};
    const auto x = [&](const QDateTime &t) { return Pad + (W - 2 * Pad) * double(t.toSecsSinceEpoch() - t0) / span; };
    const auto y = [&](int time) { return hi == lo ? H / 2.0 : Pad + (H - 2 * Pad) * double(hi - time) / (hi - lo); };
    Text points, dots;
    double lastY = -1;
    for (const RecordEntry &e : steps) {
        if (e.after.time < 0)
            continue;
        const double px = x(e.when), py = y(e.after.time);
        if (lastY >= 0)
            points += QByteArray::number(px, 'f', 1) + ',' + QByteArray::number(lastY, 'f', 1) + ' ';
        points += QByteArray::number(px, 'f', 1) + ',' + QByteArray::number(py, 'f', 1) + ' ';
        dots += "<circle cx=\"" + QByteArray::number(px, 'f', 1) + "\" cy=\"" + QByteArray::number(py, 'f', 1)
                + "\" r=\"3\"/>";
        lastY = py;
    }
    points += QByteArray::number(double(W - Pad), 'f', 1) + ',' + QByteArray::number(lastY, 'f', 1);
    return "<svg class=\"chart\" viewBox=\"0 0 " + QByteArray::number(W) + ' ' + QByteArray::number(H) + "\" width=\""
           + QByteArray::number(W) + "\" height=\"" + QByteArray::number(H)
           + "\" role=\"img\" aria-label=\"The record's time falling from " + timeText(hi) + " to " + timeText(lo)
           + "\"><polyline points=\"" + points + "\"/>" + dots + "</svg>";
}

void fallenRows(const RunData &run, QList<Text> &rows)
{
    const QList<RecordEntry> history = wholeHistory(run);
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const RecordEntry &e = history[i];
        if (e.kind != Kind::Fell)
            continue;
        const QDateTime since = setSince(history, e);
        rows.append("<tr><td>" + utf8(dateOf(e.when)) + "</td><td><a href=\"#" + anchor(e.level, e.difficulty) + "\">"
                    + escaped(QString::fromLatin1(recordName(e))) + "</a></td><td><b>" + utf8(timeOf(e.after))
                    + "</b></td><td>" + escaped(holdersOf(e.after)) + "</td><td>" + utf8(timeOf(e.before)) + "</td><td>"
                    + escaped(holdersOf(e.before)) + "</td><td>"
                    + utf8(since.isValid() ? stood(since, e.when) : QStringLiteral("unknown")) + "</td></tr>");
    }
    if (rows.isEmpty())
        rows.append("<tr><td colspan=\"7\">No record has fallen since the history began.</td></tr>");
}

void progressionSections(const RunData &run, QList<Text> &rows)
{
    const QList<RecordEntry> history = wholeHistory(run);
    const QDateTime now = history.isEmpty() ? QDateTime::currentDateTime() : history.last().when;
    for (int d = 0; d < DifficultyCount; ++d)
        for (int l = 0; l < LevelCount; ++l) {
            const QList<RecordEntry> steps = progression(history, l, d);
            const bool fell =
                std::any_of(steps.begin(), steps.end(), [](const RecordEntry &e) { return e.kind == Kind::Fell; });
            if (!fell)
                continue;
            rows.append("<section class=\"card\" id=\"" + anchor(l, d) + "\">");
            rows.append("<h2>" + latin(LevelFullNames[l]) + " <small>" + latin(DifficultyNames[d]) + "</small></h2>");
            rows.append(chart(steps, now));
            rows.append("<table class=\"grid\">");
            rows.append("<thead><tr><th>Date</th><th>Record</th><th>Holders</th><th>Stood</th></tr></thead>");
            rows.append("<tbody>");
            for (qsizetype i = 0; i < steps.size(); ++i) {
                const RecordEntry &e = steps[i];
                const bool last = i + 1 == steps.size();
                const QString lasted =
                    last ? stood(e.when, now) + QStringLiteral(", standing") : stood(e.when, steps[i + 1].when);
                const QString date =
                    e.kind == Kind::Start ? dateOf(e.when) + QStringLiteral(" (start)") : dateOf(e.when);
                rows.append("<tr><td>" + utf8(date) + "</td><td><b>" + utf8(timeOf(e.after)) + "</b></td><td>"
                            + escaped(holdersOf(e.after)) + "</td><td>" + utf8(lasted) + "</td></tr>");
            }
            rows.append("</tbody>");
            rows.append("</table>");
            rows.append("</section>");
        }
    if (rows.isEmpty())
        rows.append("<p class=\"note\">Every record stands as it stood when the history began.</p>");
}

Text rfc3339(const QDateTime &t)
{
    return t.toString(Qt::ISODate).toUtf8();
}

Text entryId(const RecordEntry &e)
{
    return "urn:uuid:" + QUuid::createUuidV5(IdSpace, formatRecordLine(e)).toByteArray(QUuid::WithoutBraces);
}

void feedEntries(const RunData &run, QList<Text> &rows)
{
    const QList<RecordEntry> history = wholeHistory(run);
    int written = 0;
    for (qsizetype i = history.size() - 1; i >= 0 && written < FeedEntries; --i) {
        const RecordEntry &e = history[i];
        if (e.kind != Kind::Fell)
            continue;
        ++written;
        const QString title =
            QStringLiteral("%1: %2 by %3").arg(QString::fromLatin1(recordName(e)), timeOf(e.after), holdersOf(e.after));
        const QString summary = QStringLiteral("%1 took the record of %2 with %3; it was %4 by %5.")
                                    .arg(holdersOf(e.after), QString::fromLatin1(recordName(e)), timeOf(e.after),
                                         timeOf(e.before), holdersOf(e.before));
        rows.append("<entry>");
        rows.append("<id>" + entryId(e) + "</id>");
        rows.append("<title>" + escaped(title) + "</title>");
        rows.append("<updated>" + rfc3339(e.when) + "</updated>");
        rows.append("<link rel=\"alternate\" type=\"text/html\" href=\"history.htm#" + anchor(e.level, e.difficulty)
                    + "\"/>");
        rows.append("<summary>" + escaped(summary) + "</summary>");
        rows.append("</entry>");
    }
}

} // namespace

MarkerTable HistoryPageMarkers(const RunData &run)
{
    return {{1, Marker::rows([&run](QList<Text> &rows) { fallenRows(run, rows); })},
            {2, Marker::rows([&run](QList<Text> &rows) { progressionSections(run, rows); })},
            {3, Marker::text([&run] { return run.dateAndTime(); })}};
}

MarkerTable FeedMarkers(const RunData &run)
{
    return {{1, Marker::text([&run] {
                 const QList<RecordEntry> history = wholeHistory(run);
                 // The history's first line names the feed for as long as the history lives.
                 const Text first = history.isEmpty() ? Text("no history") : formatRecordLine(history.first());
                 return "urn:uuid:" + QUuid::createUuidV5(IdSpace, first).toByteArray(QUuid::WithoutBraces);
             })},
            {2, Marker::text([&run] {
                 const QList<RecordEntry> history = wholeHistory(run);
                 return rfc3339(history.isEmpty() ? QDateTime::currentDateTime() : history.last().when);
             })},
            {3, Marker::rows([&run](QList<Text> &rows) { feedEntries(run, rows); })}};
}

std::vector<PageSpec> HistoryPages(const Workspace &ws)
{
    std::vector<PageSpec> pages;
    if (fileExists(ws.templateFile(HistoryTemplate)))
        pages.push_back({HistoryTemplate, QStringLiteral("history.htm"), 1, HistoryPageMarkers, false});
    if (fileExists(ws.templateFile(FeedTemplate)))
        pages.push_back({FeedTemplate, QStringLiteral("records.xml"), 1, FeedMarkers, false});
    return pages;
}

QString PrepareRecordHistory(RunData &run, const Workspace &ws)
{
    QString error;
    run.RecordHistory = readRecordsHistory(ws.file(RecordsHistoryName), &error);
    if (!error.isEmpty()) {
        // Without the old history the run cannot tell what fell: it adds nothing.
        return error + QStringLiteral("\n\nThe record history is left as it is for this run.");
    }
    run.RecordChanges =
        recordChanges(run.RecordHistory, run,
                      QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc()));
    run.RecordChangesKnown = true;
    return {};
}
