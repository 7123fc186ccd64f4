#pragma once

#include "common/gatewaylogin.h"
#include "device/gatewaycommands.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class TmyUSBDevice;

// The connected gateway as its USB device record gives it.
struct TGWDeviceFacts {
    int32_t ID = 0;
    uint16_t DType = 0;
    QString SN;
    QString VerS;
    int32_t VerI = 0;
};

// The gateway as the tool reaches it: the device thread's hold and polling flags and the gateway
// commands. Each command is judged the same way: true when its result is true and its transfer OK.
class TGWPort {
public:
    virtual ~TGWPort() = default;
    // Holds the device thread for direct commands (waits while its check runs); Release ends it.
    virtual void Hold() = 0;
    virtual void Release() = 0;
    virtual bool Held() const = 0;
    // The device thread's online polling for the tool.
    virtual void SetPolling(bool on) = 0;
    virtual bool Polling() const = 0;
    virtual void ProcessMessages() = 0;
    virtual TGWDeviceFacts Device() const = 0;

    // False when the exchange failed; else `answer` is the gateway's code (17 accepted).
    virtual bool Login(const QByteArray& loginData, uint8_t& answer) = 0;
    virtual bool ReadInfo(bool progress) = 0;
    virtual bool ReadOnline() = 0;
    virtual bool ReadConfig() = 0;
    virtual bool WriteConfig() = 0;
    // `broken`: the user stopped the read (the read itself counts as done).
    virtual bool ReadLog(uint8_t kind, bool& broken) = 0;
    // Arms (or disarms) the program-wide break key for the transfer that follows; Break is that key.
    virtual void AllowBreak(bool on) = 0;
    virtual void Break() = 0;
    // The window that shows the transfers (its wait window for a long log, its events let through
    // between chunks) while it is open; null: the host the port was made with.
    virtual void SetTransferHost(TGatewayHost* host) = 0;
    virtual bool ClearLog() = 0;
    virtual void SetDateTime() = 0;
    virtual bool ReadWifiList() = 0;
    virtual bool ScanWifi(uint8_t step, uint8_t& status) = 0;
    virtual bool Sleep() = 0;
    virtual void Reset() = 0;
    virtual void LockDevice() = 0;
    virtual void FreeDevice() = 0;
    // The result byte of the last command (255: the gateway lost the session).
    virtual uint8_t LastResultB() const = 0;
    // The last command failed because the gateway itself is gone (unplugged, no longer takes
    // packets), not because it answered wrongly.
    virtual bool Gone() const { return false; }
    // The connected module read again after a gateway restart, and shown.
    virtual void RereadModule() = 0;

    TGWToolBuffers Buffers;
};

// The port over the program's device thread; `host` shows the transfers' progress.
class TGWUsbPort : public TGWPort {
public:
    TGWUsbPort(TmyUSBDevice& device, TGatewayHost& host);

    void Hold() override;
    void Release() override;
    bool Held() const override;
    void SetPolling(bool on) override;
    bool Polling() const override;
    void ProcessMessages() override;
    TGWDeviceFacts Device() const override;
    bool Login(const QByteArray& loginData, uint8_t& answer) override;
    bool ReadInfo(bool progress) override;
    bool ReadOnline() override;
    bool ReadConfig() override;
    bool WriteConfig() override;
    bool ReadLog(uint8_t kind, bool& broken) override;
    void AllowBreak(bool on) override;
    void Break() override;
    void SetTransferHost(TGatewayHost* host) override;
    bool ClearLog() override;
    void SetDateTime() override;
    bool ReadWifiList() override;
    bool ScanWifi(uint8_t step, uint8_t& status) override;
    bool Sleep() override;
    void Reset() override;
    void LockDevice() override;
    void FreeDevice() override;
    uint8_t LastResultB() const override;
    bool Gone() const override;
    void RereadModule() override;

    // Set by the window: the module read and shown again (the main window's routines).
    std::function<void()> OnRereadModule;
    // The connected device's record; by default this instance's entry of the instance table.
    std::function<TGWDeviceFacts()> OnDevice;

private:
    bool Ok() const;
    TmyUSBDevice& FDevice;
    TGatewayHost& FDefaultHost;
    TGatewayHost* FHost;
};

// The login dialog's side of a gateway login over a port: the hold, the module re-read and the
// in-use flag around the login command, and the write of the PIN through the tool's session.
class TGWLoginPort : public TGatewayLoginPort {
public:
    explicit TGWLoginPort(TGWPort& port) : FPort(port) {}
    void BeginManual() override { FPort.Hold(); }
    void EndManual() override { FPort.Release(); }
    void PrepareLogin() override {
        FPort.RereadModule();
        FPort.FreeDevice();
    }
    void TakeDevice() override { FPort.LockDevice(); }
    bool Login(const QByteArray& loginData, uint8_t& answer) override {
        return FPort.Login(loginData, answer);
    }
    bool WritePIN(const QString& pin) override { return OnWritePIN && OnWritePIN(pin); }
    int32_t GatewayID() const override { return FPort.Device().ID; }

    std::function<bool(const QString&)> OnWritePIN;

private:
    TGWPort& FPort;
};
