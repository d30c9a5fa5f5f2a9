#pragma once
// The template processor: numbered "***" markers in a template filled by a page's
// marker table. Replacement markers return text; block markers write whole rows.
#include "model/Text.h"

#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>

// Appends to a page's bytes piece by piece, without a temporary text per piece: the
// fast way for a table of many rows to reach the page. Either into a text, complete
// once the PageText is gone, or through a sink in pieces of a fixed size, so that a
// page of a million rows is never held whole.
class PageText
{
public:
    // Takes 0, or the errno of a failed write (the page's file).
    using Sink = std::function<int(const char *data, qsizetype size)>;

    explicit PageText(Text &out) : m_out(out), m_size(out.size()), m_capacity(out.size()), m_data(out.data()) { }
    explicit PageText(Sink sink);
    ~PageText();
    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    PageText &operator<<(QByteArrayView piece)
    {
        put(piece.data(), piece.size());
        return *this;
    }
    PageText &operator<<(char c)
    {
        put(&c, 1);
        return *this;
    }
    // Plain decimal.
    PageText &operator<<(int v) { return number(v); }
    PageText &operator<<(long v) { return number(v); }
    PageText &operator<<(long long v) { return number(v); }
    // Ends a line of a block: CR LF.
    PageText &endLine() { return *this << QByteArrayView("\r\n", 2); }

    void put(const char *data, qsizetype n)
    {
        if (n <= 0)
            return; // an empty piece may have no data at all (an empty Table Align)
        if (m_size + n > m_capacity) {
            grow(data, n);
            return;
        }
        std::memcpy(m_data + m_size, data, size_t(n));
        m_size += n;
    }

    // With a sink: hands it what is left; 0 or the errno of the first failed write.
    int finish();

private:
    PageText &number(long long v);
    void grow(const char *data, qsizetype n);
    void flush();

    Text m_buffer; // a sink's pieces
    Text &m_out;
    Sink m_sink;
    int m_error = 0;
    qsizetype m_size;     // bytes written (with a sink: not handed to it yet)
    qsizetype m_capacity; // bytes m_out holds, written or not
    char *m_data;
};

struct Marker {
    // Replacement: the text that takes the place of every "***" on the line.
    std::function<Text()> replace;
    // Block: appends its rows (without line ends) to the page; the line is dropped.
    std::function<void(QList<Text> &rows)> block;
    // Block written straight into the page: every line ended with endLine().
    std::function<void(PageText &page)> lines;

    static Marker text(std::function<Text()> f) { return Marker{std::move(f), {}, {}}; }
    static Marker value(Text t)
    {
        return Marker{[t] { return t; }, {}, {}};
    }
    static Marker rows(std::function<void(QList<Text> &)> f) { return Marker{{}, std::move(f), {}}; }
    static Marker stream(std::function<void(PageText &)> f) { return Marker{{}, {}, std::move(f)}; }
};

using MarkerTable = std::map<int, Marker>;

// Renders a template (lines separated by CR LF) into the page's bytes, every output
// line ended by CR LF. firstMarker is the number of the template's first "***".
Text RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers);
// The same into `page`, which is emptied first and keeps its memory: a builder that
// renders page after page into one buffer does not ask the system for fresh memory
// for every large page.
void RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers, Text &page);
// The same onto the end of page (one that streams to its file, say).
void RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers, PageText &page);
