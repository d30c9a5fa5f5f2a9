#include "state/AppState.h"

#include "files/ForcedTimesFile.h"
#include "files/LineFile.h"
#include "files/RosterFile.h"
#include "files/SettingsFile.h"
#include "state/PasswordStore.h"

#include <QFileInfo>
#include <QSet>
#include <tuple>

namespace {
const QString ErrorTitle = QStringLiteral("Error");

const QString RosterMissing =
    QStringLiteral("\"roster.txt\" was not found. File has been created, all member data lost.");
const QString SettingsMissing =
    QStringLiteral("\"settings.dat\" was not found. File has been created, all settings data lost.");
const QString RosterRepaired =
    QStringLiteral("Error in roster.txt. File renamed to faultyroster.txt and new roster file created.");
const QString SettingsRepaired =
    QStringLiteral("Error in settings.dat. File renamed to faultysettings.txt and new settings file created.");
const QString TimesRepaired = QStringLiteral("Error in times.dat. File re-created, forced times data lost.");

// settings.dat's line 3, the password, counting from 0.
constexpr qsizetype PasswordLine = 2;

WindowServices::Question errorNotice(WindowServices::Topic topic, const QString &text)
{
    return {topic, text, ErrorTitle, WindowServices::Icon::Error, WindowServices::Buttons::Ok};
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Temporary files of saves a crash or a kill cut short: the old files they were to
// replace are whole, so the leftovers hold nothing needed.
void removeStaleSaves(const Workspace &w)
{
    QStringList dataFiles;
    for (const QString &path : {w.roster(), w.settings(), w.invalidChars(), w.times(), w.stats(), w.errors(),
                                w.faultyRoster(), w.faultySettings(), w.faultyTimes()})
        dataFiles << nameOf(path);
    dataFiles << QStringLiteral("trusted-certificates.txt") << QStringLiteral("upload-manifest.txt")
              << QStringLiteral("run-report.txt") << QStringLiteral("records-history.txt");
    removeStaleTemporaryFiles(w.folder(), dataFiles);
    removeStaleTemporaryFiles(w.file(QStringLiteral("download")), {QStringLiteral("*.html"), QStringLiteral("*.txt")},
                              true);
    removeStaleTemporaryFiles(w.file(QStringLiteral("upload")), {QStringLiteral("*.htm")});
    removeStaleTemporaryFiles(w.file(QStringLiteral("templates")), {QStringLiteral("*.html")});
}
} // namespace

// What one LoadAll has learnt: the files it gave up on (they are neither reported
// nor repaired again when the load starts over) and what it has to tell about them.
struct AppState::LoadRun {
    QSet<QString> givenUp;
    QSet<QString> repaired;
    QStringList problems;
    bool passwordFromStore = false;
    std::optional<ReadAhead> ahead; // good for the first read of the roster only

    // roster.txt read and parsed, from what was read ahead when that still holds.
    std::pair<FileRead, std::optional<MemberTable>> readRoster(const QString &path)
    {
        if (std::optional<ReadAhead> a = std::exchange(ahead, std::nullopt); a && a->roster.ok && repaired.isEmpty())
            return {std::move(a->roster), std::move(a->table)};
        return readRosterTable(path);
    }

    bool gaveUp(const QString &path) const { return givenUp.contains(nameOf(path)); }
    void giveUp(const QString &path, const QString &problem)
    {
        givenUp.insert(nameOf(path));
        problems << problem;
    }
    // A repair of a file already repaired in this load would go round in circles.
    bool mayRepair(const QString &path)
    {
        if (!repaired.contains(nameOf(path))) {
            repaired.insert(nameOf(path));
            return true;
        }
        giveUp(path, QStringLiteral("%1 was repaired but still cannot be read.").arg(nameOf(path)));
        return false;
    }
};

AppState::AppState(const QString &workingFolder, PasswordStore *store, QObject *parent)
    : QObject(parent), m_workspace(workingFolder), m_store(store), m_stats(unknownStats())
{ }

AppState::ReadAhead AppState::readAhead(const Workspace &w)
{
    removeStaleSaves(w);
    ReadAhead ahead;
    std::tie(ahead.roster, ahead.table) = readRosterTable(w.roster());
    return ahead;
}

std::function<RunSource::ReloadApply()> AppState::reloadReader()
{
    return [workspace = m_workspace, self = QPointer<AppState>(this)]() -> ReloadApply {
        auto ahead = std::make_shared<ReadAhead>(readAhead(workspace));
        // Called on this object's thread, where a QPointer may be read.
        return [self, ahead](WindowServices &ui) {
            if (self)
                self->LoadAll(ui, std::move(*ahead));
        };
    };
}

void AppState::LoadAll(WindowServices &ui)
{
    removeStaleSaves(m_workspace);
    loadAll(ui, std::nullopt);
}

void AppState::LoadAll(WindowServices &ui, ReadAhead ahead)
{
    loadAll(ui, std::move(ahead));
}

void AppState::loadAll(WindowServices &ui, std::optional<ReadAhead> ahead)
{
    LoadRun run;
    run.ahead = std::move(ahead);
    m_repairs.clear();
    // Every repair mends one of four files and each file is mended at most once, so
    // the load settles within five passes; the bound only guards against surprises.
    for (int pass = 0; pass < 8 && !loadPass(ui, run); ++pass) { }
    if (!run.problems.isEmpty())
        ui.tell(errorNotice(
            WindowServices::Topic::StartUp,
            QStringLiteral("Some data files could not be created or repaired:\n\n%1\n\nThe program "
                           "goes on without them. Once the working folder \"%2\" and its files can "
                           "be read and written, start the program again.")
                .arg(run.problems.join(QLatin1Char('\n')), QDir::toNativeSeparators(m_workspace.folder()))));
    m_savedSettings = m_settings;
    emit membersReloaded();
    emit settingsLoaded();
    emit forcedTimesChanged();
    emit statsChanged();
    if (run.passwordFromStore && m_settings.Password.isEmpty())
        readPasswordFromStore(ui);
}

// One pass of the load. False when a repair was made and the load must start over.
bool AppState::loadPass(WindowServices &ui, LoadRun &run)
{
    const Workspace &w = m_workspace;
    // Told, not asked: the load goes on while the boxes wait their turn.
    const auto show = [&ui](const QString &text) { ui.tell(errorNotice(WindowServices::Topic::StartUp, text)); };

    // 1. Existence checks. The file is created before its message, so that the
    // message is only shown when it is true.
    const std::pair<QString, QString> required[] = {
        {w.roster(), RosterMissing}, {w.settings(), SettingsMissing}, {w.invalidChars(), {}}, {w.times(), {}}};
    for (const auto &[path, message] : required) {
        if (run.gaveUp(path) || pathExists(path))
            continue;
        if (const QString why = writeFileAtomic(path, {}).reason(); !why.isEmpty()) {
            run.giveUp(path, QStringLiteral("%1 was not found and could not be created: %2.").arg(nameOf(path), why));
            continue;
        }
        if (!message.isEmpty())
            show(message);
    }

    // 2. Roster (R1).
    m_members.clear();
    if (!run.gaveUp(w.roster())) {
        auto [r, table] = run.readRoster(w.roster());
        if (table) {
            m_members = std::move(*table);
        } else if (!r.ok) {
            // What cannot be read cannot be copied either: leave it alone.
            run.giveUp(w.roster(),
                       QStringLiteral("roster.txt could not be read and was left as it is. %1").arg(r.error.text()));
        } else if (run.mayRepair(w.roster())) {
            QString why = writeFileAtomic(w.faultyRoster(), copyLineForLine(r.data)).reason();
            if (!why.isEmpty()) {
                run.giveUp(w.roster(), QStringLiteral("roster.txt is faulty and could not be set aside as "
                                                      "faultyroster.txt (%1), so it was left as it is.")
                                           .arg(why));
            } else if (why = writeFileAtomic(w.roster(), {}).reason(); !why.isEmpty()) {
                run.giveUp(w.roster(), QStringLiteral("roster.txt is faulty; it was copied to faultyroster.txt "
                                                      "but could not be emptied: %1.")
                                           .arg(why));
            } else {
                m_repairs.append({nameOf(w.roster()), nameOf(w.faultyRoster())});
                show(RosterRepaired);
                return false;
            }
        }
    }

    // 3. Settings (R2). A 0-byte file leaves every control as it is.
    if (!run.gaveUp(w.settings())) {
        const FileRead r = readDataFile(w.settings());
        if (!r.ok) {
            run.giveUp(w.settings(),
                       QStringLiteral("settings.dat could not be read and was left as it is. %1").arg(r.error.text()));
        } else {
            const SettingsRead read = applySettingsFile(r.data, m_settings);
            run.passwordFromStore = read.ok && !read.empty && !read.hadClearPassword;
            if (!read.ok && run.mayRepair(w.settings())) {
                // The copy never holds the password in clear, and the new file keeps
                // the values read before the faulty line.
                QString why = writeFileAtomic(w.faultySettings(), copyLineForLine(r.data, PasswordLine)).reason();
                if (!why.isEmpty()) {
                    run.giveUp(w.settings(), QStringLiteral("settings.dat is faulty and could not be set aside as "
                                                            "faultysettings.txt (%1), so it was left as it is.")
                                                 .arg(why));
                } else if (why = writeFileAtomic(w.settings(), formatSettings(m_settings)).reason(); !why.isEmpty()) {
                    run.giveUp(w.settings(), QStringLiteral("settings.dat is faulty; it was copied to "
                                                            "faultysettings.txt but could not be written anew: %1.")
                                                 .arg(why));
                } else {
                    // Only a password the file held goes to the store here; an
                    // empty one must not wipe what the store keeps.
                    storePassword(ui, false);
                    m_repairs.append({nameOf(w.settings()), nameOf(w.faultySettings())});
                    show(SettingsRepaired);
                    return false;
                }
            }
        }
    }

    // 4. Forced times (R3).
    if (!run.gaveUp(w.times())) {
        QString error;
        switch (readForcedTimes(&error)) {
            case ReadOutcome::Ok: break;
            case ReadOutcome::Unreadable:
                run.giveUp(w.times(),
                           QStringLiteral("times.dat could not be read and was left as it is. %1").arg(error));
                break;
            case ReadOutcome::Faulty: {
                if (!run.mayRepair(w.times()))
                    break;
                // Kept whole before it is emptied, so the forced times can still be
                // mended by hand.
                const FileRead faulty = readDataFile(w.times());
                if (const QString why =
                        faulty.ok ? writeFileAtomic(w.faultyTimes(), faulty.data).reason() : faulty.error.text();
                    !why.isEmpty()) {
                    run.giveUp(w.times(), QStringLiteral("times.dat is faulty and could not be set aside as "
                                                         "faultytimes.txt (%1), so it was left as it is.")
                                              .arg(why));
                    break;
                }
                if (const QString why = writeFileAtomic(w.times(), {}).reason(); !why.isEmpty()) {
                    run.giveUp(w.times(), QStringLiteral("times.dat is faulty; it was copied to faultytimes.txt "
                                                         "but could not be emptied: %1.")
                                              .arg(why));
                    break;
                }
                m_repairs.append({nameOf(w.times()), nameOf(w.faultyTimes())});
                show(TimesRepaired);
                return false;
            }
        }
    } else {
        m_forced.clear();
        m_forcedLines.clear();
    }

    // 5. Statistics (R4, silent): a file that does not read as 5 lines is rewritten.
    m_stats = unknownStats();
    if (!run.gaveUp(w.stats())) {
        const FileRead r = readDataFile(w.stats());
        const std::optional<Stats> stats = r.ok ? parseStats(r.data) : std::nullopt;
        if (stats) {
            m_stats = *stats;
        } else if (run.mayRepair(w.stats())) {
            if (const QString why = writeFileAtomic(w.stats(), formatStats(unknownStats())).reason(); !why.isEmpty())
                run.giveUp(w.stats(), QStringLiteral("stats.dat could not be written: %1.").arg(why));
            else
                return false;
        }
    }
    return true;
}

AppState::ReadOutcome AppState::readForcedTimes(QString *error)
{
    m_forced.clear();
    m_forcedLines.clear();
    const FileRead r = readDataFile(m_workspace.times());
    if (!r.ok) {
        *error = r.error.text();
        return ReadOutcome::Unreadable;
    }
    // More forced times than the program holds is no fault of the file: it is left
    // as it is, never set aside and emptied.
    if (forcedTimesOverCap(r.data)) {
        *error = QStringLiteral("It holds more than %1 forced times.").arg(MaxForcedTimes);
        return ReadOutcome::Unreadable;
    }
    std::optional<ForcedTable> table = parseForcedTable(r.data);
    if (!table)
        return ReadOutcome::Faulty;
    m_forced = std::move(*table);
    m_forcedLines = forcedListLines(m_forced);
    return ReadOutcome::Ok;
}

void AppState::releaseMembers()
{
    // The member lists show nothing until the reload; the tabs that show them are
    // locked while the run goes on.
    MemberTable().swap(m_members);
    emit membersReloaded();
}

bool AppState::RefreshForcedTimes()
{
    QString error;
    const bool ok = readForcedTimes(&error) == ReadOutcome::Ok;
    emit forcedTimesChanged();
    return ok;
}

QString AppState::forcedCaption() const
{
    return ::forcedCaption(int(m_forced.size()));
}

void AppState::setSettings(const Settings &settings)
{
    m_settings = settings;
}

bool AppState::SaveSettings(WindowServices &ui)
{
    if (const QString error = writeSettingsFile(m_workspace.settings(), m_settings); !error.isEmpty()) {
        ui.tell(errorNotice(WindowServices::Topic::Notice,
                            QStringLiteral("The settings could not be saved.\n%1").arg(error)));
        return false;
    }
    m_savedSettings = m_settings;
    storePassword(ui, true);
    return true;
}

bool AppState::settingsUnsaved() const
{
    // Compared as the file would hold them: a directory the file leaves out does not count.
    return formatSettings(m_settings) != formatSettings(m_savedSettings)
           || m_settings.Password != m_savedSettings.Password;
}

void AppState::readPasswordFromStore(WindowServices &ui)
{
    if (!m_store)
        return;
    ++m_passwordReadsPending;
    ++m_passwordJobsPending;
    WindowServices *services = &ui;
    m_store->read(PasswordStore::keyFor(m_workspace.folder()), this, [this, services](const PasswordResult &r) {
        --m_passwordReadsPending;
        // Typed in meanwhile, or come from elsewhere: the live password wins.
        if (r.status == PasswordResult::Ok && m_settings.Password.isEmpty() && !r.password.isEmpty()) {
            m_settings.Password = fromDisplay(r.password);
            if (m_savedSettings.Password.isEmpty())
                m_savedSettings.Password = m_settings.Password; // what the store holds
            emit passwordChanged();
        }
        storeAnswered(*services, r,
                      QStringLiteral("The FTP password could not be read from the desktop's "
                                     "password store: %1"));
    });
}

void AppState::storePassword(WindowServices &ui, bool removeWhenEmpty)
{
    if (!m_store || (m_settings.Password.isEmpty() && !removeWhenEmpty))
        return;
    ++m_passwordJobsPending;
    WindowServices *services = &ui;
    auto done = [this, services](const PasswordResult &r) {
        storeAnswered(*services, r,
                      QStringLiteral("The FTP password could not be saved in the desktop's "
                                     "password store: %1"));
    };
    const QString key = PasswordStore::keyFor(m_workspace.folder());
    if (m_settings.Password.isEmpty())
        m_store->remove(key, this, done); // an emptied box must not come back from the store
    else
        m_store->write(key, toDisplay(m_settings.Password), this, done);
}

void AppState::reportStoreUnavailable(WindowServices &ui, const QString &why)
{
    // Said once a session; the password then lives in memory only, never in clear
    // in a file.
    if (std::exchange(m_storeUnavailableReported, true))
        return;
    const QString text = m_storeUnavailableText.isEmpty()
                             ? QStringLiteral("The desktop's password store cannot be reached (%1).\nThe FTP password "
                                              "is kept only while the program runs and is not saved anywhere.")
                             : m_storeUnavailableText;
    ui.tell({WindowServices::Topic::Password, text.arg(why), QStringLiteral("Password"), WindowServices::Icon::Warning,
             WindowServices::Buttons::Ok});
}

void AppState::storeAnswered(WindowServices &ui, const PasswordResult &r, const QString &failure)
{
    --m_passwordJobsPending;
    if (r.status == PasswordResult::Unavailable) {
        reportStoreUnavailable(ui, r.error);
    } else if (r.status == PasswordResult::Failed) {
        ui.tell(errorNotice(WindowServices::Topic::Password, failure.arg(r.error)));
    }
    if (m_passwordJobsPending == 0)
        emit passwordJobsDone();
}

// Compiled with this unit, so linking AppState does not pull every other moc of the core.
#include "moc_AppState.cpp"
