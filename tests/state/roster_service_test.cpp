// The roster's rules without a window: what a save and a delete leave in the files
// and in the state the editors show.
#include "state/AppState.h"
#include "state/RosterService.h"

#include "support/ScriptedServices.h"
#include "support/TestFiles.h"

namespace {
// Runs RosterService against a real folder and checks both the bytes on disk and the lists held by
// AppState. Folder writes a small roster with matching forced times and safe names, then loads it;
// each test makes its own, so none sees another's changes. The expected bytes are put together
// with the same helpers that wrote the input: eight lines for a member, five for a forced time.
QByteArray member(const QByteArray &alias)
{
    return alias + "\r\n\r\n\r\n\r\nhttp://x\r\n\r\nA\r\n\r\n";
}

QByteArray forced(const QByteArray &alias, const char *time)
{
    return alias + "\r\n 1 \r\n 0 \r\n" + time + "\r\n\r\n";
}

// The files must exist before LoadAll, so the state is made in the constructor's body and not as a
// plain member. It is declared last and so destroyed first, while the folder and the services
// still exist.
struct Folder {
    TempFolder dir;
    ScriptedServices ui;
    std::unique_ptr<AppState> state;

    Folder()
    {
        QDir(dir.path()).mkdir("download");
        QDir(dir.path()).mkdir("upload");
        writeBytes(dir.file("roster.txt"), member("ann") + member("b/b") + member("cy"));
        writeBytes(dir.file("times.dat"), forced("b/b", "1:10") + forced("cy", "2:00"));
        writeBytes(dir.file("invalidchrs.dat"), "b/b\r\n 1 \r\n\r\n");
        writeBytes(dir.file("settings.dat"), "");
        writeBytes(dir.file("stats.dat"), "N/A\r\nN/A\r\nN/A\r\nN/A\r\nN/A\r\n");
        state = std::make_unique<AppState>(dir.path(), nullptr);
        state->LoadAll(ui);
    }
    QList<QByteArray> aliases() const
    {
        QList<QByteArray> out;
        for (const MemberRecord &m : state->members())
            out << m.Alias;
        return out;
    }
};
} // namespace

TEST(RosterService, DeleteTakesTheMemberOutOfEveryFile)
{
    Folder f;
    ASSERT_EQ(f.aliases(), QList<QByteArray>({"ann", "b/b", "cy"}));
    ASSERT_EQ(f.state->forcedLines().size(), 2);

    // Row 1 is b/b, the one member with an entry in all three files; cy's forced time must
    // survive.
    const RosterService::Outcome out = RosterService(*f.state).deleteMember(1);
    EXPECT_TRUE(out.done);
    EXPECT_TRUE(out.problems.isEmpty());
    EXPECT_EQ(f.aliases(), QList<QByteArray>({"ann", "cy"}));
    EXPECT_EQ(readBytes(f.dir.file("roster.txt")), member("ann") + member("cy"));
    EXPECT_EQ(readBytes(f.dir.file("invalidchrs.dat")), "");
    EXPECT_EQ(readBytes(f.dir.file("times.dat")), forced("cy", "2:00"));
    EXPECT_EQ(f.state->forcedLines().size(), 1); // the forced-times list is read afresh
}

TEST(RosterService, RenameNumbersTheNewAliasAndLeavesTheTableInAliasOrder)
{
    Folder f;
    MemberRecord edited = f.state->members()[0];
    edited.Alias = "z/z";
    const RosterService::Outcome out = RosterService(*f.state).saveMember(0, edited);
    EXPECT_TRUE(out.done);
    // The renamed member moves from row 0 to row 2, so a caller that still holds the old row
    // number has to look it up again.
    EXPECT_TRUE(out.reordered);
    EXPECT_EQ(f.aliases(), QList<QByteArray>({"b/b", "cy", "z/z"}));
    EXPECT_EQ(readBytes(f.dir.file("roster.txt")), member("b/b") + member("cy") + member("z/z"));
    // b/b already holds number 1, so z/z gets 2; its group is added after the old one.
    EXPECT_EQ(readBytes(f.dir.file("invalidchrs.dat")), "b/b\r\n 1 \r\n\r\nz/z\r\n 2 \r\n\r\n");

    // An alias another member has (their page files would be one) is refused, files untouched.
    edited = f.state->members()[1];
    // Row 1 is cy by now, since the rename above changed the order.
    edited.Alias = "z/z";
    const QByteArray roster = readBytes(f.dir.file("roster.txt"));
    const RosterService::Outcome refused = RosterService(*f.state).saveMember(1, edited);
    EXPECT_FALSE(refused.done);
    ASSERT_EQ(refused.problems.size(), 1);
    EXPECT_EQ(refused.problems[0].consequence, "The member was not saved.");
    EXPECT_EQ(readBytes(f.dir.file("roster.txt")), roster);
    EXPECT_EQ(f.aliases(), QList<QByteArray>({"b/b", "cy", "z/z"}));
}
