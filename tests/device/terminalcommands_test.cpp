/*
 * Covers the way from text typed in the terminal to bytes on the bus and records in the log. The
 * text is first converted, either as characters with embedded numbers or as hex groups; a command
 * handler then sends the bytes through the device and logs them. The handlers are called directly,
 * without the device thread, so their effects can be read as soon as they return. They depend on
 * shared state: the current project supplies the mode and limits, the global log receives the
 * records, and a message handler catches the refusals.
 */
#include "devicefixture.h"

#include "common/messagesink.h"
#include "device/terminalcommands.h"
#include "logs/logterminaltable.h"
#include "state/project.h"

namespace {

TEST(TerminalTextTest, Conversion) {
    struct Case {
        QString Text;
        bool Numbers;
        QByteArray Bytes;
        QString Rendering;
        bool Used;
        QString Error;
    };
    const QString c = QStringLiteral("<FONT color=\"#CA6500\">");
    // A $ takes two hex digits and a # three decimal ones, so $41 is 'A' and #066 is 'B'. With
    // numbers switched off these signs have no such meaning. The rendering escapes HTML characters
    // and colours the numbers.
    const std::vector<Case> cases = {
        {"A$41#066", true, "AAB", "A" + c + "$41</FONT>" + c + "#066</FONT>", true, ""},
        {"#256", true, "", "", false, "The maximum decimal value is 255."},
        {"x$4", true, "x", "x", false, "Incorrect hex number."},
        {"#12a", true, "", "", false, "Incorrect decimal number."},
        {"a<b \"&", false, "a<b \"&", "a&lt;b&nbsp;&quot;&amp;", false, ""},
        {"a b", true, "a b", "a&nbsp;b", false, ""},
        {"1234567", false, "", "", false, "Number of bytes to send is max. 6."},
        // After a scan error the bytes converted up to it are counted too: both messages.
        {"1234567$4", true, "", "", false, "Incorrect hex number.|Number of bytes to send is max. 6."},
        {"12$4", true, "", "", false, "Incorrect hex number."},
    };
    for (const Case& k : cases) {
        // The limit of 6 counts converted bytes, not typed characters: the eight characters of
        // A$41#066 make only three bytes.
        const TTerminalBytes t = ConvertTerminalText(k.Text, k.Numbers, 6);
        QStringList shown{t.Error, t.LengthError};
        // Empty messages are dropped before joining, so a bar appears only when both errors are
        // set.
        shown.removeAll(QString());
        EXPECT_EQ(shown.join(u'|'), k.Error) << k.Text.toStdString();
        // A refused text is judged by its messages alone.
        if (!k.Error.isEmpty())
            continue;
        EXPECT_EQ(t.Bytes, k.Bytes) << k.Text.toStdString();
        EXPECT_EQ(t.Rendering, k.Rendering) << k.Text.toStdString();
        EXPECT_EQ(t.UsedNumbers, k.Used) << k.Text.toStdString();
    }
    QByteArray b;
    // Each group needs exactly two digits, so the single 0 at the end spoils the whole text. Small
    // letters are accepted, as the next call shows.
    EXPECT_TRUE(ParseHexGroups(QStringLiteral("F0.02.a0.0"), b) == false);
    EXPECT_TRUE(ParseHexGroups(QStringLiteral("F0.02.a0.00"), b));
    EXPECT_EQ(b, QByteArray::fromHex("f002a000"));
    EXPECT_FALSE(ParseHexGroups(QStringLiteral("F0.0G"), b));
}

// Adds a current project, an empty log and a message recorder to the opened device, which is what
// the command handlers work with.
class TerminalCommandTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CreateCurrentProject();
        CurrentProject->MaxDataLen = 64;
        OpenQuietly();
        // Cleared after the device is opened, so that record 0 is the first one a test causes.
        LogTerminal().Clear();
        // The lambda keeps a pointer to this fixture, so it must be removed before the fixture
        // goes away. The text is stored and 1 returned as the answer, without a dialog.
        SetMessageHandler([this](const TMessageRequest& r) {
            Messages << r.Text;
            return 1;
        });
    }
    void TearDown() override {
        // The order matters: first the handler that points here, then the device, and only then
        // the project its commands use.
        SetMessageHandler(nullptr);
        Device.reset();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    // Lengths of the packets on the bus in their order, each including the leading 0x01.
    QList<int> Writes() const {
        QList<int> w;
        for (const SimTransferRecord& r : Bus.Trace())
            w << int(r.Written.size());
        return w;
    }
    // Copies only the Length bytes that count, not the rest of the record's buffer.
    QByteArray RecordData(int i) const {
        const TData& r = LogTerminal().Record(i);
        return QByteArray(reinterpret_cast<const char*>(r.Data.data()), r.Length);
    }
    QStringList Messages;
};

TEST_F(TerminalCommandTest, TerminalTextGoesOutFramedAndLogged) {
    CurrentProject->Terminal.UseNumbers = true;
    Device->TermSendText = QStringLiteral("A$41#066");
    HandleSendDatTerm(*Device);
    const auto frames = Programmer->Module().ReceivedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Cmd, 0xF0);
    EXPECT_EQ(frames[0].PType, 0x83);
    EXPECT_EQ(frames[0].Data, QByteArray("AAB"));
    // Three data bytes and six around them, one more than the N + 5 of a plain SendFrame. The 60
    // byte text below has the same extra byte, 32 in its second packet where SendFrame writes 31.
    EXPECT_EQ(Writes(), QList<int>{3 + 6});
    ASSERT_EQ(LogTerminal().Count(), 1);
    const TData& r = LogTerminal().Record(0);
    EXPECT_EQ(RecordData(0), QByteArray("AAB"));
    EXPECT_TRUE(r.UseNumbers);
    EXPECT_EQ(r.Error, ERRNO);
    EXPECT_EQ(r.TerminalMode, mTerminal);
    EXPECT_EQ(Device->StavLED(), 2);
    EXPECT_EQ(Device->sModuleStatus(), QStringLiteral("<> Data send"));

    // 60 bytes: two packets of 35 and 32.
    Bus.ClearTrace();
    Device->TermSendText = QString(60, u'x');
    HandleSendDatTerm(*Device);
    EXPECT_EQ(Writes(), (QList<int>{35, 32}));

    // Too long for the frame, and a bad number: refused, nothing sent or logged.
    Bus.ClearTrace();
    // Raised so that the project's limit is not what stops the 65 bytes; the message still names
    // 64, the bound of this path.
    CurrentProject->MaxDataLen = 200;
    Device->TermSendText = QString(65, u'x');
    HandleSendDatTerm(*Device);
    Device->TermSendText = QStringLiteral("#256");
    HandleSendDatTerm(*Device);
    // The bad number ends the conversion, but the 65 bytes before it are already over the limit,
    // so this one send gives two messages. Three refused sends therefore leave four.
    Device->TermSendText = QString(65, u'x') + QStringLiteral("$4");
    HandleSendDatTerm(*Device);
    EXPECT_TRUE(Bus.Trace().empty());
    EXPECT_EQ(LogTerminal().Count(), 2);
    EXPECT_EQ(Messages, (QStringList{"Number of bytes to send is max. 64.", "The maximum decimal value is 255.",
                                     "Incorrect hex number.", "Number of bytes to send is max. 64."}));
}

TEST_F(TerminalCommandTest, KROTextTravelsLowByteFirst) {
    // Set beforehand so that the check further down shows the handler ending the manual operation.
    Device->SetManual(true);
    Device->TermSendText = QStringLiteral("00.03.06.03.FF.FF");
    HandleSendDatKRO(*Device);
    const auto frames = Programmer->Module().ReceivedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Cmd, 0xFA);
    EXPECT_EQ(frames[0].PType, 0x86);
    // The typed pair 00.03 goes out as 03 00, while 06 and 03 stay in place. The last pair is
    // swapped too, which two equal bytes cannot show.
    EXPECT_EQ(frames[0].Data, QByteArray::fromHex("03000603ffff"));
    EXPECT_FALSE(Device->Manual());
    ASSERT_EQ(LogTerminal().Count(), 1);
    EXPECT_EQ(LogTerminal().Record(0).TerminalMode, mKROTest);
    EXPECT_EQ(LogTerminal().Record(0).Error, ERRNO);
    EXPECT_EQ(RecordData(0), QByteArray::fromHex("03000603ffff"));

    Device->TermSendText = QStringLiteral("00.0X");
    HandleSendDatKRO(*Device);
    EXPECT_EQ(Messages, QStringList{"Incorrect data."});
    // The refused text has added no record to the one logged before.
    EXPECT_EQ(LogTerminal().Count(), 1);

    // The header and the 60 data bytes the terminal takes go out in two packets; one byte more does
    // not fit the frame.
    QString text = QStringLiteral("00.03.06.03.FF.FF");
    // Appends the groups 00 to 3B. The last byte is 59, so finding it at the end of the received
    // frame proves that the second packet came through complete.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral(".%1").arg(i, 2, 16, QLatin1Char('0'));
    Programmer->Module().ClearReceivedFrames();
    Bus.ClearTrace();
    Device->TermSendText = text;
    HandleSendDatKRO(*Device);
    // 6 + 60 = 66 data bytes make a frame of 70: 34 and 36, each behind a 0x01. This is above the
    // MaxDataLen of 64 from SetUp, which does not bound the whole request here.
    EXPECT_EQ(Writes(), (QList<int>{35, 37}));
    const auto longFrames = Programmer->Module().ReceivedFrames();
    ASSERT_EQ(longFrames.size(), 1u);
    EXPECT_EQ(longFrames[0].PType, 0x80 | 66);
    EXPECT_EQ(longFrames[0].Data.size(), 66);
    EXPECT_EQ(longFrames[0].Data.right(1), QByteArray(1, char(59)));
    ASSERT_EQ(LogTerminal().Count(), 2);
    EXPECT_EQ(LogTerminal().Record(1).Error, ERRNO);
    EXPECT_EQ(LogTerminal().Record(1).Length, 66);
    Bus.ClearTrace();
    // The 67th byte. The refusal must leave the bus and the log untouched.
    Device->TermSendText = text + QStringLiteral(".3C");
    HandleSendDatKRO(*Device);
    EXPECT_TRUE(Bus.Trace().empty());
    EXPECT_EQ(Messages.back(), QStringLiteral("Number of bytes to send is max. 66."));
    EXPECT_EQ(LogTerminal().Count(), 2);
}

TEST_F(TerminalCommandTest, SPITextGoesOutUnframed) {
    CurrentProject->Terminal.Mode = mSPItest;
    Device->TermSendText = QStringLiteral("F0.02.00.00");
    HandleSendDatSPI(*Device);
    ASSERT_EQ(Bus.Trace().size(), 1u);
    // The typed bytes follow the 0x01 as they are, with no check byte added. One reply byte is
    // read for each typed one.
    EXPECT_EQ(Bus.Trace()[0].Written, QByteArray::fromHex("01f0020000"));
    EXPECT_EQ(Bus.Trace()[0].ReadLen, 4);
    // This mode logs the reply as a record of its own after the sent bytes, unlike the terminal
    // and protocol sends, which log one record.
    ASSERT_EQ(LogTerminal().Count(), 2);
    EXPECT_EQ(RecordData(0), QByteArray::fromHex("f0020000"));
    EXPECT_TRUE(LogTerminal().Record(1).RX_TX);
    EXPECT_EQ(LogTerminal().Record(1).TerminalMode, mSPItest);

    // The reply is logged 1 ms after the bytes, whatever time passed.
    VirtualClock.AdvanceMs(250);
    HandleSendDatSPI(*Device);
    ASSERT_EQ(LogTerminal().Count(), 4);
    EXPECT_GE(LogTerminal().Record(2).DeltaTime, 250.0);
    EXPECT_EQ(LogTerminal().Record(3).DeltaTime, 1.0);
    // DateTime counts in days, so the difference is multiplied by the 86400000 ms of a day. The
    // tolerance leaves room for rounding in so small a fraction.
    EXPECT_NEAR((LogTerminal().Record(3).DateTime - LogTerminal().Record(2).DateTime) * 86400000.0, 1.0,
                0.01);

    // 70 bytes: 34 and 36 in two packets.
    Bus.ClearTrace();
    QStringList groups;
    // Seventy bytes exceed the project's MaxDataLen of 64 and still go out in this mode.
    for (int i = 0; i < 70; ++i)
        groups << QStringLiteral("00");
    Device->TermSendText = groups.join(u'.');
    HandleSendDatSPI(*Device);
    EXPECT_EQ(Writes(), (QList<int>{35, 37}));
}

TEST_F(TerminalCommandTest, GetDataReadsWhatTheModuleHolds) {
    CurrentProject->Terminal.Mode = mSPItest;
    HandleGetData(*Device);
    EXPECT_EQ(LogTerminal().Count(), 2); // only the poll: the module reports 0x80
    EXPECT_EQ(uint8_t(RecordData(1)[0]), 0x80);

    // Starts the record numbers below at 0 again.
    LogTerminal().Clear();
    Programmer->Module().QueueData(QByteArray("abc"));
    HandleGetData(*Device);
    VirtualClock.AdvanceMs(300);
    // The first call has emptied the module, so the same data is queued again for the second.
    Programmer->Module().QueueData(QByteArray("abc"));
    HandleGetData(*Device);
    // With data waiting, a call logs four records: the poll and its answer, then the read and its
    // answer. The second call therefore begins at record 4, which carries the 300 ms pause.
    ASSERT_EQ(LogTerminal().Count(), 8);
    EXPECT_GE(LogTerminal().Record(4).DeltaTime, 300.0);
    // Each pair shares its interval; the reply lies that interval after its request.
    for (int first : {4, 6}) {
        const TData& sent = LogTerminal().Record(first);
        const TData& got = LogTerminal().Record(first + 1);
        EXPECT_EQ(got.DeltaTime, sent.DeltaTime) << first;
        EXPECT_NEAR((got.DateTime - sent.DateTime) * 86400000.0, sent.DeltaTime, 0.01) << first;
    }
    EXPECT_EQ(LogTerminal().Record(2).Length, 8);
    // Two status bytes come before the data in the reply, so the text starts at index 2.
    EXPECT_EQ(RecordData(3).mid(2, 3), QByteArray("abc"));
    EXPECT_TRUE(Programmer->Module().PendingData().isEmpty());
}

} // namespace
