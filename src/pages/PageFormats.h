#pragma once
// Value forms the pages share.
#include "data/Text.h"

class PageText;

// "m:ss": whole minutes (not padded, not limited to 59), two-digit seconds. Every
// form writes a negative number of seconds as "-" and the form of its absolute value.
Text minuteForm(int seconds);
// "h:mm:ss".
Text hourForm(int seconds);
// The minute form below 3600 seconds, the hour form from 3600 on.
Text timeText(int seconds);

// The same forms written straight into a page.
void putMinuteForm(PageText &page, int seconds);
void putHourForm(PageText &page, int seconds);
void putTimeText(PageText &page, int seconds);
