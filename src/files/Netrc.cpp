/*
 * Finds passwords in netrc text and adds or replaces an entry in it. Two parsers share one
 * tokenizer: one collects every password that could apply to a host, the other builds entries with
 * the lines they span, for lookup by login and for rewriting. Both keep their state from line to
 * line, since an entry may spread over several. Only netrcPasswords opens the file; the rest work
 * on text given by the caller, and a changed text is returned, not saved.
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
        if (i >= n)
            break;
        Text token;
        // A quote is special only at the start of a token. Two quotes with nothing between them
        // still give a token, an empty one.
        if (line[i] == '"') {
            for (++i; i < n && line[i] != '"'; ++i) {
                char c = line[i];
                if (c == '\\' && i + 1 < n) {
                    c = line[++i];
                    // After a backslash, a character other than n, r or t stands for itself, which
                    // covers the quote and the backslash.
                    c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                }
                token += c;
            }
            // With no closing quote the token ends with the line and i passes n; the loop
            // conditions allow for that.
            ++i; // the closing quote
        } else {
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
                token += line[i++];
        }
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
    // QUrl finds a host only after a scheme, so one is put in front whatever the server text had.
    // "Files:2121/pub" gives "files", without port or path.
    return QUrl(QStringLiteral("ftp://") + text).host().toLower();
}

QList<Text> netrcPasswordsIn(const Text &netrc, const QString &host)
{
    QList<Text> passwords;
    // What the next token means. It outlives the line, so a name or password may stand on the line
    // after its keyword.
    enum class Expect { Keyword, MachineName, Login, Password, Account } expect = Expect::Keyword;
    bool inMacro = false;
    bool ours = false; // inside an entry for the host, or the default entry
    for (const Text &line : netrc.split('\n')) {
        const QList<Text> tokens = lineTokens(line);
        // Tested before comments and keywords, since a macro body may hold words such as
        // "machine". A line with only a CR has no tokens and ends the body too.
        if (inMacro) {
            // A macro's body runs to the first empty line.
            if (tokens.isEmpty())
                inMacro = false;
            continue;
        }
        // Only a line's first token can start a comment; a password later in the line may begin
        // with #.
        if (!tokens.isEmpty() && tokens.first().startsWith('#'))
            continue;
        for (const Text &token : tokens) {
            switch (expect) {
                case Expect::MachineName:
                    // Each machine name sets this afresh, which also ends a preceding default
                    // entry.
                    ours = QString::fromLatin1(token).compare(host, Qt::CaseInsensitive) == 0;
                    expect = Expect::Keyword;
                    continue;
                case Expect::Password:
                    // Logins are ignored here, so one host may give several passwords. Each is
                    // listed once, in file order.
                    if (ours && !token.isEmpty() && !passwords.contains(token))
                        passwords << token;
                    expect = Expect::Keyword;
                    continue;
                // The value is consumed unread, so that a login called "password" is not taken for
                // a keyword.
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
    QFile file(netrcPath());
    // An absent file is no error: the result is just empty, as it is when no home folder was
    // found.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most the first 1,048,576 bytes are looked at.
    return netrcPasswordsIn(file.read(1 << 20), host);
}

namespace {
// One "machine" or "default" entry, with the lines it spans.
struct NetrcEntry {
    bool isDefault = false;
    Text machine, login, password;
    qsizetype firstLine = 0, lastLine = 0;
    bool ownsLines = true; // no other entry starts or ends on its lines
};

QList<NetrcEntry> netrcEntries(const QList<Text> &lines)
{
    QList<NetrcEntry> entries;
    enum class Expect { Keyword, MachineName, Login, Password, Skip } expect = Expect::Keyword;
    bool inMacro = false;
    // Points into entries, where an append may move the elements. It is therefore cleared at each
    // new entry and set again after the append.
    NetrcEntry *current = nullptr;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QList<Text> tokens = lineTokens(lines[n]);
        if (inMacro) {
            inMacro = !tokens.isEmpty();
            continue;
        }
        if (!tokens.isEmpty() && tokens.first().startsWith('#'))
            continue;
        for (qsizetype t = 0; t < tokens.size(); ++t) {
            const Text &token = tokens[t];
            // The name, login and password states are entered only with a current entry, and
            // current is cleared only in the Keyword state, so these cases need no null test.
            switch (expect) {
                case Expect::MachineName: current->machine = token; break;
                case Expect::Login: current->login = token; break;
                case Expect::Password: current->password = token; break;
                case Expect::Skip: break;
                case Expect::Keyword: {
                    const Text keyword = token.toLower();
                    if (keyword == "machine" || keyword == "default" || keyword == "macdef") {
                        // In "machine a password b machine c" the second machine stands on the
                        // first entry's last line, so the first does not own its lines; the second
                        // does not either, as it is not the line's first token.
                        if (current && current->lastLine == n)
                            current->ownsLines = false;
                        current = nullptr;
                    }
                    if (keyword == "machine" || keyword == "default") {
                        entries.append(NetrcEntry{});
                        current = &entries.last();
                        current->isDefault = keyword == "default";
                        current->firstLine = n;
                        current->ownsLines = t == 0;
                        expect = current->isDefault ? Expect::Keyword : Expect::MachineName;
                        current->lastLine = n;
                        continue;
                    }
                    if (keyword == "macdef") {
                        inMacro = true; // its body runs from the next line to an empty one
                        break;
                    }
                    // Any other word, "account" included, has its value skipped. Outside an entry
                    // nothing is expected, so stray words are passed over one at a time.
                    if (current)
                        expect = keyword == "login"      ? Expect::Login
                                 : keyword == "password" ? Expect::Password
                                                         : Expect::Skip;
                    if (current)
                        current->lastLine = n;
                    continue;
                }
            }
            // The span grows only with tokens of the entry, so blank or comment lines after it
            // stay outside.
            if (current)
                current->lastLine = n;
            expect = Expect::Keyword;
            // The break in the macdef branch leaves only the switch; this one leaves the line, so
            // the macro's name is not read as a keyword.
            if (inMacro)
                break;
        }
    }
    return entries;
}

bool isEntryFor(const NetrcEntry &e, const QString &host, const Text &login)
{
    // Host names match in any letter case, logins exactly. A default entry never matches, so an
    // edit cannot overwrite it.
    return !e.isDefault && QString::fromLatin1(e.machine).compare(host, Qt::CaseInsensitive) == 0 && e.login == login;
}

// A token as curl reads it back: quoted when it holds a blank, a quote or a backslash.
Text netrcToken(const Text &value)
{
    static const QByteArrayView special(" \t\r\n\"\\");
    // An empty value must be written as two quotes: left bare, it would vanish and the next
    // keyword would be read as the value.
    bool plain = !value.isEmpty();
    for (char c : value)
        plain = plain && !special.contains(c);
    if (plain)
        return value;
    Text quoted = "\"";
    for (char c : value) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default: quoted += c;
        }
    }
    return quoted + '"';
}
} // namespace

Text netrcPasswordFor(const Text &netrc, const QString &host, const Text &login)
{
    const QList<NetrcEntry> entries = netrcEntries(netrc.split('\n'));
    // An entry naming the host wins over a default one wherever they stand in the file. The first
    // match decides, even if it has no password.
    for (const NetrcEntry &e : entries)
        if (isEntryFor(e, host, login))
            return e.password;
    for (const NetrcEntry &e : entries)
        if (e.isDefault && e.login == login)
            return e.password;
    return {};
}

Text netrcWithEntry(const Text &netrc, const QString &host, const Text &login, const Text &password, QString *error)
{
    // Splitting and joining at LF leaves a CR on its line, so lines outside the replaced entry
    // come back byte for byte.
    QList<Text> lines = netrc.split('\n');
    const Text line =
        "machine " + netrcToken(host.toLatin1()) + " login " + netrcToken(login) + " password " + netrcToken(password);
    for (const NetrcEntry &e : netrcEntries(lines)) {
        if (!isEntryFor(e, host, login))
            continue;
        // Removing the span would take the neighbour's tokens with it, so the change is refused.
        // The empty result marks this even without an error pointer, since a successful result
        // contains at least the new line.
        if (!e.ownsLines) {
            if (error)
                *error = QStringLiteral("The entry for %1 in ~/.netrc shares a line with another entry; change it "
                                        "by hand.")
                             .arg(host);
            return {};
        }
        // Read before the removal, while lastLine is still a valid index.
        const bool crlf = lines[e.lastLine].endsWith('\r');
        lines.remove(e.firstLine, e.lastLine - e.firstLine + 1);
        lines.insert(e.firstLine, crlf ? line + '\r' : line);
        return lines.join('\n');
    }
    Text out = netrc;
    // Without this a last line lacking its line end would run into the new entry.
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
    return out + line + '\n';
}

QString netrcPath()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // The account database is asked only when HOME is unset or empty, and for the effective
        // user. If that fails too, the path is empty.
        if (const passwd *pw = getpwuid(geteuid()))
            home = QFile::decodeName(pw->pw_dir);
    }
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".netrc"));
}
