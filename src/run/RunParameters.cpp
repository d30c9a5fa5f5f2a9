/*
 * Turns the saved settings into the values a run works with, and the clock into the texts its
 * pages show. A list position is checked against its list before it is used, so one out of range
 * leaves its field as constructed.
 */
#include "run/RunParameters.h"

#include "model/NumberText.h"

#include <QDateTime>

RunParameters runParametersFrom(const Settings &settings)
{
    RunParameters p;
    p.PointColor = settings.PointColor;
    if (settings.PtMax >= 0 && settings.PtMax < PointMaxEntryCount)
        p.PointMax = leadingInt16(PointMaxEntries[settings.PtMax]).value_or(0);
    if (settings.Penalty >= 0 && settings.Penalty < PenaltyEntryCount)
        p.PenaltySeconds = static_cast<std::int16_t>(PenaltySecondsByPosition[settings.Penalty]);
    if (settings.TableAlign >= 0 && settings.TableAlign < TableAlignEntryCount)
        p.TableAlign = Text(TableAlignEntries[settings.TableAlign]).toLower();
    p.Rank123 = settings.Rank123 == 1;
    return p;
}

Text runDateText(const QDate &date, const QLocale &locale)
{
    // Month and day names of other languages go into the pages' single-byte text.
    return fromDisplay(locale.toString(date, QLocale::LongFormat));
}

Text runTimeText(const QTime &time)
{
    // Hours 0 and 12 both leave remainder 0 and show as 12, while 13:07 gives "1:07 PM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return plainDecimal(hour) + ':' + Text::number(time.minute()).rightJustified(2, '0')
           + (time.hour() < 12 ? " AM" : " PM");
}

void takeRunDateAndTime(RunData &run)
{
    // One clock reading serves both texts, so around midnight the date and the time still belong
    // together.
    const QDateTime now = QDateTime::currentDateTime();
    run.RunDate = runDateText(now.date(), QLocale::system());
    run.RunTime = runTimeText(now.time());
}
