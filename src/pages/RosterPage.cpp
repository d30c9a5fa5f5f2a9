/*
 * Writes the roster rows straight into the page while walking the members, without gathering a
 * list first; the markers hold a reference to the run, which must outlive the rendering.
 */
#include "pages/RosterPage.h"

#include "pages/Pages.h"

void writeRosterRows(const RunData &run, PageText &page)
{
    for (const MemberRecord &m : run.Members) {
        // The text stops inside the link's opening tag; both branches below begin with the '>'
        // that closes it.
        page << "<tr align=" << run.Params.TableAlign << "><td><font color=" << m.Color << '>' << m.Alias << "</td><td>"
             << m.RealName << "</td><td><a href=" << m.Page;
        // Exactly "???" means the member keeps his address to himself.
        if (m.Email == "???")
            page << ">(times)</a></td><td>??"
                    "?</td></tr>"; // split: no trigraph warning
        else
            page << ">(times)</a></td><td><a href=mailto:" << m.Email << ">(e-mail)</a></td></tr>";
        page.endLine();
    }
}

MarkerTable RosterPageMarkers(const RunData &run)
{
    return {
        {1, Marker::stream([&run](PageText &page) { writeRosterRows(run, page); })},
        {2, Marker::text([&run] { return run.dateAndTime(); })},
    };
}
