#include "LineFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QList<Text> splitLines(const Text &data)
{
    QList<Text> lines;
    const qsizetype n = data.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == '\r') {
            lines.append(data.mid(start, i - start));
            if (i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(data.mid(start));
    return lines;
}

Text joinLines(const QList<Text> &lines)
{
    qsizetype size = 0;
    for (const Text &l : lines)
        size += l.size() + 2;
    Text out;
    out.reserve(size);
    for (const Text &l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

FileRead readWholeFile(const QString &path)
{
    FileRead r;
    const QFileInfo info(path);
    if (info.isDir()) {
        r.error = QStringLiteral("\"%1\" is a folder, not a file.").arg(info.fileName());
        return r;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("Cannot read \"%1\": %2").arg(info.fileName(), f.errorString());
        return r;
    }
    r.data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.error = QStringLiteral("Cannot read \"%1\": %2").arg(info.fileName(), f.errorString());
        r.data.clear();
        return r;
    }
    r.ok = true;
    return r;
}

QString writeFileAtomic(const QString &path, const Text &data)
{
    const QString name = QFileInfo(path).fileName();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, f.errorString());
    if (f.write(data) != data.size() || !f.flush()) {
        const QString why = f.errorString();
        f.cancelWriting();
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, why);
    }
    if (!f.commit())
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, f.errorString());
    return {};
}

QString appendToFile(const QString &path, const Text &data)
{
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, f.errorString());
    if (f.write(data) != data.size() || !f.flush())
        return QStringLiteral("Cannot write \"%1\": %2").arg(name, f.errorString());
    return {};
}

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
