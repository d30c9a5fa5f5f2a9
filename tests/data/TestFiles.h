#pragma once
// Small helpers for the data tests: a temporary working folder and byte-exact file
// reads and writes.
#include "data/Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline Text readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Text();
    return f.readAll();
}

inline void writeBytes(const QString &path, const Text &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

class TempFolder
{
public:
    TempFolder() { EXPECT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Lines joined with CR LF after each: the files' own form, easy to read in a test.
inline Text crlf(std::initializer_list<const char *> lines)
{
    Text out;
    for (const char *l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// gtest prints QByteArray as bytes; show it as text with the line ends visible.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE
