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
    // Something other than a folder already has the name, so mkpath could not succeed; this gets
    // its own message.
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
    // At the end m_index equals the number of pages and must not be used as an index, so the name
    // stays empty.
    const QString name = atEnd() ? QString() : m_pages[m_index].outputName;
    return {Operator::Stage::Pages, QStringLiteral("Creating file: ") + name, int(m_index), int(m_pages.size())};
}

PageBuild::~PageBuild()
{
    dropAhead();
}

namespace {
// The page's bytes into the sink: 0 or the sink's errno.
int renderPage(const PageSpec &page, const Text &templ, const MarkerTable &markers, const ByteSink &sink)
{
    PageText out(sink);
    RenderTemplate(templ, page.firstMarker, markers, out);
    return out.finish();
}
} // namespace

std::optional<PageFailure> PageBuild::build()
{
    if (atEnd())
        return std::nullopt;
    const PageSpec &page = m_pages[m_index];
    // Built ahead while an earlier page was: only put in place. One that failed is
    // built again here, and so fails the usual way.
    if (std::optional<PreparedFile> ahead = takeAhead(); ahead && ahead->ok() && ahead->commit().ok()) {
        skip();
        startAhead();
        return std::nullopt;
    }
    const FileRead read = readWholeFile(m_ws.templateFile(page.templateName), MaxTemplateBytes);
    if (!read.ok) {
        dropAhead();
        return PageFailure{QStringLiteral("Cannot create %1: its template templates/%2 cannot be read.")
                               .arg(page.outputName, page.templateName),
                           read.error.text(), read.error.code() != 0};
    }
    const MarkerTable markers = page.markers(m_run);
    QString error = ensureUploadFolder(m_ws);
    QString cause = error;
    // Streamed to its file: the full rankings of a million members are never held
    // whole. No sync: 32 of them would take most of a run.
    if (error.isEmpty()) {
        startAhead();
        const FileError written = writeFileReplaceStreamed(m_ws.upload(page.outputName), [&](const ByteSink &sink) {
            return renderPage(page, read.data, markers, sink);
        });
        error = written.text();
        cause = written.reason();
    }
    if (!error.isEmpty()) {
        dropAhead();
        return PageFailure{
            QStringLiteral("Cannot create %1: the file upload/%1 cannot be written.").arg(page.outputName), error, true,
            cause};
    }
    skip();
    return std::nullopt;
}

void PageBuild::skip()
{
    if (atEnd())
        return;
    ++m_index;
}

// The pages after the current one, up to PagesAhead, each rendered on a thread of its
// own into a file beside its place. They only read the run's data and their
// templates, as the current page does; the operator is asked nothing meanwhile, as a
// failure drops them all.
void PageBuild::startAhead()
{
    std::size_t next = m_ahead.empty() ? m_index + 1 : m_ahead.back()->index + 1;
    for (; next <= m_index + PagesAhead && next < m_pages.size(); ++next) {
        auto ahead = std::make_unique<Ahead>();
        ahead->index = next;
        ahead->thread = std::jthread([this, slot = ahead.get()] {
            const PageSpec &page = m_pages[slot->index];
            const FileRead read = readWholeFile(m_ws.templateFile(page.templateName), MaxTemplateBytes);
            if (!read.ok)
                return;
            const MarkerTable markers = page.markers(m_run);
            slot->file = PreparedFile::write(m_ws.upload(page.outputName), [&](const ByteSink &sink) {
                return renderPage(page, read.data, markers, sink);
            });
        });
        m_ahead.push_back(std::move(ahead));
    }
}

std::optional<PreparedFile> PageBuild::takeAhead()
{
    if (m_ahead.empty() || m_ahead.front()->index != m_index) {
        dropAhead();
        return std::nullopt;
    }
    std::unique_ptr<Ahead> ahead = std::move(m_ahead.front());
    m_ahead.pop_front();
    ahead->thread.join();
    return std::move(ahead->file);
}

void PageBuild::dropAhead()
{
    for (const auto &ahead : m_ahead)
        ahead->thread.join();
    m_ahead.clear(); // their files removed
}
