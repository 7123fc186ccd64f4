#include "common/checksums.h"
#include "device/hdlcframe.h"
#include "device/kroexchange.h"
#include "device/krotransportrequest.h"
#include "device/udppacket.h"

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(TransportChecks, CrcVectors) {
    EXPECT_EQ(CalcCRC8(QByteArray("123456789")), 0x0B);
    EXPECT_EQ(CalcCRC8(QByteArray("abc")), 0x90);
    EXPECT_EQ(CalcCRC8(QByteArray()), 0xFF);
    EXPECT_EQ(CalcCRC16(QByteArray("123456789")), 0x31C3);
}

TEST(TransportChecks, HdlcEscapesFlagsAndCheckByte) {
    const QByteArray data = Bytes("017E7D02");
    const QByteArray frame =
        EncodeHDLCFrame(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
    const uint8_t crc = CalcCRC8(data);
    QByteArray expected = Bytes("7E017D5E7D5D02");
    if (crc == 0x7E || crc == 0x7D)
        expected.append(char(0x7D)).append(char(crc ^ 0x20));
    else
        expected.append(char(crc));
    expected.append(char(0x7E));
    EXPECT_EQ(frame.toHex(), expected.toHex());
    QByteArray decoded;
    EXPECT_EQ(DecodeHDLCFrame(frame, decoded), THDLCDecode::Ok);
    EXPECT_EQ(decoded, data);

    // A data set whose check byte is 0x7D: the check byte is escaped on the wire and accepted back.
    QByteArray withEscapedCheck;
    for (int b = 0; b < 256 && withEscapedCheck.isEmpty(); ++b) {
        const QByteArray one(1, char(b));
        if (CalcCRC8(one) == 0x7D)
            withEscapedCheck = one;
    }
    ASSERT_FALSE(withEscapedCheck.isEmpty());
    const QByteArray f2 = EncodeHDLCFrame(reinterpret_cast<const uint8_t*>(withEscapedCheck.constData()), 1);
    EXPECT_EQ(f2.right(3).toHex(), QByteArray("7d5d7e"));
    EXPECT_EQ(DecodeHDLCFrame(f2, decoded), THDLCDecode::Ok);
    EXPECT_EQ(decoded, withEscapedCheck);
}

TEST(TransportChecks, HdlcDecodeRefusesBadFrames) {
    QByteArray data;
    const struct {
        const char* hex;
        THDLCDecode result;
    } cases[] = {
        {"7e7e", THDLCDecode::FrameError},       // no check byte
        {"7e01027d7e", THDLCDecode::FrameError}, // dangling escape
        {"7e0102037e", THDLCDecode::CrcError},
        {"0102037e", THDLCDecode::FrameError}, // no opening flag
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHDLCFrame(Bytes(c.hex), data), c.result) << c.hex;
    QByteArray tooLong(HdlcMaxData + 1, '\x01');
    QByteArray frame =
        EncodeHDLCFrame(reinterpret_cast<const uint8_t*>(tooLong.constData()), int(tooLong.size()));
    EXPECT_EQ(DecodeHDLCFrame(frame, data), THDLCDecode::FrameError);
}

TEST(TransportChecks, UdpStatusRequestAndParsing) {
    TUDPPacket status;
    status.Code = 0x22;
    status.Cmd = UDPCmdStatus;
    EXPECT_EQ(EncodeUDPPacket(status).toHex(' '), QByteArray("22 02 00 00 00 00 00 00 00 ee 3d"));

    TUDPPacket p;
    p.Code = 0x22;
    p.Cmd = 0x83;
    p.SubCmd = 0x50;
    p.Data = Bytes("0102");
    const QByteArray good = EncodeUDPPacket(p);
    TUDPPacket back;
    ASSERT_EQ(ParseUDPPacket(good, back), TUDPParse::Ok);
    EXPECT_EQ(back.Cmd, 0x83);
    EXPECT_EQ(back.SubCmd, 0x50);
    EXPECT_EQ(back.Data, p.Data);

    QByteArray badCrc = good;
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 1);
    EXPECT_EQ(ParseUDPPacket(badCrc, back), TUDPParse::CrcError);
    EXPECT_TRUE(back.Data.isEmpty());
    EXPECT_EQ(ParseUDPPacket(good.left(10), back), TUDPParse::ProtocolError);

    // A record claiming more bytes than it carries, with a correct CRC, and one over 498 bytes.
    const auto withLength = [](QByteArray body, int length) {
        body[7] = char(length >> 8);
        body[8] = char(length & 0xFF);
        const uint16_t crc = CalcCRC16(body);
        return body.append(char(crc >> 8)).append(char(crc & 0xFF));
    };
    EXPECT_EQ(ParseUDPPacket(withLength(good.left(good.size() - 2), 3), back), TUDPParse::ProtocolError);
    QByteArray big = good.left(9) + QByteArray(499, 'x');
    EXPECT_EQ(ParseUDPPacket(withLength(big, 499), back), TUDPParse::ProtocolError);
}

TEST(KROTransportRequest, ConfirmationFormulas) {
    // STD, newer series, V3, 10-byte request, one hop each way: P(101, 11) = 48, 48 * 2 + 100 + 200.
    EXPECT_EQ(KROTransportConfirmationWait(10, 1, true, 0x0300, 1, 8, 1), 396);
    // Timeslot 20 under an old protocol version (K = 50): 250 * 6.
    EXPECT_EQ(KROTransportConfirmationWait(10, 1, true, 0x0210, 2, 20, 2), 1500);
    // Unknown RF mode waits a second per hop.
    EXPECT_EQ(KROTransportConfirmationWait(6, 7, false, 0x0300, 1, 8, 1), 3000);
}

// A request the user aborted while it waited is owed its response: the Abort ends the wait at once,
// and that response, coming at the next request of the same kind, is set aside. Once the link has
// closed, nothing is owed any more; nor is a request aborted before it went out.
TEST(KROTransportRequest, AnAbortedRequestIsOwedItsLateResponseUntilTheLinkCloses) {
    TKROTransportRequest x;
    const QByteArray request = Bytes("050002 00 FFFF"); // node 5, PNUM 2, PCMD 0
    const QByteArray late = Bytes("050002 80 FFFF 00 40 11");
    const QByteArray own = Bytes("050002 80 FFFF 00 40 22");
    enum class Road { SameLink, LinkClosed, NeverSent };
    for (const Road road : {Road::SameLink, Road::LinkClosed, Road::NeverSent}) {
        SCOPED_TRACE(int(road));
        x.Begin(request, 2, 1, true, 0x0300);
        x.Abort = true;
        if (road != Road::NeverSent) {
            const int64_t t0 = Clock().NowMs();
            EXPECT_EQ(x.Wait(60000, false, [] { return false; }), TKROTransportRequest::TWait::NoResponse);
            EXPECT_LT(Clock().NowMs() - t0, 1000);
        }
        x.End();
        x.Abort = false;
        if (road == Road::LinkClosed)
            x.ForgetOwed();
        x.Begin(request, 2, 1, true, 0x0300);
        const bool owed = road == Road::SameLink;
        EXPECT_EQ(x.Analyse(late),
                  owed ? TKROTransportRequest::TPacket::SetAside : TKROTransportRequest::TPacket::Response);
        if (owed) {
            EXPECT_EQ(x.Analyse(own), TKROTransportRequest::TPacket::Response);
            EXPECT_EQ(x.Result(), own);
        }
        x.TakeSetAside();
        x.End();
    }
}

TEST(KROTransportRequest, AnalysisMatchesPacketsToTheRequest) {
    TKROTransportRequest x;
    const QByteArray request = Bytes("030006 03 FFFF"); // node 3, PNUM 6, PCMD 3, HWPID FFFF
    x.Begin(request, 2, 1, true, 0x0300);
    // Packets of other requests (another node's confirmation, a late response of another node, the
    // node's answer to another command) are set aside; the request's own still count after them.
    EXPECT_EQ(x.Analyse(Bytes("040006 03 FFFF FF 01 01 08 01")), TKROTransportRequest::TPacket::SetAside);
    EXPECT_EQ(x.Analyse(Bytes("030006 03 FFFF FF 01 01 08 01")), TKROTransportRequest::TPacket::Confirmation);
    EXPECT_GT(x.ExtraWait(), 0);
    EXPECT_EQ(x.Analyse(Bytes("0D0002 80 FFFF 00 40 BB")), TKROTransportRequest::TPacket::SetAside);
    EXPECT_EQ(x.Analyse(Bytes("030006 84 FFFF 00 40 CC")), TKROTransportRequest::TPacket::SetAside);
    EXPECT_EQ(x.Analyse(Bytes("030006 83 FFFF 00 40 AA")), TKROTransportRequest::TPacket::Response);
    EXPECT_EQ(x.TakeSetAside().size(), 3);
    EXPECT_TRUE(x.Responded());
    EXPECT_EQ(x.Result(), Bytes("03000683FFFF0040AA"));

    // A coordinator request carrying a node request: the outer response extends the wait, the node's
    // response is handed back from byte 8 on.
    TKROTransportRequest f;
    const QByteArray forward = Bytes("0000 00 0E FFFF 0500 06 03 FFFF");
    f.Begin(forward, 2, 1, true, 0x0300);
    EXPECT_EQ(f.Analyse(Bytes("0000 00 8E FFFF 00 40 01 08 01")),
              TKROTransportRequest::TPacket::OuterResponse);
    EXPECT_TRUE(f.SecondResponse());
    EXPECT_EQ(f.Analyse(Bytes("0000 00 8E FFFF 00 40 0500 06 83 FFFF 00 40 55")),
              TKROTransportRequest::TPacket::Response);
    EXPECT_EQ(f.Result(), Bytes("05000683FFFF004055"));
}

TEST(KROTransportRequest, ShortPacketsAreReadWithinTheirBounds) {
    TKROTransportRequest x;
    x.Begin(Bytes("0300060300"), 2, 1, true, 0x0300);
    EXPECT_EQ(x.Analyse(QByteArray()), TKROTransportRequest::TPacket::SetAside);
    EXPECT_EQ(x.Analyse(Bytes("03")), TKROTransportRequest::TPacket::SetAside);
}
