/*
 * Flattens the settings into one ordered list of steps, which the uploader walks by index, and
 * counts the files in it.
 */
#include "run/UploadPlan.h"

#include "files/SettingsFile.h"
#include "files/Workspace.h"
#include "pages/HistoryPages.h"

#include <algorithm>

namespace {

UploadStep sendStep(const QString &name)
{
    // Latin-1 only: the uploader turns these bytes back with fromLatin1, so other characters would
    // not survive.
    const QByteArray bytes = name.toLatin1();
    return {UploadStep::Kind::Send, {}, bytes, bytes, QStringLiteral("Uploading file: ") + name};
}

} // namespace

QList<UploadStep> UploadSteps(const Settings &s, const QString &workingFolder)
{
    QList<UploadStep> steps;
    // Goes first, since each later send lands in whatever directory is current then.
    if (s.Directory == 1)
        steps.append({UploadStep::Kind::ChangeDirectory, s.DirectoryText, {}, {}, {}});
    // state is a pointer to member, picking this line's own setting out of s.
    for (const SettingsLine &line : settingsLines())
        if (line.count > 0 && s.*line.state == 1)
            for (const QString &name : pageFiles(line))
                steps.append(sendStep(name));
    if (s.History == 1 && !workingFolder.isEmpty())
        for (const PageSpec &page : HistoryPages(Workspace(workingFolder)))
            steps.append(sendStep(page.outputName));
    return steps;
}

int UploadBarLength(const QList<UploadStep> &plan)
{
    // A directory change and three files give 3, not 4.
    return int(std::count_if(plan.cbegin(), plan.cend(), [](const UploadStep &step) { return step.counts(); }));
}
