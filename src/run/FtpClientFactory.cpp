/*
 * Makes a client and applies the options and the settings to it, leaving the server address for
 * last; an empty CA file or SSH folder leaves the client's own default in place.
 */
#include "run/FtpClientFactory.h"

#include "net/FtpClient.h"

FtpClient *makeFtpClient(const QString &workingFolder, const Settings &settings, const FtpClientOptions &options,
                         QString &error)
{
    auto *client = new FtpClient(workingFolder);
    if (!options.caFile.isEmpty())
        client->setCertificateAuthorities(options.caFile);
    if (!options.sshFolder.isEmpty())
        client->setSshFolder(options.sshFolder);
    client->setNetrcFallback(options.netrcFallback);
    client->setLoginBudget(options.logins);
    client->setDirectNames(settings.DirectNames == 1);
    client->setUserName(settings.Username);
    client->setPassword(settings.Password);
    // The client is returned even when error is filled, and it has no parent, so the caller has to
    // dispose of it either way.
    error = client->setURL(settings.Server);
    return client;
}
