/*
 * Turns the text of data file lines into numbers and numbers back into text. LeadingNumber does
 * the parsing and yields a double, and roundHalfEven makes an integer of it. leadingInt16 and
 * SortNumericList build on these two, each with its own rule for values out of range.
 */
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Blanks, tabs and line feeds are skipped even between digits, so "1 2x" gives 12. Text without a
// digit gives 0, which a caller cannot tell from a written zero.
double LeadingNumber(const Text &text)
{
    const char *p = text.constData();
    const char *end = p + text.size();
    auto skip = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n'))
            ++p;
    };
    auto isDigit = [&] { return p < end && *p >= '0' && *p <= '9'; };

    skip();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
        skip();
    }
    double value = 0;
    bool any = false;
    while (isDigit()) {
        value = value * 10 + (*p - '0');
        any = true;
        ++p;
        skip();
    }
    if (p < end && *p == '.') {
        const char *dot = p;
        ++p;
        skip();
        if (isDigit()) {
            double scale = 0.1;
            while (isDigit()) {
                value += (*p - '0') * scale;
                scale /= 10;
                any = true;
                ++p;
                skip();
            }
        } else {
            p = dot;
        }
    }
    if (!any)
        return 0;
    return negative ? -value : value;
}

std::optional<std::int64_t> roundHalfEven(double value)
{
    // The bound lies just below 2^63 (about 9.22e18), so the cast to 64 bits cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(std::nearbyint(value)); // default mode: halves to even
}

std::optional<std::int16_t> leadingInt16(const Text &text)
{
    // Rounding comes before the range check: "32767.4" gives 32767, but "32767.5" rounds to 32768
    // and is refused.
    const auto v = roundHalfEven(LeadingNumber(text));
    if (!v || *v < std::numeric_limits<std::int16_t>::min() || *v > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

Text numberLine(std::int64_t value)
{
    // Negating as unsigned keeps the lowest 64-bit value defined. The sign place is a blank for 5
    // (" 5 ") and a minus for -5 ("-5 ").
    Text digits = Text::number(value < 0 ? -static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value));
    return (value < 0 ? Text("-") : Text(" ")) + digits + ' ';
}

Text plainDecimal(std::int64_t value)
{
    return Text::number(static_cast<qlonglong>(value));
}

std::vector<std::int32_t> sortedNumeric(std::vector<std::int32_t> values)
{
    if (values.empty())
        return {0};
    std::sort(values.begin(), values.end());
    return values;
}

void SortNumericList(QList<Text> &list)
{
    std::vector<std::int32_t> values;
    values.reserve(list.size());
    for (const Text &t : list) {
        // A number roundHalfEven refuses sorts as 0; one merely beyond 32 bits is held to the
        // nearest limit.
        const auto v = roundHalfEven(LeadingNumber(t)).value_or(0);
        values.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    }
    list.clear();
    // An empty list comes back holding a single "0", because sortedNumeric never returns an empty
    // vector.
    for (std::int32_t v : sortedNumeric(std::move(values)))
        list.append(plainDecimal(v));
}
