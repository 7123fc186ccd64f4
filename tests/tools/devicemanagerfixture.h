/*
 * Builds USB device records and a simulated restarting kit, and records in memory what a device
 * connection asks of its window. TRecordingHost stores the latest state per panel, action and
 * button, and appends messages to lists in call order. Its queries are answered from the same
 * fields, which a test can set beforehand. OnBroadcast and OnRefresh let a test react inside the
 * call.
 */
#pragma once

#include "common/usbdeviceinfo.h"
#include "sim/simbus.h"
#include "tools/devicemanager/deviceconnection.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include <functional>

// A USB device record as the device list keeps it: the type in the ID's top byte, the ID as its SN.
inline TUSBDeviceInfo USBRecord(uint32_t id, const char* alias = "", bool connect = true) {
    TUSBDeviceInfo r;
    r.ID = int32_t(id);
    // The top byte is the type: 0x0E000001 gives 14.
    r.DType = uint16_t(id >> 24);
    r.SN.SetText(QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper());
    r.Alias.SetText(QString::fromLatin1(alias));
    r.Connect = connect;
    // Displayed as v1.12, which the row tests compare literally.
    r.Ver_I = 0x112;
    // The same value a slot holds once its device has been released after an update.
    r.Instance = 255;
    return r;
}

// A kit of type 14 (ID 0E000101, firmware 1.12) on the bus that takes 1.5 s to come back after each
// restart, as a device re-enumerates when it enters or leaves its bootloader.
inline SimProgrammer& AddRestartingKit(SimBus& bus) {
    // Type 14 (0x0E) and serial 0x000101 together form the ID 0E000101.
    SimProgrammer::Identity id;
    id.DType = 14;
    id.Serial = 0x000101;
    id.Version = 0x0112;
    SimProgrammer& kit = bus.AddProgrammer(id);
    // The update tests count on this length: an attempt right after the restart misses the kit,
    // and the next one, 3 s later, finds it.
    kit.SetRestartMs(1500);
    return kit;
}

// The main window as connecting changes it: panels, actions, terminal and the messages sent.
class TRecordingHost : public TDeviceConnectionHost {
public:
    // A setter creates its panel on first use, so an Image of -2 means that no image was ever set,
    // even if text was.
    struct TPanel {
        int Image = -2;
        QString Text, Hint;
        bool Dark = false;
    };
    QMap<int, TPanel> Panels;
    QMap<QString, bool> Actions;
    QStringList Log;
    QStringList Sent;
    QStringList Status;
    int Mode = 1;
    QString Unit;
    QMap<int, bool> Buttons;
    // An int rather than a bool, so that -1 can tell "never called" from false (0) and true (1).
    int CheckMode = -1;
    int CheckModeOnClose = -1;
    bool Window = false;
    bool UDPNetwork = false, COMNetwork = false;
    int QuickUpdates = 0;
    std::function<void(int, int)> OnBroadcast;
    std::function<void(TDeviceInterface, int32_t, int32_t)> OnRefresh;

    void AddLog(const QString& html) override { Log << html; }
    void SetPanelImage(int p, int image) override { Panels[p].Image = image; }
    void SetPanelText(int p, const QString& t) override { Panels[p].Text = t; }
    void SetPanelHint(int p, const QString& h) override { Panels[p].Hint = h; }
    void SetPanelDark(int p, bool d) override { Panels[p].Dark = d; }
    void SetPanelEnabled(int, bool) override {}
    void SetActionEnabled(const QString& name, bool e) override { Actions[name] = e; }
    // An action that was never set reads as disabled, and value() does not add it to the map.
    bool ActionEnabled(const QString& name) const override { return Actions.value(name); }
    int TerminalMode() const override { return Mode; }
    void SetTerminalMode(int m) override { Mode = m; }
    void SetTerminalUnit(const QString& t) override { Unit = t; }
    void SetDeviceButtonEnabled(int b, bool e) override { Buttons[b] = e; }
    void UpdateDeviceStatus(bool check, TStatusUSB s) override {
        Status << QStringLiteral("%1 %2").arg(int(check)).arg(int(s));
    }
    void UpdateDeviceActions(bool, bool) override {}
    void SetCheckMode(bool e) override { CheckMode = e; }
    void SetBusyCursor(bool) override {}
    void ShowWarning(const QString& text, int) override { Log << QStringLiteral("warning: ") + text; }
    void Broadcast(int code, int param) override {
        // Recorded before the callback runs, so messages sent from within it follow this one in
        // Sent. The callback may be empty, and calling an empty std::function would throw.
        Sent << QStringLiteral("%1/%2").arg(code).arg(param);
        if (OnBroadcast)
            OnBroadcast(code, param);
    }
    void SetNetworkInterfaces(bool udp, bool com) override {
        UDPNetwork = udp;
        COMNetwork = com;
    }
    bool WindowExists() const override { return Window; }
    void SetCheckModeOnClose(bool e) override { CheckModeOnClose = e; }
    void UpdateQuickDevices() override { ++QuickUpdates; }
    void RefreshDevice(TDeviceInterface iface, int32_t account, int32_t key) override {
        if (OnRefresh)
            OnRefresh(iface, account, key);
    }
};

