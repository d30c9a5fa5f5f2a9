#include "TemplatePage.h"

#include "data/LineFile.h"

Text RenderTemplate(const Text &templ, int firstMarker, const MarkerTable &markers)
{
    Text out;
    out.reserve(templ.size() + templ.size() / 2);
    int counter = firstMarker - 1;
    QList<Text> rows;
    for (Text line : splitLines(templ)) {
        // Positions 1 to L - 2: every place where a "***" can begin.
        for (qsizetype i = 0; i + 2 < line.size(); ++i) {
            if (line[i] != '*' || line[i + 1] != '*' || line[i + 2] != '*')
                continue;
            ++counter;
            const auto it = markers.find(counter);
            if (it == markers.end())
                continue; // unhandled: left in place, still counted
            const Marker &m = it->second;
            if (m.block) {
                rows.clear();
                m.block(rows);
                for (const Text &row : rows) {
                    out += row;
                    out += "\r\n";
                }
                line.clear();
                break;
            }
            // Every "***" of the line takes the text. What is left of the line after
            // it holds no marker of its own, and replaced text is never searched, so
            // the scan of this line ends here.
            line.replace("***", m.replace ? m.replace() : Text());
            break;
        }
        out += line;
        out += "\r\n";
    }
    return out;
}
