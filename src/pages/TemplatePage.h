#pragma once
// The template processor: numbered "***" markers in a template filled by a page's
// marker table. Replacement markers return text; block markers write whole rows.
#include "data/Text.h"

#include <QList>
#include <functional>
#include <map>

struct Marker {
    // Replacement: the text that takes the place of every "***" on the line.
    std::function<Text()> replace;
    // Block: appends its rows (without line ends) to the page; the line is dropped.
    std::function<void(QList<Text> &rows)> block;

    static Marker text(std::function<Text()> f) { return Marker{std::move(f), {}}; }
    static Marker value(Text t) { return Marker{[t] { return t; }, {}}; }
    static Marker rows(std::function<void(QList<Text> &)> f) { return Marker{{}, std::move(f)}; }
};

using MarkerTable = std::map<int, Marker>;

// Renders a template (lines separated by CR LF) into the page's bytes, every output
// line ended by CR LF. firstMarker is the number of the template's first "***".
Text RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers);
