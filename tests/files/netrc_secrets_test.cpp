// The passwords an unattended run knows, and the masking of them in what it prints.
#include "files/Netrc.h"
#include "model/Secrets.h"

#include <gtest/gtest.h>

TEST(Secrets, EveryFormOfEveryPasswordIsMasked)
{
    Secrets secrets;
    // An empty password has to be left out, because empty text matches at every position.
    secrets.add(""); // no secret
    secrets.add("s3cret");
    secrets.add("s3cret!!");    // longer, and holding the shorter: masked whole
    secrets.add("caf\xe9 b/r"); // Windows-1252 bytes, a blank and a slash
    // Were the shorter password masked first, the longer one would come out as "********!!" and
    // show its ending.
    EXPECT_EQ(secrets.scrub(QStringLiteral("530 Password s3cret!! is wrong; so is s3cret.")),
              QStringLiteral("530 Password ******** is wrong; so is ********."));
    // One password in three spellings: decoded from Windows-1252, its raw bytes read as UTF-8,
    // where the lone E9 turns into a replacement character, and percent-encoded, with E9, 20 and
    // 2F for the letter, the blank and the slash.
    EXPECT_EQ(secrets.scrub(QString::fromUtf8("as shown: caf\u00e9 b/r; as a server read it: ")
                            + QString::fromUtf8("caf\xe9 b/r") + QStringLiteral("; in a URL: caf%E9%20b%2Fr")),
              QStringLiteral("as shown: ********; as a server read it: ********; in a URL: ********"));
    EXPECT_EQ(secrets.scrub(QStringLiteral("nothing secret here")), QStringLiteral("nothing secret here"));
    EXPECT_TRUE(Secrets().isEmpty());
}

TEST(Netrc, ThePasswordsCurlMayTakeForTheHost)
{
    // The passwords are expected in file order. Keywords and host match in any case, and an entry
    // may run over several lines. A password keyword with nothing after it yields no entry, and
    // inside quotes a backslash keeps the next quote as part of the password.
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
    // The blanks, scheme, port and path are dropped and the host is put in lower case.
    EXPECT_EQ(netrcHostOf(" FTPES://Ftp.Example.Net:2121/site "), QStringLiteral("ftp.example.net"));
    // Without a scheme the port must still be cut off.
    EXPECT_EQ(netrcHostOf("127.0.0.1:2121"), QStringLiteral("127.0.0.1"));
}
