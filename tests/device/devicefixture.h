#pragma once

#include "device/myusbdevice.h"
#include "device/packetlogger.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "state/terminal.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

// A byte string written as a list of byte values.
inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// Project and window state as the device thread sees it, with the log lines it wrote.
class TTestDeviceHost : public TDeviceThreadHost {
public:
    std::atomic<bool> Check{false};
    std::atomic<bool> SPITest{false};
    std::atomic<TTerminalMode> Mode{mNo};
    std::atomic<bool> UseNumbers{false};
    QStringList Logs;               // user-interface thread only
    std::vector<int> FillPositions; // occupancy bar positions shown, user-interface thread only
    bool CheckMode() const override { return Check.load(); }
    void ShowTerminalFill(int position) override { FillPositions.push_back(position); }
    bool TerminalSPITest() const override { return SPITest.load(); }
    TTerminalMode TerminalMode() const override { return Mode.load(); }
    bool TerminalUseNumbers() const override { return UseNumbers.load(); }
    void AddLog(const QString& html) override { Logs << html; }
    QMap<int, QString> Panels; // status-bar panel texts shown, user-interface thread only
    void ShowStatusPanel(int panel, const QString& html) override { Panels[panel] = html; }
};

// Keeps every packet the thread logs.
class TPacketSink : public TPacketLogger {
public:
    struct Entry {
        bool Rx;
        QByteArray Bytes;
        TStatusUSB Status;
    };
    void LogPacket(bool rx, const QByteArray& bytes, TStatusUSB status) override {
        std::lock_guard lock(FMutex);
        FEntries.push_back({rx, bytes, status});
    }
    std::vector<Entry> Entries() const {
        std::lock_guard lock(FMutex);
        return FEntries;
    }

private:
    mutable std::mutex FMutex;
    std::vector<Entry> FEntries;
};

// A simulated programmer with a module, the device thread on the virtual clock, not started.
class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Bus.InstallAsFactory();
        Programmer = &Bus.AddProgrammer();
        Device = std::make_unique<TmyUSBDevice>(&Host);
        Device->SetDevice(TThreadDevice{Programmer->Key(), Programmer->GetIdentity().DType, 0x0312, false});
        Device->SetPacketLogger(&Packets);
    }
    void TearDown() override { Device.reset(); }

    // Opens the device and forgets the open sequence in the trace.
    void OpenQuietly() {
        ASSERT_EQ(Device->ReOpen(), USB_OK);
        Bus.ClearTrace();
    }
    QStringList Trace() const { return Bus.TraceLines(Programmer->Key()); }

    TVirtualClock VirtualClock;
    TScopedClock ScopedClock{VirtualClock};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    TTestDeviceHost Host;
    TPacketSink Packets;
    std::unique_ptr<TmyUSBDevice> Device;
};
