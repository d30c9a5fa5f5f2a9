// Publishing against real servers on 127.0.0.1 (pyftpdlib plain and with TLS, OpenSSH's
// sshd for SFTP): only changed pages go, a page is never left half-sent on the server,
// SSH host keys are checked, and the connection test reports what it found.
#include "run/ConnectionTest.h"
#include "run/Uploader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestFtpServer.h"
#include "support/TestSftpServer.h"
#include "support/UploadFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Answer = WindowServices::Answer;
using Bar = WindowServices::Bar;

// Chooses which of the test servers a parameterised test runs against. Remote turns the value into
// a running server, a matching address and the client's set-up, so a new protocol needs a branch
// in each of those places as well as in the two name functions.
enum class Protocol { Ftp, Ftpes, Sftp };

// GoogleTest finds this overload through the argument's namespace and uses it when it prints a
// parameter in a failure message. The names of the tests come from protocolName instead, where
// spaces are not allowed.
void PrintTo(Protocol p, std::ostream *os)
{
    *os << (p == Protocol::Ftp ? "FTP" : p == Protocol::Ftpes ? "FTP with TLS" : "SFTP");
}

// A file that cannot be opened gives the text "<missing>" and not an empty array, so a comparison
// with the expected bytes fails readably, and a missing file is never taken for an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole file. A failed ASSERT returns from this helper alone, so the calling test is
// marked as failed but still goes on. The file is closed, and so flushed, when f goes out of
// scope.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// Every file below the folder (hidden ones too) with its bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    QMap<QString, QByteArray> out;
    // QDir::Hidden matters here: the temporary files have names such as ".tavro.htm.part", and
    // without the flag a leftover one would not be seen on the server.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the folder, so that the maps of two different folders can be
        // compared key by key.
        out.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return out;
}

// One certificate serves the whole test process. The FTP server presents it and Remote::prepare
// hands the same file to the client as its authority, which is how the client comes to accept the
// server.
const TestCertificate &certificate()
{
    // Declared before the certificate, whose initialiser needs the path. Being static, the folder
    // and the files in it last until the process ends, beyond the life of any one server that uses
    // them.
    static QTemporaryDir dir;
    static const TestCertificate cert =
        makeTestCertificate(dir.path(), QStringLiteral("server"), QStringLiteral("/CN=127.0.0.1"),
                            QStringLiteral("IP:127.0.0.1,DNS:localhost"));
    return cert;
}

// One server of the protocol under test, and what a client needs to reach it.
class Remote
{
public:
    explicit Remote(Protocol p) : m_protocol(p) { }

    // On false the reason is in error(). Both server objects exist in every Remote, but just the
    // one of the chosen protocol is started.
    bool start()
    {
        if (m_protocol == Protocol::Sftp) {
            if (!m_sftp.start())
                return false;
            // Puts the server's host key among the known ones before the first upload. Otherwise
            // SFTP would ask about an unknown key, and the tests that expect no boxes would fail
            // for that protocol alone.
            m_sftp.writeKnownHosts(true);
            return true;
        }
        // Plain FTP runs on the default options; FTP with TLS adds the mode and the certificate to
        // them.
        TestFtpServer::Options o;
        if (m_protocol == Protocol::Ftpes) {
            o.tls = TestFtpServer::Tls::Explicit;
            o.certificate = certificate();
        }
        return m_ftp.start(o);
    }
    QString error() const { return m_protocol == Protocol::Sftp ? m_sftp.error() : m_ftp.error(); }
    QString root() const { return m_protocol == Protocol::Sftp ? m_sftp.root() : m_ftp.root(); }
    bool ssh() const { return m_protocol == Protocol::Sftp; }

    void fill(Settings &s) const
    {
        if (ssh()) {
            s.Server = m_sftp.serverText().toUtf8();
            s.Username = "root";
            // With no password the log-in has to succeed with the key in the client folder that
            // prepare() hands over.
            s.Password.clear();
        } else {
            s.Server = (QString::fromLatin1(m_protocol == Protocol::Ftpes ? "ftpes" : "ftp")
                        + QStringLiteral("://127.0.0.1:%1").arg(m_ftp.port()))
                           .toUtf8();
            s.Username = m_ftp.options().user.toUtf8();
            s.Password = m_ftp.options().password.toUtf8();
        }
    }
    // A template because Uploader and ConnectionTest both need this set-up and share these two
    // setters. It must run before the client starts to connect.
    template <typename Client>
    void prepare(Client &c) const
    {
        // Set for the FTP protocols too, where no SSH connection is made. The folder holds the key
        // and the known hosts of the test, so the user's own are left out of it.
        c.setSshFolder(m_sftp.clientFolder());
        if (m_protocol == Protocol::Ftpes)
            c.setCertificateAuthorities(certificate().certFile);
    }

    // Gives access that is not const, which the fault tests need to switch faults on and off while
    // the server runs.
    TestFtpServer &ftp() { return m_ftp; }
    TestSftpServer &sftp() { return m_sftp; }

private:
    Protocol m_protocol;
    TestFtpServer m_ftp;
    TestSftpServer m_sftp;
};

// GoogleTest makes a new fixture for each test and parameter, so each has its own server, work
// folder and settings. Within one test these persist from one upload() to the next, and the tests
// build on that.
class PublishTest : public ::testing::TestWithParam<Protocol>
{
protected:
    void SetUp() override
    {
        // Comes first, because the servers, the signals and the waiting for them rely on Qt's
        // application object.
        ensureCoreApplication();
        ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("upload")));
        // Each page contains its own name, so a page stored under another page's name shows up as
        // a difference. "points.htm" becomes "<p>points.htm</p>" with a line end, 19 bytes in all.
        for (const QString &name : allUploadFiles())
            writeFile(local(name), "<p>" + name.toLatin1() + "</p>\r\n");
        ASSERT_TRUE(remote.start()) << remote.error().toStdString();
        // The upload does not have to create its directory: both exist before it runs. They are
        // also the two entries that the connection test later counts in the login directory.
        ASSERT_TRUE(QDir(remote.root()).mkpath(QStringLiteral("site")));
        ASSERT_TRUE(QDir(remote.root()).mkpath(QStringLiteral("other")));
        remote.fill(settings);
        // With 1 the pages go to DirectoryText; the connection test sets 0 to get the login
        // directory.
        settings.Directory = 1;
        settings.DirectoryText = "site";
        // With all of these switches on, an upload covers the full list of allUploadFiles(), and
        // the tests compare against exactly that list.
        settings.Tavro = settings.Tavro2 = settings.Stage = settings.Diff = 1;
        settings.Leaders = settings.Roster = settings.Points = settings.Pic = 1;
    }

    // Runs the upload to its end with fresh window services; returns whether it completed.
    bool upload(bool sendAll = false)
    {
        // Starting afresh keeps the boxes and status lines of an earlier run out of the checks.
        // The scripted answers come from the fixture's own member, so a test sets them before it
        // calls upload().
        ui = ScriptedServices();
        ui.answers = answers;
        // A new Uploader for each run means that what it knows of earlier uploads must come from
        // the work folder or the server, as it does after a restart of the program.
        Uploader uploader(work.path());
        routeStage(uploader, ui, WindowServices::Bar::Upload);
        remote.prepare(uploader);
        uploader.setSendAll(sendAll);
        // Empty means that finished() has not arrived yet, which differs from an arrived false.
        // The connection is made before UploadPages, so even a signal sent during that call is
        // caught.
        std::optional<bool> completed;
        QObject::connect(&uploader, &Uploader::finished, [&](bool c) { completed = c; });
        uploader.UploadPages(settings);
        // Runs until finished() arrives or 60 seconds have passed. A timeout is recorded as a
        // failure and upload() then returns false.
        EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }, 60000));
        return completed.value_or(false);
    }

    // Takes the lines that begin with the prefix, in the order reported, and cuts the prefix off:
    // "Unchanged: roster.htm" gives "roster.htm". The tests compare joined lists, so they check
    // the order of the pages too.
    QStringList statuses(const QString &prefix) const
    {
        QStringList out;
        for (const QString &s : ui.statusHistory)
            if (s.startsWith(prefix))
                out << s.mid(prefix.size());
        return out;
    }
    QStringList sent() const { return statuses(QStringLiteral("Uploading file: ")); }
    QStringList unchanged() const { return statuses(QStringLiteral("Unchanged: ")); }

    // The server's directory holds exactly the files of upload/, byte for byte (and no
    // temporary file).
    void expectServerMatchesUpload(const QString &dir = QStringLiteral("site"))
    {
        // Reads the server's folder straight from the disk, not through the protocol, so a mistake
        // of the client in reading a listing cannot hide one in sending.
        const auto there = contents(QDir(remote.root()).filePath(dir));
        const auto here = contents(QDir(work.path()).filePath(QStringLiteral("upload")));
        QStringList differ;
        // A page that is absent on the server gives an empty array from value(). No test page is
        // empty, so absence counts as a difference as well.
        for (auto it = here.begin(); it != here.end(); ++it)
            if (there.value(it.key()) != it.value())
                differ << it.key();
        // The other direction finds files that upload/ does not have, among them temporary files
        // left behind.
        for (auto it = there.begin(); it != there.end(); ++it)
            if (!here.contains(it.key()))
                differ << QStringLiteral("extra ") + it.key();
        // The names of the differing files are compared with an empty string, so that a failure
        // prints which files they are.
        EXPECT_EQ(differ.join(QLatin1Char(' ')), QString());
    }

    QString local(const QString &name) const { return QDir(work.path()).filePath(QStringLiteral("upload/") + name); }
    // Points into "site" whatever DirectoryText says; a check of another directory has to pass its
    // name to expectServerMatchesUpload.
    QString onServer(const QString &name) const { return QDir(remote.root()).filePath(QStringLiteral("site/") + name); }

    QTemporaryDir work;
    Remote remote{GetParam()};
    ScriptedServices ui;
    std::deque<Answer> answers;
    Settings settings;
};

// The steps form one story, each starting from the files and the record of uploads that the step
// before left, so they cannot be reordered or run singly.
TEST_P(PublishTest, OnlyChangedPagesGoAndTheServerMatchesUploadAfterEveryRun)
{
    const QStringList all = allUploadFiles();
    EXPECT_TRUE(upload());
    EXPECT_EQ(sent().join(' '), all.join(' '));
    EXPECT_EQ(ui.boxes.size(), 0) << ui.boxTexts().join('\n').toStdString();
    expectServerMatchesUpload();

    // Nothing changed: nothing goes, and each page still counts on the bar.
    EXPECT_TRUE(upload());
    EXPECT_EQ(sent().join(' '), QString());
    EXPECT_EQ(unchanged().join(' '), all.join(' '));
    // Skipped pages move the bar as well; if only sent pages counted, it would stand at 0 here.
    EXPECT_EQ(ui.barValue(Bar::Upload), all.size());
    expectServerMatchesUpload();

    // A member changed: only the pages that show it go.
    const QStringList changed{QStringLiteral("tavro.htm"), QStringLiteral("stage5.htm"), QStringLiteral("roster.htm")};
    // The new text is four bytes longer than the old, but that is not needed here: the change is
    // made locally, where the contents can be compared.
    for (const QString &name : changed)
        writeFile(local(name), "<p>new " + name.toLatin1() + "</p>\r\n");
    EXPECT_TRUE(upload());
    EXPECT_EQ(sent().join(' '), changed.join(' '));
    EXPECT_EQ(unchanged().size(), all.size() - changed.size());
    expectServerMatchesUpload();

    // Pages removed or cut short on the server behind the program's back go again, as
    // its listing shows; temporary files an earlier upload left there are removed, and
    // nothing else is touched.
    QFile::remove(onServer(QStringLiteral("stage7.htm")));
    // The page has 19 bytes and this stub 3, so the size in the listing gives it away.
    writeFile(onServer(QStringLiteral("points.htm")), "cut");
    writeFile(onServer(QStringLiteral(".leaders.htm.part")), "left by a killed upload");
    // This name has the same form as the upload's temporary files, a dot in front and ".part"
    // behind, but notes.txt is not one of the pages, so the clean-up must leave it.
    writeFile(onServer(QStringLiteral(".notes.txt.part")), "someone else's");
    EXPECT_TRUE(upload());
    EXPECT_EQ(sent().join(' '), QStringLiteral("stage7.htm points.htm"));
    EXPECT_EQ(ui.boxes.size(), 0) << ui.boxTexts().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(onServer(QStringLiteral(".leaders.htm.part"))));
    // QFile::remove returns true only if the file was still there. The line thus proves that it
    // was spared, and also clears it away before the exact comparison that follows.
    EXPECT_TRUE(QFile::remove(onServer(QStringLiteral(".notes.txt.part"))));
    expectServerMatchesUpload();

    // An edit of the same size is beyond what a listing shows: it goes again only when asked.
    writeFile(onServer(QStringLiteral("points.htm")),
              QByteArray(QFileInfo(local(QStringLiteral("points.htm"))).size(), 'x'));
    // The server now holds 19 bytes of "x" where the page has 19 of its own. The contents differ
    // on purpose here, so the folders are compared only after the upload that sends everything.
    EXPECT_TRUE(upload());
    EXPECT_EQ(sent().join(' '), QString());
    EXPECT_TRUE(upload(/*sendAll=*/true));
    EXPECT_EQ(sent().join(' '), all.join(' '));
    expectServerMatchesUpload();

    // The box unchecked sends everything too.
    settings.ChangedOnly = 0;
    // sendAll is false in this run, so it is the setting alone that makes the unchanged pages go.
    EXPECT_TRUE(upload());
    EXPECT_EQ(sent().join(' '), all.join(' '));

    // Another directory starts from nothing.
    settings.ChangedOnly = 1;
    settings.DirectoryText = "other";
    // These same pages were just sent to "site" on the same server. That they all go again shows
    // that what counts as sent is kept apart for each directory.
    EXPECT_TRUE(upload());
    EXPECT_EQ(sent().join(' '), all.join(' '));
    expectServerMatchesUpload(QStringLiteral("other"));
}

TEST_P(PublishTest, ConnectionTestReportsWhatItFoundOrWhyItFailed)
{
    // Fills the directory first, so that the report has the 33 pages to count.
    EXPECT_TRUE(upload());
    // Each case changes a copy of the common settings and names pieces of text the report must
    // contain; the rest of the report is free to vary.
    struct Case {
        const char *name;
        std::function<void(Settings &)> change;
        bool ok;
        QStringList says;
    } cases[] = {
        {"the upload directory",
         [](Settings &) {},
         true,
         {QStringLiteral("Directory: site"), QStringLiteral("Files there: 33")}},
        {"the login directory",
         [](Settings &s) { s.Directory = 0; },
         true,
         {QStringLiteral("Directory: the login directory"), QStringLiteral("Files there: 2")}},
        {"a directory that is not there",
         [](Settings &s) { s.DirectoryText = "nowhere"; },
         false,
         {QStringLiteral("\"nowhere\"")}},
    };
    const Protocol p = GetParam();
    const QString protocol = p == Protocol::Ftp     ? QStringLiteral("Protocol: FTP, not encrypted")
                             : p == Protocol::Ftpes ? QStringLiteral("Protocol: FTP with TLS")
                                                    : QStringLiteral("Protocol: SFTP over SSH");
    // The TLS text stops after "TLSv1." so that it fits both 1.2 and 1.3, whichever the two sides
    // agree on. For SSH the key's fingerprint must match the running server's.
    const QString details = p == Protocol::Ftp ? QString()
                            : p == Protocol::Ftpes
                                ? QStringLiteral("TLS: TLSv1.")
                                : QStringLiteral("SSH host key ssh-ed25519 ") + remote.sftp().hostKeyFingerprint();
    // Each case starts again from this copy, so the changed directory of one does not reach the
    // next.
    const Settings base = settings;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        settings = base;
        k.change(settings);
        ConnectionTest test(work.path(), ui);
        remote.prepare(test);
        std::optional<std::pair<bool, QString>> outcome;
        QObject::connect(&test, &ConnectionTest::done, [&](bool ok, const QString &r) { outcome = {ok, r}; });
        test.start(settings);
        // An ASSERT and not an EXPECT, because the lines below read the outcome, which would be
        // empty after a timeout.
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->first, k.ok) << outcome->second.toStdString();
        for (const QString &s : k.says)
            EXPECT_TRUE(outcome->second.contains(s)) << outcome->second.toStdString();
        if (k.ok) {
            EXPECT_TRUE(outcome->second.contains(protocol)) << outcome->second.toStdString();
            if (!details.isEmpty()) {
                EXPECT_TRUE(outcome->second.contains(details)) << outcome->second.toStdString();
            }
        } else if (!remote.ssh()) {
            // 550 is the reply code of FTP for a file or directory that is not available. SFTP has
            // no such codes, so the check is left out there.
            EXPECT_TRUE(outcome->second.contains(QLatin1String("550"))) << outcome->second.toStdString();
        }
    }
}

// Faults of FTP servers in the middle of a page: the visitors keep seeing the old page
// whole, nothing is left in the way, and what did not arrive goes again next time.
class PageFaultTest : public PublishTest
{ };

// Each case replaces tavro.htm by a large page, breaks the transfer, and then lets a second upload
// succeed. The old bytes must stay in place until the new ones have arrived whole.
TEST_P(PageFaultTest, APageIsNeverLeftHalfSent)
{
    // Switches everything off and then just two pages on, so that the lists of sent pages below
    // stay short and certain.
    settings.Tavro = settings.Tavro2 = settings.Stage = settings.Diff = 0;
    settings.Leaders = settings.Roster = settings.Points = settings.Pic = 0;
    settings.Tavro = settings.Points = 1;
    ASSERT_TRUE(upload());
    const QByteArray old = readAll(onServer(QStringLiteral("tavro.htm")));
    // 4 MiB, or 4194304 bytes, leaves room for a fault in mid-transfer. The array starts
    // uninitialised because the next line fills it completely, as 1048576 numbers of four bytes;
    // the fixed seed gives the same page each run.
    QByteArray big(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);

    using Fault = TestFtpServer::Fault;
    struct Case {
        const char *name;
        Fault fault;
        QString says; // in the error box
    } cases[] = {
        {"connection cut in the middle", Fault::DropAfter, QString()},
        {"a cut connection taken for the end", Fault::ShortStore,
         QStringLiteral("The server holds 2097152 of the 4194304 bytes of tavro.htm after the transfer, so the file "
                        "on the server was left as it was.")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        writeFile(local(QStringLiteral("tavro.htm")), big);
        // The fault is on for this one upload and is taken off before the retry, which has to
        // succeed.
        remote.ftp().setFault(k.fault, true, 1024 * 1024);
        // Abort answers the error box and ends the run there, so upload() reports that it did not
        // complete.
        answers = {Answer::Abort};
        EXPECT_FALSE(upload());
        remote.ftp().setFault(k.fault, false);
        // Has to stop the test when there is no box, since the next check reads boxes[0].
        ASSERT_EQ(ui.boxes.size(), 1);
        if (!k.says.isEmpty()) {
            EXPECT_EQ(ui.boxes[0].text.toStdString(), (QStringLiteral("Error during FTP: ") + k.says).toStdString());
        }
        // The page is still the old one and the temporary file is gone, so neither visitors nor
        // the next upload meet a trace of the failed transfer.
        EXPECT_EQ(readAll(onServer(QStringLiteral("tavro.htm"))), old);
        EXPECT_FALSE(QFile::exists(onServer(QStringLiteral(".tavro.htm.part"))));

        // The manifest still holds the old page, so the new one goes next time.
        answers = {};
        EXPECT_TRUE(upload());
        // points.htm was recorded as sent by the first upload and has not changed, so it stays out
        // of the list.
        EXPECT_EQ(sent().join(' ').toStdString(), "tavro.htm");
        EXPECT_EQ(readAll(onServer(QStringLiteral("tavro.htm"))), big);
        writeFile(local(QStringLiteral("tavro.htm")), "<p>small again</p>\r\n");
        EXPECT_TRUE(upload());
        // Gives the next case the same old page to protect. It has 18 bytes and the page just sent
        // 20, so after the last case the listing shows a size that does not fit, and tavro.htm
        // goes again below.
        writeFile(onServer(QStringLiteral("tavro.htm")), old); // as it was before the case
    }

    // A server that will not rename over a file gets the old one deleted first.
    remote.ftp().setFault(Fault::NoRenameOver, true);
    writeFile(local(QStringLiteral("points.htm")), "<p>new points</p>\r\n");
    EXPECT_TRUE(upload());
    EXPECT_EQ(ui.boxes.size(), 0) << ui.boxTexts().join('\n').toStdString();
    // tavro.htm was put back by hand above: the listing shows another size, so it goes again.
    EXPECT_EQ(sent().join(' ').toStdString(), "tavro.htm points.htm");
    EXPECT_EQ(readAll(onServer(QStringLiteral("points.htm"))), "<p>new points</p>\r\n");
}

// GoogleTest allows only letters, digits and underscores in these names, so "FTP with TLS" becomes
// "FtpWithTls". The name stands at the end of the full test name and can be used in a filter.
std::string protocolName(const ::testing::TestParamInfo<Protocol> &info)
{
    return info.param == Protocol::Ftp ? "Ftp" : info.param == Protocol::Ftpes ? "FtpWithTls" : "Sftp";
}
// Tests written for PublishTest are not repeated for the derived PageFaultTest, as GoogleTest ties
// each one to the fixture it names. That is why the derived one needs its own line and can take
// fewer protocols.
INSTANTIATE_TEST_SUITE_P(Protocols, PublishTest, ::testing::Values(Protocol::Ftp, Protocol::Ftpes, Protocol::Sftp),
                         protocolName);
// The faults are the FTP test server's.
INSTANTIATE_TEST_SUITE_P(Protocols, PageFaultTest, ::testing::Values(Protocol::Ftp, Protocol::Ftpes), protocolName);

// The SSH host key decides whether anything is sent: a known key silently, an unknown
// one after the operator said Yes (and from then on without asking), never a changed one.
TEST(SftpHostKey, KnownUnknownAndChanged)
{
    ensureCoreApplication();
    // Unlike in Remote, no known hosts are written after the start, so the first connection meets
    // an unknown key.
    TestSftpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("upload")));
    writeFile(QDir(work.path()).filePath(QStringLiteral("upload/tavro.htm")), "<p>front</p>\r\n");
    Settings settings;
    settings.Server = server.serverText().toUtf8();
    settings.Username = "root";
    settings.Tavro = 1;
    // The page stays the same through the four blocks. With 0 each run tries to send it anyway, so
    // each one reaches the check of the host key.
    settings.ChangedOnly = 0;
    const QString fingerprint = server.hostKeyFingerprint();
    // Guards the checks below: every string contains the empty string, so an empty fingerprint
    // would pass them without proving anything.
    ASSERT_TRUE(fingerprint.startsWith(QLatin1String("SHA256:"))) << fingerprint.toStdString();

    // Takes the window services from the caller, so that each block scripts its own answers and
    // looks at its own boxes. Nothing but known_hosts and the server's files carries over between
    // blocks.
    const auto upload = [&](ScriptedServices &ui) {
        Uploader uploader(work.path());
        routeStage(uploader, ui, WindowServices::Bar::Upload);
        uploader.setSshFolder(server.clientFolder());
        std::optional<bool> completed;
        QObject::connect(&uploader, &Uploader::finished, [&](bool c) { completed = c; });
        uploader.UploadPages(settings);
        EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }, 60000));
        return completed.value_or(false);
    };
    const QString onServer = QDir(server.root()).filePath(QStringLiteral("tavro.htm"));

    // Unknown, and the operator says No: nothing is sent, nothing remembered.
    {
        ScriptedServices ui;
        // The No answers the question about the key, and the Abort answers the error box that
        // follows from it.
        ui.answers = {Answer::No, Answer::Abort};
        EXPECT_FALSE(upload(ui));
        ASSERT_EQ(ui.boxes.size(), 2);
        EXPECT_EQ(ui.boxes[0].title, QStringLiteral("Unknown Host Key"));
        EXPECT_TRUE(ui.boxes[0].text.contains(fingerprint)) << ui.boxes[0].text.toStdString();
        EXPECT_TRUE(ui.boxes[1].text.contains(QLatin1String("was not accepted"))) << ui.boxes[1].text.toStdString();
        EXPECT_FALSE(QFile::exists(onServer));
        // The file does not exist at all, so a refusal does not leave even an empty one behind.
        EXPECT_FALSE(QFile::exists(server.knownHostsFile()));
    }
    // Unknown, and Yes: sent, and remembered in known_hosts as ssh writes it.
    {
        ScriptedServices ui;
        ui.answers = {Answer::Yes};
        EXPECT_TRUE(upload(ui));
        EXPECT_EQ(ui.boxes.size(), 1);
        EXPECT_EQ(readAll(onServer), "<p>front</p>\r\n");
        // The port is not 22, so the host stands in brackets with its port. An SSH key starts with
        // a four-byte length whose first three bytes are zero, which is "AAAA" in base64.
        EXPECT_TRUE(readAll(server.knownHostsFile())
                        .startsWith("[127.0.0.1]:" + QByteArray::number(server.port()) + " ssh-ed25519 AAAA"))
            << readAll(server.knownHostsFile()).constData();
    }
    // Known now: no question.
    {
        // No answers are scripted, since the entry that the Yes above has written must be enough.
        // This block therefore depends on the one before it.
        ScriptedServices ui;
        EXPECT_TRUE(upload(ui));
        EXPECT_EQ(ui.boxes.size(), 0) << ui.boxTexts().join('\n').toStdString();
    }
    // Changed: refused with a warning and no question.
    {
        // Removes the page of the earlier blocks; otherwise the last check could not tell an old
        // file from one sent now.
        QFile::remove(onServer);
        // After this call known_hosts names the server with a key that is not the one it presents.
        server.writeKnownHosts(false);
        ScriptedServices ui;
        ui.answers = {Answer::Abort};
        EXPECT_FALSE(upload(ui));
        ASSERT_EQ(ui.boxes.size(), 1);
        // These are the buttons of an error box. A Yes and No question would let the operator
        // accept the changed key.
        EXPECT_EQ(ui.boxes[0].buttons, WindowServices::Buttons::AbortRetryIgnore);
        EXPECT_TRUE(ui.boxes[0].text.contains(QLatin1String("WARNING: the SSH host key")))
            << ui.boxes[0].text.toStdString();
        // The fingerprint shown is that of the key the server presents now, which the operator can
        // compare with the real one.
        EXPECT_TRUE(ui.boxes[0].text.contains(fingerprint)) << ui.boxes[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(onServer));
    }
}

// A private key that others may read is not offered, as ssh does not offer it, and the
// failure says why in ssh's words.
TEST(SftpKey, AKeyOthersMayReadIsIgnoredInSshsWords)
{
    ensureCoreApplication();
    qunsetenv("SSH_AUTH_SOCK"); // no agent to log in instead
    TestSftpServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    // The host is known from the start, so that a box can only come from the log-in.
    server.writeKnownHosts(true);
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("upload")));
    writeFile(QDir(work.path()).filePath(QStringLiteral("upload/tavro.htm")), "<p>front</p>\r\n");
    Settings settings;
    settings.Server = server.serverText().toUtf8();
    settings.Username = "root";
    settings.Tavro = 1;
    const QString key = QDir(server.clientFolder()).filePath(QStringLiteral("id_ed25519"));
    const auto upload = [&](ScriptedServices &ui) {
        Uploader uploader(work.path());
        routeStage(uploader, ui, WindowServices::Bar::Upload);
        uploader.setSshFolder(server.clientFolder());
        std::optional<bool> completed;
        QObject::connect(&uploader, &Uploader::finished, [&](bool c) { completed = c; });
        uploader.UploadPages(settings);
        EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }, 60000));
        return completed.value_or(false);
    };
    const QString onServer = QDir(server.root()).filePath(QStringLiteral("tavro.htm"));

    // Read and write for the owner and read for the group and others make 0644, the mode that the
    // expected message quotes.
    ASSERT_TRUE(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        ScriptedServices ui;
        ui.answers = {Answer::Abort};
        EXPECT_FALSE(upload(ui));
        ASSERT_EQ(ui.boxes.size(), 1);
        // Compares the beginning only, because the error of the failed log-in may follow after
        // ssh's words.
        EXPECT_TRUE(ui.boxes[0].text.startsWith(
            QStringLiteral("Error during FTP: Permissions 0644 for '%1' are too open.\nIt is required that your "
                           "private key files are NOT accessible by others.\nThis private key will be ignored.\n")
                .arg(key)))
            << ui.boxes[0].text.toStdString();
        EXPECT_FALSE(QFile::exists(onServer));
    }
    // The mode becomes 0600 and nothing else changes, so the success below shows that the
    // permissions alone stood in the way.
    ASSERT_TRUE(QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner));
    {
        ScriptedServices ui;
        EXPECT_TRUE(upload(ui));
        EXPECT_EQ(ui.boxes.size(), 0) << ui.boxTexts().join('\n').toStdString();
        EXPECT_EQ(readAll(onServer), "<p>front</p>\r\n");
    }
}

// SFTP with the password of the Settings tab. Debian's sshd checks passwords through
// the system's accounts, so a small server of python3-paramiko stands in for it here.
TEST(SftpPassword, UploadsWithThePasswordAndNamesAWrongOne)
{
    ensureCoreApplication();
    QTemporaryDir dir;
    const QDir d(dir.path());
    // "served" is what the server offers, "ssh" the client's SSH folder and "work" the program's
    // folder with its upload/ inside.
    ASSERT_TRUE(d.mkpath(QStringLiteral("served")) && d.mkpath(QStringLiteral("ssh"))
                && d.mkpath(QStringLiteral("work/upload")));
    QProcess server;
    // Keeps the errors apart from standard output, which is parsed below, and makes them available
    // for the failure message if the server does not start.
    server.setStandardErrorFile(d.filePath(QStringLiteral("server.err")));
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUORVANE_TEST_SCRIPTS "/sftp_server.py"), QStringLiteral("--root"),
                  d.filePath(QStringLiteral("served")), QStringLiteral("--user"), QStringLiteral("keeper"),
                  QStringLiteral("--password"), QStringLiteral("Pa55-word!x")});
    QByteArray out;
    QDeadlineTimer deadline(20000);
    // Ends when the port is announced, after 20 seconds, or at once if the server has died.
    // Reading in slices of 100 ms lets the other two conditions be looked at in between.
    while (!out.contains("PORT ") && !deadline.hasExpired() && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("PORT ")) << readAll(d.filePath(QStringLiteral("server.err"))).constData();
    // The server prints its host key on the first line and its port on the second. For "PORT 2222"
    // the next line drops the five characters "PORT " and keeps "2222".
    const QList<QByteArray> hostKey = out.split('\n')[0].split(' '); // HOSTKEY type base64
    const QByteArray port = out.split('\n')[1].mid(5).trimmed();
    // Written before the first upload, so that the host key raises no question and the boxes
    // counted below concern the password.
    writeFile(d.filePath(QStringLiteral("ssh/known_hosts")),
              "[127.0.0.1]:" + port + ' ' + hostKey.value(1) + ' ' + hostKey.value(2) + '\n');
    writeFile(d.filePath(QStringLiteral("work/upload/tavro.htm")), "<p>front</p>\r\n");

    Settings settings;
    settings.Server = "sftp://127.0.0.1:" + port;
    settings.Username = "keeper";
    settings.Tavro = 1;
    // Sets the password in the shared settings on each call, so the two runs differ in nothing
    // else.
    const auto upload = [&](const Text &password, ScriptedServices &ui) {
        settings.Password = password;
        Uploader uploader(d.filePath(QStringLiteral("work")));
        routeStage(uploader, ui, WindowServices::Bar::Upload);
        uploader.setSshFolder(d.filePath(QStringLiteral("ssh"))); // no key there: the password it is
        std::optional<bool> completed;
        QObject::connect(&uploader, &Uploader::finished, [&](bool c) { completed = c; });
        uploader.UploadPages(settings);
        EXPECT_TRUE(waitUntil([&] { return completed.has_value(); }, 60000));
        return completed.value_or(false);
    };
    {
        ScriptedServices ui;
        ui.answers = {Answer::Abort};
        EXPECT_FALSE(upload("wrong", ui));
        ASSERT_EQ(ui.boxes.size(), 1);
        EXPECT_TRUE(ui.boxes[0].text.startsWith(QLatin1String("Error during FTP: The server refused the log-in")))
            << ui.boxes[0].text.toStdString();
        // The password tried was the word "wrong" itself, so this shows that the message does not
        // repeat what the operator typed.
        EXPECT_FALSE(ui.boxes[0].text.contains(QLatin1String("wrong")));
    }
    {
        ScriptedServices ui;
        EXPECT_TRUE(upload("Pa55-word!x", ui));
        EXPECT_EQ(ui.boxes.size(), 0) << ui.boxTexts().join('\n').toStdString();
        EXPECT_EQ(readAll(d.filePath(QStringLiteral("served/tavro.htm"))), "<p>front</p>\r\n");
    }
    // Closes the server's standard input and gives it three seconds to end. If it is still running
    // after that, the destructor of QProcess kills it.
    server.closeWriteChannel();
    server.waitForFinished(3000);
}

} // namespace
