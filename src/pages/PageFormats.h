#pragma once
// Value forms the pages share.
#include "data/Text.h"

class PageText;

// "m:ss": whole minutes (not padded, not limited to 59), two-digit seconds. Every
// form writes a negative number of seconds as "-" and the form of its absolute value.
Text minuteForm(int seconds);
// The minute form below 3600 seconds, the hour form ("h:mm:ss") from 3600 on.
Text timeText(int seconds);

// Forms written straight into a page.
void putHourForm(PageText &page, int seconds);
void putTimeText(PageText &page, int seconds);
