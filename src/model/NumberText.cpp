#include "model/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

double LeadingNumber(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    auto skip = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n'))
            ++p;
    };
    auto isDigit = [&] { return p < end && *p >= '0' && *p <= '9'; };

    // Gather sign, digits and fraction with the blanks taken out, then convert once:
    // exact for whole numbers and correctly rounded otherwise (halves must stay halves).
    std::string number;
    skip();
    if (p < end && (*p == '-' || *p == '+')) {
        if (*p == '-')
            number += '-';
        ++p;
        skip();
    }
    // More digits than these cannot change a double (a whole part this long is past
    // its range anyway); the rest are walked over, not kept.
    constexpr std::size_t MaxDigits = 800;
    const std::size_t digitsStart = number.size();
    bool anyWhole = false;
    bool nonZeroWhole = false;
    bool tooLong = false;
    while (isDigit()) {
        anyWhole = true;
        nonZeroWhole = nonZeroWhole || *p != '0';
        if (!nonZeroWhole) {
            // leading zeros count for nothing
        } else if (number.size() - digitsStart < MaxDigits) {
            number += *p;
        } else {
            tooLong = true;
        }
        ++p;
        skip();
    }
    bool fraction = false;
    if (p < end && *p == '.') {
        ++p;
        skip();
        if (isDigit()) {
            fraction = true;
            number += '.';
            while (isDigit()) {
                if (number.size() - digitsStart < 2 * MaxDigits)
                    number += *p;
                ++p;
                skip();
            }
        }
    }
    if (!anyWhole && !fraction)
        return 0;
    if (!nonZeroWhole) // "0.5", ".5", "000"
        number.insert(digitsStart, 1, '0');

    double value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)ptr;
    if (tooLong || ec == std::errc::result_out_of_range) {
        // Too many digits for a double: huge, or (all zeros before the point) tiny.
        value = nonZeroWhole ? std::numeric_limits<double>::infinity() : 0.0;
        if (number[0] == '-')
            value = -value;
    }
    return value;
}

std::optional<std::int64_t> roundHalfEven(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(std::nearbyint(value)); // default mode: halves to even
}

std::optional<std::int16_t> leadingInt16(QByteArrayView text)
{
    const auto v = roundHalfEven(LeadingNumber(text));
    if (!v || *v < std::numeric_limits<std::int16_t>::min() || *v > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

Text numberLine(std::int64_t value)
{
    Text digits =
        Text::number(value < 0 ? -static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value));
    return (value < 0 ? Text("-") : Text(" ")) + digits + ' ';
}

Text plainDecimal(std::int64_t value)
{
    return Text::number(static_cast<qlonglong>(value));
}
