#pragma once

#include "ide/terminal/terminalcontrol.h"

#include <functional>

class TmyUSBDevice;

// The terminal's sends through the device thread's mailbox: Manual set and a running check waited
// for, the text handed over with the command, Manual cleared in every case. Without a device
// nothing is sent. The rest of the main window's part comes through the callbacks.
class TTerminalDeviceHost : public TTerminalHost {
public:
    TmyUSBDevice* Device = nullptr;

    void BeginManual() override;
    void EndManual() override;
    void Issue(TCmd cmd, const QString& sendText) override;
    bool KSMActive() const override;
    bool CloudConnected() const override;

    TTermDataLimitInput LimitInput() const override {
        return OnLimitInput ? OnLimitInput() : TTermDataLimitInput{};
    }
    bool ComWithoutCdcProtocol() const override { return OnComWithoutCdc && OnComWithoutCdc(); }
    void SendTerminalKSMRequest(const QString& text) override {
        if (OnSendKSM)
            OnSendKSM(text);
    }
    void ClearLogNetworkPackets() override {
        if (OnClearLogNetworkPackets)
            OnClearLogNetworkPackets();
    }
    void SaveTermColumns(int mode) override {
        if (OnSaveColumns)
            OnSaveColumns(mode);
    }
    void LoadTermColumns(int mode) override {
        if (OnLoadColumns)
            OnLoadColumns(mode);
    }
    void ApplyCheckMode(int mode) override {
        if (OnCheckMode)
            OnCheckMode(mode);
    }
    void TermUseNumbersChanged(bool on) override {
        if (OnUseNumbers)
            OnUseNumbers(on);
    }

    std::function<TTermDataLimitInput()> OnLimitInput;
    std::function<bool()> OnComWithoutCdc;
    std::function<void(const QString&)> OnSendKSM;
    std::function<void()> OnClearLogNetworkPackets;
    std::function<void(int)> OnSaveColumns;
    std::function<void(int)> OnLoadColumns;
    std::function<void(int)> OnCheckMode;
    std::function<void(bool)> OnUseNumbers;
};
