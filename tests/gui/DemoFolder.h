#pragma once
// A demo working folder for the window's tests, made by the real command-line program
// as a keeper would make one: the window's tests stay on the window's side.
#include <QProcess>
#include <QString>

inline QString makeDemoFolder(const QString &folder)
{
    QProcess demo;
    demo.start(QStringLiteral(QUORVANE_CLI), {QStringLiteral("demo"), folder});
    if (!demo.waitForFinished(60000))
        return QStringLiteral("quorvane-update demo did not finish");
    if (demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0)
        return QString::fromLocal8Bit(demo.readAllStandardError()).trimmed();
    return {};
}
