/*
 * Shows one message of each kind while a TMessageRecorder collects them, then checks what was
 * recorded.
 */
#include "common/messagesink.h"
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(MessageSink, ErrorWarningAndInformationUseTheirPictureAndButtons) {
    // The recorder also supplies the answer: the 7 given here is what ShowError returns.
    TMessageRecorder rec(7);
    EXPECT_EQ(ShowError(QStringLiteral("E")), 7);
    ShowWarning(QStringLiteral("W"));
    ShowInformation(QStringLiteral("I"), 400, QStringLiteral("T"));
    // Stops the test on a wrong count, before the indexing below.
    ASSERT_EQ(rec.Messages.size(), 3u);
    EXPECT_EQ(rec.Messages[0].TitleMsg, mtError);
    EXPECT_EQ(rec.Messages[0].ImageIndex, 2);
    EXPECT_EQ(rec.Messages[0].Button, cbClose);
    EXPECT_EQ(rec.Messages[1].ImageIndex, 0);
    EXPECT_EQ(rec.Messages[1].Button, cbOK);
    EXPECT_EQ(rec.Messages[2].ImageIndex, 3);
    EXPECT_EQ(rec.Messages[2].NWidth, 400);
    EXPECT_EQ(rec.Messages[2].Title, QStringLiteral("T"));
}
