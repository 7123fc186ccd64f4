/*
 * Sends from the terminal's control through a running device thread to a simulated serial kit and
 * a simulated UDP gateway, then checks what arrived there and what the log holds. The fixture
 * registers the serial and UDP ports with the device and hands the device to the control. A test
 * opens a port, selects the matching interface, sets the mode, fills the fields and clicks send,
 * with the thread started before the first click. The log is shared by the whole program, so tests
 * look for the newest sent record or clear the log first.
 */
#include "device/com.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/transportcommands.h"
#include "device/transporthost.h"
#include "device/udp.h"
#include "ide/terminal/macropanel.h"
#include "ide/terminal/terminaldevice.h"
#include "logs/logterminaltable.h"
#include "platform/internetconnection.h"
#include "project/macrosets.h"
#include "scaledclock.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simudpgateway.h"
#include "state/project.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The terminal over the serial kit on a pseudo-terminal and the gateway on 127.0.0.1.
class TerminalTransports : public ::testing::Test {
protected:
    TerminalTransports() : Scoped(ClockX), Kit(Module, Network), Gateway(Network), Com(Lists), Udp(Lists) {
        // A fixed answer keeps the tests independent of whether the machine is online.
        SetInternetConnectedQuery([] { return true; });
        CreateCurrentProject();
        InitMacroSets(*CurrentProject);
        Lists.UDPModes.append({QStringLiteral("ORVA gateway"), 0x22});
        Com.SetExtraPorts({Kit.PortName()});
        Com.Settings.Port = Kit.PortName();
        // Port 0 lets the system pick a free one, so the test cannot collide with a port in use.
        Udp.LocalPort = 0;
        Udp.RemotePort = Gateway.Port();
        Udp.RemoteHost = QStringLiteral("127.0.0.1");
        // The address is chosen by its place in the list of local addresses; indexOf gives -1 if
        // loopback is not in it.
        Udp.LocalIPIndex = int(TUDP::GetLocalIP().indexOf(QStringLiteral("127.0.0.1")));
        Device = std::make_unique<TmyUSBDevice>(&Host);
        Device->SetPacketLogger(nullptr);
        RegisterTransportHandlers(*Device, Com, Udp, nullptr, Transport, ProgHost);
        // Set before the control is built on Term, so the control has its device from the start.
        Term.Device = Device.get();
        Macros = std::make_unique<TMacroPanel>(*CurrentProject, Fields);
        Control = std::make_unique<TTerminalControl>(*CurrentProject, Fields, *Macros, Term);
    }
    ~TerminalTransports() override {
        // Users go before what they use: the control before the macro panel and the device, and
        // the device before the ports its handlers were registered with are closed.
        Control.reset();
        Macros.reset();
        Device.reset();
        Com.Close();
        Udp.Close();
        FreeCurrentProject();
        SetInternetConnectedQuery({});
    }
    // The newest record of a send (a module's answer may be logged after it at any time).
    static int LastSent() {
        int i = LogTerminalCount() - 1;
        while (i >= 0 && LogTerminalData(i).RX_TX)
            --i;
        return i;
    }
    // Needs a sent record in the log, as LastSent() gives -1 when there is none.
    const TData& Last() { return LogTerminalData(LastSent()); }

    // Members are built in this order, whatever the constructor's list says. Scoped needs ClockX,
    // Kit and Gateway need Network, and Com and Udp need Lists, so keep each below what it is
    // built from.
    TScaledClock ClockX;
    TScopedClock Scoped;
    SimModule Module;
    SimKROResponder Network;
    SimSerialKit Kit;
    SimUDPGateway Gateway;
    TTransportLists Lists;
    TCOM Com;
    TUDP Udp;
    TDeviceThreadHost Host;
    TTransportHost Transport;
    TProgModeHost ProgHost;
    std::unique_ptr<TmyUSBDevice> Device;
    TTerminalFields Fields;
    TTerminalDeviceHost Term;
    std::unique_ptr<TMacroPanel> Macros;
    std::unique_ptr<TTerminalControl> Control;
};

// Terminal text and protocol requests reach the kit and the gateway; SPI test data, which only the
// USB interface carries, is dropped.
TEST_F(TerminalTransports, SendsOverTheSerialKitAndTheGateway) {
    Com.Protocol = pCDC_ORVA;
    ASSERT_TRUE(Com.Open());
    Device->SetDeviceInterface(iCOM);
    Device->start();
    Control->SetTerminalMode(mTerminal);
    Fields.ComboBoxTermSend.Text = "hello";
    Control->ButtonTermSendClick();
    // Checked straight after the click, without a wait: the request has to be at the kit when the
    // click returns. The assertion also guards back(), which must not be called on an empty list.
    ASSERT_FALSE(Kit.Requests().empty());
    EXPECT_TRUE(Kit.Requests().back().contains(":hello")) << Kit.Requests().back().toStdString();
    EXPECT_EQ(Last().TerminalMode, mTerminal);
    EXPECT_FALSE(Device->Manual());

    CurrentProject->Terminal.KROVersionID = 1;
    Control->SetTerminalMode(mKROTest);
    Fields.EditTermNAdr.Text = "0003";
    Fields.EditTermPNum.Text = "06";
    Fields.EditTermPCmd.Text = "03";
    Control->ButtonTermSendClick();
    // The text has NADR high byte first, 00.03., while the kit receives it low byte first, 0300.
    // HWPID was not filled in and goes out as FFFF.
    EXPECT_EQ(Fields.FSendText, "00.03.06.03.FF.FF.");
    EXPECT_TRUE(Kit.Requests().back().contains(QByteArray::fromHex("03000603ffff")));
    EXPECT_EQ(Last().TerminalMode, mKROTest);

    Control->SetTerminalMode(mSPItest);
    // An index of the newest sent record, not a count of all records, so a late answer from the
    // module cannot upset the comparison.
    const int before = LastSent();
    const size_t requests = Kit.Requests().size();
    Fields.ComboBoxTermSend.Text = "01.02.";
    Control->ButtonTermSendClick();
    EXPECT_EQ(LastSent(), before);
    EXPECT_EQ(Kit.Requests().size(), requests);
    EXPECT_FALSE(Device->Manual());
    Com.Close();

    Udp.Open();
    Device->SetDeviceInterface(iUDP);
    Control->SetTerminalMode(mTerminal);
    Fields.ComboBoxTermSend.Text = "hi";
    Control->ButtonTermSendClick();
    ASSERT_FALSE(Gateway.Received().empty());
    EXPECT_TRUE(Gateway.Received().back().contains("hi"));
    EXPECT_EQ(Last().Error, ERRNO);
    // Ends the thread while the ports and simulators it works with still exist.
    Device->Terminate();
}

// A request typed in the terminal is logged before the module's answers to it, whether the
// transport waits for an acknowledgement of the data (the kit's text commands, the gateway) or
// not (HDLC frames).
TEST_F(TerminalTransports, RequestsAreLoggedBeforeTheirAnswers) {
    struct TCase {
        const char* Name;
        TDeviceInterface Interface;
        TCOMProtocol Protocol;
        SimSerialKit::Mode KitMode;
    };
    // Protocol and KitMode are read for the serial cases only; in the gateway's row they merely
    // fill the places.
    const TCase cases[] = {
        {"kit, text", iCOM, pCDC_ORVA, SimSerialKit::Mode::Text},
        {"kit, HDLC", iCOM, pKRO, SimSerialKit::Mode::Hdlc},
        {"gateway", iUDP, pNone, SimSerialKit::Mode::Text},
    };
    CurrentProject->Terminal.KROVersionID = 1;
    Device->start();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The thread runs on through all cases, so both ports are closed before the next interface
        // is opened and selected.
        Com.Close();
        Udp.Close();
        if (c.Interface == iCOM) {
            Kit.SetMode(c.KitMode);
            Com.Protocol = c.Protocol;
            ASSERT_TRUE(Com.Open());
        } else {
            Udp.Open();
        }
        Device->SetDeviceInterface(c.Interface);
        Control->SetTerminalMode(mKROTest);
        // Makes this case's request record 0, which the checks at the end rely on.
        LogTerminal().Clear();
        Fields.EditTermNAdr.Text = "0003";
        Fields.EditTermPNum.Text = "06";
        Fields.EditTermPCmd.Text = "03";
        Control->ButtonTermSendClick();
        // The node's confirmation and response come back as received records.
        const auto answered = [] {
            int answers = 0;
            for (int i = 0; i < LogTerminalCount(); ++i)
                answers += LogTerminalData(i).RX_TX ? 1 : 0;
            return answers >= 2;
        };
        // Gives up after 1000 rounds of 5 ms, about five seconds. Events are processed in each
        // round so that work queued for this thread can run while it waits.
        for (int waited = 0; !answered() && waited < 5000; waited += 5) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        ASSERT_TRUE(answered());
        const TData& first = LogTerminalData(0);
        EXPECT_FALSE(first.RX_TX) << "an answer was logged before its request";
        EXPECT_EQ(first.Error, ERRNO);
        EXPECT_EQ(first.TerminalMode, mKROTest);
    }
    Com.Close();
    Device->Terminate();
}

} // namespace
