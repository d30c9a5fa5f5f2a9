/*
 * Installs, removes and reports the nightly job of one folder by running systemctl or crontab and
 * writing unit files. set(), off() and show() each ask userManagerRuns() first and then work on
 * one of the two backends alone, so a job placed in the other is not looked for. Nothing is
 * remembered between calls: the unit name and the ending of the crontab line both derive from the
 * cleaned folder path, and a later call finds the job again by them. Errors travel back as text,
 * empty meaning success.
 */
#include "state/Schedule.h"

#include "files/FileWrite.h"
#include "files/LineFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Applies to the start and to the finish separately, so one program can hold up the caller for
// about half a minute.
constexpr int ProcessTimeoutMs = 15000;

// Gives "/srv/site/" and "/srv/./site" the same spelling, since unit name and crontab marker are
// compared as text. Symbolic links are not resolved: a folder reached by two paths counts as two.
QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// A word for systemd's command lines: in double quotes, with its specifiers and
// variables written so that they stay text.
QString systemdQuote(const QString &word)
{
    QString w = word;
    // Backslashes are doubled first; the other way round, the backslash set before a quote would
    // be doubled too and the quote would end the word.
    w.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    w.replace(QLatin1Char('%'), QLatin1String("%%")).replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + w + QLatin1Char('"');
}

QString unitFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

// status stays -1 when the program did not start, finish in time or exit normally. error is empty
// exactly when status is 0, so callers may test either.
struct Ran {
    int status = -1;
    QByteArray out;
    QString error;
};

Ran runProgram(const QString &program, const QStringList &args, const QByteArray &input = {}, bool sendInput = false)
{
    QProcess p;
    p.start(program, args);
    Ran r;
    if (!p.waitForStarted(ProcessTimeoutMs)) {
        r.error = QStringLiteral("%1 could not be started: %2").arg(program, p.errorString());
        return r;
    }
    if (sendInput)
        p.write(input);
    // "crontab -" reads to the end of its input; with the channel left open it would wait until
    // the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(ProcessTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.error = QStringLiteral("%1 did not finish.").arg(program);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    if (r.status != 0)
        r.error =
            QStringLiteral("%1 %2 failed: %3")
                .arg(program, args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    return r;
}

// The crontab's lines; a user without one has none.
bool readCrontab(QStringList *lines, QString *error)
{
    const Ran r = runProgram(QStringLiteral("crontab"), {QStringLiteral("-l")});
    if (r.status == 1 && r.out.isEmpty()) { // "no crontab for USER"
        lines->clear();
        return true;
    }
    if (r.status != 0) {
        *error = r.error;
        return false;
    }
    *lines = QString::fromLocal8Bit(r.out).split(QLatin1Char('\n'));
    // The closing newline leaves an empty last element: "a\n" splits into "a" and "". Dropping it
    // lets set() append its line without a gap, and writeCrontab() puts one newline back.
    while (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

QString writeCrontab(const QStringList &lines)
{
    QByteArray text = lines.join(QLatin1Char('\n')).toLocal8Bit();
    if (!text.isEmpty())
        text += '\n';
    return runProgram(QStringLiteral("crontab"), {QStringLiteral("-")}, text, true).error;
}

// The part of a crontab line that names this folder's run.
QString cronMarker(const QString &folder)
{
    // cron ends the command at a bare %, hence the backslash. Callers match the marker against the
    // end of a line, so "/srv/a" does not hit the line of "/srv/a/b", and a line with another time
    // or program path is still found.
    QString quoted = Schedule::shellQuote(cleanFolder(folder));
    quoted.replace(QLatin1Char('%'), QLatin1String("\\%"));
    return QStringLiteral(" run --dir ") + quoted + QStringLiteral(" --scheduled");
}

QString systemctl(const QStringList &args)
{
    return runProgram(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + args).error;
}
} // namespace

namespace Schedule {

// Slashes become "-", so a real "-" has to be escaped to keep the two apart: "/srv/my-site" gives
// "srv-my\x2dsite". The root folder, with nothing left after trimming, is "-". A dot is escaped
// only at the very start.
QString systemdEscapePath(const QString &path)
{
    QString p = QDir::cleanPath(path);
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p.isEmpty())
        return QStringLiteral("-");
    QString out;
    // Escaping goes by UTF-8 byte, not by character: "é" becomes "\xc3\xa9".
    const QByteArray bytes = p.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':'
                           || c == '_' || (c == '.' && i > 0);
        if (c == '/')
            out += QLatin1Char('-');
        else if (plain)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString unitName(const QString &folder)
{
    return QStringLiteral("quorvane-update-") + systemdEscapePath(cleanFolder(folder));
}

QString shellQuote(const QString &word)
{
    QString w = word;
    // sh knows no escape within single quotes, so the quoting is closed, an escaped quote added
    // and the quoting opened again.
    w.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + w + QLatin1Char('\'');
}

Units unitTexts(const QString &program, const QString &folder, QTime at)
{
    const QString dir = cleanFolder(folder);
    QString description = QStringLiteral("Nightly update of the site in ") + dir;
    // systemd expands % in a description too, and a line break in the folder name would end the
    // value and start a new line of the unit.
    description.replace(QLatin1Char('%'), QLatin1String("%%")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Units u;
    // All values go in through one arg() call, which does not search inserted text for
    // placeholders; with chained calls a "%1" within a path would be replaced.
    u.service = QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=oneshot\nExecStart=%2 run --dir %3 "
                               "--scheduled\n")
                    .arg(description, systemdQuote(program), systemdQuote(dir));
    // show() reads the time back from the OnCalendar line, so its form and the pattern there must
    // change together. Persistent makes up for a run missed while the machine was off.
    u.timer = QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\nOnCalendar=*-*-* %2:00\nPersistent=true\n\n"
                             "[Install]\nWantedBy=timers.target\n")
                  .arg(description, at.toString(QStringLiteral("HH:mm")));
    return u;
}

QString cronLine(const QString &program, const QString &folder, QTime at)
{
    const QString dir = cleanFolder(folder);
    if (dir.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\n')))
        return {};
    QString command = shellQuote(program);
    command.replace(QLatin1Char('%'), QLatin1String("\\%"));
    // Minute comes before hour: 03:05 gives "5 3 * * * ". Command and marker are joined on after
    // arg(), so percent signs in them are left alone.
    return QStringLiteral("%1 %2 * * * ").arg(at.minute()).arg(at.hour()) + command + cronMarker(dir);
}

bool userManagerRuns()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Outside a login session, as under cron, the variable may be unset; this is the usual place
    // of the folder.
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(geteuid());
    struct stat st { };
    return ::stat(QFile::encodeName(runtime + QStringLiteral("/systemd/private")).constData(), &st) == 0
           && S_ISSOCK(st.st_mode) && !QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty();
}

// With neither program found, the path beside this one is returned unchecked, so callers still get
// a full path.
QString runnerProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane-update");
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("quorvane-update"));
    return onPath.isEmpty() ? beside : onPath;
}

QString set(const QString &folder, QTime at, const QString &program)
{
    if (!at.isValid())
        return QStringLiteral("The time of day is not valid; give it as HH:MM.");
    if (userManagerRuns()) {
        const Units u = unitTexts(program, folder, at);
        const QString base = QDir(unitFolder()).filePath(unitName(folder));
        if (!QDir().mkpath(unitFolder()))
            return QStringLiteral("Cannot create the folder \"%1\".").arg(unitFolder());
        if (const FileError e = writeFileAtomic(base + QStringLiteral(".service"), u.service.toUtf8()); e.failed())
            return e.text();
        if (const FileError e = writeFileAtomic(base + QStringLiteral(".timer"), u.timer.toUtf8()); e.failed())
            return e.text();
        // The manager must read the new files before enable can act on them.
        if (const QString e = systemctl({QStringLiteral("daemon-reload")}); !e.isEmpty())
            return e;
        return systemctl(
            {QStringLiteral("enable"), QStringLiteral("--now"), unitName(folder) + QStringLiteral(".timer")});
    }
    // Built before the crontab is read, so a folder that cannot be scheduled leaves it untouched.
    const QString line = cronLine(program, folder, at);
    if (line.isEmpty())
        return QStringLiteral("A folder whose name holds a line break cannot be scheduled.");
    QStringList lines;
    QString error;
    if (!readCrontab(&lines, &error))
        return error;
    // Earlier lines of this folder go first, whatever their time or program, so that one remains.
    const QString marker = cronMarker(folder);
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const QString &l) { return l.endsWith(marker); }),
                lines.end());
    lines << line;
    return writeCrontab(lines);
}

QString off(const QString &folder)
{
    if (userManagerRuns()) {
        const QString base = QDir(unitFolder()).filePath(unitName(folder));
        // Disabling a unit that does not exist is an error for systemctl; the test lets off()
        // succeed for a folder that has no timer.
        if (QFileInfo::exists(base + QStringLiteral(".timer"))) {
            // Disabling needs the unit file, so it precedes the removal. If it fails both files
            // stay, and off() can be called again.
            if (const QString e = systemctl(
                    {QStringLiteral("disable"), QStringLiteral("--now"), unitName(folder) + QStringLiteral(".timer")});
                !e.isEmpty())
                return e;
        }
        QFile::remove(base + QStringLiteral(".timer"));
        QFile::remove(base + QStringLiteral(".service"));
        return systemctl({QStringLiteral("daemon-reload")});
    }
    QStringList lines;
    QString error;
    if (!readCrontab(&lines, &error))
        return error;
    const QString marker = cronMarker(folder);
    const qsizetype before = lines.size();
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const QString &l) { return l.endsWith(marker); }),
                lines.end());
    // With no line taken out the crontab is not written, so a user without one does not get an
    // empty one.
    return lines.size() == before ? QString() : writeCrontab(lines);
}

// For systemd the answer comes from the timer file alone, without asking systemctl. A missing file
// leaves on false and sets no error.
State show(const QString &folder)
{
    State s;
    if (userManagerRuns()) {
        const QString name = unitName(folder) + QStringLiteral(".timer");
        s.where = QStringLiteral("systemd timer ") + name;
        const FileRead r = readWholeFile(QDir(unitFolder()).filePath(name));
        static const QRegularExpression calendar(QStringLiteral("^OnCalendar=\\*-\\*-\\* (\\d\\d:\\d\\d)"),
                                                 QRegularExpression::MultilineOption);
        if (const auto m = calendar.match(QString::fromUtf8(r.data)); r.ok && m.hasMatch()) {
            s.on = true;
            s.at = QTime::fromString(m.captured(1), QStringLiteral("HH:mm"));
        }
        return s;
    }
    s.where = QStringLiteral("crontab");
    QStringList lines;
    if (!readCrontab(&lines, &s.error))
        return s;
    const QString marker = cronMarker(folder);
    for (const QString &l : lines) {
        if (!l.endsWith(marker))
            continue;
        const QStringList fields = l.split(QLatin1Char(' '));
        // The first two fields are minute and hour, the reverse of QTime's order. If several lines
        // match, the last one counts.
        s.at = QTime(fields.value(1).toInt(), fields.value(0).toInt());
        s.on = s.at.isValid();
    }
    return s;
}

} // namespace Schedule
