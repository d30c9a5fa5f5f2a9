#pragma once
// Appending numbers and times to a page's text without a temporary text for each: the
// stage pages write every member three times per level. Out is Text or std::string
// (anything with append(const char *, size)).
#include "PageFormats.h"

#include <charconv>

template <typename Out>
void appendNumber(Out &out, int value)
{
    char buf[12];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end - buf);
}

// The same text as timeText(seconds): the minute form below 3600, the hour form from
// 3600 on.
template <typename Out>
void appendTimeText(Out &out, int seconds)
{
    if (seconds < 0) { // not a time a page holds; written as the time text writes it
        const Text t = timeText(seconds);
        out.append(t.constData(), t.size());
        return;
    }
    auto twoDigits = [&out](int v) {
        const char digits[3] = {':', char('0' + v / 10), char('0' + v % 10)};
        out.append(digits, 3);
    };
    if (seconds < 3600) {
        appendNumber(out, seconds / 60);
    } else {
        const int hours = seconds / 3600;
        appendNumber(out, hours);
        twoDigits(seconds / 60 - 60 * hours);
    }
    twoDigits(seconds % 60);
}
