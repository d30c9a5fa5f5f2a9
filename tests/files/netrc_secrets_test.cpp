// The passwords an unattended run knows, and the masking of them in what it prints.
#include "files/Netrc.h"
#include "model/Secrets.h"

#include <gtest/gtest.h>

TEST(Secrets, EveryFormOfEveryPasswordIsMasked)
{
    Secrets secrets;
    secrets.add(""); // no secret
    secrets.add("s3cret");
    secrets.add("s3cret!!");    // longer, and holding the shorter: masked whole
    secrets.add("caf\xe9 b/r"); // Windows-1252 bytes, a blank and a slash
    // Masking the shorter password first would leave the two exclamation marks of the longer one
    // behind. Both masks are eight asterisks, so they do not tell a password of six characters
    // from one of eight.
    EXPECT_EQ(secrets.scrub(QStringLiteral("530 Password s3cret!! is wrong; so is s3cret.")),
              QStringLiteral("530 Password ******** is wrong; so is ********."));
    // The password is added as bytes but has to be found in three forms: decoded for the window;
    // decoded as UTF-8, where the lone E9 byte turns into the replacement character; and
    // percent-encoded, where the blank becomes %20 and the slash %2F.
    EXPECT_EQ(secrets.scrub(QString::fromUtf8("as shown: caf\u00e9 b/r; as a server read it: ")
                            + QString::fromUtf8("caf\xe9 b/r") + QStringLiteral("; in a URL: caf%E9%20b%2Fr")),
              QStringLiteral("as shown: ********; as a server read it: ********; in a URL: ********"));
    // The empty password added above must not count as a match, or it would be found in any text.
    EXPECT_EQ(secrets.scrub(QStringLiteral("nothing secret here")), QStringLiteral("nothing secret here"));
    EXPECT_TRUE(Secrets().isEmpty());
}

TEST(Netrc, ThePasswordsCurlMayTakeForTheHost)
{
    // The lists are in file order. The password "no" marks what must not be returned: another
    // host's, one in a comment, one in a macro body. A password keyword with nothing after it
    // yields no password.
    struct Case {
        Text netrc;
        QList<Text> passwords;
        const char *why;
    } cases[] = {
        {"machine ftp.example.net login keeper password pw1\n", {"pw1"}, "one line"},
        {"machine FTP.Example.NET\n  login keeper\n  password pw1\n", {"pw1"}, "the name in any case, over lines"},
        {"MACHINE ftp.example.net LOGIN keeper PASSWORD pw1\n", {"pw1"}, "keywords in any case"},
        {"machine other.net login keeper password no\nmachine ftp.example.net login k password pw1\n",
         {"pw1"},
         "another host's password is not ours"},
        {"machine ftp.example.net login a password pw1\nmachine ftp.example.net login b password pw2\n",
         {"pw1", "pw2"},
         "every login for the host"},
        {"machine other.net password no\ndefault login anonymous password pw3\n", {"pw3"}, "the default entry"},
        {"machine ftp.example.net login k password \"two words \\\"q\\\"\"\n",
         {"two words \"q\""},
         "a quoted password"},
        {"# machine ftp.example.net password no\nmachine ftp.example.net password pw1\n", {"pw1"}, "a comment line"},
        {"macdef init\nmachine ftp.example.net password no\n\nmachine ftp.example.net password pw1\n",
         {"pw1"},
         "a macro's body, up to the empty line"},
        {"machine ftp.example.net login k password pw1\r\n", {"pw1"}, "CR LF line ends"},
        {"machine ftp.example.net login k password", {}, "cut short"},
        {"", {}, "empty"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(netrcPasswordsIn(c.netrc, QStringLiteral("ftp.example.net")), c.passwords) << c.why;

    EXPECT_EQ(netrcHostOf("ftp.example.net"), QStringLiteral("ftp.example.net"));
    // The scheme, port, path and outer blanks are dropped and the letters lowered, leaving the
    // bare host name that a machine entry is matched against.
    EXPECT_EQ(netrcHostOf(" FTPES://Ftp.Example.Net:2121/site "), QStringLiteral("ftp.example.net"));
    EXPECT_EQ(netrcHostOf("127.0.0.1:2121"), QStringLiteral("127.0.0.1"));
}

// The entry the window writes: the same machine and login replaced where it stands,
// every other line kept, and what curl then takes for that login.
TEST(Netrc, OneEntryPerMachineAndLoginIsWrittenAndReadBack)
{
    // A last line without a line end gets one first, or the new entry would run on from it. A
    // replacement takes over the line end of the old entry, so a CR LF file stays one, and an
    // entry spread over three lines becomes a single line.
    struct Case {
        Text before;
        Text after;
        const char *why;
    } cases[] = {
        {"", "machine ftp.example.net login keeper password new\n", "a new file"},
        {"# mine\nmachine other.net login x password y",
         "# mine\nmachine other.net login x password y\n"
         "machine ftp.example.net login keeper password new\n",
         "added after the other lines, the last one ended"},
        {"machine a.net login k password 1\r\nmachine FTP.example.net login keeper password old\r\ndefault login d "
         "password 2\r\n",
         "machine a.net login k password 1\r\nmachine ftp.example.net login keeper password new\r\ndefault login d "
         "password 2\r\n",
         "replaced where it stood, CR LF kept"},
        {"machine ftp.example.net\n  login keeper\n  password old\nmachine b.net login k password 1\n",
         "machine ftp.example.net login keeper password new\nmachine b.net login k password 1\n",
         "an entry over three lines"},
        {"machine ftp.example.net login other password o\n",
         "machine ftp.example.net login other password o\nmachine ftp.example.net login keeper password new\n",
         "another login on the same machine is kept"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(netrcWithEntry(c.before, QStringLiteral("ftp.example.net"), "keeper", "new", &error), c.after)
            << c.why;
        EXPECT_EQ(error, QString()) << c.why;
        // Reading the expected text back shows that the entry is also found under its machine and
        // login.
        EXPECT_EQ(netrcPasswordFor(c.after, QStringLiteral("ftp.example.net"), "keeper"), Text("new")) << c.why;
    }
    // A password with blanks and quotes goes in quotes and reads back whole.
    const Text quoted = netrcWithEntry({}, QStringLiteral("h"), "k", "a \"b\" \\c", nullptr);
    // Inside the quotes each quote and each backslash gets a backslash before it, so \c is stored
    // as \\c. The call above passes null for the error, which the function must accept.
    EXPECT_EQ(quoted, Text("machine h login k password \"a \\\"b\\\" \\\\c\"\n"));
    EXPECT_EQ(netrcPasswordFor(quoted, QStringLiteral("h"), "k"), Text("a \"b\" \\c"));
    // An entry sharing its line with another cannot be replaced alone.
    QString error;
    // The entry for h starts in the middle of a line that belongs to x, so the call gives up with
    // a message. The empty result then means that no new text was made, and a caller has to look
    // at the error before writing it to the file.
    EXPECT_EQ(netrcWithEntry("machine x login a password 1 machine h login k password 2\n", QStringLiteral("h"), "k",
                             "new", &error),
              Text());
    EXPECT_FALSE(error.isEmpty());
    // The default entry serves a host without its own, for its login only.
    EXPECT_EQ(netrcPasswordFor("default login k password d\n", QStringLiteral("h"), "k"), Text("d"));
    EXPECT_EQ(netrcPasswordFor("default login z password d\n", QStringLiteral("h"), "k"), Text());
}
