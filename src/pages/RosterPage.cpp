#include "pages/RosterPage.h"

#include "pages/Pages.h"

void writeRosterRows(const RunData &run, QList<Text> &rows)
{
    rows.reserve(rows.size() + qsizetype(run.Members.size()));
    for (const MemberRecord &m : run.Members) {
        Text row = "<tr align=" + run.Params.TableAlign + "><td><font color=" + m.Color + '>' + m.Alias + "</td><td>"
                   + m.RealName + "</td><td><a href=" + m.Page;
        // Exactly "???" means the member keeps his address to himself.
        if (m.Email == "???")
            row += ">(times)</a></td><td>??"
                   "?</td></tr>"; // split: no trigraph warning
        else
            row += ">(times)</a></td><td><a href=mailto:" + m.Email + ">(e-mail)</a></td></tr>";
        rows.append(row);
    }
}

MarkerTable RosterPageMarkers(const RunData &run)
{
    return {
        {1, Marker::rows([&run](QList<Text> &rows) { writeRosterRows(run, rows); })},
        {2, Marker::text([&run] { return run.dateAndTime(); })},
    };
}
