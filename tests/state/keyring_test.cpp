// The FTP password with a real Secret Service (gnome-keyring in the test script's
// private D-Bus session), and without one.
#include "files/LineFile.h"
#include "files/SettingsFile.h"
#include "state/AppState.h"
#include "state/PasswordStore.h"

#include "support/ScriptedServices.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QLocalServer>
#include <QProcess>
#include <QUuid>

namespace {
// Follows the FTP password between settings.dat, the memory of AppState and the PasswordStore.
// SettingsLines is a sound settings file whose third line, the password's place, is empty; tests
// put a password there or cut the list short to make the file faulty. LoadAll and SaveSettings
// start store jobs that finish later, so a test calls settle before it looks at the outcome, and
// readNow or writeNow to reach the store directly. The cases without a store run this same
// executable again as a child process, steered by environment variables.
const QList<Text> SettingsLines = {"ftp.site.net", "keeper", "",    "yellow", " 3 ", " 7 ", " 1 ", " 0 ", " 1 ", " 0 ",
                                   " 1 ",          " 1 ",    " 0 ", " 0 ",    " 0 ", " 0 ", " 1 ", " 0 ", " 1 "};

// Puts all five files in place, so that LoadAll does not treat the folder as a first start and add
// its messages to the boxes a test counts.
void writeFolder(const TempFolder &dir, const Text &settings)
{
    writeBytes(dir.file("roster.txt"), "");
    writeBytes(dir.file("settings.dat"), settings);
    writeBytes(dir.file("invalidchrs.dat"), "");
    writeBytes(dir.file("times.dat"), "");
    writeBytes(dir.file("stats.dat"), crlf({"N/A", "N/A", "N/A", "N/A", "N/A"}));
}

// Every file under the folder whose bytes hold the text.
QStringList filesHolding(const QString &folder, const Text &text)
{
    QStringList out;
    // Hidden files and subfolders are searched too, since a password could as well land in a dot
    // folder under the home folder.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (readBytes(path).contains(text))
            out << path;
    }
    return out;
}

// The store's answer, waited for here (the program itself never waits for it).
PasswordResult readNow(PasswordStore &store, const QString &key)
{
    std::optional<PasswordResult> result;
    // The answer arrives through the callback, after read has returned; the optional stays empty
    // until then, which tells no answer yet from an answer that reports a failure.
    store.read(key, nullptr, [&](const PasswordResult &r) { result = r; });
    waitUntil([&] { return result.has_value(); });
    // If the wait ends without an answer the caller gets a default-built result, and its own check
    // has to catch that.
    return result.value_or(PasswordResult{});
}

// Works as readNow does. Tests also use it to put a password in the store before the state under
// test is loaded.
PasswordResult writeNow(PasswordStore &store, const QString &key, const QString &password)
{
    std::optional<PasswordResult> result;
    store.write(key, password, nullptr, [&](const PasswordResult &r) { result = r; });
    waitUntil([&] { return result.has_value(); });
    return result.value_or(PasswordResult{});
}

// Waits until the state has no store job under way. It returns what waitUntil returns, so callers
// assert it: a check made while a job still runs would look at a half-done save or load.
bool settle(const AppState &state)
{
    return waitUntil([&] { return state.passwordJobsPending() == 0; });
}

// The test script's keyring must be there; elsewhere the keyring tests are skipped.
#define REQUIRE_KEYRING(store)                                                                                         \
    do {                                                                                                               \
        const PasswordResult probe = writeNow(store, "probe:" + QUuid::createUuid().toString(), "x");                  \
        if (probe.status != PasswordResult::Ok) {                                                                      \
            if (qEnvironmentVariableIntValue("QUORVANE_REQUIRE_KEYRING") == 1)                                         \
                FAIL() << "No usable Secret Service: " << probe.error.toStdString();                                   \
            GTEST_SKIP() << "No Secret Service on this session bus: " << probe.error.toStdString();                    \
        }                                                                                                              \
    } while (false)
} // namespace

TEST(Keyring, TheSettingsRoundTripKeepsThePasswordInTheStoreOnly)
{
    ensureApp();
    PasswordStore store;
    REQUIRE_KEYRING(store);
    TempFolder dir;
    const Text password = "p\xe4ss w\x80rd"; // bytes of the code page survive the store
    {
        // This state lives in its own block and is gone before the next one is made, so the second
        // state can get the password from nowhere but the store.
        AppState state(dir.path(), &store);
        ScriptedServices ui;
        state.LoadAll(ui); // first start
        Settings s = state.settings();
        s.Password = password;
        state.setSettings(s);
        ASSERT_TRUE(state.SaveSettings(ui));
        ASSERT_TRUE(settle(state));
        EXPECT_EQ(ui.boxes.size(), 2); // the two first-start messages, nothing from the store
        // Index 2 is the third line, the password's place; the save leaves it empty but still
        // there, so the lines after it keep their positions.
        EXPECT_EQ(splitLines(readBytes(dir.file("settings.dat")))[2], "");
        EXPECT_EQ(filesHolding(dir.path(), password), QStringList());
        // Settings hold the password as bytes of the code page and the store holds it as a
        // QString, so the expected value goes through toDisplay.
        EXPECT_EQ(readNow(store, PasswordStore::keyFor(dir.path())).password, toDisplay(password));
    }
    {
        AppState state(dir.path(), &store);
        ScriptedServices ui;
        int changed = 0;
        // Connected before LoadAll, so that no signal sent during the load can be missed in the
        // count.
        QObject::connect(&state, &AppState::passwordChanged, [&] { ++changed; });
        state.LoadAll(ui);
        EXPECT_TRUE(state.passwordReadPending()); // the window is not kept waiting
        ASSERT_TRUE(settle(state));
        EXPECT_EQ(state.settings().Password, password);
        EXPECT_EQ(changed, 1);
        EXPECT_TRUE(ui.boxes.isEmpty());

        // Saving an emptied box removes the password from the store.
        Settings s = state.settings();
        s.Password.clear();
        state.setSettings(s);
        ASSERT_TRUE(state.SaveSettings(ui));
        ASSERT_TRUE(settle(state));
        EXPECT_EQ(readNow(store, PasswordStore::keyFor(dir.path())).status, PasswordResult::NotFound);
    }
}

TEST(Keyring, AClearPasswordOfAnOlderFileIsUsedAndMovesIntoTheStoreAtTheNextSave)
{
    ensureApp();
    PasswordStore store;
    REQUIRE_KEYRING(store);
    TempFolder dir;
    QList<Text> lines = SettingsLines;
    lines[2] = "old clear secret";
    writeFolder(dir, joinLines(lines));
    AppState state(dir.path(), &store);
    ScriptedServices ui;
    state.LoadAll(ui);
    // The third line held a password, so the store is not asked and the value is there as soon as
    // LoadAll returns.
    EXPECT_FALSE(state.passwordReadPending());
    EXPECT_EQ(state.settings().Password, "old clear secret");
    EXPECT_EQ(readBytes(dir.file("settings.dat")), joinLines(lines)); // untouched until saved

    ASSERT_TRUE(state.SaveSettings(ui));
    ASSERT_TRUE(settle(state));
    EXPECT_TRUE(ui.boxes.isEmpty());
    // The saved file equals SettingsLines: the third line is now empty and the other lines are
    // byte for byte as before.
    EXPECT_EQ(readBytes(dir.file("settings.dat")), joinLines(SettingsLines));
    EXPECT_EQ(filesHolding(dir.path(), "old clear secret"), QStringList());
    EXPECT_EQ(readNow(store, PasswordStore::keyFor(dir.path())).password, "old clear secret");
}

TEST(Keyring, APasswordTypedBeforeTheStoreAnswersIsKept)
{
    ensureApp();
    PasswordStore store;
    REQUIRE_KEYRING(store);
    TempFolder dir;
    writeFolder(dir, joinLines(SettingsLines));
    // The store must really hold another password; with an empty store the typed one would survive
    // even if a late answer were allowed to overwrite it.
    ASSERT_EQ(writeNow(store, PasswordStore::keyFor(dir.path()), "stored").status, PasswordResult::Ok);
    AppState state(dir.path(), &store);
    ScriptedServices ui;
    int changed = 0;
    QObject::connect(&state, &AppState::passwordChanged, [&] { ++changed; });
    state.LoadAll(ui);
    Settings s = state.settings();
    // Set after LoadAll and before settle, while the answer from the store may still be on its
    // way.
    s.Password = "typed";
    state.setSettings(s);
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.settings().Password, "typed");
    // The late answer is dropped without a signal, so an editor that listens is not told to
    // replace what was typed.
    EXPECT_EQ(changed, 0);
}

TEST(Keyring, RepairingSettingsWithAnEmptyPasswordLineKeepsTheStoredPassword)
{
    ensureApp();
    PasswordStore store;
    REQUIRE_KEYRING(store);
    TempFolder dir;
    // Ten of the nineteen lines are too few for a sound file, which forces the repair.
    writeFolder(dir, joinLines(SettingsLines.mid(0, 10))); // faulty, line 3 empty
    const QString key = PasswordStore::keyFor(dir.path());
    ASSERT_EQ(writeNow(store, key, "stored").status, PasswordResult::Ok);
    AppState state(dir.path(), &store);
    ScriptedServices ui;
    state.LoadAll(ui);
    ASSERT_TRUE(settle(state));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith("Error in settings.dat."));
    // An empty line in a faulty file does not count as a wish to clear the password. Only saving
    // an emptied box, as in the round-trip test, removes it from the store.
    EXPECT_EQ(readNow(store, key).password, "stored");
    EXPECT_EQ(state.settings().Password, "stored");
}

// Without a store (no bus at all, or one that never answers) the operator is told
// once, the password lives in memory, and no file anywhere gets it in clear. Each
// case runs in a child process with its own D-Bus address and home folders.
TEST(Keyring, WithoutAStoreThePasswordStaysInMemoryAndIsToldOnce)
{
    ensureApp();
    for (const char *storeCase : {"no-bus", "silent-bus"}) {
        TempFolder home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("QUORVANE_STORE_CASE", storeCase);
        env.insert("QUORVANE_CHILD_HOME", home.path());
        // Home, config and data folders all lie under the temporary folder, so a file written to
        // one of them is found by the search for the secrets below.
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.file("config"));
        env.insert("XDG_DATA_HOME", home.file("data"));
        // Nothing listens at this path, which is the no-bus case; for silent-bus the child
        // replaces the address with that of its own socket.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-such-bus"));
        QProcess child;
        child.setProcessEnvironment(env);
        // Both output channels are joined, so the one readAll also holds what the child wrote to
        // its error output.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=Keyring.DISABLED_WithoutAStoreChild", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForFinished(60000)) << storeCase;
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << storeCase;
        EXPECT_EQ(child.exitCode(), 0) << storeCase << "\n" << output.toStdString();
        // The exit code alone is not enough: a filter that matches no test also ends with 0.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        for (const char *secret : {"memory only secret", "clear in a faulty file"})
            EXPECT_EQ(filesHolding(home.path(), secret), QStringList()) << storeCase;
    }
}

// The DISABLED_ prefix keeps this body out of ordinary runs; the parent test starts it with the
// flag that runs disabled tests.
TEST(Keyring, DISABLED_WithoutAStoreChild)
{
    const QString home = qEnvironmentVariable("QUORVANE_CHILD_HOME");
    // Stops the test if it is started without the parent, before it writes to any folder.
    ASSERT_FALSE(home.isEmpty());
    ensureApp();
    QLocalServer silent; // accepts the connection and never says a word
    if (qEnvironmentVariable("QUORVANE_STORE_CASE") == "silent-bus") {
        ASSERT_TRUE(silent.listen(QDir(home).filePath("silent-bus")));
        // Set before the store is made, so that the store meets the silent socket and not the
        // missing path given by the parent.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + silent.fullServerName()).toLocal8Bit());
    }
    const QString folder = QDir(home).filePath("work");
    QDir().mkpath(folder);
    TempFolder unused;
    writeBytes(QDir(folder).filePath("roster.txt"), "");
    writeBytes(QDir(folder).filePath("settings.dat"), joinLines(SettingsLines));
    writeBytes(QDir(folder).filePath("invalidchrs.dat"), "");
    writeBytes(QDir(folder).filePath("times.dat"), "");
    writeBytes(QDir(folder).filePath("stats.dat"), crlf({"N/A", "N/A", "N/A", "N/A", "N/A"}));

    PasswordStore store(nullptr, 1000);
    AppState state(folder, &store);
    ScriptedServices ui;
    state.LoadAll(ui); // line 3 is empty: the store is asked
    ASSERT_TRUE(settle(state));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].title, "Password");
    EXPECT_EQ(ui.boxes[0].icon, WindowServices::Icon::Warning);
    EXPECT_TRUE(ui.boxes[0].text.contains("cannot be reached")) << ui.boxes[0].text.toStdString();

    Settings s = state.settings();
    s.Password = "memory only secret";
    state.setSettings(s);
    ASSERT_TRUE(state.SaveSettings(ui));
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(ui.boxes.size(), 1); // told once a session
    EXPECT_EQ(splitLines(readBytes(QDir(folder).filePath("settings.dat")))[2], "");
    // The file's third line is still empty and the store still fails, so this second load shows
    // that a failed read does not wipe the password held in memory.
    state.LoadAll(ui);
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.settings().Password, "memory only secret"); // kept for the session

    // A faulty file holding a clear password: its copy and the new file hold none.
    QList<Text> faulty = SettingsLines.mid(0, 6);
    // Six lines are too few, so the load repairs the file, and this time the third line is not
    // empty.
    faulty[2] = "clear in a faulty file";
    writeBytes(QDir(folder).filePath("settings.dat"), joinLines(faulty));
    state.LoadAll(ui);
    ASSERT_TRUE(settle(state));
    // The second box is about the repair; the store's warning does not come again.
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(ui.boxes[1].text.startsWith("Error in settings.dat."));
    EXPECT_EQ(splitLines(readBytes(QDir(folder).filePath("faultysettings.txt")))[2], "");
    // The password from the faulty file replaces the earlier one in memory, although neither file
    // on disk keeps it.
    EXPECT_EQ(state.settings().Password, "clear in a faulty file");
}
