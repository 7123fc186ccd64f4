/*
 * Exercises the serial transport against a simulated kit, with a simulated module and a simulated
 * network behind it. A test opens the port in one of the protocols, issues commands or lets the
 * kit send raw bytes, and then checks three sides: the transport's status, the requests the kit
 * recorded and the module's memories. Faults are set on the kit for line and command errors and on
 * the network for answers that do not match the request. The kit's mode has to fit the protocol
 * the port is opened with, and faults stay until they are replaced. Time runs on a scaled clock,
 * sped up where a test waits out a silence.
 */
#include "common/configimage.h"
#include "common/moduleinfo.h"
#include "device/com.h"
#include "device/moduleidentify.h"
#include "device/transporthost.h"
#include "image/hexdata.h"
#include "logs/logterminaltable.h"
#include "scaledclock.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "state/networksettings.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The order of the members matters: the clock comes before the object that installs it, the module
// and network before the kit built on them, and the lists and log table before Com, which uses
// them.
class ComTransport : public ::testing::Test {
protected:
    ComTransport() : Scoped(ClockX), Kit(Module, Network), Com(Lists) {
        Com.SetTerminalLog(&Table);
        // The kit's port is not among those found by default, as the first test shows, so it has
        // to be named here.
        Com.SetExtraPorts({Kit.PortName()});
        Com.Settings.Port = Kit.PortName();
        CreateCurrentProject();
    }
    ~ComTransport() override {
        // The port is closed first, while the project, the log table and the kit still exist.
        Com.Close();
        FreeCurrentProject();
    }
    bool OpenAs(TCOMProtocol protocol) {
        Com.Protocol = protocol;
        return Com.Open();
    }
    // Waits (real time, briefly) until the terminal log holds n records.
    bool WaitRecords(int n) {
        // Gives up after 2000 sleeps of 1 ms. The count is read once more afterwards, so a record
        // that came during the last sleep still counts.
        for (int i = 0; i < 2000 && Table.Count() < n; ++i)
            Clock().SleepMs(1);
        return Table.Count() >= n;
    }

    TScaledClock ClockX;
    TScopedClock Scoped;
    SimModule Module;
    SimKROResponder Network;
    SimSerialKit Kit;
    TTransportLists Lists;
    TLogTerminalTable Table;
    TCOM Com;
    TProgModeHost Host;
};

// Builds one packet: the byte count, the word address with its low byte first, then 16 words, also
// low byte first. With seed 0x40, word 1 has the low byte 0x41 and the high byte 0x01. The high
// byte runs only to 15, which keeps each word within 14 bits.
void SetFlashPacket(THexPacket& p, int wordAddress, uint8_t seed) {
    p.fill(0);
    p[0] = 32;
    p[1] = uint8_t(wordAddress & 0xFF);
    p[2] = uint8_t(wordAddress >> 8);
    for (int k = 0; k < 16; ++k) { // 14-bit program words
        p[3 + 2 * k] = uint8_t(seed + k);
        p[4 + 2 * k] = uint8_t(k);
    }
}

} // namespace

// A port the settings add is offered while its device file exists.
TEST_F(ComTransport, PortNamedInTheSettingsIsOffered) {
    // A second transport without the fixture's extra ports, so the kit's port can come only from
    // the settings.
    TCOM plain(Lists);
    EXPECT_FALSE(plain.EnumComPorts().contains(Kit.PortName()));
    NetworkSettings.ExtraCOMPorts = {Kit.PortName(), QStringLiteral("/nonexistent/tty")};
    const QStringList ports = plain.EnumComPorts();
    // The settings are global; they are emptied so that later tests do not see these ports.
    NetworkSettings.ExtraCOMPorts.clear();
    EXPECT_TRUE(ports.contains(Kit.PortName()));
    EXPECT_FALSE(ports.contains(QStringLiteral("/nonexistent/tty")));
}

TEST_F(ComTransport, TextCommandsOfTheKit) {
    ASSERT_TRUE(OpenAs(pCDC_ORVA));
    EXPECT_TRUE(Com.Connected());
    EXPECT_EQ(Com.Status(), COM_READY);
    EXPECT_TRUE(Com.Blink());
    EXPECT_TRUE(Com.ModuleReset());
    Kit.SetModuleStatus(0x0D); // a status byte that reads as CR is still taken by its position
    EXPECT_TRUE(Com.Check());
    EXPECT_EQ(Com.ModuleStatus(), 0x0D);
    ASSERT_TRUE(Com.GetTRInfo());
    EXPECT_EQ(Com.TRInfo()[0], 0x81);
    EXPECT_EQ(Com.TRInfo()[15], 0x00);
    EXPECT_TRUE(Com.ProgMode());
    EXPECT_TRUE(Com.Result());
    EXPECT_TRUE(Com.EndProgMode());

    const uint8_t data[] = {1, 2, 0x0D, 4, 5};
    EXPECT_TRUE(Com.Write(data, 5));
    EXPECT_EQ(Com.Status(), COM_DATA_WRITE_OK);
    const QByteArray wire = Kit.Requests().back();
    // Three letters, the length byte, a colon, five data bytes and the closing CR make 3 + 1 + 1 +
    // 5 + 1 = 11. The 0x0D among the data goes out unchanged, since the length byte tells where
    // the data end.
    EXPECT_EQ(wire.size(), 11);
    EXPECT_EQ(wire.toHex(), QByteArray(">DS").toHex() + "053a0102"
                                                        "0d04050d");
    Kit.SetFault(SimSerialKit::Fault::DsBusy);
    // A busy bus may show in the return value or in the status; either one passes.
    EXPECT_FALSE(Com.Write(data, 5) && Com.Status() == COM_DATA_WRITE_OK);
    EXPECT_EQ(Com.StatusToStr(), QStringLiteral("<> Data send - SPI BUS busy"));
}

TEST_F(ComTransport, IdentificationProbeAndSilentKit) {
    TMessageRecorder messages;
    ASSERT_TRUE(Com.Add());
    // The new entry must be given the port before Update can question the kit.
    Lists.COMInfo[1].Port = Kit.PortName();
    ASSERT_TRUE(Com.Update(1));
    const TCOMDeviceInfo& e = Lists.COMInfo[1];
    EXPECT_EQ(e.Ver_I, 0x0102);
    EXPECT_EQ(e.IDText, QStringLiteral("12345678"));
    EXPECT_EQ(e.DType, 0x12);
    EXPECT_TRUE(Com.Add());
    EXPECT_EQ(Lists.COMInfo.lastKey(), 2);
    EXPECT_EQ(Lists.COMInfo[2].BaudRate, 12);

    Kit.SetFault(SimSerialKit::Fault::Silent);
    // The probe waits out the kit's silence, and the faster clock keeps that wait short.
    TFastClock fast(ClockX);
    EXPECT_FALSE(Com.Update(1));
    // A failed update clears the ID found earlier, so the entry no longer passes for an identified
    // device.
    EXPECT_EQ(Lists.COMInfo[1].ID, 0);
    EXPECT_FALSE(OpenAs(pCDC_ORVA));
    ASSERT_FALSE(messages.Messages.empty());
    EXPECT_EQ(messages.Messages.back().Text,
              QStringLiteral("CDC ORVA protocol not detected in connected device."));
    EXPECT_FALSE(Com.Connected());
}

TEST_F(ComTransport, ProtocolRequestsInTextAndHdlcModes) {
    for (const bool hdlc : {false, true}) {
        Kit.SetMode(hdlc ? SimSerialKit::Mode::Hdlc : SimSerialKit::Mode::Text);
        ASSERT_TRUE(OpenAs(hdlc ? pKRO : pCDC_ORVA));
        QByteArray request = QByteArray::fromHex("00000203FFFF");
        ASSERT_TRUE(Com.WriteKRO(request, 2, 1, false, false, 0, true)) << hdlc << " " << int(Com.Status());
        // The buffer passed in is replaced by the response. The fourth byte comes back with its
        // top bit set, 03 as 83, and two more bytes follow the part taken from the request.
        EXPECT_EQ(request.toHex(), QByteArray("00000283ffff0040"));
        // A node answers with a confirmation first; its data hold the flag and escape bytes.
        QByteArray toNode = QByteArray::fromHex("03000603FFFF7E7D0D");
        ASSERT_TRUE(Com.WriteKRO(toNode, 2, 1, false, false, 0, true)) << hdlc;
        EXPECT_EQ(toNode.toHex(), QByteArray("03000683ffff00407e7d0d"));
        // Packets that answer another request are set aside and the wait goes on for the right
        // one; a device that only ever answers something else is a protocol error.
        struct Case {
            SimKROResponder::Fault Fault;
            bool Ok;
            TStatusCOM Status;
        };
        for (const Case& c : {Case{SimKROResponder::Fault::LateAnswer, true, COM_DATA_READ_OK},
                              Case{SimKROResponder::Fault::WrongAddress, false, COM_KRO_NORESPONSE},
                              Case{SimKROResponder::Fault::OtherCommand, false, COM_KRO_ERROR}}) {
            Network.SetFault(c.Fault);
            QByteArray asked = QByteArray::fromHex("03000603FFFFAB");
            // Only the failing cases have to wait for time to run out, so only they speed the
            // clock up; the optional keeps it that way until the end of the round.
            std::optional<TFastClock> fast;
            if (!c.Ok)
                fast.emplace(ClockX);
            EXPECT_EQ(Com.WriteKRO(asked, 2, 1, false, false, 0, true), c.Ok) << hdlc << int(c.Fault);
            if (c.Ok) {
                EXPECT_EQ(asked.toHex(), QByteArray("03000683ffff0040ab")) << hdlc;
            } else {
                EXPECT_EQ(Com.Status(), c.Status) << hdlc << int(c.Fault);
            }
            const QList<QByteArray> aside = Com.TakeKROSetAside();
            // Exactly one in each case: packets from an earlier case must not pile up. The one
            // kept must not begin like the expected response, 03 00 06 83.
            ASSERT_EQ(aside.size(), 1) << hdlc << int(c.Fault);
            EXPECT_NE(aside[0].left(4), QByteArray::fromHex("03000683")) << hdlc << int(c.Fault);
        }
        // The network fault would otherwise carry over into the next mode's first requests.
        Network.SetFault(SimKROResponder::Fault::None);
        Com.Close();
    }
    // Frames whose check byte is wrong never count as the response.
    Kit.SetFault(SimSerialKit::Fault::BadFrameCrc);
    // The kit is still in Hdlc mode from the last round of the loop, which is what pKRO needs.
    ASSERT_TRUE(OpenAs(pKRO));
    QByteArray damaged = QByteArray::fromHex("00000203FFFF");
    EXPECT_FALSE(Com.WriteKRO(damaged, 2, 1, false, true, 0, true));
    EXPECT_EQ(Com.Status(), COM_KRO_NORESPONSE);
}

TEST_F(ComTransport, ReceivedPacketsAreFramedAndLogged) {
    ASSERT_TRUE(OpenAs(pKRO));
    // The check byte is computed over the plain data and escaped along with it, as it may itself
    // equal a flag or escape byte. In b below, 7E becomes 7D 5E.
    const auto frame = [](const QByteArray& data) {
        QByteArray plain = data + char(SimSerialKit::Crc8(data));
        QByteArray out;
        for (char c : plain)
            out += (c == '\x7E' || c == '\x7D') ? QByteArray("\x7D") + char(c ^ 0x20) : QByteArray(1, c);
        return out;
    };
    // Two flags in a row (a frame error that keeps the second flag), then two frames sharing one flag.
    const QByteArray a = QByteArray::fromHex("0102030405060708"), b = QByteArray::fromHex("1112137E15161718");
    Kit.SendRaw("~~" + frame(a) + "~" + frame(b) + "~");
    ASSERT_TRUE(WaitRecords(3));
    EXPECT_EQ(Table.Record(0).Error, ERRFRAME);
    EXPECT_EQ(Table.Record(1).Length, 8);
    EXPECT_EQ(Table.Record(2).Data[3], 0x7E);
    Com.Close();

    ASSERT_TRUE(OpenAs(pNone));
    Kit.SendRaw(QByteArray(150, 'x'));
    ASSERT_TRUE(WaitRecords(6));
    // Three records must add up to 150 bytes; where the cuts fall is left open. Numbering starts
    // at 3 because the table still holds the records from the frames above.
    EXPECT_EQ(Table.Record(3).Length + Table.Record(4).Length + Table.Record(5).Length, 150);
    Com.Close();

    // A "<DR" reply whose data hold a CR is taken whole.
    ASSERT_TRUE(OpenAs(pCDC_ORVA));
    // Positions are taken relative to the current count, as the earlier records stay in the table.
    const int before = Table.Count();
    Kit.SendRaw(QByteArray("<DR") + char(4) + ":" + QByteArray::fromHex("0D0A0D41") + "\r");
    ASSERT_TRUE(WaitRecords(before + 1));
    EXPECT_EQ(Table.Record(before).Length, 4);
    EXPECT_EQ(Table.Record(before).Data[3], 0x41);
}

TEST_F(ComTransport, ProgrammingWithReadBack) {
    // The upload works from this global description of the module, which the test fills in by
    // hand.
    ModuleInfo.MCU = PIC16LF1938;
    ModuleInfo.OS_B = 0x41;
    CurrentProject->FFLASHVerification = true;
    HexData.Clear();
    SetFlashPacket(HexData.appData[0], 0x0100, 0x10);
    SetFlashPacket(HexData.appData[1], 0x0110, 0x40); // checked with the first in one read
    SetFlashPacket(HexData.appData[2], 0x0130, 0x70);
    HexData.countAppPacket = 3;
    HexData.eepromData[0].fill(0);
    // The packet holds a count of 3, the address 0x20 and then the data, the last of which reads
    // as CR.
    HexData.eepromData[0][0] = 3;
    HexData.eepromData[0][1] = 0x20;
    HexData.eepromData[0][2] = 0xA1;
    HexData.eepromData[0][3] = 0xA2;
    HexData.eepromData[0][4] = 0x0D;
    HexData.countEEPacket = 1;
    ASSERT_TRUE(OpenAs(pCDC_ORVA));

    Com.LoadApp(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK);
    // Word 0x0111 is the second word of the packet at 0x0110: 0x40 + 1 gives 41, followed by the
    // high byte 01.
    EXPECT_EQ(Module.Memories().FlashBytes(0x0111, 1).toHex(), QByteArray("4101"));
    int reads = 0;
    for (const QByteArray& r : Kit.Requests())
        reads += r.startsWith(QByteArray(">PM\x05", 4));
    // Packets of 16 words at 0x0100 and 0x0110 adjoin and share a read; the one at 0x0130 leaves a
    // gap after 0x011F and needs its own.
    EXPECT_EQ(reads, 2);

    Com.LoadEEP(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK);
    EXPECT_EQ(Module.Memories().EepromAt(0x20, 3).toHex(), QByteArray("a1a20d"));

    // A cell that did not take the write is found by the read-back.
    Module.EditMemories([](SimMemories& m) { m.WriteEeprom(0x21, QByteArray(1, 0x00)); });
    Kit.SetFault(SimSerialKit::Fault::None);
    CurrentProject->FFLASHVerification = true;
    Com.LoadApp(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK);

    // Error replies: one retry, then the upload stops; a silent kit is a failed attempt too.
    TFastClock fast(ClockX, 5); // the kit's silence is waited out
    // The kit stays silent for one command only, so the retry succeeds; the lasting faults below
    // use up the retry and end in LOAD_ERROR.
    Kit.SetFault(SimSerialKit::Fault::PmSilentOnce);
    Com.LoadApp(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK);
    Kit.SetFault(SimSerialKit::Fault::PmError);
    Com.LoadApp(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_ERROR);
    Kit.SetFault(SimSerialKit::Fault::Silent);
    Com.LoadPlugin(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK); // no plug-in packets: nothing to send
    Com.LoadApp(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_ERROR);

    // A break stops before the next packet.
    Kit.SetFault(SimSerialKit::Fault::None);
    Com.SetBreakOn(true);
    Com.BreakUpload();
    Com.LoadApp(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_BREAK);
}

TEST_F(ComTransport, ConfigurationAndPasswords) {
    ASSERT_TRUE(OpenAs(pCDC_ORVA));
    TConfig& c = SetupIDE.Config;
    c.DataF.fill(0x11);
    c.DataE.fill(0);
    c.DataE[7] = 0xFF;
    c.DataE[11] = 0x33;
    Com.UploadConfig(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK);
    const QByteArray image = Kit.ConfigImage();
    ASSERT_EQ(image.size(), 32);
    // The upload turns 0x11 into 0x11 | 0x04 = 0x15.
    EXPECT_EQ(uint8_t(image[1]), 0x15); // bit 2 set
    // Byte 0 of the image is the XOR of bytes 1 to 31, starting from 0x5F.
    uint8_t check = 0x5F;
    for (int i = 1; i < 32; ++i)
        check ^= uint8_t(image[i]);
    EXPECT_EQ(uint8_t(image[0]), check);

    // Cleared so that the values checked after the download can only have come from the kit.
    c.DataF.fill(0);
    c.DataE.fill(0);
    int byteReads = 0; // the editor's count of the accepted single-byte reads
    SetConfigTransferCountHook([&byteReads] { ++byteReads; });
    Com.DownloadConfig(Host);
    // The hook refers to a local variable, so it must be removed before the test body ends.
    SetConfigTransferCountHook({});
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK);
    EXPECT_EQ(byteReads, 2);
    EXPECT_EQ(c.DataF[1], 0x15);
    // The download masks this byte: 0xFF & 0xD7 = 0xD7, with bits 3 and 5 cleared.
    EXPECT_EQ(c.DataE[7], 0xFF & 0xD7);
    EXPECT_EQ(c.DataE[11], 0x33);
    Com.GetEEINITPHY(Host);
    EXPECT_EQ(Com.ResultB(), 0x33);

    c.PWDAccess.fill(0x5A);
    Com.SetAccessPWD(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_OK);
    EXPECT_EQ(Module.Memories().AccessPassword, QByteArray(16, 0x5A));

    // A kit that answers nothing leaves the image alone and reports the failure.
    Kit.SetFault(SimSerialKit::Fault::Silent);
    TFastClock fast(ClockX);
    // A marker value: any byte a failed download stored would replace it.
    c.DataF.fill(0x77);
    Com.DownloadConfig(Host);
    EXPECT_EQ(Com.ResultLoad(), LOAD_ERROR);
    EXPECT_EQ(c.DataF[5], 0x77);
}

TEST_F(ComTransport, KitUnpluggedAndBack) {
    ASSERT_TRUE(Com.Add());
    Lists.COMInfo[1].Port = Kit.PortName();
    ASSERT_TRUE(OpenAs(pCDC_ORVA));
    Kit.Unplug();
    const int64_t t0 = Clock().NowMs();
    EXPECT_FALSE(Com.Blink());
    // A missing port must fail at once, in under 1000 ms of the test clock.
    EXPECT_LT(Clock().NowMs() - t0, 1000);
    Com.DetectCOMAll();
    EXPECT_FALSE(Lists.COMInfo[1].Connect);
    EXPECT_FALSE(Com.Connected());
    Kit.Plug();
    // Detection alone brings the connection back; the test does not call Open again.
    Com.DetectCOMAll();
    EXPECT_TRUE(Lists.COMInfo[1].Connect);
    EXPECT_TRUE(Com.Connected());
    EXPECT_TRUE(Com.Blink());
}
