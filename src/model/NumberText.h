#pragma once
// Whole numbers as the data files, pages and lists write them.
#include "model/Text.h"

#include <QByteArrayView>
#include <cstdint>
#include <optional>

// The lenient reading of a number at the start of a text: blanks, tabs and line feeds
// anywhere are ignored; an optional sign, digits and an optional fraction. 0 when the
// text does not begin with a number. Never fails.
double LeadingNumber(QByteArrayView text);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -0.5 -> 0). Empty when the
// value is not finite or does not fit 64 bits.
std::optional<std::int64_t> roundHalfEven(double value);

// LeadingNumber rounded into a signed 16-bit field; empty when it does not fit.
std::optional<std::int16_t> leadingInt16(QByteArrayView text);

// " 3 ", " 0 ", "-1 ": a number on a line of its own (without the line end).
Text numberLine(std::int64_t value);

// Plain decimal: "3", "-1".
Text plainDecimal(std::int64_t value);
