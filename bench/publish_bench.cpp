// The upload of an unchanged site against the time of one log-in, side by side in one
// run, on a local FTP server (pyftpdlib on 127.0.0.1). The site is that of 10,000
// members by size: the 33 pages written as synthetic text of the sizes such a site's
// pages have (about 40 MB in all). Each figure is the median of several rounds, each
// round with a new client, so each pays for its own log-in.
//
//   publish_bench [members] [rounds]     (default 10000 and 7)
#include "net/FileFingerprint.h"
#include "net/FtpClient.h"
#include "run/Uploader.h"
#include "support/ScriptedServices.h"
#include "support/StageRoutes.h"
#include "support/TestFtpServer.h"
#include "support/UploadFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Bytes per member row on each kind of page: the full tables carry every member.
int rowBytes(const QString &name)
{
    if (name == QLatin1String("tavro.htm") || name == QLatin1String("leaders.htm"))
        return 8; // top lists only
    if (name == QLatin1String("tavro.jpg"))
        return 4;
    if (name.startsWith(QLatin1String("stage")))
        return 90;
    return 160; // full rankings, roster, points, difficulty pages
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    ensureCoreApplication();
    const int members = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

    QTemporaryDir work;
    QDir(work.path()).mkpath(QStringLiteral("upload"));
    qint64 total = 0;
    for (const QString &name : allUploadFiles()) {
        QFile f(QDir(work.path()).filePath(QStringLiteral("upload/") + name));
        f.open(QIODevice::WriteOnly);
        QByteArray row(rowBytes(name) - 2, 'x');
        row += "\r\n";
        for (int i = 0; i < members; ++i)
            f.write(row);
        total += f.size();
    }
    TestFtpServer server;
    if (!server.start({})) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    QDir(server.root()).mkpath(QStringLiteral("site"));
    Settings settings;
    settings.Server = QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1();
    settings.Username = server.options().user.toUtf8();
    settings.Password = server.options().password.toUtf8();
    settings.Directory = 1;
    settings.DirectoryText = "site";
    settings.Tavro = settings.Tavro2 = settings.Stage = settings.Diff = 1;
    settings.Leaders = settings.Roster = settings.Points = settings.Pic = 1;

    ScriptedServices ui;
    const auto upload = [&](bool all) {
        Uploader uploader(work.path());
        routeStage(uploader, ui, WindowServices::Bar::Upload);
        uploader.setSendAll(all);
        bool done = false;
        QObject::connect(&uploader, &Uploader::finished, [&] { done = true; });
        QElapsedTimer t;
        t.start();
        uploader.UploadPages(settings);
        waitUntil([&] { return done; }, 600000);
        return t.nsecsElapsed() / 1e6;
    };
    const auto logIn = [&] {
        FtpClient client(work.path());
        client.setURL(settings.Server);
        client.setUserName(settings.Username);
        client.setPassword(settings.Password);
        bool done = false;
        QObject::connect(&client, &FtpClient::finished, [&] { done = true; });
        QElapsedTimer t;
        t.start();
        client.changeDirectory("site");
        waitUntil([&] { return done; }, 60000);
        return t.nsecsElapsed() / 1e6;
    };

    QStringList paths;
    for (const QString &name : allUploadFiles())
        paths << QDir(work.path()).filePath(QStringLiteral("upload/") + name);
    const auto hashAll = [&] {
        QElapsedTimer t;
        t.start();
        fingerprintFiles(paths);
        return t.nsecsElapsed() / 1e6;
    };

    const double first = upload(true); // also fills the manifest
    std::vector<double> logins, hashes, unchanged, everything;
    for (int r = 0; r < rounds; ++r) {
        logins.push_back(logIn());
        hashes.push_back(hashAll());
        unchanged.push_back(upload(false));
        if (r < 3)
            everything.push_back(upload(true));
    }
    const double l = median(logins), h = median(hashes), u = median(unchanged), e = median(everything);
    std::printf("site: %d members, 33 pages, %.1f MB; %d rounds, medians\n", members, total / 1e6, rounds);
    std::printf("  one log-in (CD):            %8.1f ms\n", l);
    std::printf("  SHA-256 of every page:      %8.1f ms\n", h);
    std::printf("  upload, nothing changed:    %8.1f ms   (%.2f log-ins)\n", u, u / l);
    std::printf("  upload, every page (--all): %8.1f ms   (first: %.1f ms)\n", e, first);
    std::printf("  at 10 Mbit/s every page would take about %.0f s on the wire alone\n", total * 8 / 10e6);
    return ui.boxes.isEmpty() ? 0 : 1;
}
