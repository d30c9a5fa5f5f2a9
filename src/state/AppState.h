#pragma once
// The program's data between runs: the roster, the forced times, the live settings
// (the values of the Settings controls) and the last run's statistics. The window
// binds its widgets to it; it does all file work itself.
#include "files/LineFile.h"
#include "files/StatsFile.h"
#include "files/Workspace.h"
#include "model/ForcedTime.h"
#include "model/MemberRecord.h"
#include "model/Settings.h"
#include "run/RunSource.h"
#include "run/WindowServices.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class PasswordStore;
struct PasswordResult;

class AppState : public QObject, public RunSource
{
    Q_OBJECT
public:
    // store may be null: then the password lives in memory only. The WindowServices
    // given to LoadAll and SaveSettings must outlive this object: the password store
    // answers later and may have something to tell.
    AppState(const QString &workingFolder, PasswordStore *store, QObject *parent = nullptr);

    const Workspace &workspace() const override { return m_workspace; }

    // What LoadAll reads first, read ahead of it (on any thread): the leftovers of cut
    // saves removed, and roster.txt read and parsed.
    struct ReadAhead {
        FileRead roster; // the bytes only of a faulty roster
        std::optional<MemberTable> table;
    };
    static ReadAhead readAhead(const Workspace &workspace);

    // Start-up load and reload: existence checks, roster, settings, forced times,
    // statistics, with the repairs of unreadable files. Never fails; a file it cannot
    // create or repair is reported once and left out.
    void LoadAll(WindowServices &ui);
    // The same over what readAhead found, as long as no repair made it stale.
    void LoadAll(WindowServices &ui, ReadAhead ahead);
    std::function<ReloadApply()> reloadReader() override;
    void releaseMembers() override;

    MemberTable &members() { return m_members; }
    const MemberTable &members() const override { return m_members; }

    // Rereads times.dat into the table, the list lines and the caption.
    // Returns false when the file is faulty (start-up repairs it).
    bool RefreshForcedTimes();
    const QStringList &forcedLines() const { return m_forcedLines; }
    QString forcedCaption() const;

    // The live settings, as the controls hold them.
    const Settings &settings() const override { return m_settings; }
    void setSettings(const Settings &settings);
    // Writes settings.dat from the live settings and the password into the store.
    // A failure is reported to the operator through ui.
    bool SaveSettings(WindowServices &ui);
    // The live settings differ from what settings.dat (and the password store) hold,
    // as of the last load or save.
    bool settingsUnsaved() const;
    // A password read from the store is on its way (passwordChanged follows if it
    // fills the password).
    bool passwordReadPending() const { return m_passwordReadsPending > 0; }
    // Jobs of the password store not yet answered (reads, writes, removals).
    int passwordJobsPending() const { return m_passwordJobsPending; }

    const Stats &stats() const { return m_stats; }

    // The message for a credential store that cannot be reached, with %1 for its
    // reason; said once per program run. The command line, which has no session to
    // keep a password in, speaks of its own sources instead.
    void setStoreUnavailableText(const QString &text) { m_storeUnavailableText = text; }
    void reportStoreUnavailable(WindowServices &ui, const QString &why);

    // A data file the last LoadAll found faulty and repaired (its content lost or
    // replaced by defaults), and where the faulty file was kept (empty: nowhere).
    struct Repair {
        QString file;
        QString keptCopy;
    };
    const QList<Repair> &repairs() const { return m_repairs; }

Q_SIGNALS:
    void membersReloaded();    // MemberTable replaced: refill both member lists
    void settingsLoaded();     // settings replaced from the file: refill the controls
    void passwordChanged();    // the password arrived from the store later
    void forcedTimesChanged(); // lstForced and lblForced to refill
    void statsChanged();       // the five Last Update labels
    void passwordJobsDone();   // every password store job has answered

private:
    struct LoadRun;
    enum class ReadOutcome { Ok, Faulty, Unreadable };

    void loadAll(WindowServices &ui, std::optional<ReadAhead> ahead);
    bool loadPass(WindowServices &ui, LoadRun &run);
    ReadOutcome readForcedTimes(QString *error);
    void readPasswordFromStore(WindowServices &ui);
    void storePassword(WindowServices &ui, bool removeWhenEmpty);
    void storeAnswered(WindowServices &ui, const PasswordResult &result, const QString &failure);

    Workspace m_workspace;
    PasswordStore *m_store;
    MemberTable m_members;
    ForcedTable m_forced;
    QStringList m_forcedLines;
    Settings m_settings;
    Settings m_savedSettings; // as of the last load or save
    Stats m_stats;
    QList<Repair> m_repairs;
    bool m_storeUnavailableReported = false;
    QString m_storeUnavailableText;
    int m_passwordReadsPending = 0;
    int m_passwordJobsPending = 0;
};
