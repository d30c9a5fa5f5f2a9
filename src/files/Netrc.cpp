/*
 * Collects the passwords that a .netrc text holds for one host. netrcPasswords finds and reads the
 * file, then netrcPasswordsIn walks it line by line through lineTokens, carrying from one line to
 * the next which token is due and whether the entry is for the host. netrcHostOf works apart from
 * them: it cuts a lower-case host name out of a server text.
 */
#include "files/Netrc.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <pwd.h>
#include <unistd.h>

namespace {
// The tokens of one line as curl reads them: separated by blanks, tabs and line ends;
// a token in double quotes may hold blanks and the escapes \" \\ \n \r \t.
QList<Text> lineTokens(QByteArrayView line)
{
    QList<Text> tokens;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            ++i;
        // Blanks at the end of the line leave i at n, where line[i] would read past the view.
        if (i >= n)
            break;
        Text token;
        if (line[i] == '"') {
            for (++i; i < n && line[i] != '"'; ++i) {
                char c = line[i];
                // A backslash that ends the line has nothing to escape and stays as it is. An
                // escape other than n, r and t stands for the character itself, so "a\"b" gives
                // a"b.
                if (c == '\\' && i + 1 < n) {
                    c = line[++i];
                    c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                }
                token += c;
            }
            // When the quote is never closed, i becomes n + 1, which the i < n tests still take as
            // the end.
            ++i; // the closing quote
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
                token += line[i++];
        }
        // A quoted "" is added as an empty token, so it still fills the place of a value and the
        // token after it is read as a keyword.
        tokens << token;
    }
    return tokens;
}
} // namespace

QString netrcHostOf(const Text &server)
{
    QString text = QString::fromLatin1(server).trimmed();
    if (const qsizetype sep = text.indexOf(QLatin1String("://")); sep >= 0)
        text = text.mid(sep + 3);
    return QUrl(QStringLiteral("ftp://") + text).host().toLower();
}

QList<Text> netrcPasswordsIn(const Text &netrc, const QString &host)
{
    QList<Text> passwords;
    // Declared outside the line loop, because a keyword may end one line and its value begin the
    // next.
    enum class Expect { Keyword, MachineName, Login, Password, Account } expect = Expect::Keyword;
    bool inMacro = false;
    bool ours = false; // inside an entry for the host, or the default entry
    for (const Text &line : netrc.split('\n')) {
        const QList<Text> tokens = lineTokens(line);
        if (inMacro) {
            // A macro's body runs to the first empty line.
            if (tokens.isEmpty())
                inMacro = false;
            continue;
        }
        if (!tokens.isEmpty() && tokens.first().startsWith('#'))
            continue;
        for (const Text &token : tokens) {
            switch (expect) {
                case Expect::MachineName:
                    ours = QString::fromLatin1(token).compare(host, Qt::CaseInsensitive) == 0;
                    expect = Expect::Keyword;
                    continue;
                case Expect::Password:
                    // ours is judged when the password comes, so the machine name must stand
                    // before it.
                    if (ours && !token.isEmpty() && !passwords.contains(token))
                        passwords << token;
                    expect = Expect::Keyword;
                    continue;
                // The value is passed over unread, so a login called "password" is not taken for
                // the keyword.
                case Expect::Login:
                case Expect::Account: expect = Expect::Keyword; continue;
                case Expect::Keyword: break;
            }
            const Text keyword = token.toLower(); // curl takes keywords in any case
            if (keyword == "machine") {
                expect = Expect::MachineName;
            } else if (keyword == "default") {
                ours = true;
            } else if (keyword == "login") {
                expect = Expect::Login;
            } else if (keyword == "password") {
                expect = Expect::Password;
            } else if (keyword == "account") {
                expect = Expect::Account;
            } else if (keyword == "macdef") {
                inMacro = true;
                break; // the rest of the line names the macro
            }
        }
    }
    return passwords;
}

QList<Text> netrcPasswords(const QString &host)
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd *pw = getpwuid(geteuid()))
            home = QFile::decodeName(pw->pw_dir);
    }
    if (home.isEmpty())
        return {};
    QFile file(QDir(home).filePath(QStringLiteral(".netrc")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 1,048,576 bytes; entries beyond that are not seen.
    return netrcPasswordsIn(file.read(1 << 20), host);
}
