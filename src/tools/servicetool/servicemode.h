#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TDeviceCommands;
class TServiceToolCommands;
class TmyUSBDevice;
struct TKSM;

// The main window's parts the service-mode session changes or reads. Every call has a default that
// does nothing, so the session runs headless in tests.
class TServiceModeHost {
public:
    virtual ~TServiceModeHost() = default;
    // The entries of the " Authorization " group: the access password (hexadecimal digits when
    // PasswordIsHex) and the user security code (hexadecimal digits).
    virtual QString PasswordText() const { return QString(); }
    virtual bool PasswordIsHex() const { return true; }
    virtual QString UserSecText() const { return QStringLiteral("7C3A"); }
    // The user security code entry shows this value again (4 hexadecimal digits).
    virtual void ShowUserSec(uint16_t /*value*/) {}
    // Status-bar panel 6: its text ("" clears it) in HTML style.
    virtual void SetStatusPanelText(const QString& /*html*/) {}
    virtual void SetStatusPanelHTML() {}
    virtual void SetBusy(bool /*busy*/) {}
    virtual void SetActionEnabled(const QString& /*action*/, bool /*enabled*/) {}
    // The MID entry commits its text into the session's MID.
    virtual void CommitMIDEntry() {}
    // The device-information tree and the node-status picture: emptied, rebuilt from the snapshot.
    virtual void ClearDeviceInfo() {}
    virtual void UpdateKSMDeviceInfo() {}
    // The page's panels: the information panel collapsed and the scan panel expanded, or the
    // information panel expanded.
    virtual void ShowScanPanel() {}
    virtual void ExpandDeviceInfo() {}
    // The MID list marks the module the session connected to.
    virtual void MarkConnectedMID() {}
    // Terminal mode (3 KRO test) and the device actions of the main window.
    virtual void SetTerminalMode(int /*mode*/) {}
    virtual void UpdateDeviceActions(bool /*ready*/, bool /*flag*/) {}
    virtual void UpdateRFProgActions(bool /*active*/) {}
    // Switches the user interface and the device thread between USB mode and service mode.
    virtual void SetKSMActive(bool /*active*/) {}
    // The RF programmer settings shown (state 2: all but the band lists).
    virtual void SetViewRFProgrammerProperties(uint8_t /*state*/) {}
    // The TR configuration editor on the module in service mode (the images are in
    // SetupIDE.Config), modal.
    virtual void RunKSMConfiguration() {}
    // The Clone wizard in its KRO Clone form for the module with this MID, modal.
    virtual void RunKROClone(const QString& /*mid*/) {}
    // File dialogs of the backup and the restore; empty when the user cancelled.
    virtual QString AskSaveFileName(const QString& /*folder*/, const QString& /*proposed*/,
                                    const QString& /*filter*/, const QString& /*title*/) {
        return QString();
    }
    virtual QString AskOpenFileName(const QString& /*folder*/, const QString& /*filter*/,
                                    const QString& /*title*/) {
        return QString();
    }
};

// The service-mode (KSM) session of the service tool: its settings, Connect and Disconnect, the
// request primitive every service-mode operation uses, and the terminal's service-mode send. Runs
// on the user-interface thread; the exchanges go through the device thread's mailbox and the waits
// serve the window's events, so Abort stays live.
class TServiceMode {
public:
    TServiceMode(TmyUSBDevice& device, TDeviceCommands& commands, TServiceToolCommands* tool,
                 TServiceModeHost& host);

    // Sends the request prepared in MeshKRO (PNUM, PCMD, data; Length) and waits for the answer. True
    // when the module answered without error: the response data are in MeshKRO. Failures are shown
    // only when MeshKRO.ShowErrors is set.
    bool SendKSMRequest();
    // Sends the terminal's request text (dotted hexadecimal: NADR, PNUM, PCMD, HWPID, data) in
    // service mode and logs the request and its answer in the terminal log.
    void SendTerminalKSMRequest(const QString& sendText);

    void ActionKSMConnectExecute();
    void ActionKSMDisconnectExecute();
    // The "Set" button of the user security code: the module takes the code typed in the entry.
    void EditUserSecButtonClick();

    // The operations on the module of the session.
    void ActionKSMBondExecute();
    void ActionKSMUnbondExecute();
    void ActionKSMRemoveAdrExecute();
    void ActionKSMResetExecute();
    void ActionKSMRFPGMExecute();
    void ActionKSMIndicateExecute();
    void ActionKSMBackupExecute();
    void ActionKSMRestoreExecute();
    void ActionKSMCnfgExecute();
    void ActionKSMSetMIDExecute();

    // The session runs (the device thread is in service mode).
    bool Active() const;
    // Ends a running MID scan and waits for its device command (Connect calls it first).
    std::function<void()> EndScan;

    // Highest RF channel of a session: by the tool's band and the module (its type index and OS
    // number); any channel while no tool is active.
    static int ChannelLimit(bool toolActive, uint8_t band, int moduleType, uint8_t os);
    // Default RF parameters of the session: sensitivity "High", power 7, channel 0.
    static void SetRFDefault(TKSM& ksm);
    // The text of an entry of 4 hexadecimal digits as left: empty reads as 0; upper case, at least
    // 4 digits. Text that is not hexadecimal gives fallback.
    static QString NormalizeHex4(const QString& text, uint16_t fallback);

    // The module's MID of the session snapshot as 8 hexadecimal digits.
    static QString SnapshotMID();
    // Bytes of a backup block on the wire for the project's protocol version: 49 from 3.00, else 19.
    static int BlockLength();

private:
    // The common frame of an operation: start (its action disabled, the device held, the log line)
    // and end (the action enabled again while the session runs).
    void BeginOperation(const QString& action, const QString& logLine, bool clearPanelAlways = false);
    void FinishOperation(const QString& action, bool clearConnectNotes);
    // One node request (bond, unbond, remove address) and the snapshot re-read after it.
    void NodeOperation(const QString& action, const QString& logLine, uint8_t pcmd, bool ask);
    // Reads the blocks of one peripheral's backup; false when a request failed, the session ended or
    // the count did not match.
    bool ReadBackupBlocks(uint8_t pnum, uint8_t pcmd, std::vector<std::array<uint8_t, 49>>& blocks,
                          bool& countError);
    bool WriteRestoreBlocks(uint8_t pnum, uint8_t pcmd, const std::vector<std::array<uint8_t, 49>>& blocks);
    // Every exit path: the status panel's style, the programming flag, the cursor and Manual.
    void EndOperation();
    void HoldDevice();
    bool ConnectSession();
    void ReadModuleSnapshot();

    TmyUSBDevice& FDevice;
    TDeviceCommands& FCommands;
    TServiceToolCommands* FTool;
    TServiceModeHost& FHost;
};
