#include "PageBuilder.h"

#include "data/LineFile.h"
#include "data/WindowServices.h"
#include "data/Workspace.h"

#include <QDir>
#include <QFileInfo>

namespace {
using Answer = WindowServices::Answer;

Answer askAfterFailure(WindowServices &ui, const QString &what, const QString &reason)
{
    const QString text = what + QStringLiteral("\n\n") + reason
        + QStringLiteral("\n\nAbort ends the update, Retry tries again, Ignore skips this page.");
    return ui.messageBox(text, QStringLiteral("Error"), WindowServices::Icon::Error,
                         WindowServices::Buttons::AbortRetryIgnore);
}

// The upload folder, created when missing. Empty when it is there, else the reason.
QString ensureUploadFolder(const Workspace &ws)
{
    const QFileInfo info(ws.file(QStringLiteral("upload")));
    if (info.isDir())
        return {};
    if (info.exists())
        return QStringLiteral("A file named \"upload\" is in the way of the folder \"upload\".");
    if (!QDir(ws.folder()).mkpath(QStringLiteral("upload")))
        return QStringLiteral("Cannot create the folder \"upload\" in %1.").arg(QDir::toNativeSeparators(ws.folder()));
    return {};
}

enum class Outcome { Done, Skipped, Aborted };

Outcome buildPage(RunData &run, const Workspace &ws, WindowServices &ui, const PageSpec &page, Text &pageBytes,
                  const std::function<bool()> &cancelled)
{
    // The answer to a box, unless the run ended while it was up.
    const auto ended = [&] { return cancelled && cancelled(); };
    // The template, read again on Retry.
    FileRead read;
    for (;;) {
        read = readWholeFile(ws.templateFile(page.templateName));
        if (read.ok)
            break;
        const Answer a = askAfterFailure(
            ui,
            QStringLiteral("Cannot create %1: its template templates/%2 cannot be read.")
                .arg(page.outputName, page.templateName),
            read.error);
        if (ended())
            return Outcome::Aborted;
        if (a == Answer::Retry)
            continue;
        return a == Answer::Ignore ? Outcome::Skipped : Outcome::Aborted;
    }

    // Rendered once: the front page's markers sum the totals, which a second
    // rendering would add again. Retry after a failed write writes the same bytes.
    RenderTemplate(read.data, page.firstMarker, page.markers(run), pageBytes);

    for (;;) {
        QString error = ensureUploadFolder(ws);
        if (error.isEmpty())
            error = writeFileReplace(ws.upload(page.outputName), pageBytes); // 32 syncs would take most of a run
        if (error.isEmpty())
            return Outcome::Done;
        const Answer a = askAfterFailure(
            ui, QStringLiteral("Cannot create %1: the file upload/%1 cannot be written.").arg(page.outputName),
            error);
        if (ended())
            return Outcome::Aborted;
        if (a == Answer::Retry)
            continue;
        return a == Answer::Ignore ? Outcome::Skipped : Outcome::Aborted;
    }
}
} // namespace

BuildResult BuildPages(RunData &run, const Workspace &ws, WindowServices &ui, const std::vector<PageSpec> &pages,
                       const std::function<bool()> &cancelled, int *written)
{
    Text pageBytes; // one buffer for every page
    for (const PageSpec &page : pages) {
        ui.yield();
        if (cancelled && cancelled())
            return BuildResult::Aborted;
        ui.setStatus(QStringLiteral("Creating file: ") + page.outputName);
        const Outcome outcome = buildPage(run, ws, ui, page, pageBytes, cancelled);
        if (outcome == Outcome::Aborted)
            return BuildResult::Aborted;
        if (written && outcome == Outcome::Done)
            ++*written;
        ui.advanceBar(WindowServices::Bar::Create);
    }
    return BuildResult::Completed;
}
