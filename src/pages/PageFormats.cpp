#include "PageFormats.h"

#include "TemplatePage.h"

#include <charconv>

namespace {
// The forms are made in a small buffer, then copied where they go.
struct Form {
    char text[40];
    int size = 0;

    void number(int v) { size = int(std::to_chars(text + size, text + sizeof text, v).ptr - text); }
    void put(char c)
    {
        if (size < int(sizeof text)) // always true for the numbers made here; tells the compiler so
            text[size++] = c;
    }
    void colon() { put(':'); }
    // At least two digits, as a leading zero pads 0 to 9 (a negative value, which only a
    // forced time can bring, keeps its sign).
    void twoDigits(int v)
    {
        if (v >= 0 && v < 10)
            put('0');
        number(v);
    }
};

Form minutes(int seconds)
{
    Form f;
    f.number(seconds / 60);
    f.colon();
    f.twoDigits(seconds % 60);
    return f;
}

Form hours(int seconds)
{
    const int h = seconds / 3600;
    Form f;
    f.number(h);
    f.colon();
    f.twoDigits(seconds / 60 - 60 * h);
    f.colon();
    f.twoDigits(seconds % 60);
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

Text hourForm(int seconds)
{
    return asText(hours(seconds));
}

Text timeText(int seconds)
{
    return asText(time(seconds));
}

void putMinuteForm(PageText &page, int seconds)
{
    put(page, minutes(seconds));
}

void putHourForm(PageText &page, int seconds)
{
    put(page, hours(seconds));
}

void putTimeText(PageText &page, int seconds)
{
    put(page, time(seconds));
}
