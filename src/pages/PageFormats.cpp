#include "PageFormats.h"

#include "TemplatePage.h"

#include <charconv>

namespace {
// The forms are made in a small buffer, then copied where they go.
struct Form {
    char text[40];
    int size = 0;

    void number(long long v) { size = int(std::to_chars(text + size, text + sizeof text, v).ptr - text); }
    void put(char c)
    {
        if (size < int(sizeof text)) // always: no form comes near the size
            text[size++] = c;
    }
    // Two digits: a leading zero pads 0 to 9.
    void twoDigits(long long v)
    {
        if (v < 10)
            put('0');
        number(v);
    }
    // A negative value (only a forced time brings one) is "-" and the form of its
    // absolute value; the rest of the form then works on that.
    long long sign(int seconds)
    {
        if (seconds >= 0)
            return seconds;
        put('-');
        return -static_cast<long long>(seconds);
    }
};

Form minutes(int seconds)
{
    Form f;
    const long long s = f.sign(seconds);
    f.number(s / 60);
    f.put(':');
    f.twoDigits(s % 60);
    return f;
}

Form hours(int seconds)
{
    Form f;
    const long long s = f.sign(seconds);
    f.number(s / 3600);
    f.put(':');
    f.twoDigits(s / 60 % 60);
    f.put(':');
    f.twoDigits(s % 60);
    return f;
}

Form time(int seconds)
{
    return seconds < 3600 ? minutes(seconds) : hours(seconds);
}

Text asText(const Form &f)
{
    return Text(f.text, f.size);
}

void put(PageText &page, const Form &f)
{
    page.put(f.text, f.size);
}
} // namespace

Text minuteForm(int seconds)
{
    return asText(minutes(seconds));
}

Text timeText(int seconds)
{
    return asText(time(seconds));
}

void putHourForm(PageText &page, int seconds)
{
    put(page, hours(seconds));
}

void putTimeText(PageText &page, int seconds)
{
    put(page, time(seconds));
}
