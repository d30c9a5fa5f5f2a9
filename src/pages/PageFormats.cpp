#include "PageFormats.h"

namespace {
Text twoDigits(int v)
{
    return Text::number(v).rightJustified(2, '0');
}
} // namespace

Text minuteForm(int seconds)
{
    return Text::number(seconds / 60) + ':' + twoDigits(seconds % 60);
}

Text hourForm(int seconds)
{
    const int hours = seconds / 3600;
    return Text::number(hours) + ':' + twoDigits(seconds / 60 - 60 * hours) + ':' + twoDigits(seconds % 60);
}

Text timeText(int seconds)
{
    return seconds < 3600 ? minuteForm(seconds) : hourForm(seconds);
}
