#include "gui/HelpPage.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

QString installedReadme()
{
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("../share/doc/quorvane-updater/README.md"));
    return QFileInfo(path).isFile() ? QDir::cleanPath(path) : QString();
}

namespace {

// Inline marks: `code` and **bold**, on text already escaped.
QString inlineHtml(const QString &text)
{
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    static const QRegularExpression bold(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    QString html = text.toHtmlEscaped();
    html.replace(code, QStringLiteral("<code>\\1</code>"));
    html.replace(bold, QStringLiteral("<b>\\1</b>"));
    return html;
}

QStringList tableCells(const QString &line)
{
    QString inner = line.trimmed();
    inner = inner.mid(1, inner.size() - (inner.endsWith(QLatin1Char('|')) ? 2 : 1));
    QStringList cells = inner.split(QLatin1Char('|'));
    for (QString &c : cells)
        c = c.trimmed();
    return cells;
}

} // namespace

// The README uses headings, paragraphs, "- " lists, indented code blocks and tables;
// that much is turned into HTML, everything else stays text.
QString readmeAsHtml(const QString &markdown)
{
    QStringList out;
    QStringList paragraph;
    enum class Block { None, List, Code, Table } block = Block::None;
    const auto closeBlock = [&] {
        if (!paragraph.isEmpty())
            out << QStringLiteral("<p>") + inlineHtml(paragraph.join(QLatin1Char(' '))) + QStringLiteral("</p>");
        paragraph.clear();
        if (block == Block::List)
            out << QStringLiteral("</li></ul>");
        else if (block == Block::Code)
            out << QStringLiteral("</pre>");
        else if (block == Block::Table)
            out << QStringLiteral("</table>");
        block = Block::None;
    };
    bool tableHead = false;
    QString title = QStringLiteral("Help");

    for (const QString &raw : markdown.split(QLatin1Char('\n'))) {
        const QString line = QString(raw).remove(QLatin1Char('\r'));
        const QString trimmed = line.trimmed();
        if (block == Block::Code && (line.startsWith(QLatin1String("    ")) || trimmed.isEmpty())) {
            out << line.mid(4).toHtmlEscaped();
            continue;
        }
        if (block == Block::List && (line.startsWith(QLatin1String("  ")) && !trimmed.isEmpty())) {
            out << inlineHtml(trimmed);
            continue;
        }
        if (trimmed.isEmpty()) {
            closeBlock();
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) {
            closeBlock();
            const int level = std::min<int>(int(line.indexOf(QLatin1Char(' '))), 4);
            const QString text = line.mid(level + 1).trimmed();
            if (level == 1)
                title = text;
            out << QStringLiteral("<h%1>%2</h%1>").arg(level).arg(inlineHtml(text));
        } else if (line.startsWith(QLatin1String("    ")) && paragraph.isEmpty() && block != Block::List) {
            closeBlock();
            block = Block::Code;
            out << QStringLiteral("<pre>") + line.mid(4).toHtmlEscaped();
        } else if (trimmed.startsWith(QLatin1String("- "))) {
            if (block != Block::List) {
                closeBlock();
                block = Block::List;
                out << QStringLiteral("<ul><li>");
            } else {
                out << QStringLiteral("</li><li>");
            }
            out << inlineHtml(trimmed.mid(2));
        } else if (trimmed.startsWith(QLatin1Char('|'))) {
            if (block != Block::Table) {
                closeBlock();
                block = Block::Table;
                tableHead = true;
                out << QStringLiteral("<table>");
            }
            const QStringList cells = tableCells(trimmed);
            if (std::all_of(cells.begin(), cells.end(), [](const QString &c) {
                    return !c.isEmpty() && c.count(QLatin1Char('-')) + c.count(QLatin1Char(':')) == c.size();
                }))
                continue; // the rule under the head
            const QString tag = tableHead ? QStringLiteral("th") : QStringLiteral("td");
            tableHead = false;
            QString row = QStringLiteral("<tr>");
            for (const QString &c : cells)
                row += QStringLiteral("<%1>%2</%1>").arg(tag, inlineHtml(c));
            out << row + QStringLiteral("</tr>");
        } else {
            if (block != Block::None)
                closeBlock();
            paragraph << trimmed;
        }
    }
    closeBlock();
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                          "<style>body{font-family:sans-serif;max-width:50em;margin:1em auto;padding:0 1em;"
                          "line-height:1.4}pre{background:#f4f4f4;padding:.5em;overflow:auto}"
                          "table{border-collapse:collapse}th,td{border:1px solid #ccc;padding:.2em .5em;"
                          "text-align:left}</style></head><body>\n%2\n</body></html>\n")
        .arg(title.toHtmlEscaped(), out.join(QLatin1Char('\n')));
}

QString writeHelpPage(const QString &readmePath, QString *error)
{
    // The installed help file, which packaging may well make a link.
    const FileRead readme = readWholeFile(readmePath, MaxDataFileBytes, Links::Follow);
    if (!readme.ok) {
        *error = readme.error.text();
        return {};
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder \"%1\".").arg(QDir::toNativeSeparators(folder));
        return {};
    }
    const QString page = QDir(folder).filePath(QStringLiteral("help.html"));
    if (const QString why = writeFileReplace(page, readmeAsHtml(QString::fromUtf8(readme.data)).toUtf8()).text();
        !why.isEmpty()) {
        *error = why;
        return {};
    }
    return page;
}
