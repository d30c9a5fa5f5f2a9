// What an upload sends again: the digests without the run's date-and-time text, the
// manifest lines that keep them (older lines still read), and the choice per file.
#include "files/UploadManifest.h"
#include "net/FileFingerprint.h"
#include "run/UploadChoice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray OldStamp = "Friday, 1 January 2027 at 3:04 AM";
const QByteArray NewStamp = "Saturday, 2 January 2027 at 11:59 PM";

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The same text of size bytes with the stamp put in before each of the offsets (into
// that text), so two pages differ only in their stamps.
QByteArray page(qsizetype size, const QList<qsizetype> &at, const QByteArray &stamp)
{
    QByteArray out;
    for (qsizetype i = 0; i <= size; ++i) {
        if (at.contains(i))
            out += stamp;
        if (i < size)
            out += char('a' + i % 23);
    }
    return out;
}

} // namespace

TEST(UndatedDigest, PagesThatDifferOnlyInTheStampShareItWhereverTheStampFalls)
{
    QTemporaryDir dir;
    constexpr qsizetype Read = 1 << 20; // the fingerprint reads this much at a time
    const QList<QList<qsizetype>> cases{
        {},                           // no stamp at all
        {0},                          // first bytes
        {Read - 7},                   // across the first read's end
        {Read - 7, Read + 5000},      // twice, once across
        {10, 2 * Read - 1},           // the last byte of a read starts it
        {3 * Read - OldStamp.size()}, // the very end of the file
    };
    for (const QList<qsizetype> &at : cases) {
        const QByteArray before = page(3 * Read, at, OldStamp);
        const QByteArray after = page(3 * Read, at, NewStamp);
        const auto a = fingerprintFile(write(dir, QStringLiteral("a"), before), OldStamp);
        const auto b = fingerprintFile(write(dir, QStringLiteral("b"), after), NewStamp);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->undated, b->undated) << at.size();
        EXPECT_EQ(
            a->undated,
            QCryptographicHash::hash(QByteArray(before).replace(OldStamp, ""), QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(a->sha256, QCryptographicHash::hash(before, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(a->size, before.size());
    }
    // A change beside the stamp is a change.
    QByteArray edited = page(5000, {100}, NewStamp);
    edited[4000] = '!';
    EXPECT_NE(fingerprintFile(write(dir, QStringLiteral("c"), edited), NewStamp)->undated,
              fingerprintFile(write(dir, QStringLiteral("d"), page(5000, {100}, OldStamp)), OldStamp)->undated);
}

TEST(UploadManifestFile, KeepsTheUndatedDigestAndStillReadsOlderLines)
{
    QTemporaryDir dir;
    const QByteArray sha(64, 'a'), undated(64, 'b');
    const QString path = write(dir, QStringLiteral("upload-manifest.txt"),
                               "ftp://h/site\tstage1.htm\t12\t" + sha + "\r\n"                        // older form
                                   + "ftp://h/site\tstage2.htm\t13\t" + sha + '\t' + undated + "\r\n" // this form
                                   + "ftp://h/site\tstage3.htm\t13\t" + sha + "\tshort\r\n");         // not ours
    UploadManifest manifest(path);
    ASSERT_EQ(manifest.load(), QString());
    EXPECT_EQ(manifest.find(QStringLiteral("ftp://h/site"), "stage1.htm"), (SentFile{12, sha, {}}));
    EXPECT_EQ(manifest.find(QStringLiteral("ftp://h/site"), "stage2.htm"), (SentFile{13, sha, undated}));
    EXPECT_FALSE(manifest.find(QStringLiteral("ftp://h/site"), "stage3.htm"));

    ASSERT_EQ(manifest.record(QStringLiteral("ftp://h/site"), "stage1.htm", {14, sha, undated}), QString());
    UploadManifest again(path);
    ASSERT_EQ(again.load(), QString());
    EXPECT_EQ(again.find(QStringLiteral("ftp://h/site"), "stage1.htm"), (SentFile{14, sha, undated}));
    EXPECT_EQ(again.find(QStringLiteral("ftp://h/site"), "stage2.htm"), (SentFile{13, sha, undated}));
}

TEST(UploadChoice, SendsWhatTheServerLacksAndPassesOverADateOnlyChange)
{
    const QByteArray a(64, 'a'), b(64, 'b'), u(64, 'u'), v(64, 'v');
    const SentFile sent{100, a, u};
    const SentFile same{100, a, u}, dateOnly{101, b, u}, changed{100, b, v};
    const RemoteEntry there{true, 100}, otherSize{true, 7}, gone{false, 0};
    struct Case {
        QByteArray name;
        std::optional<SentFile> local, recorded;
        std::optional<RemoteEntry> remote;
        bool changedOnly;
        UploadReason expected;
    };
    const Case cases[] = {
        {"stage1.htm", same, sent, std::nullopt, true, UploadReason::Unchanged},
        {"stage1.htm", dateOnly, sent, there, true, UploadReason::OnlyTheDate},
        {"tavro.htm", dateOnly, sent, there, true, UploadReason::MainPage},
        {"tavro.htm", same, sent, there, true, UploadReason::Unchanged}, // the same minute: the site says it already
        {"stage1.htm", changed, sent, there, true, UploadReason::Changed},
        {"stage1.htm", dateOnly, SentFile{100, b, {}}, there, true, UploadReason::Changed}, // an older line
        {"stage1.htm", same, std::nullopt, there, true, UploadReason::New},
        {"stage1.htm", same, sent, gone, true, UploadReason::MissingRemote},
        {"stage1.htm", same, sent, otherSize, true, UploadReason::OtherSizeRemote},
        {"stage1.htm", same, sent, there, false, UploadReason::Everything},
        {"stage1.htm", std::nullopt, sent, there, true, UploadReason::MissingLocally},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseUpload(c.name, c.local, c.recorded, c.remote, c.changedOnly), c.expected)
            << c.name.constData() << ' ' << reasonText(c.expected).toStdString();
}
