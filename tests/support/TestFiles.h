#pragma once
// Small helpers for the data tests: a temporary working folder and byte-exact file
// reads and writes.
#include "model/Text.h"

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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// The one application object the event-driven tests (password store) need.
inline void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "data_tests";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs the event loop until the condition holds; false when it did not within ms.
inline bool waitUntil(const std::function<bool()> &condition, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
