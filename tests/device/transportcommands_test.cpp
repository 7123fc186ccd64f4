#include "common/moduleinfo.h"
#include "device/com.h"
#include "device/kroexchange.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/transportcommands.h"
#include "device/transporthost.h"
#include "device/udp.h"
#include "image/hexdata.h"
#include "logs/logterminaltable.h"
#include "platform/internetconnection.h"
#include "scaledclock.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simudpgateway.h"
#include "state/project.h"
#include "testsupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

class CheckingHost : public TDeviceThreadHost {
public:
    std::atomic<bool> Check{false};
    bool CheckMode() const override { return Check.load(); }
};

class RecordingTransportHost : public TTransportHost {
public:
    QStringList Statuses;
    void TransportStatus(TDeviceInterface, const QString& text, bool) override { Statuses << text; }
    // The terminal log view's hold as the device thread sets it, with the error of the record
    // HeldRecord at the moment of each change.
    std::vector<std::pair<bool, TTerminalError>> Holds;
    int32_t HeldRecord = 0;
    void HoldTerminalLogView(bool on) override { Holds.emplace_back(on, LogTerminalData(HeldRecord).Error); }
    // The identifications the status bar was asked to show.
    QStringList ShownModules;
    void ShowModuleInfoSync() override { ShownModules << ModuleInfo.ID; }
};

// The host of the programming commands: its events go on while they run, as the window's do.
class PumpingProgHost : public TProgModeHost {
public:
    void ProcessMessages() override { QCoreApplication::processEvents(); }
};

// The device thread on the serial and gateway interfaces, with a kit on a pseudo-terminal and a
// gateway on 127.0.0.1.
class TransportCommands : public ::testing::Test {
protected:
    TransportCommands() : Scoped(ClockX), Kit(Module, Network), Gateway(Network), Com(Lists), Udp(Lists) {
        SetInternetConnectedQuery([] { return true; });
        CreateCurrentProject();
        Lists.UDPModes.append({QStringLiteral("ORVA gateway"), 0x22});
        Com.SetExtraPorts({Kit.PortName()});
        Com.Settings.Port = Kit.PortName();
        Udp.LocalPort = 0;
        Udp.RemotePort = Gateway.Port();
        Udp.RemoteHost = QStringLiteral("127.0.0.1");
        Udp.LocalIPIndex = int(TUDP::GetLocalIP().indexOf(QStringLiteral("127.0.0.1")));
        Device = std::make_unique<TmyUSBDevice>(&Host);
        Device->SetPacketLogger(nullptr);
        RegisterTransportHandlers(*Device, Com, Udp, nullptr, Transport, ProgHost);
    }
    ~TransportCommands() override {
        Device.reset();
        Com.Close();
        FreeCurrentProject();
        SetInternetConnectedQuery({});
    }
    void Request(const QByteArray& packet) {
        TKROExchange& kro = Device->KRO();
        std::memcpy(kro.Packet, packet.constData(), size_t(packet.size()));
        kro.Length = uint8_t(packet.size());
        kro.HeaderOffset = 2;
        kro.RFMode = 1;
    }
    QByteArray Packet() const {
        return QByteArray(reinterpret_cast<const char*>(Device->KRO().Packet), Device->KRO().Length);
    }

    TScaledClock ClockX;
    TScopedClock Scoped;
    SimModule Module;
    SimKROResponder Network;
    SimSerialKit Kit;
    SimUDPGateway Gateway;
    TTransportLists Lists;
    TCOM Com;
    TUDP Udp;
    CheckingHost Host;
    RecordingTransportHost Transport;
    PumpingProgHost ProgHost;
    std::unique_ptr<TmyUSBDevice> Device;
};

} // namespace

TEST_F(TransportCommands, ProtocolRequestsThroughTheMailbox) {
    Udp.Open();
    Device->SetDeviceInterface(iUDP);
    Device->start();
    Request(QByteArray::fromHex("00000203FFFF"));
    Device->PostAndWait(CmdKROCommand);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(Packet().toHex(), QByteArray("00000283ffff0040"));
    Gateway.SetFault(SimUDPGateway::Fault::Silent);
    Request(QByteArray::fromHex("00000203FFFF"));
    {
        TFastClock fast(ClockX);
        Device->PostAndWait(CmdKROCommand);
    }
    EXPECT_EQ(Device->ResultKRO(), KRO_NOSPI); // the gateway stopped answering
    Gateway.SetFault(SimUDPGateway::Fault::None);

    ASSERT_TRUE([&] {
        Com.Protocol = pCDC_ORVA;
        return Com.Open();
    }());
    Device->SetDeviceInterface(iCOM);
    Request(QByteArray::fromHex("03000603FFFF"));
    // The node answers only another command: set aside until the time is up, then a protocol error.
    Network.SetFault(SimKROResponder::Fault::OtherCommand);
    {
        TFastClock fast(ClockX);
        Device->PostAndWait(CmdKROCommand);
    }
    EXPECT_EQ(Device->ResultKRO(), KRO_ERR);
    Network.SetFault(SimKROResponder::Fault::None);
    Device->PostAndWait(CmdModuleInf);
    EXPECT_TRUE(Device->Result());
    EXPECT_EQ(ModuleInfo.ID, QStringLiteral("8100ABCD"));
    // The kit is pulled in the middle of its work: the thread reports and goes on.
    Kit.Unplug();
    TFastClock fast(ClockX);
    Device->PostAndWait(CmdModuleInf);
    EXPECT_FALSE(Device->Result());
    Device->PostAndWait(CmdReset);
    EXPECT_EQ(Com.Status(), COM_NORESPONSE);
    EXPECT_FALSE(Device->Gone());
}

TEST_F(TransportCommands, ChecksOfTheSerialKit) {
    Com.Protocol = pCDC_ORVA;
    Com.Upload = true;
    ASSERT_TRUE(Com.Open());
    Kit.SetModuleStatus(0x81);
    Device->SetDeviceInterface(iCOM);
    TMessageRecorder Messages;
    Host.Check = true;
    Device->start();
    for (int i = 0; i < 400 && Com.GetInfo(); ++i) {
        QCoreApplication::processEvents(); // the warnings of the check come by synchronised call
        Clock().SleepMs(10);
    }
    EXPECT_FALSE(Com.GetInfo()); // the identification was read once
    EXPECT_EQ(Com.ModuleStatus(), 0x81);
    EXPECT_EQ(ModuleInfo.ID, QStringLiteral("8100ABCD"));
    EXPECT_EQ(Transport.ShownModules, QStringList{QStringLiteral("8100ABCD")}); // shown as read
    ASSERT_FALSE(Messages.Messages.empty()); // the kit's information marks a service tool
    EXPECT_TRUE(Messages.Messages.back().Text.startsWith(QLatin1String("RAKT service tool detected.")));
    Host.Check = false;
    Device->Terminate();
}

// The terminal's Send over the serial kit and the gateway: the bytes go out through the transport
// and each send is one record whose error follows the transport's status after the write.
TEST_F(TransportCommands, TerminalSendsOverTheSerialKitAndTheGateway) {
    CurrentProject->MaxDataLen = 58;
    CurrentProject->Terminal.UseNumbers = true;
    Com.Protocol = pCDC_ORVA;
    ASSERT_TRUE(Com.Open());
    Device->SetDeviceInterface(iCOM);
    Device->start();
    // The newest record of a send: a module's answer may be logged after it at any time.
    const auto last = []() -> TData {
        for (int i = LogTerminalCount() - 1; i >= 0; --i)
            if (!LogTerminalData(i).RX_TX)
                return LogTerminalData(i);
        return {};
    };

    Device->TermSendText = QStringLiteral("A$41#066");
    int before = LogTerminalCount();
    Device->PostAndWait(CmdSendDatTerm);
    ASSERT_FALSE(Kit.Requests().empty());
    EXPECT_TRUE(Kit.Requests().back().contains(":AAB")) << Kit.Requests().back().toHex().toStdString();
    ASSERT_EQ(LogTerminalCount(), before + 1);
    EXPECT_EQ(last().Length, 3);
    EXPECT_EQ(last().Error, ERRNO);
    EXPECT_TRUE(last().UseNumbers);
    EXPECT_EQ(last().TerminalMode, mTerminal);
    EXPECT_FALSE(last().RX_TX);

    // The kit refuses the data: the record says the module was busy.
    Kit.SetFault(SimSerialKit::Fault::DsBusy);
    Device->PostAndWait(CmdSendDatTerm);
    EXPECT_EQ(last().Error, ERRSPI);
    Kit.SetFault(SimSerialKit::Fault::None);

    // A typed protocol request goes out with NADR and HWPID low byte first; the manual operation ends.
    Device->TermSendText = QStringLiteral("00.03.06.03.FF.FF");
    Device->SetManual(true);
    Device->PostAndWait(CmdSendDatKRO);
    EXPECT_TRUE(Kit.Requests().back().contains(QByteArray::fromHex("030006 03ffff")));
    EXPECT_EQ(last().TerminalMode, mKROTest);
    EXPECT_EQ(last().Length, 6);
    EXPECT_FALSE(Device->Manual());
    // A bad text sends nothing and logs nothing (the answers to the request before may still come).
    const auto sends = [] {
        int n = 0;
        for (int i = 0; i < LogTerminalCount(); ++i)
            n += !LogTerminalData(i).RX_TX;
        return n;
    };
    TMessageRecorder messages;
    Device->TermSendText = QStringLiteral("0G.03");
    before = sends();
    const size_t requests = Kit.Requests().size();
    Device->PostAndWait(CmdSendDatKRO);
    EXPECT_EQ(sends(), before);
    EXPECT_EQ(Kit.Requests().size(), requests);
    ASSERT_FALSE(messages.Messages.empty());
    EXPECT_EQ(messages.Messages.back().Text, QStringLiteral("Incorrect data."));
    Com.Close();

    // A plain serial device in terminal mode gets the line end the terminal asks for.
    CurrentProject->Terminal.Mode = mTerminal;
    CurrentProject->Terminal.CR = true;
    CurrentProject->Terminal.LF = true;
    CurrentProject->Terminal.UseNumbers = false;
    Com.Protocol = pNone;
    ASSERT_TRUE(Com.Open());
    // Such a device takes the terminal's whole byte limit, more than one SPI frame holds; only more
    // is refused.
    CurrentProject->MaxDataLen = 70;
    CurrentProject->Terminal.LF = false;
    Device->TermSendText = QString(69, u'x');
    Device->PostAndWait(CmdSendDatTerm);
    EXPECT_EQ(last().Length, 70);
    const QByteArray line = QByteArray(69, 'x') + '\r';
    for (int i = 0; i < 400 && (Kit.Requests().empty() || Kit.Requests().back() != line); ++i)
        Clock().SleepMs(10);
    ASSERT_FALSE(Kit.Requests().empty());
    EXPECT_EQ(Kit.Requests().back(), line);
    before = sends();
    Device->TermSendText = QString(71, u'x');
    Device->PostAndWait(CmdSendDatTerm);
    EXPECT_EQ(sends(), before);
    EXPECT_EQ(messages.Messages.back().Text, QStringLiteral("Number of bytes to send is max. 70."));
    CurrentProject->Terminal.LF = true;
    Device->TermSendText = QStringLiteral("AB");
    Device->PostAndWait(CmdSendDatTerm);
    EXPECT_EQ(last().Length, 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(last().Data.data()), 4), QByteArray("AB\r\n"));
    Com.Close();

    // The gateway takes the data; a silent gateway is a record with an error.
    Udp.Open();
    Device->SetDeviceInterface(iUDP);
    Device->TermSendText = QStringLiteral("hi");
    before = LogTerminalCount();
    Device->PostAndWait(CmdSendDatTerm);
    ASSERT_FALSE(Gateway.Received().empty());
    EXPECT_TRUE(Gateway.Received().back().contains("hi"));
    ASSERT_EQ(LogTerminalCount(), before + 1);
    EXPECT_EQ(last().Error, ERRNO);
    Gateway.SetFault(SimUDPGateway::Fault::Silent);
    {
        TFastClock fast(ClockX);
        Device->PostAndWait(CmdSendDatTerm);
    }
    EXPECT_NE(last().Error, ERRNO);
    Gateway.SetFault(SimUDPGateway::Fault::None);
    // The gateway carries a protocol request longer than an SPI frame.
    QByteArray request = QByteArray::fromHex("030006 03ffff");
    QString requestText = QStringLiteral("00.03.06.03.FF.FF");
    while (request.size() < 70) {
        requestText += QStringLiteral(".%1").arg(request.size(), 2, 16, QLatin1Char('0'));
        request.append(char(request.size()));
    }
    Device->TermSendText = requestText;
    Device->PostAndWait(CmdSendDatKRO);
    EXPECT_TRUE(Gateway.Received().back().contains(request));
    EXPECT_EQ(last().Length, 70);
    EXPECT_EQ(last().Error, ERRNO);
}

TEST_F(TransportCommands, GatewayRequestLoggedWithTheErrorOfItsSend) {
    Udp.Open();
    Device->SetDeviceInterface(iUDP);
    Device->start();
    // The gateway's answer to the request decides the record's error.
    struct Case {
        SimUDPGateway::Fault fault;
        uint8_t refuseCode;
        TTerminalError error;
    };
    for (const Case& c : {Case{SimUDPGateway::Fault::None, 0, ERRNO}, Case{SimUDPGateway::Fault::Refuse, 0x61, ERRSPI},
                          Case{SimUDPGateway::Fault::Refuse, 0x62, ERRCRCM},
                          Case{SimUDPGateway::Fault::Refuse, 0x60, ERRDLEN},
                          Case{SimUDPGateway::Fault::BadCrc, 0, ERRUDP_CRC},
                          // A damaged datagram that comes with the accept leaves the request accepted.
                          Case{SimUDPGateway::Fault::NoiseAfterAccept, 0, ERRNO}}) {
        SCOPED_TRACE(QStringLiteral("fault %1, code %2").arg(int(c.fault)).arg(c.refuseCode).toStdString());
        Gateway.SetFault(c.fault);
        Gateway.SetRefuseCode(c.refuseCode);
        Request(QByteArray::fromHex("00000203FFFF"));
        Device->KRO().LogPackets = true;
        Transport.Holds.clear();
        Transport.HeldRecord = LogTerminalCount();
        {
            TFastClock fast(ClockX);
            Device->PostAndWait(CmdKROCommand);
        }
        const TData& request = LogTerminalData(Transport.HeldRecord);
        EXPECT_FALSE(request.RX_TX);
        EXPECT_EQ(request.TerminalMode, mKROSYS);
        EXPECT_EQ(request.Error, c.error);
        // The view is held while the request runs and let go only once its error is in place.
        ASSERT_EQ(Transport.Holds.size(), 2u);
        EXPECT_TRUE(Transport.Holds[0].first);
        EXPECT_FALSE(Transport.Holds[1].first);
        EXPECT_EQ(Transport.Holds[1].second, c.error);
    }
    Gateway.SetFault(SimUDPGateway::Fault::None);
}

// The user's Abort while a node's far confirmation (255 hops) stretches the wait for its response
// by over 20 s: the request ends at once without a response, through the gateway and through the
// kit's frames alike.
TEST_F(TransportCommands, AbortEndsAWaitAConfirmationStretched) {
    Network.SetTiming({0, 60000, 255, 8, 255});
    Udp.Open();
    Kit.SetMode(SimSerialKit::Mode::Hdlc);
    Com.Protocol = pKRO;
    ASSERT_TRUE(Com.Open());
    Device->start();
    for (TDeviceInterface iface : {iUDP, iCOM}) {
        SCOPED_TRACE(iface == iUDP ? "gateway" : "kit");
        Device->SetDeviceInterface(iface);
        Com.Abort().store(false);
        Udp.Abort().store(false);
        Request(QByteArray::fromHex("03000603FFFF"));
        Device->KRO().LogPackets = true;
        const int logged = LogTerminalCount();
        Device->Post(CmdKROCommand);
        // The request and the node's confirmation logged: the stretched wait runs.
        for (int i = 0; i < 500 && LogTerminalCount() < logged + 2; ++i)
            Clock().SleepMs(10);
        ASSERT_GE(LogTerminalCount(), logged + 2);
        const int64_t t0 = Clock().NowMs();
        Com.Abort().store(true);
        Udp.Abort().store(true);
        Device->WaitIdle();
        EXPECT_LT(Clock().NowMs() - t0, 2000);
        // No response: the packet still holds the request, which is not to be read as one.
        EXPECT_EQ(Device->ResultKRO(), KRO_NO);
    }
    Com.Abort().store(false);
    Udp.Abort().store(false);
}

// The user's Cancel while a programming packet waits for the kit's late reply: the Cancel, an
// event of the window like a click, is served during the wait, which ends at once; the upload ends
// as broken off and no packet follows the Cancel.
TEST_F(TransportCommands, CancelWhileAKitPacketWaitsSendsNothingMore) {
    HexData.countAppPacket = 4;
    for (int i = 0; i < 4; ++i) {
        THexPacket& p = HexData.appData[i];
        p.fill(0);
        p[0] = 32;
        p[1] = uint8_t(i * 16);
        p[2] = 0x3A;
    }
    Com.Protocol = pCDC_ORVA;
    Com.Upload = true;
    ASSERT_TRUE(Com.Open());
    Kit.SetFault(SimSerialKit::Fault::PmSlow);
    Kit.SetPmDelayMs(1500);
    const auto packets = [this] {
        int n = 0;
        for (const QByteArray& r : Kit.Requests())
            n += r.startsWith(">PM");
        return n;
    };
    Device->SetDeviceInterface(iCOM);
    Device->start();
    Device->SetBreakOn(true);
    std::atomic<int64_t> clicked{-1};
    std::thread user([&] {
        for (int i = 0; i < 1000 && packets() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clicked.store(Clock().NowMs());
        QMetaObject::invokeMethod(qApp, [&] { Device->BreakUpload(); }, Qt::QueuedConnection);
    });
    Device->PostAndWait(CmdLoadApp);
    user.join();
    EXPECT_EQ(Device->ResultLoad(), LOAD_BREAK);
    EXPECT_LT(Clock().NowMs() - clicked.load(), 1000) << "the late reply was waited for";
    EXPECT_EQ(packets(), 1);
    HexData.countAppPacket = 0;
}
