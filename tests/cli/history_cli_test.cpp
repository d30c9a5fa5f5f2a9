// The record history through whole unattended runs on a demo folder: the first run
// sets the starting point, a record that falls in the next run becomes one history
// line, a row of history.htm and an entry of the Atom feed.
#include "files/LineFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// Runs the program at QUORVANE_CLI to its end and returns its exit code. A program that fails to
// start or is still running after two minutes gives -1, so a caller's check for 0 catches those
// cases too.
int runCli(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child sees the temporary folder as its home; the rest of the environment is passed
    // on as it is.
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVANE_CLI), args);
    if (!p.waitForFinished(120000))
        return -1;
    return p.exitCode();
}

// An unreadable history gives an empty list, so callers check the size before they index into it.
QList<Text> historyLines(const QString &folder)
{
    const FileRead read = readWholeFile(folder + "/records-history.txt");
    return read.ok ? splitLines(read.data) : QList<Text>();
}

struct FeedEntry {
    QString id, title, updated;
};

// The feed as an Atom reader takes it: the feed's own elements (name:text, or
// link:href) and its entries.
QList<FeedEntry> readFeed(const QByteArray &xml, QStringList &feedFields, QString &error)
{
    QXmlStreamReader r(xml);
    QList<FeedEntry> entries;
    const QString atom = QStringLiteral("http://www.w3.org/2005/Atom");
    // Empty input ends here too. The empty list returned is also what a valid feed without entries
    // gives, so only error tells the two apart. It is set on failure and never cleared.
    if (!r.readNextStartElement() || r.name() != QLatin1String("feed") || r.namespaceUri() != atom) {
        error = "not an Atom feed: " + r.errorString();
        return {};
    }
    // readNextStartElement returns false at the parent's end tag, so each branch must consume its
    // whole child element or the loop would end early.
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        if (name == "entry") {
            FeedEntry e;
            while (r.readNextStartElement()) {
                const QString field = r.name().toString();
                // This reads past the field's end tag even for fields not kept, and takes in
                // nested text, which would otherwise be an error.
                const QString text = r.readElementText(QXmlStreamReader::IncludeChildElements);
                if (field == "id")
                    e.id = text;
                if (field == "title")
                    e.title = text;
                if (field == "updated")
                    e.updated = text;
            }
            entries.append(e);
        } else if (name == "link") {
            // The href must be read before the skip, which moves the reader on to the link's end
            // tag.
            feedFields << "link:" + r.attributes().value("href").toString();
            r.skipCurrentElement();
        } else {
            feedFields << name + ":" + r.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    // Malformed XML also ends the loops above, and the entries read so far are still returned.
    if (r.hasError())
        error = r.errorString();
    return entries;
}

} // namespace

TEST(RecordHistoryRuns, FirstRunStartsTheHistoryAndAFallenRecordReachesPageAndFeed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("site");
    ASSERT_EQ(runCli({"demo", folder}), 0);
    ASSERT_EQ(runCli({"run", "--dir", folder}), 0);

    // The first run: 63 starting points and no change anywhere.
    const QList<Text> first = historyLines(folder);
    ASSERT_EQ(first.size(), 63);
    for (const Text &line : first)
        EXPECT_EQ(line.split('\t').value(1), "start") << line.constData();
    const FileRead page1 = readWholeFile(folder + "/upload/history.htm");
    ASSERT_TRUE(page1.ok);
    EXPECT_TRUE(page1.data.contains("No record has fallen since the history began.")) << "a first run shows no fall";
    QStringList fields;
    QString error;
    EXPECT_TRUE(readFeed(readWholeFile(folder + "/upload/records.xml").data, fields, error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);

    // Tamsin's 1:02 on Defection, Agent falls to a forced 0:50 by Pike.
    EXPECT_TRUE(first[0].endsWith("\tstart\tDefection\tAgent\t\t1:02\t\tTamsin")) << first[0].constData();
    // 0:50 beats the standing 1:02, so the next run has exactly one fall to find.
    ASSERT_TRUE(appendToFile(folder + "/times.dat", "Pike\r\n 0 \r\n 0 \r\n0:50\r\n\r\n").ok());
    ASSERT_EQ(runCli({"run", "--dir", folder}), 0);

    const QList<Text> second = historyLines(folder);
    ASSERT_EQ(second.size(), 64) << "one line for the one record that fell";
    // The old lines must stay byte for byte: a run may only add to the history.
    EXPECT_EQ(second.mid(0, 63), first);
    const QList<Text> f = second.last().split('\t');
    ASSERT_EQ(f.size(), 8);
    // Field 0 differs from run to run, so it is left out here and compared with the entry's
    // updated below. The old time and holder each come before the new one.
    EXPECT_EQ(f.mid(1), (QList<Text>{"fell", "Defection", "Agent", "1:02", "0:50", "Tamsin", "Pike"}));

    const FileRead page2 = readWholeFile(folder + "/upload/history.htm");
    ASSERT_TRUE(page2.ok);
    EXPECT_TRUE(page2.data.contains("<td><b>0:50</b></td><td>Pike</td><td>1:02</td><td>Tamsin</td>"))
        << "the fallen record's row names the new holder";
    EXPECT_TRUE(page2.data.contains("<svg class=\"chart\"")) << "the record's progression has its chart";

    // readFeed appends to the list, so fields left from the first feed could satisfy the checks
    // below.
    fields.clear();
    const QList<FeedEntry> entries = readFeed(readWholeFile(folder + "/upload/records.xml").data, fields, error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    for (const char *required : {"id:urn:uuid:", "title:", "updated:", "author:", "link:history.htm"})
        EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const QString &s) { return s.startsWith(required); }))
            << required << " in " << qPrintable(fields.join(" | "));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].id.startsWith("urn:uuid:"));
    EXPECT_EQ(entries[0].title, "Defection, Agent: 0:50 by Pike");
    EXPECT_EQ(entries[0].updated, QString::fromUtf8(f[0]));

    // A third run with nothing new adds nothing, and the entry keeps its id.
    ASSERT_EQ(runCli({"run", "--dir", folder}), 0);
    EXPECT_EQ(historyLines(folder).size(), 64);
    const QList<FeedEntry> again = readFeed(readWholeFile(folder + "/upload/records.xml").data, fields, error);
    ASSERT_EQ(again.size(), 1);
    // Atom readers recognise an entry by its id; a new one on each run would show the same fall
    // again.
    EXPECT_EQ(again[0].id, entries[0].id);
}
