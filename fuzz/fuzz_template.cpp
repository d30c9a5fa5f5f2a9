// The template processor: any template and any choice of handled markers renders
// without fault; every output line ends with CR LF; a template without handled
// markers comes out as it went in; a block streamed into the page equals the same
// rows handed back; rendering into a used buffer equals rendering afresh.
#include "FuzzCheck.h"
#include "pages/TemplatePage.h"

namespace {
// Every line of the template, each ended by CR LF (a lone CR or LF ends one too).
Text normalized(const Text &templ)
{
    Text out;
    Text line;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        out += line + "\r\n";
        line.clear();
        if (c == '\r' && i + 1 < templ.size() && templ[i + 1] == '\n')
            ++i;
    }
    if (!line.isEmpty())
        out += line + "\r\n";
    return out;
}

bool onlyWholeLines(const Text &page)
{
    for (qsizetype i = 0; i < page.size(); ++i) {
        if (page[i] == '\r' && (i + 1 >= page.size() || page[i + 1] != '\n'))
            return false;
        if (page[i] == '\n' && (i == 0 || page[i - 1] != '\r'))
            return false;
    }
    return page.isEmpty() || page.endsWith("\r\n");
}

const Text Rows[] = {"<tr>1</tr>", "", "***"};

// Markers first..first+7: bit n of `handled` handles marker first+n, as a text,
// rows or a stream by n % 3. streamed: every block marker writes into the page.
MarkerTable markers(int first, unsigned handled, bool streamed)
{
    static const Text Values[] = {"A", "", "***", "<b>x</b>"};
    MarkerTable table;
    for (int n = 0; n < 8; ++n) {
        if (!(handled & (1u << n)))
            continue;
        const int rows = n % 4; // how many rows a block writes
        if (n % 3 == 0) {
            table[first + n] = Marker::value(Values[n % 4]);
        } else if (streamed) {
            table[first + n] = Marker::stream([rows](PageText &page) {
                for (int r = 0; r < rows; ++r) {
                    page << Rows[r % 3];
                    page.endLine();
                }
            });
        } else {
            table[first + n] = Marker::rows([rows](QList<Text> &out) {
                for (int r = 0; r < rows; ++r)
                    out << Rows[r % 3];
            });
        }
    }
    return table;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int first = int(data[0]) - 128;
    const unsigned handled = data[1];
    const Text templ = fuzzBytes(data + 2, size - 2);

    const Text page = RenderTemplate(templ, first, markers(first, handled, false));
    FUZZ_CHECK(onlyWholeLines(page));
    FUZZ_CHECK(RenderTemplate(templ, first, markers(first, handled, true)) == page);

    Text reused("left over from the page before\r\n");
    RenderTemplate(templ, first, markers(first, handled, false), reused);
    FUZZ_CHECK(reused == page);

    FUZZ_CHECK(RenderTemplate(templ, first, MarkerTable()) == normalized(templ));
    return 0;
}
