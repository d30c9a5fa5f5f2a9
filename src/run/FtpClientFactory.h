#pragma once
// The one place an FTP client is made for the settings: the upload and the connection
// test (the window's "Test Connection" and `check`) reach the server the same way.
#include "model/Settings.h"

#include <QString>
#include <memory>

class FtpClient;
class LoginBudget;

// How a front end reaches servers, beside what settings.dat says.
struct FtpClientOptions {
    QString caFile;                      // certificates issued by these authorities count as trusted too
    QString sshFolder;                   // SFTP: known_hosts and the user's keys (empty: ~/.ssh)
    bool netrcFallback = false;          // without a password, the login may come from ~/.netrc
    std::shared_ptr<LoginBudget> logins; // the run's log-ins (null: no limit)
};

// A client for the settings' server, account and upload mode. error is set to why the
// server text cannot be used (empty: it can); the client is made either way, and its
// commands then fail with that reason. The caller owns the client.
FtpClient *makeFtpClient(const QString &workingFolder, const Settings &settings, const FtpClientOptions &options,
                         QString &error);
