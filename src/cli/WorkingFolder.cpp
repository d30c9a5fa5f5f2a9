/*
 * Builds a ready-made demo site on disk. It checks for an existing roster, prepares the folder,
 * then writes one page per sample member, the roster, the settings and last a single forced time.
 * A Workspace made from the folder supplies the paths of the files written here. The steps report
 * by error text: the first non-empty one is returned at once, and whatever was written before it
 * stays in the folder.
 */
#include "cli/WorkingFolder.h"

#include "cli/SampleSite.h"
#include "files/ForcedTimesFile.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SafeNames.h"
#include "files/SettingsFile.h"
#include "files/Workspace.h"

#include <QDir>
#include <QFileInfo>

QString makeDemoFolder(const QString &folder)
{
    const Workspace ws(folder);
    // Has to come before initWorkingFolder, which prepares the folder's data files.
    if (QFileInfo::exists(ws.roster()))
        return QStringLiteral("\"%1\" already holds a roster; choose a new folder for the demo.")
            .arg(QDir::toNativeSeparators(ws.folder()));
    if (QString error = initWorkingFolder(folder); !error.isEmpty())
        return error;

    MemberTable members = sampleMembers(12, "http://example.invalid/times/");
    QList<Text> aliases;
    for (const MemberRecord &m : members)
        aliases << m.Alias;
    for (const MemberRecord &m : members) {
        // The number is assigned before SafeName derives the page's file name from the same alias
        // and the same file.
        if (NeedsAliasNumber(ws.invalidChars(), m.Alias)) {
            if (QString error = AssignAliasNumber(ws.invalidChars(), m.Alias, aliases); !error.isEmpty())
                return error;
        }
        const Text page = sampleTimesPage(m.Alias, m.Times) + "\r\n";
        const QString name = toDisplay(SafeName(ws.invalidChars(), m.Alias)) + QStringLiteral(".html");
        if (QString error = writeFileAtomic(ws.download(name), page).text(); !error.isEmpty())
            return error;
    }
    if (QString error = WriteRoster(ws.roster(), members, RosterOrder::Table); !error.isEmpty())
        return error;

    // No server or account: the sample builds its pages here and uploads none.
    Settings settings;
    settings.PtMax = 6;      // "100"
    settings.Penalty = 7;    // "1 hour"
    settings.TableAlign = 1; // "Center"
    settings.KeepPages = 1;
    settings.ShowWRs = 0;
    settings.Rank123 = 1;
    if (QString error = writeSettingsFile(ws.settings(), settings); !error.isEmpty())
        return error;

    // One forced time, to show how an override looks on the Forced Times tab.
    return SetForcedTime(ws.times(), members[2].Alias, 20, 2, "0:09");
}
