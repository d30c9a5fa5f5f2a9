/*
 * Builds the history page and the Atom feed from the stored record history followed by the changes
 * of the current run. PrepareRecordHistory must fill both lists in the run first, as the markers
 * only read them. Each marker joins the lists again when it is called and walks them as oldest
 * first, so that order is what the durations, the charts and the newest-first rows rest on. The
 * markers refer to the run, which must outlive their tables.
 */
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
// Holder names and other free text pass through here before they enter markup. The entities it
// produces for <, >, & and the double quote are valid in the HTML page and in the XML feed alike.
Text escaped(const QString &s)
{
    return s.toHtmlEscaped().toUtf8();
}
Text latin(std::string_view s)
{
    return Text(s.data(), qsizetype(s.size()));
}

// This run's changes go after the stored ones, which keeps last() the latest change. The list is a
// new one, so a caller must hold it in a variable while it uses references to its entries.
QList<RecordEntry> wholeHistory(const RunData &run)
{
    return run.RecordHistory + run.RecordChanges;
}

// A negative time marks a state without a record time.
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
// Several records may fall on one day: the time of day tells them apart.
QString momentOf(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// How long a record stood, in its largest whole unit: days, else hours, else minutes.
QString stood(const QDateTime &from, const QDateTime &to)
{
    // If the clock was set back between two entries the difference is negative; it counts as zero
    // and reads "less than a minute".
    const qint64 seconds = std::max<qint64>(0, from.secsTo(to));
    const auto count = [](qint64 n, const char *unit) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
    };
    // The division drops the remainder: 90000 seconds give "1 day" and 7200 give "2 hours".
    if (seconds >= 86400)
        return count(seconds / 86400, "day");
    if (seconds >= 3600)
        return count(seconds / 3600, "hour");
    if (seconds >= 60)
        return count(seconds / 60, "minute");
    return QStringLiteral("less than a minute");
}

// Level 0 on difficulty 2 gives "l1-3". The progression sections use this as their id, and the
// fallen rows and the feed link to it, so all three must go on sharing this function.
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
    // Entries of kind Set are passed over, since each step returned here is taken by the chart and
    // the table as the end of the one before it.
    for (const RecordEntry &e : history)
        if (e.level == level && e.difficulty == difficulty && e.kind != Kind::Set)
            steps.append(e);
    return steps;
}

// When the record an entry replaced was set: the entry before it in the progression.
QDateTime setSince(const QList<RecordEntry> &history, const RecordEntry &fell)
{
    // Stays invalid when no earlier entry of the same record exists; the caller then writes
    // "unknown".
    QDateTime since;
    for (const RecordEntry &e : history) {
        // The entry is recognised by its address, so fell must be an element of this same list.
        // With a copy the loop would run past the entry itself and return its own date, making the
        // record seem to have stood for no time.
        if (&e == &fell || e.when > fell.when)
            break;
        if (e.level == fell.level && e.difficulty == fell.difficulty && e.kind != Kind::Set)
            since = e.when;
    }
    return since;
}

// QByteArray::number writes a point as the decimal sign whatever the locale, as SVG coordinates
// need.
Text num(double v)
{
    return QByteArray::number(v, 'f', 1);
}

// The step between the labelled ticks of the time axis: the first that gives at most
// five ticks over the span.
int timeStep(int span)
{
    // The division is a whole-number one: for a span of 36, step 5 gives 7 and is too fine, step
    // 10 gives 3 and is taken. Spans of 36000 and more fall through to the last step.
    for (int step : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200})
        if (span / step <= 4)
            return step;
    return 14400;
}

// A step chart of the record's time (the vertical axis, labelled in times) over the
// dates of its falls (the horizontal axis, labelled in dates), the standing record
// running on to the last change. Falls close in time are spread apart so that each
// keeps its own step; a point's title tells its date, time and holders.
Text chart(const QList<RecordEntry> &steps, const QDateTime &now)
{
    constexpr double W = 560, H = 210, Left = 58, Right = 14, Top = 12, Bottom = 44, Gap = 16;
    // These are pointers into steps, which must stay unchanged while the chart is drawn. States
    // without a time have no height and are left out.
    QList<const RecordEntry *> shown;
    for (const RecordEntry &e : steps)
        if (e.after.time >= 0)
            shown.append(&e);
    if (shown.isEmpty())
        return {};
    int lo = INT_MAX, hi = 0;
    for (const RecordEntry *e : shown) {
        lo = std::min(lo, e->after.time);
        hi = std::max(hi, e->after.time);
    }
    const int step = timeStep(std::max(1, hi - lo));
    // Both ends are multiples of the step, and high always lies above hi, so the scale below never
    // divides by zero. Times from 47 to 83 with step 10 give 40 to 90; a single time of 60 with
    // step 1 gives 59 to 61.
    const int low = std::max(0, (lo / step) * step - (hi == lo ? step : 0));
    const int high = ((hi + step - 1) / step) * step + (hi == lo || hi % step == 0 ? step : 0);
    // SVG heights grow downwards, so high maps to Top and low to H - Bottom. On an axis from 40 to
    // 90, time 65 lies halfway down the 154 units of the plot, at 89.
    const auto y = [&](int time) { return Top + (H - Top - Bottom) * double(high - time) / (high - low); };

    // Positions by date, then pushed apart, then fitted back into the plot.
    const qint64 t0 = shown.first()->when.toSecsSinceEpoch();
    // At least 1, because a sole record set at the very moment of now would otherwise divide by
    // zero.
    const qint64 span = std::max<qint64>(1, now.toSecsSinceEpoch() - t0);
    const double plotRight = W - Right;
    std::vector<double> x;
    for (const RecordEntry *e : shown) {
        double px = Left + (plotRight - Left) * double(e->when.toSecsSinceEpoch() - t0) / span;
        // The push carries on along the row: three falls at the same second land at 58, 74 and 90.
        if (!x.empty())
            px = std::max(px, x.back() + Gap);
        x.push_back(px);
    }
    // Pushing may carry the last point past the plot, so all are scaled towards the left edge
    // until the last stands at 538. The order is kept, but the gaps may become smaller than Gap.
    // The single point of a one-step chart lies at Left, where the divisor would be zero.
    if (x.back() > plotRight - Gap / 2 && x.size() > 1) {
        const double scale = (plotRight - Gap / 2 - Left) / (x.back() - Left);
        for (double &px : x)
            px = Left + (px - Left) * scale;
    }

    Text svg = "<svg class=\"chart\" viewBox=\"0 0 " + num(W) + ' ' + num(H) + "\" width=\"" + num(W) + "\" height=\""
               + num(H) + "\" role=\"img\" aria-label=\"The record's time falling from " + timeText(hi) + " to "
               + timeText(lo) + "\">";
    // The time axis: a grid line and a label at every step.
    svg += "<g class=\"axis time-axis\">";
    // Since low and high are both multiples of step, the last pass falls exactly on high.
    for (int t = low; t <= high; t += step) {
        const Text py = num(y(t));
        svg += "<line class=\"grid-line\" x1=\"" + num(Left) + "\" x2=\"" + num(plotRight) + "\" y1=\"" + py
               + "\" y2=\"" + py + "\"/><text x=\"" + num(Left - 6) + "\" y=\"" + py
               + "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + timeText(t) + "</text>";
    }
    svg += "<line class=\"axis-line\" x1=\"" + num(Left) + "\" x2=\"" + num(Left) + "\" y1=\"" + num(Top) + "\" y2=\""
           + num(H - Bottom) + "\"/></g>";
    // The date axis: a tick at every fall, labelled where the label has room.
    svg += "<g class=\"axis date-axis\"><line class=\"axis-line\" x1=\"" + num(Left) + "\" x2=\"" + num(plotRight)
           + "\" y1=\"" + num(H - Bottom) + "\" y2=\"" + num(H - Bottom) + "\"/>";
    // Far enough to the left that the first fall always gets its label.
    double lastLabel = -1e9;
    for (size_t i = 0; i < x.size(); ++i) {
        const Text px = num(x[i]);
        svg += "<line x1=\"" + px + "\" x2=\"" + px + "\" y1=\"" + num(H - Bottom) + "\" y2=\"" + num(H - Bottom + 5)
               + "\"/>";
        // Measured from the last label drawn, not the last tick: ticks at 58, 100 and 140 get
        // labels at 58 and 140.
        if (x[i] - lastLabel >= 78) {
            svg += "<text x=\"" + px + "\" y=\"" + num(H - Bottom + 18) + "\" text-anchor=\"middle\">"
                   + utf8(dateOf(shown[i]->when)) + "</text>";
            lastLabel = x[i];
        }
    }
    svg += "</g>";
    // The steps: each record holds until the next fall, the last one to the end.
    Text points;
    for (size_t i = 0; i < x.size(); ++i) {
        const double py = y(shown[i]->after.time);
        // The first of the two points keeps the old height up to this fall, the second drops to
        // the new one. Without it the line would slope between records instead of stepping.
        if (i > 0)
            points += num(x[i]) + ',' + num(y(shown[i - 1]->after.time)) + ' ';
        points += num(x[i]) + ',' + num(py) + ' ';
    }
    points += num(plotRight) + ',' + num(y(shown.last()->after.time));
    svg += "<polyline class=\"step\" points=\"" + points + "\"/>";
    // Drawn after the line so that the dots lie on top of it.
    for (size_t i = 0; i < x.size(); ++i)
        svg += "<circle cx=\"" + num(x[i]) + "\" cy=\"" + num(y(shown[i]->after.time)) + "\" r=\"3.5\"><title>"
               + utf8(momentOf(shown[i]->when)) + ": " + timeText(shown[i]->after.time) + " by "
               + escaped(holdersOf(shown[i]->after)) + "</title></circle>";
    return svg + "</svg>";
}

// Walks the history backwards to put the newest fall first. The joined list is held here for the
// whole loop because setSince looks up e in it by address.
void fallenRows(const RunData &run, QList<Text> &rows)
{
    const QList<RecordEntry> history = wholeHistory(run);
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const RecordEntry &e = history[i];
        if (e.kind != Kind::Fell)
            continue;
        const QDateTime since = setSince(history, e);
        rows.append("<tr><td>" + utf8(momentOf(e.when)) + "</td><td><a href=\"#" + anchor(e.level, e.difficulty) + "\">"
                    + escaped(QString::fromLatin1(recordName(e))) + "</a></td><td><b>" + utf8(timeOf(e.after))
                    + "</b></td><td>" + escaped(holdersOf(e.after)) + "</td><td>" + utf8(timeOf(e.before)) + "</td><td>"
                    + escaped(holdersOf(e.before)) + "</td><td>"
                    + utf8(since.isValid() ? stood(since, e.when) : QStringLiteral("unknown")) + "</td></tr>");
    }
    // The colspan equals the number of cells in the rows above and must change with them.
    if (rows.isEmpty())
        rows.append("<tr><td colspan=\"7\">No record has fallen since the history began.</td></tr>");
}

void progressionSections(const RunData &run, QList<Text> &rows)
{
    const QList<RecordEntry> history = wholeHistory(run);
    // The standing record is measured up to the last change, not to the present, so building again
    // without a new change gives the same durations and charts. The clock is used only for an
    // empty history, which yields no sections.
    const QDateTime now = history.isEmpty() ? QDateTime::currentDateTime() : history.last().when;
    for (int d = 0; d < DifficultyCount; ++d)
        for (int l = 0; l < LevelCount; ++l) {
            const QList<RecordEntry> steps = progression(history, l, d);
            // A record with only its starting point gets no section. The links from the fallen
            // rows and the feed still find theirs, because they are written only for entries of
            // kind Fell.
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
                // A row lasts until the next step's date: steps on 1 and 4 March at the same hour
                // give "3 days" for the first. The last row has no successor and runs to now.
                const QString lasted =
                    last ? stood(e.when, now) + QStringLiteral(", standing") : stood(e.when, steps[i + 1].when);
                const QString date =
                    e.kind == Kind::Start ? momentOf(e.when) + QStringLiteral(" (start)") : momentOf(e.when);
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

// A version 5 UUID depends only on the name space and the name. Changing IdSpace or the text
// formatRecordLine gives would therefore issue new ids for old entries, and feed readers would
// show them as new.
Text entryId(const RecordEntry &e)
{
    return "urn:uuid:" + QUuid::createUuidV5(IdSpace, formatRecordLine(e)).toByteArray(QUuid::WithoutBraces);
}

void feedEntries(const RunData &run, QList<Text> &rows)
{
    const QList<RecordEntry> history = wholeHistory(run);
    int written = 0;
    // The limit counts entries written, not entries visited, so changes of other kinds do not use
    // up places in the feed.
    for (qsizetype i = history.size() - 1; i >= 0 && written < FeedEntries; --i) {
        const RecordEntry &e = history[i];
        if (e.kind != Kind::Fell)
            continue;
        ++written;
        const QString title =
            QStringLiteral("%1: %2 by %3").arg(QString::fromLatin1(recordName(e)), timeOf(e.after), holdersOf(e.after));
        // All values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a holder name containing "%4" would itself be filled in.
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
                 // The feed's date is that of the last change of whatever kind, so it can be later
                 // than the newest entry shown.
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

// On a read error it returns before RecordChanges and RecordChangesKnown are touched, so the flag
// tells a run that found no changes from one that could not compare.
QString PrepareRecordHistory(RunData &run, const Workspace &ws)
{
    QString error;
    run.RecordHistory = readRecordsHistory(ws.file(RecordsHistoryName), &error);
    if (!error.isEmpty()) {
        // Without the old history the run cannot tell what fell: it adds nothing.
        return error + QStringLiteral("\n\nThe record history is left as it is for this run.");
    }
    // Converting to a fixed offset from UTC makes the ISO form of this time carry its offset,
    // which Qt leaves out for a plain local time and Atom dates require.
    run.RecordChanges =
        recordChanges(run.RecordHistory, run,
                      QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc()));
    run.RecordChangesKnown = true;
    return {};
}
