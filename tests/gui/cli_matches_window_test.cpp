// The unattended runner writes what the window writes: the same demo folder updated
// once with "Update!" in the real window and once by quorvane-update gives the same
// pages, errors.txt, backups and statistics, byte for byte apart from the run's date
// and time.
#include "DemoFolder.h"
#include "WindowFixture.h"
#include "files/LineFile.h"
#include "gui/UpdateRunLink.h"

#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

namespace {
// The files a run writes, by path below the folder.
QMap<QString, QByteArray> runOutput(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(folder).relativeFilePath(it.next());
        if (rel == QLatin1String("run-history.txt")) // says which runner ran it, and for how long
            continue;
        if (rel.startsWith(QLatin1String("upload/")) || rel.endsWith(QLatin1String(".txt"))
            || rel == QLatin1String("stats.dat"))
            files.insert(rel, readWholeFile(it.filePath()).data);
    }
    return files;
}

// The run's date and time, the only bytes two runs of the same data may differ in:
// as the pages write them, and in the record history (to the second, and the feed's
// ids made from it).
QByteArray withoutRunTime(QByteArray bytes, const QList<QByteArray> &stats)
{
    if (stats.size() >= 2) {
        bytes.replace(stats[0] + " at " + stats[1], "DATE at TIME");
        bytes.replace(stats[0] + "\r\n" + stats[1] + "\r\n", "DATE\r\nTIME\r\n");
    }
    static const QRegularExpression stamp(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)|urn:uuid:[0-9a-f-]{36}"));
    return QString::fromLatin1(bytes).replace(stamp, QStringLiteral("STAMP")).toLatin1();
}

void copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(from).relativeFilePath(it.next());
        QDir().mkpath(QFileInfo(QDir(to).filePath(rel)).path());
        QVERIFY(QFile::copy(it.filePath(), QDir(to).filePath(rel)));
    }
    for (const char *sub : {"download", "upload", "templates"})
        QDir().mkpath(QDir(to).filePath(QLatin1String(sub)));
}
} // namespace

class CliMatchesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesFromBothRunners()
    {
        QTemporaryDir scratch;
        const QString demo = scratch.filePath(QStringLiteral("demo"));
        QCOMPARE(makeDemoFolder(demo), QString());
        // One member's page gone, so errors.txt and a failed member are part of it too.
        QVERIFY(QFile::remove(QDir(demo).filePath(QStringLiteral("download/Pike.html"))));

        WindowFixture f;
        copyFolder(demo, f.dir.path());
        const QString cliFolder = scratch.filePath(QStringLiteral("cli"));
        copyFolder(demo, cliFolder);

        // The window: "Update!", then "Finished!" answered like an operator would.
        f.open();
        const auto run = linkUpdateRun(*f.state, *f.window);
        QTest::mouseClick(f.find<QPushButton>("cmdUpdate"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.answerer.texts().contains(QStringLiteral("Finished updating - Have a nice day!")),
                                 30000);
        QTRY_COMPARE(f.find<QLabel>("lblFailed")->text(), QStringLiteral(" 1 "));

        QProcess cli;
        cli.start(QStringLiteral(QUORVANE_CLI), {QStringLiteral("run"), QStringLiteral("--dir"), cliFolder});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 1); // finished, with a failed member

        const auto byWindow = runOutput(f.dir.path());
        const auto byCli = runOutput(cliFolder);
        QCOMPARE(byCli.keys(), byWindow.keys());
        QVERIFY(byWindow.contains(QStringLiteral("upload/tavro.htm")));
        // The 32 pages, history.htm and records.xml.
        QCOMPARE(byWindow.keys().filter(QStringLiteral("upload/")).size(), 34);
        QCOMPARE(byWindow.value(QStringLiteral("errors.txt")), QByteArray("Pike - No backup!\r\n"));
        const QList<QByteArray> windowStats = splitLines(byWindow.value(QStringLiteral("stats.dat")));
        const QList<QByteArray> cliStats = splitLines(byCli.value(QStringLiteral("stats.dat")));
        for (const QString &name : byWindow.keys())
            QCOMPARE(withoutRunTime(byCli.value(name), cliStats), withoutRunTime(byWindow.value(name), windowStats));
    }
};

QTEST_MAIN(CliMatchesWindowTest)
#include "cli_matches_window_test.moc"
