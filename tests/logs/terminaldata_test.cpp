/*
 * Checks how raw terminal bytes become display text and how a record is classified. Each test
 * builds a record from literal bytes, passes it through CompleteRecord where the outcome depends
 * on completion, and compares text, packet kind or error. CompleteRecord changes the record in
 * place, so the table-driven tests complete a copy or a freshly built record for each case.
 */
#include "logs/terminaldata.h"

#include "common/htmltext.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Copies the bytes in order and sets Length to their number, so the list must fit in Data. The
// defaults describe a received record in mKROTest without number runs.
TData Record(std::initializer_list<int> bytes, bool rx = true, TTerminalMode mode = mKROTest,
             bool useNumbers = false) {
    TData r;
    int i = 0;
    for (int b : bytes)
        r.Data[i++] = static_cast<uint8_t>(b);
    r.Length = i;
    r.RX_TX = rx;
    r.TerminalMode = mode;
    r.UseNumbers = useNumbers;
    return r;
}

const QString kRun = QStringLiteral("<FONT color=\"#CA6500\">");
const QString kEnd = QStringLiteral("</FONT>");

} // namespace

TEST(TerminalRecordText, NumberRunsEntitiesAndRenderings) {
    struct Case {
        std::initializer_list<int> bytes;
        bool useNumbers;
        QString text;
        bool runs;
    };
    // Each marker is followed by one byte, and neighbouring pairs with the same marker join with
    // the high byte first: 01 02 after # gives 1 * 256 + 2 = 258. A # run holds at most four
    // bytes, so 01 02 03 04 gives 16909060 and the fifth pair starts a new run. A $ run prints two
    // hex digits per byte.
    const Case cases[] = {
        {{0x41, 0x23, 0x01, 0x23, 0x02}, true, "A" + kRun + "#258" + kEnd, true},
        {{0x41, 0x23, 0x01, 0x23, 0x02}, false, "A#.#.", false},
        {{0x41, 0x23}, true, "A#", false}, // a marker as the last byte is the character itself
        {{'#', 1, '#', 2, '#', 3, '#', 4, '#', 5},
         true,
         kRun + "#16909060" + kEnd + kRun + "#5" + kEnd,
         true},
        {{'$', 0xAB, '$', 0x01, 'x'}, true, kRun + "$AB01" + kEnd + "x", true},
        {{'#', 1, '$', 2}, true, kRun + "#1" + kEnd + kRun + "$02" + kEnd, true}, // runs do not mix markers
        {{' ', '<', '>', '&', '"', 0xB0, 0x7F, 0x1F, '~'}, true, "&nbsp;&lt;&gt;&amp;&quot;\u00B0..~", false},
    };
    for (const auto& c : cases) {
        TData r = Record(c.bytes, true, mTerminal, c.useNumbers);
        EXPECT_EQ(RecordSData(r), c.text);
        // Completion narrows UseNumbers from "runs are allowed" to "the text has a run": "A#" goes
        // in with true and comes out with false.
        CompleteRecord(r, {});
        EXPECT_EQ(r.UseNumbers, c.runs) << c.text.toStdString();
        EXPECT_EQ(RecordSData(r), c.text); // the same text after completion
        // A saved log's text is what the HTML text shows, appended to the line being made.
        QString line = QStringLiteral("1;");
        AppendRecordText(line, r);
        EXPECT_EQ(line, "1;" + TerminalHTMLToText(c.text)) << c.text.toStdString();
        // A sender without typed text gives its sent record the same text.
        TData sent = Record(c.bytes, false, mTerminal, c.useNumbers);
        // Fills sData from the bytes and settles UseNumbers before completion, which must then
        // leave both the text and the flag usable as they are.
        SetSentTerminalText(sent);
        EXPECT_EQ(sent.sData, c.text);
        EXPECT_EQ(sent.UseNumbers, c.runs);
        CompleteRecord(sent, {});
        EXPECT_EQ(RecordSData(sent), c.text);
    }
    const TData r = Record({0x0A, 0xFF, 0x00});
    EXPECT_EQ(RecordHData(r), QStringLiteral("0A.FF.00."));
    EXPECT_EQ(RecordDData(r), QStringLiteral("010.255.000."));
}

TEST(TerminalRecordText, SentTerminalTextKeepsTheSendersRendering) {
    TData r = Record({'A', 0x01}, false, mTerminal, true);
    // The bytes 41 01 hold no marker, so a text rebuilt from them could not contain this run.
    // Finding it after completion shows that sData was kept, while the hex text still comes from
    // the bytes.
    r.sData = QStringLiteral("A") + kRun + "$01" + kEnd;
    CompleteRecord(r, {});
    EXPECT_TRUE(r.UseNumbers);
    EXPECT_EQ(RecordSData(r), r.sData);
    EXPECT_EQ(RecordHData(r), QStringLiteral("41.01."));
    QString line;
    AppendRecordText(line, r);
    // The plain text drops the run's $ marker along with the markup.
    EXPECT_EQ(line, QStringLiteral("A01"));
}

TEST(TerminalRecordKind, PacketKinds) {
    // The first member tells whether two more bytes follow the first four. With 1 the
    // confirmation's 0xFF is at byte 6, with 0 at byte 4.
    const TKROProtocol hw302{1, 0x0302}, hw210{1, 0x0210}, plain302{0, 0x0382}; // bit 7 of 0x82 ignored
    struct Case {
        TData record;
        TKROProtocol protocol;
        TKROTypePacket kind;
    };
    // For received mKROTest records, bit 7 of byte 3 marks an answer. Under 0x0302 an answer whose
    // byte 6 also has bit 7 set (0x83) is asynchronous; without bit 7 in byte 3 the packet is a
    // request there, but asynchronous under 0x0210. A sent record is a request, and the last two
    // rows show the mode deciding the kind.
    const Case cases[] = {
        {Record({1, 0, 2, 3, 0x34, 0x12, 0xFF, 0, 0, 0, 0}), hw302, kroConfirm},
        {Record({1, 0, 2, 0x83, 0x34, 0x12, 0x83}), hw302, kroAsync},
        {Record({1, 0, 2, 0x83, 0x34, 0x12, 0x00}), hw302, kroResponse},
        {Record({1, 0, 2, 0x03, 0x34, 0x12, 0x00}), hw302, kroRequest},
        {Record({1, 0, 2, 0x03, 0x34, 0x12, 0x00}), hw210, kroAsync},
        {Record({1, 0, 2, 0x83, 0x34, 0x12, 0x00}), hw210, kroResponse},
        {Record({0, 0, 2, 3, 0x34, 0x12}), hw302, kroNotifi},
        {Record({0, 0, 2, 3}), plain302, kroNotifi},
        {Record({1, 0, 2, 3, 0xFF, 0, 0, 0, 0}), plain302, kroConfirm},
        {Record({1, 0, 2, 3, 0x34, 0x12}, false), hw302, kroRequest},
        {Record({2, 0}, true, mKROKSM), hw302, kroResponse},
        {Record({1, 0, 2, 0x83}, true, mSPItest), hw302, kroNo},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TData r = cases[i].record;
        r.KROPacket = kroConfirm; // a writer's preset is overwritten
        CompleteRecord(r, cases[i].protocol);
        EXPECT_EQ(r.KROPacket, cases[i].kind) << "case " << i;
    }
}

TEST(TerminalRecordKind, ProtocolErrors) {
    struct Case {
        TData record;
        TKROProtocol protocol;
        TTerminalError error;
        bool counted;
    };
    // The response code is byte 6, after the four leading bytes and the two extra ones.
    auto response = [](int code, TTerminalMode mode = mKROTest) {
        return Record({1, 0, 2, 0x83, 0x34, 0x12, code}, true, mode);
    };
    // Its own code at byte 6 is zero, so only the nested code at byte 14 can produce the expected
    // error.
    TData nested = Record({1, 0, 2, 0x8E, 0x34, 0x12, 0, 0, 0, 0, 0xFE, 0, 0, 0, 0x03});
    TData customHandler = response(9);
    TData transportError = response(0x25);
    // Set before completion; code 0x25 alone would give ERRKRO_USER, as the first case shows.
    transportError.Error = ERRCRC;
    // The protocol version decides how a code is read: 0x85 is a user error under 0x0210, but
    // under 0x0302 it becomes 0x85 & 0x3F = 5, the data length error.
    const Case cases[] = {
        {response(0x25), {1, 0x0302}, ERRKRO_USER, true},
        {response(0x25), {1, 0x0210}, ERRKRO, true},
        {response(0x85), {1, 0x0210}, ERRKRO_USER, true},
        {response(0x85), {1, 0x0302}, ERRKRO_PDATA_LEN, true}, // masked with 0x3F
        {response(0x00), {1, 0x0302}, ERRNO, false},
        {response(0x0B), {1, 0x0302}, ERRKRO, true},
        {response(0xFF), {1, 0x0210}, ERRKRO, true},
        {response(0x03, mKROSYS), {1, 0x0302}, ERRKRO_PNUM, true},
        {response(0x03, mKROKSM), {1, 0x0302}, ERRNO, false}, // service mode: never a protocol error
        {customHandler, {1, 0x0302}, ERRKRO_IFACE_CUSTOM_HANDLER, false},
        {nested, {1, 0x0302}, ERRKRO_PNUM, true},    // the code of a nested error report, byte 14
        {transportError, {1, 0x0302}, ERRCRC, true}, // a transport error stays
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TData r = cases[i].record;
        // The return value and Error are checked separately because code 9 sets an error yet
        // returns false.
        EXPECT_EQ(CompleteRecord(r, cases[i].protocol), cases[i].counted) << "case " << i;
        EXPECT_EQ(r.Error, cases[i].error) << "case " << i;
    }
}

TEST(TerminalRecordKind, ErrorTexts) {
    // An unknown code still gets a readable text, while ERRNO and ERRKRO_NORESPONSE give a single
    // space, not an empty string.
    EXPECT_EQ(TerminalErrorToStr(ERRKRO), QStringLiteral("Unknown error code"));
    EXPECT_EQ(TerminalErrorToStr(ERRNO), QStringLiteral(" "));
    EXPECT_EQ(TerminalErrorToStr(ERRDLEN), QStringLiteral("SPI error"));
    EXPECT_EQ(TerminalErrorToStr(ERRKRO_ADDR), QStringLiteral("Incorrect memory Address"));
    EXPECT_EQ(TerminalErrorToStr(ERRKRO_NORESPONSE), QStringLiteral(" "));
    EXPECT_EQ(TerminalErrorToStr(ERRKRO_MISSING_CUSTOM_KRO_HANDLER),
              QStringLiteral("Custom KRO Handler is missing"));
    EXPECT_EQ(TerminalErrorToStr(static_cast<TTerminalError>(200)), QStringLiteral("Unknown error code"));
}
