#pragma once

#include "common/deviceinterface.h"
#include "device/devicetypes.h"
#include "device/spiframe.h"
#include "platform/wakeup.h"

#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

class QEventLoop;
class TUsbLink;
struct TKROExchange;
class TPacketLogger;
struct TUSBDeviceInfo;
enum TTerminalMode : uint8_t;
enum TTerminalError : uint8_t;

// The USB device this instance works with (its entry of the instance table): the link key to open
// it by, its type code and firmware.
struct TThreadDevice {
    QString Key;
    uint16_t DType = 0;
    uint16_t VerI = 0;
    bool FastSPIMode = false;
};
// The thread's view of an instance-table device record (the link key is its Path).
TThreadDevice ThreadDeviceOf(const TUSBDeviceInfo& info);

// The byte the service-mode commands send for a sensitivity setting; 0 for an unknown index.
uint8_t SensitivityValue(int index, bool newerSeries);

// The project values the device thread's handlers read (the terminal, the service tool, the RF
// programmer and the debugger settings).
struct TDeviceProjectView {
    uint16_t KROVersion = 0;
    TTerminalMode Mode{};
    bool AutoReply = false;
    bool RAKTActive = false;
    uint8_t RAKTMode = 0;
    uint8_t RAKTVersion = 0;
    bool SelectHiPacket = false;
    bool RFProgrammerActive = false;
};

// What the device thread needs of the open project and the main window. Queries are made on the
// device thread (an implementation answers them from atomics or constants); the notifications run
// on the user-interface thread by synchronised call.
class TDeviceThreadHost {
public:
    virtual ~TDeviceThreadHost() = default;
    virtual bool CheckMode() const { return false; }
    virtual bool AutoUpload() const { return false; }
    virtual bool TerminalSPITest() const { return false; }
    // The terminal mode and numbers flag that the packets logged into the terminal log carry.
    virtual TTerminalMode TerminalMode() const { return TTerminalMode{}; }
    virtual bool TerminalUseNumbers() const { return false; }
    virtual TModuleStatusContext StatusContext() const { return {}; }
    // The open project's values (none without a project).
    virtual TDeviceProjectView ProjectView() const;
    // The main form's one-off LED image for a number of 100 ms ticks (any thread).
    virtual void FlashLED(uint8_t /*image*/, int /*ticks*/) {}
    // User-interface thread:
    virtual void AddLog(const QString& /*html*/) {}
    virtual void UpdateDeviceStatus(TStatusUSB /*status*/) {}
    // The status bar's panel of the device's and module's status text; the narrow panels beside it
    // hold state pictures and quick-access devices, where a text could not be read.
    static constexpr int StatusTextPanel = 6;
    // A status-bar panel's text.
    virtual void ShowStatusPanel(int /*panel*/, const QString& /*html*/) {}
    // The terminal's fill bar (records / 2,000) and the full log: tell the user, Check Mode off.
    virtual void ShowTerminalFill(int /*position*/) {}
    virtual void TerminalBufferFull();
    // True when the deferred automatic upload was armed (the main form's flag was clear).
    virtual bool ArmAutoUpload() { return false; }
};

// The one worker thread that talks to the connected hardware. Callers post a TCmd into the mailbox
// and wait (serving events) until the thread has cleared it; results are written before the code
// is cleared. Between commands the thread checks the device when Check Mode is on.
class TmyUSBDevice : public QThread {
    Q_OBJECT
public:
    using THandler = std::function<void(TmyUSBDevice&)>;

    explicit TmyUSBDevice(TDeviceThreadHost* host = nullptr, QObject* parent = nullptr);
    ~TmyUSBDevice() override;

    // Command handlers, one table per interface; set up before the thread starts. A handler on the
    // user-interface thread runs there by synchronised call while the device thread waits, so it may use the
    // thread's buffers.
    void SetHandler(TDeviceInterface iface, TCmd cmd, bool onUserInterface, THandler handler);
    // The periodic check of an interface (for USB the SPI status poll), run with CheckActive set.
    void SetCheckRoutine(TDeviceInterface iface, THandler routine);
    // The gateway-tool poll and the two service-mode steps of the USB cycle.
    void SetGWToolPoll(THandler poll) { FGWToolPoll = std::move(poll); }
    void SetKSMSteps(THandler keepAlive, THandler pollStep);
    // A tracer of every USB packet (none by default: the handlers write the terminal-log records
    // their exchanges call for).
    void SetPacketLogger(TPacketLogger* logger) { FPacketLogger.store(logger); }
    TDeviceThreadHost& Host() { return *FHost; }
    // The KRO request block the exchanges use (the network manager's; a block of the thread's own
    // until one is set).
    void SetKROExchange(TKROExchange* kro) { FKRO = kro ? kro : FOwnKRO.get(); }
    TKROExchange& KRO() { return *FKRO; }

    // Mailbox. Post resets every result first, so a dropped command never reports an earlier one.
    TCmd Cmd() const { return static_cast<TCmd>(FCmd.load(std::memory_order_acquire)); }
    void Post(TCmd cmd);
    // Posts and serves events until the thread cleared the mailbox or ended.
    void PostAndWait(TCmd cmd);
    // Serves events until the thread cleared the mailbox (a command posted earlier ran or was
    // dropped) or ended.
    void WaitIdle();
    // Serves events while a device check runs (for manual operations).
    void WaitCheckInactive();
    // Ends the thread after its current cycle and serves events until it has ended.
    void Terminate();
    bool Gone() const { return FFinished.load() || !isRunning(); }

    TDeviceInterface DeviceInterface() const { return FInterface.load(); }
    void SetDeviceInterface(TDeviceInterface iface) {
        FInterface.store(iface);
        FWake.Notify();
    }
    TStatusUSB CmdStatus() const { return FCmdStatus.load(); }
    void SetCmdStatus(TStatusUSB s) { FCmdStatus.store(s); }
    bool Result() const { return FResult.load(); }
    void SetResult(bool v) { FResult.store(v); }
    uint8_t ResultB() const { return FResultB.load(); }
    void SetResultB(uint8_t v) { FResultB.store(v); }
    TStatusLoad ResultLoad() const { return FResultLoad.load(); }
    void SetResultLoad(TStatusLoad v) { FResultLoad.store(v); }
    bool ResultRFdetect() const { return FResultRFdetect.load(); }
    void SetResultRFdetect(bool v) { FResultRFdetect.store(v); }
    TStatusKRO ResultKRO() const { return FResultKRO.load(); }
    void SetResultKRO(TStatusKRO v) { FResultKRO.store(v); }
    bool Manual() const { return FManual.load(); }
    // Cleared as an operation gives the device back: when a command of it found the device gone,
    // LinkGone is emitted then.
    void SetManual(bool v);
    bool CheckActive() const { return FCheckActive.load(); }
    bool CheckBlock() const { return FCheckBlock.load(); }
    void SetCheckBlock(bool v) { FCheckBlock.store(v); }
    bool GetInfo() const { return FGetInfo.load(); }
    void SetGetInfo(bool v) { FGetInfo.store(v); }
    bool KSM() const { return FKSMactive.load(); }
    void SetKSM(bool v) {
        FKSMactive.store(v);
        FWake.Notify();
    }
    bool GWTool() const { return FGWToolActive.load(); }
    void SetGWTool(bool v) {
        FGWToolActive.store(v);
        FWake.Notify();
    }
    bool DataError() const { return FDataError.load(); }
    void SetDataError(bool v) { FDataError.store(v); }
    uint8_t StavLED() const { return FStavLED.load(); }
    void SetStavLED(uint8_t v) { FStavLED.store(v); }
    TCDCMode CDCmode() const { return FCDCmode.load(); }
    void SetCDCmode(TCDCMode v) { FCDCmode.store(v); }
    bool BreakOn() const { return FBreakOn.load(); }
    void SetBreakOn(bool v);
    void BreakUpload();
    // A handler that can be aborted tests this between packets and clears it.
    bool TakeBreak() { return FBreak.exchange(false); }
    // Set by the service-tool creation: the next plug-in upload first clears the module's mode.
    bool ClearModeRAKT() const { return FClearModeRAKT.load(); }
    void SetClearModeRAKT(bool v) { FClearModeRAKT.store(v); }
    // While set, packets reach the packet logger with their frame data blanked (frames that carry a
    // password).
    void SetMaskPacketData(bool v) { FMaskPacketData.store(v); }

    // The device: what to open, and the state this instance shows for it.
    void SetDevice(const TThreadDevice& device);
    TThreadDevice Device() const;
    bool Connect() const { return FConnect.load(); }
    // A transport's command tells that its device left a request unanswered (the USB transfers
    // tell it themselves); cleared when the next command starts.
    void MarkUnanswered() { FUnanswered.store(true); }
    // The last command failed because the USB device itself is gone, no longer takes packets or
    // left a request of the command unanswered, not because of the module behind it.
    bool LinkLost() const {
        if (FInterface.load() != iUSB)
            return FUnanswered.load();
        const TStatusUSB s = FCmdStatus.load();
        return !FConnect.load() || s == USB_WRITE_ERROR || s == USB_PIPE_ERROR || FUnanswered.load();
    }
    // How many transfers found the device gone or taking no packets. A routine that is no command
    // of its own (the status a command left is not its) compares the count before and after.
    unsigned LinkFailures() const { return FLinkFailures.load(); }
    // The module status, kept also in this instance's entry of the shared instance table, where other
    // instances and the console tool read it.
    uint8_t ModuleStatus() const { return FModuleStatus.load(); }
    void SetModuleStatus(uint8_t s);
    QString sModuleStatus() const;
    void SetsModuleStatus(const QString& text);

    // Link: open and close run on the device thread (waiting, serving events, when called from
    // elsewhere) so they never cut into a transfer.
    TStatusUSB ReOpen();
    void Close();
    TUsbLink& Link() { return *FLink; }

    // One transaction on the thread's link: the first n bytes of TxUSBBuffer out, up to m bytes into
    // RxUSBBuffer. A short reply is an error only in the terminal's SPI-test mode.
    bool TransferUSBThread(int n, int m, int writeTimeoutMs, int readTimeoutMs, TStatusUSB& status);

    // Sends one packet that has no reply; returns the transfer status.
    TStatusUSB SendPacket(std::initializer_list<uint8_t> bytes, int writeTimeoutMs, int readTimeoutMs);
    // Device-level commands; each stores its transfer status in CmdStatus.
    void CommandSSPin();
    void CommandCheck(bool log);
    void CommandModuleReset();
    void CommandResetDevice();
    void CommandSetSPIMode(bool fast);
    void CommandUsedDevice();
    void CommandFreeDevice();

    // SPI frames.
    // Zeroes the single-packet transmit and receive buffers before a frame is built.
    void ClearBuffers();
    // The module reported an SPI error (0xA1): the recovery exchange (0x01, 0xF4, W/R 5/4); returns
    // the status it answers with. The caller stores it.
    uint8_t RecoverFromSpiError();
    uint8_t CalcCRCM() const;
    uint8_t CalcCRCM64() const;
    bool CheckCRCS() const;
    bool CheckCRCS64() const;
    void ModuleStatusToStr(uint8_t status, QString& text);
    // Sends the frame (usbCmd, cmd, ptype, data) in one packet or, above 59 data bytes, in two; the
    // whole reply lands in RxUSBBuffer64 (and, for one packet, in RxUSBBuffer too). Frames of more
    // than 66 data bytes are refused with USB_SENDLEN_ERROR.
    // extra: further status bytes clocked after the frame (in the last packet).
    bool SendFrame(uint8_t usbCmd, uint8_t cmd, uint8_t ptype, const uint8_t* data, int writeTimeoutMs,
                   int readTimeoutMs, TStatusUSB& status, int extra = 0);
    // The status read with recovery from 0xA1; stores the status and its text; returns the status.
    uint8_t ReadModuleStatus();
    // Reads the PocInDat bytes a status announced (into RxUSBBuffer64) and clears DataInBuf.
    bool ReadAnnouncedData();
    void CommandClearSPI();

    // Writes a line to the Output log (on the user-interface thread).
    void WriteLogOut(const QString& html);
    void ShowStatusUSB();
    // A status-bar panel's text, on the user-interface thread.
    void ShowStatusPanel(int panel, const QString& html);
    // After a terminal-log record: the fill bar when it moved, the full-log report at 200,000.
    void UpdateTerminalFill();
    // Appends one record to the program's terminal log (nothing when it is full) and updates the
    // fill level; data holds length bytes (at most 72 are kept). fixedDeltaMs 0 or more gives the
    // record that interval instead of the measured one. Returns the record's interval.
    double AppendTerminalRecord(bool rx, const uint8_t* data, int length, TTerminalError error,
                                TTerminalMode mode, bool useNumbers = false, const QString& sData = QString(),
                                double fixedDeltaMs = -1.0);
    // Runs fn on the user-interface thread and waits for it.
    void Synchronize(const std::function<void()>& fn);

    // Buffers and frame state, used by the device thread and by handlers that run while it waits.
    uint8_t RxUSBBuffer[64] = {};
    uint8_t TxUSBBuffer[64] = {};
    uint8_t RxUSBBuffer64[70] = {};
    uint8_t TxUSBBuffer64[70] = {};
    uint8_t DLEN = 0;
    uint8_t PTYPE = 0;
    uint8_t rxDLEN = 0;
    // Debug mode: the data of a request, the status the next reply must show, the breakpoint hit.
    uint8_t TxDATA[70] = {};
    uint8_t ExpectedStatus = 0;
    uint8_t DebugID = 0;
    uint16_t DebugAddr = 0;
    // The check's debounce counter of the status text, and whether the project was last seen
    // stopped at a breakpoint.
    uint8_t ViewStatus = 0;
    // The terminal's text to send, set by the terminal before it posts a send command.
    QString TermSendText;
    // The service-mode session, and whether the last announcement was taken as a session start.
    TKSMsecurity FKSM;
    bool KSMConnect = false;
    // Whether the check last saw the module stopped at a breakpoint. The user-interface thread
    // clears it when it leaves the debug state with the module still stopped (the project closed,
    // another operation took the device), so that the next check takes that stop up again.
    std::atomic<bool> DebugSeen{false};
    bool DataInBuf = false;
    int PocInDat = 0;
    TStatusUSB StatusUSB = NO;

signals:
    // Queued to waiting user-interface loops: the mailbox was cleared, a check ended, or the thread
    // ended.
    void MailboxChanged();
    // A command found the device gone (it took no packets any more) and the operation holding it
    // has given it back, or none held it: the window need not wait for the next device change to
    // show it.
    void LinkGone();

protected:
    void run() override;

private:
    struct TEntry {
        bool OnUI = false;
        THandler Run;
    };
    void Cycle();
    void UsbBranch();
    void TransportBranch(TDeviceInterface iface, int idleMs);
    void RunCommand(TDeviceInterface iface);
    void ClearCmd();
    bool BeginCheck();
    void EndCheck();
    void RunCheck(TDeviceInterface iface);
    void Idle(int64_t t0Ns, int ms);
    // True when the cycle has nothing periodic to do: no device open, or one that is neither checked
    // nor held by the service or gateway tool.
    bool AtRest() const;
    void RunPending();
    void RunOnDeviceThread(const std::function<void()>& fn);
    void WaitUntil(const std::function<bool()>& done);
    void ConnectWaiter(QEventLoop& loop);
    void NotifyWaiters();
    void PostToUserInterface();
    void RunSynchronized();
    void LogPacket(bool rx, const QByteArray& bytes, TStatusUSB status);

    TDeviceThreadHost FDefaultHost;
    TDeviceThreadHost* FHost;
    std::unique_ptr<TUsbLink> FLink;
    std::array<std::array<TEntry, CmdCount>, 5> FHandlers;
    std::array<THandler, 5> FChecks;
    THandler FGWToolPoll, FKSMKeepAlive, FKSMPollStep;
    std::atomic<TPacketLogger*> FPacketLogger{nullptr};
    std::unique_ptr<TKROExchange> FOwnKRO;
    TKROExchange* FKRO = nullptr;
    int FTerminalFill = 0;

    std::atomic<uint8_t> FCmd{CmdNo};
    std::atomic<TDeviceInterface> FInterface{iNone};
    std::atomic<TStatusUSB> FCmdStatus{NO};
    // While a command's handler runs, and after it until the next command: a request of it got no
    // reply from the device.
    std::atomic<bool> FInCommand{false};
    std::atomic<bool> FUnanswered{false};
    std::atomic<unsigned> FLinkFailures{0};
    // A command's transfer failed at the device itself since LinkGone was last emitted.
    std::atomic<bool> FGoneInCommand{false};
    std::atomic<bool> FResult{false};
    std::atomic<uint8_t> FResultB{0};
    std::atomic<TStatusLoad> FResultLoad{LOAD_OK};
    std::atomic<bool> FResultRFdetect{false};
    std::atomic<TStatusKRO> FResultKRO{KRO_OK};
    std::atomic<bool> FManual{false};
    std::atomic<bool> FCheckActive{false};
    std::atomic<bool> FCheckBlock{false};
    std::atomic<bool> FGetInfo{false};
    std::atomic<bool> FKSMactive{false};
    std::atomic<bool> FGWToolActive{false};
    std::atomic<bool> FDataError{false};
    std::atomic<uint8_t> FStavLED{0};
    std::atomic<TCDCMode> FCDCmode{CDC_OLD};
    std::atomic<bool> FBreakOn{false};
    std::atomic<bool> FBreak{false};
    std::atomic<bool> FClearModeRAKT{false};
    std::atomic<bool> FMaskPacketData{false};
    std::atomic<bool> FConnect{false};
    std::atomic<bool> FOpen{false};
    std::atomic<uint8_t> FModuleStatus{0};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FInSynchronize{false};
    std::atomic<bool> FHasPending{false};
    // Signalled by whatever gives the thread work: a command, a pending call, the end.
    TWakeUp FWake;

    mutable std::mutex FStateMutex;
    TThreadDevice FDevice;
    QString FsModuleStatus;
    // Calls waiting for the thread, in the order they were made. A call made while another waits
    // (from an event its wait serves, or from another thread) queues behind it; each caller waits
    // for its own call.
    struct TPendingCall;
    std::vector<std::shared_ptr<TPendingCall>> FPending;
    std::mutex FSyncMutex;
    std::condition_variable FSyncDone;
    const std::function<void()>* FSyncWork = nullptr;
};

// The program's device thread, one for the whole run, registered by the main window that owns it;
// null while there is none.
TmyUSBDevice* MainDeviceThread();
void SetMainDeviceThread(TmyUSBDevice* device);
