#include "pages/PageBuilder.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"
#include "files/Workspace.h"
#include "model/Operator.h"

#include <QDir>
#include <QFileInfo>

namespace {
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
} // namespace

PageBuild::PageBuild(const RunData &run, const Workspace &ws, std::vector<PageSpec> pages)
    : m_run(run), m_ws(ws), m_pages(std::move(pages))
{ }

Operator::Progress PageBuild::progress() const
{
    const QString name = atEnd() ? QString() : m_pages[m_index].outputName;
    return {Operator::Stage::Pages, QStringLiteral("Creating file: ") + name, int(m_index), int(m_pages.size())};
}

std::optional<PageFailure> PageBuild::build()
{
    if (atEnd())
        return std::nullopt;
    const PageSpec &page = m_pages[m_index];
    const FileRead read = readWholeFile(m_ws.templateFile(page.templateName), MaxTemplateBytes);
    if (!read.ok)
        return PageFailure{QStringLiteral("Cannot create %1: its template templates/%2 cannot be read.")
                               .arg(page.outputName, page.templateName),
                           read.error.text(), read.error.code() != 0};
    const MarkerTable markers = page.markers(m_run);
    QString error = ensureUploadFolder(m_ws);
    QString cause = error;
    // Streamed to its file: the full rankings of a million members are never held
    // whole. No sync: 32 of them would take most of a run.
    if (error.isEmpty()) {
        const FileError written = writeFileReplaceStreamed(m_ws.upload(page.outputName), [&](const ByteSink &sink) {
            PageText out(sink);
            RenderTemplate(read.data, page.firstMarker, markers, out);
            return out.finish();
        });
        error = written.text();
        cause = written.reason();
    }
    if (!error.isEmpty())
        return PageFailure{
            QStringLiteral("Cannot create %1: the file upload/%1 cannot be written.").arg(page.outputName), error, true,
            cause};
    skip();
    return std::nullopt;
}

void PageBuild::skip()
{
    if (atEnd())
        return;
    ++m_index;
}
