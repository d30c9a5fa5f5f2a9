#pragma once
// The values a run takes from the Settings tab at every timer pass, and the date and
// time texts it takes once when scoring starts.
#include "model/RunData.h"
#include "model/Settings.h"

#include <QDate>
#include <QLocale>
#include <QTime>

// PointColor as typed, PointMax from the chosen entry, PenaltySeconds by position,
// TableAlign in lower case, Rank123 when its box is checked. Nothing chosen gives 0
// (or an empty text).
RunParameters runParametersFrom(const Settings &settings);

// The date in the locale's long form, as the pages show it.
Text runDateText(const QDate &date, const QLocale &locale);
// "h:mm AM/PM" on the 12-hour clock, whatever the locale: 12:05 AM, 1:30 PM.
Text runTimeText(const QTime &time);
// RunDate and RunTime from the clock now, the date in the system locale.
void takeRunDateAndTime(RunData &run);
