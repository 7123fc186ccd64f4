/*
 * Runs the thread that talks to the programmer and, behind it, to the module. Other threads give
 * it work in two ways: Post puts a command code into a one-place mailbox that RunCommand empties,
 * and RunOnDeviceThread queues a function that RunPending runs between cycles. Work for the window
 * goes the other way through Synchronize, which blocks the device thread until it is done.
 * Transfers share one set of packet buffers, so they must run on this thread or while it is
 * blocked. Periodic checks and manual operations exclude each other through FCheckActive and
 * FManual.
 */
#include "device/myusbdevice.h"

#include "common/instancetable.h"
#include "common/protocolconstants.h"
#include "common/usbdeviceinfo.h"
#include "device/checkusb.h"
#include "device/kroexchange.h"
#include "device/ksmsession.h"
#include "device/packetlogger.h"
#include "device/terminalcommands.h"
#include "device/usblink.h"
#include "logs/logterminaltable.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/projectopened.h"

#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <cstring>

namespace {
// Device types that flash their LED when opened.
bool IndicatesOnOpen(uint16_t dtype) {
    return dtype <= 7 || dtype == 9 || dtype == 14 || (dtype >= 19 && dtype <= 21);
}
constexpr int64_t CycleNs = 10 * 1000000;
// At rest the thread sleeps until it is given work; what nobody signals (Check Mode switched on, an
// interruption requested directly) is looked at this often.
constexpr int64_t RestPollMs = 500;
} // namespace

namespace {
std::atomic<TmyUSBDevice*> gMainDeviceThread{nullptr};

// The connected module is identified again for a newly opened project.
[[maybe_unused]] const bool kModuleIdentifiedForANewProject = [] {
    // The thread is looked up when the step runs, not when it is registered, because at static
    // initialisation no device has been set yet.
    AddProjectOpenedStep(TProjectOpenedStage::IdentifyModule, [] {
        if (TmyUSBDevice* device = MainDeviceThread())
            device->SetGetInfo(true);
    });
    return true;
}();
} // namespace

TmyUSBDevice* MainDeviceThread() {
    return gMainDeviceThread.load();
}

void SetMainDeviceThread(TmyUSBDevice* device) {
    gMainDeviceThread.store(device);
}

TThreadDevice ThreadDeviceOf(const TUSBDeviceInfo& info) {
    return TThreadDevice{info.Path.Text(), info.DType, static_cast<uint16_t>(info.Ver_I),
                         info.FastSPIMode != 0};
}

// An index outside 0 to 3 gives 0. The series matters only for indexes 2 and 3: index 2 is 30 in
// the newer series and 35 otherwise.
uint8_t SensitivityValue(int index, bool newerSeries) {
    switch (index) {
    case 0:
        return 5;
    case 1:
        return 20;
    case 2:
        return newerSeries ? 30 : 35;
    case 3:
        return newerSeries ? 37 : 50;
    default:
        return 0;
    }
}

// Returns copied values, so the caller keeps no reference into the project; without a project the
// view keeps its defaults.
TDeviceProjectView TDeviceThreadHost::ProjectView() const {
    TDeviceProjectView v;
    if (!CurrentProject)
        return v;
    const TProject& p = *CurrentProject;
    v.KROVersion = p.Terminal.KROVersion;
    v.Mode = p.Terminal.Mode;
    v.AutoReply = p.Terminal.AutoReply;
    v.RAKTActive = p.RAKT.Active;
    v.RAKTMode = p.RAKT.Mode;
    v.RAKTVersion = p.RAKT.Version;
    v.SelectHiPacket = p.RAKT.KSM.SelectHiPacket;
    v.RFProgrammerActive = p.RFProgrammer.Active;
    return v;
}

void TDeviceThreadHost::TerminalBufferFull() {
    if (ReportTerminalLogFull() && CurrentProject)
        CurrentProject->FCheckMode = false;
}

// Without a host the built-in default one is used, so FHost is never null. The commands registered
// with false run directly on the device thread.
TmyUSBDevice::TmyUSBDevice(TDeviceThreadHost* host, QObject* parent)
    : QThread(parent), FHost(host ? host : &FDefaultHost), FLink(CreateUsbLink()),
      FOwnKRO(std::make_unique<TKROExchange>()), FKRO(FOwnKRO.get()) {
    SetHandler(iUSB, CmdSSpin, false, [](TmyUSBDevice& d) { d.CommandSSPin(); });
    SetHandler(iUSB, CmdCheck, false, [](TmyUSBDevice& d) { d.CommandCheck(true); });
    SetHandler(iUSB, CmdReset, false, [](TmyUSBDevice& d) { d.CommandModuleReset(); });
    RegisterKROHandler(*this);
    RegisterCheckUSB(*this);
    RegisterTerminalHandlers(*this);
    RegisterKSMHandlers(*this);
    FKSM.USEC = ProtocolConstants::ServiceUserCode;
    FKSM.VID = ProtocolConstants::ServiceVendorId;
}

TmyUSBDevice::~TmyUSBDevice() {
    TmyUSBDevice* self = this;
    // Withdraws the global pointer only if it still names this object; another device set in the
    // meantime stays.
    gMainDeviceThread.compare_exchange_strong(self, nullptr);
    // The thread must have ended before Close, which then runs its work directly in the destroying
    // thread.
    Terminate();
    Close();
}

// RunCommand reads this table without a lock, so handlers have to be in place before the thread
// runs. A second registration for the same interface and command replaces the first.
void TmyUSBDevice::SetHandler(TDeviceInterface iface, TCmd cmd, bool onUserInterface, THandler handler) {
    FHandlers[iface][cmd] = TEntry{onUserInterface, std::move(handler)};
}

void TmyUSBDevice::SetCheckRoutine(TDeviceInterface iface, THandler routine) {
    FChecks[iface] = std::move(routine);
}

void TmyUSBDevice::SetKSMSteps(THandler keepAlive, THandler pollStep) {
    FKSMKeepAlive = std::move(keepAlive);
    FKSMPollStep = std::move(pollStep);
}

// ---- mailbox and waiting

void TmyUSBDevice::Post(TCmd cmd) {
    // The results are reset before the code is published; the other way round, the reset could
    // wipe out what a quick handler had already stored. They are preset to failure, so a command
    // that has no handler does not look successful.
    FCmdStatus.store(NO);
    FResult.store(false);
    FResultB.store(0);
    FResultLoad.store(LOAD_ERROR);
    FResultRFdetect.store(false);
    FResultKRO.store(KRO_NO);
    // The release pairs with the acquire in RunCommand: a thread that sees the code also sees the
    // reset results.
    FCmd.store(cmd, std::memory_order_release);
    FWake.Notify();
}

// Keeps the caller's events running while it waits. A change to what done tests must be followed
// by NotifyWaiters, or the loop is not woken to test it again. The wait also ends when the thread
// is gone, so callers cannot take its return as proof that done holds.
void TmyUSBDevice::WaitUntil(const std::function<bool()>& done) {
    if (done() || Gone())
        return;
    QEventLoop loop;
    // Connected before done is tested again, so a change between the test and exec leaves a queued
    // quit that ends the loop at once.
    ConnectWaiter(loop);
    while (!done() && !Gone())
        loop.exec();
}

// The three places where a wake-up crosses threads through Qt. They carry no data: the mailbox is
// atomic and synchronised work is handed over under FSyncMutex.
void TmyUSBDevice::ConnectWaiter(QEventLoop& loop) {
    connect(this, &TmyUSBDevice::MailboxChanged, &loop, &QEventLoop::quit, Qt::QueuedConnection);
}

void TmyUSBDevice::NotifyWaiters() {
    emit MailboxChanged();
}

void TmyUSBDevice::PostToUserInterface() {
    // The QThread object belongs to the thread that created it, not to the one it runs, so the
    // queued call is executed over there.
    QMetaObject::invokeMethod(
        this, [this] { RunSynchronized(); }, Qt::QueuedConnection);
}

void TmyUSBDevice::PostAndWait(TCmd cmd) {
    Post(cmd);
    WaitIdle();
}

void TmyUSBDevice::WaitIdle() {
    WaitUntil([this] { return Cmd() == CmdNo; });
}

void TmyUSBDevice::WaitCheckInactive() {
    WaitUntil([this] { return !FCheckActive.load(); });
}

// The condition never holds, so the wait lasts until the thread is gone. Waiting in an event loop
// matters: the thread may be inside Synchronize and needs this side to process events, whereas a
// bare wait() would block both for good.
void TmyUSBDevice::Terminate() {
    requestInterruption();
    FWake.Notify();
    WaitUntil([] { return false; });
    wait();
}

void TmyUSBDevice::SetManual(bool v) {
    FManual.store(v);
    // A device lost during a command of a manual operation is reported here, once the operation is
    // over; the exchange keeps it to one signal.
    if (!v && FGoneInCommand.exchange(false))
        emit LinkGone();
}

void TmyUSBDevice::SetBreakOn(bool v) {
    // A break left from an earlier upload must not stop the next one.
    FBreak.store(false);
    FBreakOn.store(v);
}

void TmyUSBDevice::BreakUpload() {
    // A break counts only while SetBreakOn has allowed it; otherwise the request is ignored.
    FBreak.store(FBreakOn.load());
    FBreakOn.store(false);
}

// Called from any other thread, fn runs in place. That also covers handlers already running on the
// user interface: their log output must not wait for the device thread, which is itself waiting
// for them.
void TmyUSBDevice::Synchronize(const std::function<void()>& fn) {
    if (QThread::currentThread() != this) {
        fn();
        return;
    }
    {
        std::lock_guard lock(FSyncMutex);
        // Storing a pointer to the caller's function is enough, because the caller does not return
        // before RunSynchronized has set it back to null.
        FSyncWork = &fn;
    }
    // Raised before the work is posted, so a handler that calls RunOnDeviceThread finds it set and
    // runs its function directly instead of waiting for the blocked thread.
    FInSynchronize.store(true);
    PostToUserInterface();
    {
        std::unique_lock lock(FSyncMutex);
        FSyncDone.wait(lock, [this] { return FSyncWork == nullptr; });
    }
    FInSynchronize.store(false);
}

void TmyUSBDevice::RunSynchronized() {
    const std::function<void()>* work = nullptr;
    {
        std::lock_guard lock(FSyncMutex);
        work = FSyncWork;
    }
    // Runs without the mutex and clears FSyncWork only afterwards; clearing it earlier would
    // release the waiting thread while its function is still in use.
    if (work)
        (*work)();
    {
        std::lock_guard lock(FSyncMutex);
        FSyncWork = nullptr;
    }
    FSyncDone.notify_all();
}

void TmyUSBDevice::WriteLogOut(const QString& html) {
    Synchronize([this, &html] { FHost->AddLog(html); });
}

void TmyUSBDevice::ShowStatusUSB() {
    const TStatusUSB s = StatusUSB;
    Synchronize([this, s] { FHost->UpdateDeviceStatus(s); });
}

void TmyUSBDevice::ShowStatusPanel(int panel, const QString& html) {
    Synchronize([this, panel, &html] { FHost->ShowStatusPanel(panel, html); });
}

void TmyUSBDevice::UpdateTerminalFill() {
    const int32_t count = LogTerminalCount();
    // One step per 2000 records: 4100 records give position 2. The window is told only when the
    // step rises, not for every record.
    const int position = count / 2000;
    if (position < FTerminalFill) // the log was cleared
        FTerminalFill = position;
    if (position > FTerminalFill) {
        FTerminalFill = position;
        Synchronize([this, position] { FHost->ShowTerminalFill(position); });
    }
    if (count > TLogTerminalTable::MaxRecords - 1)
        Synchronize([this] { FHost->TerminalBufferFull(); });
}

double TmyUSBDevice::AppendTerminalRecord(bool rx, const uint8_t* data, int length, TTerminalError error,
                                          TTerminalMode mode, bool useNumbers, const QString& sData,
                                          double fixedDeltaMs) {
    double delta = 0;
    {
        // The append object ends with this block, before UpdateTerminalFill, which may block on
        // the user interface. If no record was obtained, the returned delta is 0.
        TLogTerminalAppend record(LogTerminal(), fixedDeltaMs);
        if (record) {
            delta = record->DeltaTime;
            record->RX_TX = rx;
            record->Error = error;
            record->UseNumbers = useNumbers;
            record->TerminalMode = mode;
            record->sData = sData;
            // A negative length counts as 0 and longer data is cut to TerminalDataSize.
            const int kept = std::clamp(length, 0, TerminalDataSize);
            record.SetData(QByteArray(reinterpret_cast<const char*>(data), kept));
        }
    }
    UpdateTerminalFill();
    return delta;
}

// ---- device state

void TmyUSBDevice::SetDevice(const TThreadDevice& device) {
    std::lock_guard lock(FStateMutex);
    FDevice = device;
}

TThreadDevice TmyUSBDevice::Device() const {
    std::lock_guard lock(FStateMutex);
    return FDevice;
}

void TmyUSBDevice::SetModuleStatus(uint8_t s) {
    FModuleStatus.store(s);
    // One byte of the shared table, read by other processes without the table's lock.
    if (TUSBDeviceInfo* entry = InstanceDevice)
        std::atomic_ref<uint8_t>(entry->ModuleStatus).store(s, std::memory_order_relaxed);
}

// The status text shown for the module is one value with the window: the window's status panel
// shows and clears the text of this instance's table record, and the checks compare with it.
QString TmyUSBDevice::sModuleStatus() const {
    if (const TUSBDeviceInfo* entry = InstanceDevice)
        return entry->ModuleStatusText();
    std::lock_guard lock(FStateMutex);
    return FsModuleStatus;
}

void TmyUSBDevice::SetsModuleStatus(const QString& text) {
    // Written to both places: the table entry is what sModuleStatus prefers, the own copy serves
    // when this instance has no entry.
    if (TUSBDeviceInfo* entry = InstanceDevice)
        entry->SetModuleStatusText(text);
    std::lock_guard lock(FStateMutex);
    FsModuleStatus = text;
}

struct TmyUSBDevice::TPendingCall {
    std::function<void()> Run;
    bool Taken = false; // the thread has taken it (under FStateMutex)
    bool Done = false;  // it has run (under FStateMutex)
};

// Runs fn once and returns after it has finished, so fn may capture the caller's locals by
// reference. It must not be called with FStateMutex held, since the queue is guarded by it.
void TmyUSBDevice::RunOnDeviceThread(const std::function<void()>& fn) {
    // On the device thread itself, while it waits for a synchronised handler, or when it is not
    // running, nothing else can be using the link.
    if (QThread::currentThread() == this || FInSynchronize.load() || Gone()) {
        fn();
        return;
    }
    auto call = std::make_shared<TPendingCall>();
    call->Run = fn;
    {
        std::lock_guard lock(FStateMutex);
        FPending.push_back(call);
        // Lets the wake-up conditions see queued work without taking the mutex.
        FHasPending.store(true);
    }
    FWake.Notify();
    WaitUntil([this, &call] {
        std::lock_guard lock(FStateMutex);
        return call->Done;
    });
    bool runHere = false;
    {
        std::lock_guard lock(FStateMutex);
        // The thread ended before it took the call.
        if (!call->Taken) {
            FPending.erase(std::find(FPending.begin(), FPending.end(), call));
            FHasPending.store(!FPending.empty());
            runHere = true;
        }
    }
    if (runHere)
        fn();
}

void TmyUSBDevice::RunPending() {
    for (;;) {
        std::shared_ptr<TPendingCall> call;
        {
            std::lock_guard lock(FStateMutex);
            if (FPending.empty())
                return;
            call = FPending.front();
            FPending.erase(FPending.begin());
            call->Taken = true;
        }
        // Runs outside the mutex, because queued functions may need it themselves: the one in
        // ReOpen calls Device().
        call->Run();
        {
            std::lock_guard lock(FStateMutex);
            call->Done = true;
            FHasPending.store(!FPending.empty());
        }
        NotifyWaiters();
    }
}

// Reports USB_PIPE_ERROR when the device is busy or opening fails with an error, and NO for other
// outcomes such as a missing device. The previous link is closed first in any case.
TStatusUSB TmyUSBDevice::ReOpen() {
    TStatusUSB result = NO;
    RunOnDeviceThread([this, &result] {
        Close();
        const TThreadDevice dev = Device();
        const TUsbOpenResult r = FLink->Open(dev.Key);
        if (r == TUsbOpenResult::Busy || r == TUsbOpenResult::Error) {
            result = USB_PIPE_ERROR;
            return;
        }
        if (r != TUsbOpenResult::Ok) {
            result = NO;
            return;
        }
        // Must precede the commands below: TransferUSBThread refuses to send while FOpen is false.
        FOpen.store(true);
        CommandUsedDevice();
        if (IndicatesOnOpen(dev.DType))
            CommandCheck(false);
        FConnect.store(true);
        result = USB_OK;
    });
    return result;
}

void TmyUSBDevice::Close() {
    RunOnDeviceThread([this] {
        FConnect.store(false);
        if (FOpen.load()) {
            // Sent while the link and FOpen still stand; after either is gone the device could not
            // be told that it is free.
            CommandFreeDevice();
            FLink->Close();
            FOpen.store(false);
        }
        FCheckBlock.store(false);
    });
}

// ---- transfers

void TmyUSBDevice::LogPacket(bool rx, const QByteArray& bytes, TStatusUSB status) {
    // Loaded once, so the logger tested is the one used even if the pointer is changed meanwhile.
    TPacketLogger* logger = FPacketLogger.load();
    if (!logger)
        return;
    if (!FMaskPacketData.load()) {
        logger->LogPacket(rx, bytes, status);
        return;
    }
    // The first three bytes (USB command, SPI command, PTYPE; in a reply the first statuses) stay;
    // the rest is blanked in both directions, as a module may echo what it was sent.
    constexpr int kHeader = 3;
    QByteArray masked = bytes;
    for (qsizetype i = kHeader; i < masked.size(); ++i)
        masked[i] = '\0';
    logger->LogPacket(rx, masked, status);
}

// Sends n bytes of TxUSBBuffer and, when m is above 0, copies the reply to RxUSBBuffer. A failed
// transfer leaves RxUSBBuffer as it was, and a short reply replaces only its first bytes, so
// callers clear the buffers beforehand to keep old data from passing as an answer.
bool TmyUSBDevice::TransferUSBThread(int n, int m, int writeTimeoutMs, int readTimeoutMs,
                                     TStatusUSB& status) {
    if (!FOpen.load()) {
        status = USB_PIPE_ERROR;
        FLinkFailures.fetch_add(1);
        return false;
    }
    // A USB packet holds 64 bytes. A wrong length is the caller's error, so it does not count as a
    // link failure.
    if (n < 1 || n > 64 || m < 0 || m > 64) {
        status = USB_SENDLEN_ERROR;
        return false;
    }
    const QByteArray out(reinterpret_cast<const char*>(TxUSBBuffer), n);
    const TUsbTransfer t = FLink->Transfer(out, writeTimeoutMs, m, readTimeoutMs);
    LogPacket(false, out, t.Status);
    if (t.Status != USB_OK) {
        status = t.Status;
        // A device that takes no packets any more fails whatever command it is in: kept, so the
        // command's failure is told as the device's, not as the module's behind it.
        if (t.Status == USB_WRITE_ERROR || t.Status == USB_PIPE_ERROR) {
            FCmdStatus.store(t.Status);
            FLinkFailures.fetch_add(1);
            if (FInCommand.load())
                FGoneInCommand.store(true);
        }
        // The device took the request and sent nothing back in time: the programmer itself does
        // not respond, whatever the module behind it would have answered.
        else if (t.Status == USB_READ_ERROR && m > 0 && FInCommand.load())
            FUnanswered.store(true);
        return false;
    }
    // A short reply counts as one only in SPI test, and is logged as such.
    const bool shortReply = t.Reply.size() < m && FHost->TerminalSPITest();
    if (m > 0) {
        std::memcpy(RxUSBBuffer, t.Reply.constData(), std::min<size_t>(t.Reply.size(), sizeof RxUSBBuffer));
        LogPacket(true, t.Reply, shortReply ? USB_RECEIVELEN_ERROR : t.Status);
    }
    if (shortReply) {
        status = USB_RECEIVELEN_ERROR;
        rxDLEN = static_cast<uint8_t>(t.Reply.size());
        return false;
    }
    status = USB_OK;
    return true;
}

void TmyUSBDevice::ClearBuffers() {
    std::memset(RxUSBBuffer, 0, sizeof RxUSBBuffer);
    std::memset(TxUSBBuffer, 0, sizeof TxUSBBuffer);
}

// Sends a short command for which no reply is read; the returned status tells only whether the
// device took the packet.
TStatusUSB TmyUSBDevice::SendPacket(std::initializer_list<uint8_t> bytes, int writeTimeoutMs,
                                    int readTimeoutMs) {
    ClearBuffers();
    std::copy(bytes.begin(), bytes.end(), TxUSBBuffer);
    TStatusUSB s = NO;
    TransferUSBThread(int(bytes.size()), 0, writeTimeoutMs, readTimeoutMs, s);
    return s;
}

void TmyUSBDevice::CommandSSPin() {
    WriteLogOut(QStringLiteral("Command: SS pin Activating"));
    FCmdStatus.store(SendPacket({0x10}, 1000, 1000));
}

// The device manager and the status bar call these two from the user-interface thread: they run
// on the device thread, between its cycles, so that they never share the packet buffers with a check.
void TmyUSBDevice::CommandCheck(bool log) {
    RunOnDeviceThread([this, log] {
        if (log)
            WriteLogOut(QStringLiteral("Command: Indicate connected USB device"));
        FCmdStatus.store(SendPacket({0xFB}, 1000, 1000));
    });
}

void TmyUSBDevice::CommandModuleReset() {
    WriteLogOut(QStringLiteral("Command: TR Module Reset"));
    const TStatusUSB s = SendPacket({0x02, 0x8B, 0xD4}, 1000, 1000);
    // The module gets time to restart before the status is stored and the next command can run;
    // device type 1 waits longer.
    Clock().SleepMs(Device().DType == 1 ? 2000 : 500);
    FCmdStatus.store(s);
}

void TmyUSBDevice::CommandResetDevice() {
    FCmdStatus.store(SendPacket({0xFF}, 1000, 1000));
}

void TmyUSBDevice::CommandSetSPIMode(bool fast) {
    RunOnDeviceThread([this, fast] { FCmdStatus.store(SendPacket({0xEF, uint8_t(fast ? 1 : 0)}, 1000, 1000)); });
}

// The in-use flag: its transfer status is not kept.
void TmyUSBDevice::CommandUsedDevice() {
    SendPacket({0xFD, 0x01}, 500, 500);
}

void TmyUSBDevice::CommandFreeDevice() {
    SendPacket({0xFD, 0xFF}, 200, 200);
}

// ---- SPI frames

uint8_t TmyUSBDevice::CalcCRCM() const {
    // Data starts at index 3, so the limit of 59 bytes ends at index 61 and keeps the sum inside
    // one 64-byte packet. CalcCRCM64 covers frames that are split over two.
    return ::CalcCRCM(TxUSBBuffer[1], TxUSBBuffer[2], TxUSBBuffer + 3, std::min<int>(DLEN, 59));
}

uint8_t TmyUSBDevice::CalcCRCM64() const {
    return ::CalcCRCM(TxUSBBuffer64[1], TxUSBBuffer64[2], TxUSBBuffer64 + 3, std::min<int>(DLEN, SpiMaxFrameData));
}

// Depends on PTYPE and DLEN as left by the last SendFrame, so a reply has to be checked before
// another frame is sent.
bool TmyUSBDevice::CheckCRCS() const {
    return ::CheckCRCS(PTYPE, RxUSBBuffer, std::min<int>(DLEN, 59));
}

bool TmyUSBDevice::CheckCRCS64() const {
    return ::CheckCRCS(PTYPE, RxUSBBuffer64, std::min<int>(DLEN, SpiMaxFrameData));
}

// Besides the text it notes announced data in PocInDat and DataInBuf, which ReadAnnouncedData
// relies on. A status without data leaves both as they were.
void TmyUSBDevice::ModuleStatusToStr(uint8_t status, QString& text) {
    text = ModuleStatusText(status, FHost->StatusContext());
    if (const int n = AnnouncedDataCount(status)) {
        PocInDat = n;
        DataInBuf = true;
    }
}

// Sends one SPI frame in one or two USB packets, as SpiFramePlan decides, and gathers the reply in
// RxUSBBuffer64. The count comes from the low seven bits of ptype. The extra bytes lengthen the
// last packet in both directions; if it would then exceed 64 bytes, nothing is sent.
bool TmyUSBDevice::SendFrame(uint8_t usbCmd, uint8_t cmd, uint8_t ptype, const uint8_t* data,
                             int writeTimeoutMs, int readTimeoutMs, TStatusUSB& status, int extra) {
    const int n = ptype & 0x7F;
    TSpiFramePlan plan = SpiFramePlan(n);
    if (plan.Valid) {
        plan.WriteLen[plan.Packets - 1] += extra;
        plan.ReadLen[plan.Packets - 1] += extra;
    }
    if (!plan.Valid || plan.WriteLen[plan.Packets - 1] > 64) {
        status = USB_SENDLEN_ERROR;
        return false;
    }
    DLEN = static_cast<uint8_t>(n);
    PTYPE = ptype;
    std::memset(TxUSBBuffer64, 0, sizeof TxUSBBuffer64);
    std::memset(RxUSBBuffer64, 0, sizeof RxUSBBuffer64);
    TxUSBBuffer64[0] = usbCmd;
    TxUSBBuffer64[1] = cmd;
    TxUSBBuffer64[2] = ptype;
    if (data && n > 0)
        std::memcpy(TxUSBBuffer64 + 3, data, n);
    // CRCM follows the data directly: with 5 data bytes these take indexes 3 to 7 and CRCM goes to
    // 8. DLEN and the frame have to be filled in first, as the sum is taken from them.
    TxUSBBuffer64[n + 3] = CalcCRCM64();
    ClearBuffers();
    if (plan.Packets == 1) {
        std::memcpy(TxUSBBuffer, TxUSBBuffer64, plan.WriteLen[0]);
        const bool ok =
            TransferUSBThread(plan.WriteLen[0], plan.ReadLen[0], writeTimeoutMs, readTimeoutMs, status);
        std::memcpy(RxUSBBuffer64, RxUSBBuffer, sizeof RxUSBBuffer);
        return ok;
    }
    std::memcpy(TxUSBBuffer, TxUSBBuffer64, plan.WriteLen[0]);
    if (!TransferUSBThread(plan.WriteLen[0], plan.ReadLen[0], writeTimeoutMs, readTimeoutMs, status))
        return false;
    // Saved before ClearBuffers, which would otherwise wipe the first part of the reply.
    std::memcpy(RxUSBBuffer64, RxUSBBuffer, SpiFirstPartBytes);
    ClearBuffers();
    TxUSBBuffer[0] = usbCmd;
    // The bytes after CRCM are zeros, which the cleared packet already holds where the frame buffer
    // ends.
    const int rest = std::min<int>(plan.WriteLen[1] - 1, int(sizeof TxUSBBuffer64) - 1 - SpiFirstPartBytes);
    // Both packets start with the USB command, so the frame continues one byte further on in the
    // transmit buffer. The reply has no such byte, and its second part is appended at
    // SpiFirstPartBytes without the shift.
    std::memcpy(TxUSBBuffer + 1, TxUSBBuffer64 + 1 + SpiFirstPartBytes, rest);
    const bool ok =
        TransferUSBThread(plan.WriteLen[1], plan.ReadLen[1], writeTimeoutMs, readTimeoutMs, status);
    std::memcpy(RxUSBBuffer64 + SpiFirstPartBytes, RxUSBBuffer, 36);
    return ok;
}

uint8_t TmyUSBDevice::RecoverFromSpiError() {
    ClearBuffers();
    TxUSBBuffer[0] = 0x01;
    TxUSBBuffer[1] = SpiCmdErrorRecovery;
    TransferUSBThread(5, 4, 200, 200, StatusUSB);
    // The buffers were cleared above, so a failed transfer returns 0 here.
    return RxUSBBuffer[3];
}

// Reads the status and stores it with its text. An SPI error is answered with one recovery, whose
// status replaces the first one and is not examined for a further error.
uint8_t TmyUSBDevice::ReadModuleStatus() {
    ClearBuffers();
    TxUSBBuffer[0] = 0x01;
    TransferUSBThread(5, 4, 200, 200, StatusUSB);
    uint8_t status = RxUSBBuffer[3];
    SetModuleStatus(status);
    if (status == SpiStatusError) {
        status = RecoverFromSpiError();
        SetModuleStatus(status);
    }
    QString text;
    ModuleStatusToStr(status, text);
    SetsModuleStatus(text);
    return status;
}

bool TmyUSBDevice::ReadAnnouncedData() {
    // PocInDat comes only from a status of 0x40 to 0x7F, so it is 1 to 64; anything else is not read.
    if (PocInDat < 1 || PocInDat > SpiMaxData)
        return false;
    // Zeros are sent as filler while the module's bytes come in; ptype is the plain count, without
    // the write bit.
    const uint8_t zeros[SpiMaxData] = {};
    const bool ok = SendFrame(0x01, SpiCmdData, static_cast<uint8_t>(PocInDat), zeros, 200, 200, StatusUSB);
    DataInBuf = false;
    return ok;
}

// Empties what the module has waiting. ReadModuleStatus sets PocInDat for the read that follows
// it, and the second round catches a block announced after the first was taken.
void TmyUSBDevice::CommandClearSPI() {
    for (int i = 0; i < 2; ++i) {
        if (AnnouncedDataCount(ReadModuleStatus()) > 0)
            ReadAnnouncedData();
    }
}

// ---- the cycle

void TmyUSBDevice::run() {
    while (!isInterruptionRequested())
        Cycle();
    // Stored before the notification, so a waiter woken by it finds the thread already marked as
    // finished.
    FFinished.store(true);
    NotifyWaiters();
}

void TmyUSBDevice::ClearCmd() {
    // An empty mailbox is what WaitIdle waits for, so it is cleared after the handler has stored
    // its results; the release store publishes them along with it.
    FCmd.store(CmdNo, std::memory_order_release);
    NotifyWaiters();
}

void TmyUSBDevice::RunCommand(TDeviceInterface iface) {
    const uint8_t code = FCmd.load(std::memory_order_acquire);
    if (code == CmdNo)
        return;
    // A code out of range or without a handler for this interface is just cleared, and the caller
    // finds the results preset by Post.
    if (code < CmdCount) {
        const TEntry& e = FHandlers[iface][code];
        if (e.Run) {
            FUnanswered.store(false);
            // While this is set, TransferUSBThread books failures to the running command: a lost
            // device in FGoneInCommand, a missing answer in FUnanswered.
            FInCommand.store(true);
            if (e.OnUI)
                Synchronize([this, &e] { e.Run(*this); });
            else
                e.Run(*this);
            FInCommand.store(false);
            // During a manual operation the flag stays set and SetManual(false) reports the loss
            // instead.
            if (!FManual.load() && FGoneInCommand.exchange(false))
                emit LinkGone();
        }
    }
    ClearCmd();
}

// CheckActive is raised before Manual is read, and a manual operation raises Manual before it reads
// CheckActive; so one of the two always sees the other and a check never overlaps a manual operation.
bool TmyUSBDevice::BeginCheck() {
    FCheckActive.store(true);
    if (FManual.load()) {
        EndCheck();
        return false;
    }
    return true;
}

void TmyUSBDevice::EndCheck() {
    FCheckActive.store(false);
    NotifyWaiters();
}

void TmyUSBDevice::RunCheck(TDeviceInterface iface) {
    if (!FChecks[iface] || !BeginCheck())
        return;
    FChecks[iface](*this);
    EndCheck();
}

// Waits for the rest of a period that began at t0Ns: 150 ms into a period of 400 it waits 250. A
// command, queued work or an interruption ends it early.
void TmyUSBDevice::Idle(int64_t t0Ns, int ms) {
    const int64_t left = (t0Ns + int64_t(ms) * 1000000 - Clock().NowNs()) / 1000000;
    if (left > 0)
        FWake.WaitFor(
            left, [this] { return Cmd() != CmdNo || FHasPending.load() || isInterruptionRequested(); }, ms);
}

// On USB the thread rests when the link is closed or when neither a gateway tool, a KSM session
// nor Check Mode needs polling. The other transports never rest here, as they pace themselves with
// Idle.
bool TmyUSBDevice::AtRest() const {
    switch (FInterface.load()) {
    case iNone:
        return true;
    case iUSB:
        return !FOpen.load() || !FConnect.load() ||
               (!FGWToolActive.load() && !FKSMactive.load() && !FHost->CheckMode());
    default:
        return false;
    }
}

// The pause lies between command and check, so a command posted during it shortens the pause but
// runs in the next cycle, after any check.
void TmyUSBDevice::TransportBranch(TDeviceInterface iface, int idleMs) {
    RunCommand(iface);
    Idle(Clock().NowNs(), idleMs);
    if (!FManual.load() && FHost->CheckMode())
        RunCheck(iface);
}

// The states are tried in order: closed link, gateway tool, KSM session, normal work. In the first
// three a posted command is dropped rather than left, as PostAndWait would otherwise never return;
// with Manual raised, the tool and KSM branches are skipped.
void TmyUSBDevice::UsbBranch() {
    if (!FOpen.load() || !FConnect.load()) {
        if (Cmd() != CmdNo)
            ClearCmd();
        return;
    }
    if (FGWToolActive.load() && !FManual.load()) {
        if (Cmd() != CmdNo)
            ClearCmd();
        Clock().SleepMs(50);
        // A manual operation may have started during the sleep; BeginCheck then refuses and the
        // poll is left out.
        if (FGWToolPoll && BeginCheck()) {
            FGWToolPoll(*this);
            EndCheck();
        }
        return;
    }
    if (FKSMactive.load() && !FManual.load()) {
        if (Cmd() != CmdNo)
            ClearCmd();
        Clock().SleepMs(100);
        if (FKSMKeepAlive && BeginCheck()) {
            FKSMKeepAlive(*this);
            EndCheck();
        }
        // Up to 20 polls of 500 ms make about ten seconds between two keep-alives. Only an
        // interruption shortens a wait, so a command posted meanwhile is noticed at the next pass.
        for (int turn = 0; turn < 20 && !FManual.load() && FKSMactive.load(); ++turn) {
            if (FWake.WaitFor(500, [this] { return isInterruptionRequested(); }, 500))
                return;
            if (FKSMPollStep && BeginCheck()) {
                FKSMPollStep(*this);
                EndCheck();
            }
            // Once the module has left programming mode the polling ends, and the next cycle
            // starts again with a keep-alive.
            if (FModuleStatus.load() != SpiStatusProgramming)
                break;
        }
        return;
    }
    if (FGWToolActive.load())
        return; // a manual operation holds the gateway; the mailbox keeps its code
    if (!FManual.load() && FHost->CheckMode() && !FCheckBlock.load())
        RunCheck(iUSB);
    if (!FManual.load() && FModuleStatus.load() == SpiStatusProgramming && FHost->AutoUpload() &&
        FHost->CheckMode())
        Synchronize([this] { FHost->ArmAutoUpload(); });
    // Comes last, so a command posted while the check or the arming ran is still handled in this
    // cycle.
    RunCommand(iUSB);
}

void TmyUSBDevice::Cycle() {
    const int64_t t0 = Clock().NowNs();
    // Queued calls run before any branch uses the link, so their transfers never fall into the
    // middle of a check or command.
    RunPending();
    switch (FInterface.load()) {
    case iUSB:
        UsbBranch();
        break;
    case iCOM:
        TransportBranch(iCOM, 400);
        break;
    case iUDP:
        TransportBranch(iUDP, 900);
        break;
    case iCloud:
        RunCommand(iCloud);
        if (!FManual.load() && FHost->CheckMode())
            RunCheck(iCloud);
        Idle(Clock().NowNs(), 900);
        break;
    case iNone:
        if (Cmd() != CmdNo) {
            // The command is cleared after the message, so that its sender does not wait for a
            // device that is not there.
            WriteLogOut(QStringLiteral("<FONT color=\"#D20000\">No device is connected</FONT>"));
            ClearCmd();
        }
        break;
    }
    // AtRest is tested again inside the wait, so a switched-on mode or another interface ends the
    // rest when it is next looked at.
    if (AtRest()) {
        // Sleeps until given work or until something the cycle runs for is switched on.
        const TDeviceInterface iface = FInterface.load();
        FWake.WaitFor(
            RestPollMs,
            [&] {
                return Cmd() != CmdNo || FHasPending.load() || isInterruptionRequested() ||
                       FInterface.load() != iface || !AtRest();
            },
            RestPollMs);
        return;
    }
    // Fills the cycle up to 10 ms, rounded up to whole milliseconds: with 3.2 ms left it waits 4.
    // Commands do not cut this short, as the delay is small.
    const int64_t left = (t0 + CycleNs - Clock().NowNs() + 999999) / 1000000;
    if (left > 0)
        FWake.WaitFor(left, [this] { return isInterruptionRequested(); }, left);
}
