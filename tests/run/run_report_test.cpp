// The run's report: the figures of the "Finished!" box and run-report.txt.
#include "run/RunReport.h"

#include <gtest/gtest.h>

namespace {
// Aliases count from 1 while the table counts from 0, so index 0 is M1 and index 12 of 13 is M13.
MemberTable membersNamed(int count)
{
    MemberTable members(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        members[std::size_t(i)].Alias = "M" + Text::number(i + 1);
    return members;
}
} // namespace

TEST(RunReport, FiguresNameTheFirstTenFailedAndCountTheRest)
{
    MemberTable members = membersNamed(13);
    RunReport report;
    // The second argument sets the wording of the members line: true gives fetched and not fetched
    // counts, false gives "the pages of the last run kept".
    report.begin(members, true);
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].PageDone = true;
        // True for M1 alone, which leaves twelve members without times: the 12 failed of the
        // summary.
        members[i].TimesFound = i == 0;
        if (i > 0)
            report.fetchFailed(i, QStringLiteral("Host not found: times.example.org"));
    }
    report.note(0, QStringLiteral("1 forced time applied"));
    report.takeFailed(members);
    report.setPagesWritten(32);
    UploadTally upload;
    upload.chosen = 33;
    upload.skipped = 33;
    upload.stoppedBy = QStringLiteral("The server refused the log-in: 530 Login incorrect.");
    report.setUpload(upload);

    // M2 to M13 make twelve names. Ten are written out, M2 to M11, and M12 and M13 become "2
    // more". The fetch list and the failed list are cut separately, each with its own rest.
    EXPECT_EQ(report.summaryLines(),
              (QStringList{QStringLiteral("Members: 13 in the run, 1 fetched, 12 not fetched (M2, M3, M4, M5, M6, M7, "
                                          "M8, M9, M10, M11 and 2 more); 12 failed: M2, M3, M4, M5, M6, M7, M8, M9, "
                                          "M10, M11 and 2 more."),
                           QStringLiteral("Pages written: 32."),
                           QStringLiteral("Nothing was uploaded, 33 skipped, 0 failed: The server refused the log-in: "
                                          "530 Login incorrect."),
                           QStringLiteral("The reasons for each member are in run-report.txt.")}));
    EXPECT_TRUE(report.uploadSentNothing());
    const QByteArray file = report.fileText();
    EXPECT_TRUE(file.startsWith("M1: 1 forced time applied\r\nM2: not fetched (Host not found: times.example.org)\r\n"))
        << file.constData();
    // One line per member here: M1 has its note and the other twelve their fetch error, 1 + 12 =
    // 13.
    EXPECT_EQ(file.count("\r\n"), 13);
}

TEST(RunReport, AliasesAreWrittenAsUtf8)
{
    MemberTable members = membersNamed(1);
    members[0].Alias = "Zo\xeb"; // Latin-1, as roster.txt holds it
    RunReport report;
    report.begin(members, false);
    report.note(0, QStringLiteral("incomplete page, backup times used"));
    // The Latin-1 byte EB becomes the two UTF-8 bytes C3 AB.
    EXPECT_EQ(report.fileText(), QByteArray("Zo\xc3\xab: incomplete page, backup times used\r\n"));
    EXPECT_EQ(report.summaryLines().first(),
              QStringLiteral("Members: 1 in the run, the pages of the last run kept; none failed."));
}
