#pragma once
// Where a run with nobody at the screen finds the FTP password: the desktop's password
// store (reached through the user's session bus even from cron), else line 3 of
// settings.dat, else ~/.netrc. Without one it must not log in at all.
#include "model/Text.h"

#include <QObject>
#include <QString>
#include <functional>

class PasswordStore;

struct UnattendedPassword {
    enum class Source { Store, SettingsFile, Netrc, EmptyAllowed, NotNeeded, None };
    Source source = Source::None;
    Text password;      // Store and SettingsFile only; Netrc leaves it to the FTP client
    QString storeError; // why the store gave none, when it could not be asked
};

// Points DBUS_SESSION_BUS_ADDRESS at the user's session bus when it is unset and the
// socket "bus" is in XDG_RUNTIME_DIR or /run/user/UID, as cron starts programs without
// it. Call before the first D-Bus use. Returns the address set (empty: none).
QString useSessionBusOfUser();

// Looks the password up for the working folder's server and login in that order;
// `done` is called once from the event loop. An SFTP server may take a key instead,
// so it never counts as None.
void findUnattendedPassword(PasswordStore &store, const QString &folder, const QObject *context,
                            std::function<void(const UnattendedPassword &)> done);

// The one message of a run that found no password: the three places and how to fill each.
QString noPasswordMessage(const QString &server, const QString &user);
// Where the password was found, in a few words ("the desktop's password store").
QString passwordSourceName(UnattendedPassword::Source source);
