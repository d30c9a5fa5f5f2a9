#pragma once
// A small file system of its own for a test: a tmpfs mounted on a temporary folder
// (the tests run as root), which fill() makes full so that every further write
// fails with "No space left on device". Unmounted when the fixture ends. Where the
// system refuses the mount, mounted() is false and whyNot() says why: skip with
//     SmallFileSystem fs;
//     if (!fs.mounted()) GTEST_SKIP() << fs.whyNot().toStdString();
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes = 1024 * 1024);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const;

    // Fills every free byte with a filler file (its name is FillerName).
    void fill();
    // Removes the filler: the room is back.
    void makeRoom();

    static constexpr const char *FillerName = "filler.bin";

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
