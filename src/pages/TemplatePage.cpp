#include "pages/TemplatePage.h"

#include <charconv>

namespace {
// Template lines end at CR LF; a lone CR or a lone LF (a template saved by an editor
// that writes one of them) ends a line too, so every output line gets CR LF. The last
// line may lack its line end.
QList<Text> templateLines(const Text &data)
{
    QList<Text> lines;
    const qsizetype n = data.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(data.mid(start, i - start));
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(data.mid(start));
    return lines;
}
} // namespace

PageText &PageText::number(long long v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    put(digits, r.ptr - digits);
    return *this;
}

namespace {
// The sink's piece: large enough that its writes cost nothing next to the rows.
constexpr qsizetype SinkPieceBytes = 1 << 20;
} // namespace

PageText::PageText(Sink sink)
    : m_buffer(SinkPieceBytes, Qt::Uninitialized), m_out(m_buffer), m_sink(std::move(sink)), m_size(0),
      m_capacity(SinkPieceBytes), m_data(m_buffer.data())
{ }

PageText::~PageText()
{
    if (!m_sink)
        m_out.resize(m_size);
}

void PageText::flush()
{
    if (m_size > 0 && m_error == 0)
        m_error = m_sink(m_data, m_size);
    m_size = 0;
}

int PageText::finish()
{
    if (m_sink)
        flush();
    return m_error;
}

void PageText::grow(const char *data, qsizetype n)
{
    if (m_sink) {
        flush();
        if (n > m_capacity) {
            if (m_error == 0)
                m_error = m_sink(data, n);
            return;
        }
    } else {
        // Geometric growth; the bytes beyond m_size are scratch until the destructor trims.
        const qsizetype capacity = std::max(2 * m_capacity, m_size + n + 4096);
        m_out.resize(m_size);
        m_out.reserve(capacity);
        m_out.resize(capacity);
        m_data = m_out.data();
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, data, size_t(n));
    m_size += n;
}

Text RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers)
{
    Text out;
    RenderTemplate(templ, firstMarker, markers, out);
    return out;
}

void RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers, Text &out)
{
    out.resize(0); // keeps the capacity
    if (out.capacity() < templ.size() + templ.size() / 2)
        out.reserve(templ.size() + templ.size() / 2);
    PageText page(out);
    RenderTemplate(templ, firstMarker, markers, page);
}

void RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers, PageText &page)
{
    int counter = firstMarker - 1;
    QList<Text> rows;
    for (Text line : templateLines(templ)) {
        // Positions 1 to L - 2: every place where a "***" can begin.
        for (qsizetype i = 0; i + 2 < line.size(); ++i) {
            if (line[i] != '*' || line[i + 1] != '*' || line[i + 2] != '*')
                continue;
            ++counter;
            const auto it = markers.find(counter);
            if (it == markers.end())
                continue; // unhandled: left in place, still counted
            const Marker &m = it->second;
            if (m.lines) {
                m.lines(page);
                line.clear();
                break;
            }
            if (m.block) {
                rows.clear();
                m.block(rows);
                for (const Text &row : rows)
                    page << row << QByteArrayView("\r\n", 2);
                line.clear();
                break;
            }
            // Every "***" of the line takes the text. Replaced text is never searched,
            // and what is left of the line between and behind the replacements holds
            // no "***" of its own, so the scan of this line ends here.
            line.replace("***", m.replace ? m.replace() : Text());
            break;
        }
        page << line;
        page.endLine();
    }
}
