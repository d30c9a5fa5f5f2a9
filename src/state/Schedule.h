#pragma once
// A nightly unattended run of one working folder: a systemd user timer where a user
// manager runs, else one line of the user's crontab. The command run is
// "quorvane-update run --dir FOLDER --scheduled", the folder quoted for the place it
// is written in.
#include <QString>
#include <QTime>

namespace Schedule {

struct State {
    bool on = false;
    QTime at;      // when on
    QString where; // "systemd timer NAME" or "crontab", for the operator
    QString error; // why it could not be found out
};

// The folder as `systemd-escape --path` writes it.
QString systemdEscapePath(const QString &path);
// The units' name without suffix: "quorvane-update-" and the escaped folder.
QString unitName(const QString &folder);
// A word for sh: in single quotes, each quote written as '\''.
QString shellQuote(const QString &word);

struct Units {
    QString service, timer;
};
Units unitTexts(const QString &program, const QString &folder, QTime at);
// The crontab line, or empty when the folder cannot stand on one line.
QString cronLine(const QString &program, const QString &folder, QTime at);

// A systemd user manager runs for this user (its private socket is there).
bool userManagerRuns();
// The program the schedule starts: quorvane-update beside this program, else on PATH.
QString runnerProgram();

// Sets the nightly run (replacing an earlier one of the folder); returns the error or
// empty. Removes it with off(). The other lines of the crontab are kept.
QString set(const QString &folder, QTime at, const QString &program = runnerProgram());
QString off(const QString &folder);
State show(const QString &folder);

} // namespace Schedule
