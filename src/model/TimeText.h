#pragma once
// The time forms that pages, boxes and the records history share.
#include "model/Text.h"

// A form made in a small buffer, to be copied where it goes.
struct TimeForm {
    char text[40];
    int size = 0;
};

// "m:ss": whole minutes (not padded, not limited to 59), two-digit seconds. Every
// form writes a negative number of seconds as "-" and the form of its absolute value.
TimeForm minuteFormOf(int seconds);
// "h:mm:ss".
TimeForm hourFormOf(int seconds);
// The minute form below 3600 seconds, the hour form from 3600 on.
TimeForm timeFormOf(int seconds);

Text minuteForm(int seconds);
Text timeText(int seconds);
