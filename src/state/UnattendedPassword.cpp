/*
 * Settles which source supplies the password of an unattended run and words the result for the
 * operator. useSessionBusOfUser() alters the environment of the whole process, so that a store
 * reached over D-Bus can be found. findUnattendedPassword() reads settings.dat, then asks the
 * store and makes its choice in the store's callback. The outcome names a source even where it
 * carries no password, and passwordSourceName() and noPasswordMessage() put that into words.
 */
#include "state/UnattendedPassword.h"

#include "files/LineFile.h"
#include "files/Netrc.h"
#include "files/SettingsFile.h"
#include "files/Workspace.h"
#include "model/Settings.h"
#include "state/PasswordStore.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A socket of this user's: another user's bus is never spoken to.
bool isOwnSocket(const QString &path)
{
    // stat() follows links, so type and owner are those of the socket itself; a path that does not
    // exist gives false.
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

bool isSsh(const Text &server)
{
    return QString::fromLatin1(server).trimmed().startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive);
}
} // namespace

QString useSessionBusOfUser()
{
    // An address already set is kept. The empty result therefore also stands for "nothing had to
    // be done", not just for "no bus found".
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return {};
    QStringList candidates;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        candidates << runtime + QStringLiteral("/bus");
    candidates << QStringLiteral("/run/user/%1/bus").arg(geteuid());
    for (const QString &socket : candidates) {
        if (isOwnSocket(socket)) {
            const QString address = QStringLiteral("unix:path=") + socket;
            qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
            return address;
        }
    }
    return {};
}

void findUnattendedPassword(PasswordStore &store, const QString &folder, const QObject *context,
                            std::function<void(const UnattendedPassword &)> done)
{
    const Workspace ws(folder);
    Settings settings;
    applySettingsFile(readWholeFile(ws.settings()).data, settings);
    // settings and done are captured by value because the callback can run after this function has
    // returned.
    store.read(PasswordStore::keyFor(folder), context, [settings, done](const PasswordResult &r) {
        UnattendedPassword found;
        // Kept even when a later place supplies the password, so the caller can still report the
        // store's trouble.
        if (r.status == PasswordResult::Unavailable || r.status == PasswordResult::Failed)
            found.storeError = r.error;
        // An empty password in the store counts as none and the search goes on.
        if (r.status == PasswordResult::Ok && !r.password.isEmpty()) {
            found.source = UnattendedPassword::Source::Store;
            found.password = fromDisplay(r.password);
        } else if (!settings.Password.isEmpty()) {
            found.source = UnattendedPassword::Source::SettingsFile;
            found.password = settings.Password;
        } else if (!netrcPasswordFor(readWholeFile(netrcPath()).data, netrcHostOf(settings.Server), settings.Username)
                        .isEmpty()) {
            // The password stays unset here; the lookup only proves that an entry for this host
            // and login exists.
            found.source = UnattendedPassword::Source::Netrc;
        } else if (settings.EmptyPassword == 1) {
            // Reached only after all three places gave nothing, so a password that was found
            // outranks this setting.
            found.source = UnattendedPassword::Source::EmptyAllowed;
        } else if (isSsh(settings.Server)) {
            // Comes last for the same reason: a password found for an SFTP server is used before a
            // key is relied on.
            found.source = UnattendedPassword::Source::NotNeeded;
        }
        done(found);
    });
}

QString noPasswordMessage(const QString &server, const QString &user)
{
    // Without a server or login the capital words HOST and USER stand in, so the sample line still
    // shows what to fill in.
    return QStringLiteral(
               "No FTP password was found, so the run did not log in. An unattended run looks in three places:\n"
               "  1. the desktop's password store: save the password on the Settings tab of the window (the store "
               "is reached through your session bus; it must be unlocked while you are logged in);\n"
               "  2. line 3 of settings.dat: the password in clear text (keep the file private);\n"
               "  3. ~/.netrc: a line \"machine %1 login %2 password PASSWORD\" in a file only you can read "
               "(chmod 600), which \"Unattended Runs...\" on the Settings tab can write for you.\n"
               "A server that really takes an empty password: add the line \"emptypassword=1\" at the end of "
               "settings.dat.")
        .arg(server.isEmpty() ? QStringLiteral("HOST") : server, user.isEmpty() ? QStringLiteral("USER") : user);
}

QString passwordSourceName(UnattendedPassword::Source source)
{
    // Without a default label, compilers can warn when a new source has no text here.
    switch (source) {
        case UnattendedPassword::Source::Store: return QStringLiteral("the desktop's password store");
        case UnattendedPassword::Source::SettingsFile: return QStringLiteral("line 3 of settings.dat");
        case UnattendedPassword::Source::Netrc: return QStringLiteral("~/.netrc");
        case UnattendedPassword::Source::EmptyAllowed:
            return QStringLiteral("none needed: settings.dat says the server takes an empty password");
        case UnattendedPassword::Source::NotNeeded: return QStringLiteral("none needed for an SFTP key");
        case UnattendedPassword::Source::None: break;
    }
    return QStringLiteral("nowhere");
}
