/*
 * Checks the logs kept by TOutputLogs: the output and build logs, which drop their oldest lines at
 * a limit, and the upload log, which goes both to the screen as marked-up rows and to a text file.
 * A connection to a module opens an upload line, and the upload that follows completes it with the
 * file name. A virtual clock supplies the time stamps, so whole lines can be compared.
 */
#include "logs/outputlogs.h"

#include "platform/clock.h"
#include "state/project.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(OutputLogs, OutputAndBuildLogLimitsAndSelection) {
    TVirtualClock clock(1767225600000 + 3723004); // 01:02:03.004 UTC
    TScopedClock scope(clock);
    TOutputLogs logs;
    int selected = 0;
    QObject::connect(&logs.LogOut, &TLineLog::SelectRow, [&](int) { ++selected; });
    for (int i = 1; i <= 102; ++i)
        logs.AddLog(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(logs.LogOut.Lines().size(), 101);
    EXPECT_TRUE(logs.LogOut.Lines().first().endsWith(QStringLiteral("</FONT>  line 2")));
    EXPECT_EQ(logs.LogOut.SelectedRow(), 100);
    EXPECT_EQ(selected, 102);
    // Formatted in local time like the log's own stamp, so the test passes in any time zone.
    const QString time =
        QDateTime::fromMSecsSinceEpoch(clock.SystemMs()).toString(QStringLiteral("hh:mm:ss.zzz"));
    EXPECT_EQ(logs.LogOut.Lines().last(), QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\">") + time +
                                              QStringLiteral("</FONT>  line 102"));

    logs.AddBuildLog(QStringLiteral("first"), true);
    logs.AddBuildLog(QStringLiteral("second"), false);
    // The second line was added with false, so the selection stays on row 0.
    EXPECT_EQ(logs.LogBuild.SelectedRow(), 0);
    EXPECT_EQ(logs.LogBuild.Lines().last(),
              QStringLiteral(" <FONT color=\"#293955\">") + time + QStringLiteral("</FONT>  second"));
    for (int i = 0; i < 10005; ++i)
        logs.AddBuildLog(QStringLiteral("b"), false);
    // 2 + 10005 lines went in; the build log has its own, higher limit.
    EXPECT_EQ(logs.LogBuild.rowCount(), 10001);
}

class UploadLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Logs.UploadLogFile = UploadLogFileName(Dir.path(), QStringLiteral("0123ABCD"));
        Module = {QStringLiteral("TR-72D"), 0x40, QStringLiteral("4.02D"), QStringLiteral("0x08C2"),
                  QStringLiteral("8100A1B2")};
    }
    // A file that cannot be opened gives an empty list. Callers that use value(i) then compare
    // with an empty string and fail without an index error.
    QStringList FileLines() {
        QFile f(Logs.UploadLogFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    TVirtualClock Clock{1767225600000};
    // Must follow Clock, which it refers to: members are built in this order and destroyed in
    // reverse.
    TScopedClock Scope{Clock};
    QTemporaryDir Dir;
    TOutputLogs Logs;
    TUploadModule Module;
};

TEST_F(UploadLogTest, ConnectionThenUploadGivesOneLine) {
    // The text written to the file below must be gone once the log has written its own line.
    Logs.DeleteUploadLog = true;
    {
        QFile old(Logs.UploadLogFile);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("from an earlier run\r\n");
    }
    Logs.AddUploadLogModule(Module);
    ASSERT_EQ(Logs.LogUpload.rowCount(), 1);
    EXPECT_FALSE(Logs.LogUpload.Lines()[0].contains(QStringLiteral("File:")));
    Clock.AdvanceMs(5000);
    Logs.AddUploadLog(QStringLiteral("app<1>.hex"), Module);
    ASSERT_EQ(Logs.LogUpload.rowCount(), 1);
    // Taken after the clock moved on 5 seconds: the finished line bears the time of the upload,
    // not of the connection.
    const QString date =
        QDateTime::fromMSecsSinceEpoch(Clock.SystemMs()).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    EXPECT_EQ(
        Logs.LogUpload.Lines()[0],
        QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\"><B>   1</B><IND x=\"30\">  ") + date +
            QStringLiteral(
                "</FONT>   <IND x=\"143\">TR-72D   <IND x=\"197\"><B>   OS: </B>4.02D (0x08C2)"
                "<IND x=\"292\"><B>  MID: </B>8100A1B2<IND x=\"372\"><B>   File: </B>app&lt;1&gt;.hex"));
    // The file gets the name as it is, while the screen row has its angle brackets escaped.
    EXPECT_EQ(
        FileLines(),
        QStringList{QStringLiteral(" ") + QStringLiteral("   1  ") + date +
                    QStringLiteral("   TR-72D      OS: 4.02D (0x08C2)  MID: 8100A1B2   File: app<1>.hex")});

    // An upload with no connection line before it: a new line, the type in angle brackets.
    Logs.AddUploadLog(QStringLiteral("b.hex"), Module);
    EXPECT_EQ(Logs.LogUpload.rowCount(), 2);
    EXPECT_TRUE(FileLines().value(1).contains(QStringLiteral("   2  ")));
    // The type is padded to nine characters, so the columns after it line up.
    EXPECT_TRUE(FileLines().value(1).contains(QStringLiteral("   <TR-72D   >   OS: ")));
}

TEST_F(UploadLogTest, OldOsShowsBlankTypeAndEraseSkipsOneConnection) {
    // With this value in place of the fixture's 0x40 the type is left out, and nine blanks hold
    // its column.
    Module.OS_B = 0x34;
    Logs.AddUploadLog(QStringLiteral("a.hex"), Module);
    EXPECT_TRUE(FileLines().value(0).contains(QStringLiteral("<         >")));
    EXPECT_TRUE(Logs.LogUpload.Lines()[0].contains(QStringLiteral("<IND x=\"143\">         <IND")));

    Logs.SkipModuleLine = true; // an erase entered programming mode
    Logs.AddUploadLogModule(Module);
    EXPECT_EQ(Logs.LogUpload.rowCount(), 1);
    // The flag works for one connection: the first call used it up, so this one adds a line. The
    // skipped call did not advance the counter either, which stands at 2.
    Logs.AddUploadLogModule(Module);
    EXPECT_EQ(Logs.LogUpload.rowCount(), 2);
    EXPECT_EQ(Logs.UploadCounter, 2);

    Logs.ClearUploadLog();
    EXPECT_EQ(Logs.UploadCounter, 0);
    EXPECT_EQ(Logs.LogUpload.rowCount(), 0);
}

TEST(UploadLogFile, DeviceSerialCannotLeaveTheLogFolder) {
    EXPECT_EQ(UploadLogFileName(QStringLiteral("/logs"), QStringLiteral("0123ABCD")),
              QStringLiteral("/logs/Upload_log_0123ABCD.txt"));
    // Each of the six dots and slashes becomes an underscore, which with the one of the prefix
    // makes seven before the x.
    EXPECT_EQ(UploadLogFileName(QStringLiteral("/logs"), QStringLiteral("../../x")),
              QStringLiteral("/logs/Upload_log_______x.txt"));
}
