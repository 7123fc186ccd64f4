#pragma once

#include "sim/simkroresponder.h"
#include "sim/simmodule.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A USB-CDC programmer kit on a pseudo-terminal, as the kit protocols describe it: text commands
// (">B", ">I", ">R", ">RT", ">S", ">IT", ">PE", ">PT", ">PM" programming into the module's memories,
// "***" waking a kit in a CDC mode, ">U" returning it to the custom USB class,
// ">DS" data to the module whose answers come back as "<DR" replies) or HDLC frames (flag 0x7E,
// escape 0x7D, CRC-8) whose answers come back framed. The port name is a link that exists while
// the kit is plugged in.
class SimSerialKit {
public:
    enum class Mode { Text, Hdlc };
    enum class Fault {
        None,
        Silent,        // the kit answers nothing
        PmError,       // every ">PM" gets "<PM:ERR2"
        PmSilentOnce,  // the next ">PM" goes unanswered
        PmSlow,        // every ">PM" is answered late (SetPmDelayMs)
        DsBusy,        // ">DS" answered "<DS:BUSY"
        BadFrameCrc,   // HDLC answers carry a wrong check byte
        RefusesSwitch, // ">U" (back to the custom USB class) is not confirmed
    };

    SimSerialKit(SimModule& module, SimKROResponder& network);
    ~SimSerialKit();

    QString PortName() const { return FLink; }
    void SetMode(Mode m);
    // times: how many requests the fault meets before it ends (below 0: it never ends); so far
    // counted for PmError and PmSlow alone.
    void SetFault(Fault f, int times = -1);
    void SetPmDelayMs(int ms) { FPmDelayMs.store(ms); }
    void SetIdentity(const QByteArray& infoReply) {
        std::lock_guard l(FMutex);
        FInfo = infoReply;
    }
    void SetModuleInfo(const QByteArray& info16) {
        std::lock_guard l(FMutex);
        FTRInfo = info16;
    }
    void SetModuleStatus(uint8_t s) {
        std::lock_guard l(FMutex);
        FStatus = s;
    }
    // Sends bytes to the host as the kit would on its own.
    void SendRaw(const QByteArray& bytes);
    // The host opened the port and has closed it again (until it opens it anew).
    bool HostClosedPort() const;
    // The kit has the host's bytes waiting to be read, answers of the network still to send, or
    // answered less than `graceMs` ago: an exchange is under way that a busy machine may not have
    // delivered yet.
    bool Exchanging(int graceMs) const;
    // Pulls the kit (the pseudo-terminal closes) and plugs it back (a new one behind the same name).
    void Unplug();
    void Plug();
    // The text requests received, one per request.
    std::vector<QByteArray> Requests() const;
    QByteArray ConfigImage() const {
        std::lock_guard l(FMutex);
        return FConfig;
    }
    std::vector<QByteArray> PluginRecords() const {
        std::lock_guard l(FMutex);
        return FPlugin;
    }
    static uint8_t Crc8(const QByteArray& data);
    // The kit took ">U" and left its CDC mode for the custom USB class.
    bool SwitchedToCustom() const { return FSwitched.load(); }

private:
    void Run(int fd);
    void OnText(const QByteArray& request);
    void OnFrame(const QByteArray& frame);
    QByteArray PmReply(const QByteArray& pm);
    // The fault meets one more request; false when its count was used up before.
    bool FaultMeets();
    void Send(const QByteArray& bytes);
    QByteArray Frame(const QByteArray& data, bool badCrc) const;
    // The network's answers go out when they are due, each as wrap makes it, while the kit takes the
    // host's next requests: a late answer comes in between them as it does from a real network.
    void Later(const std::vector<SimKROResponder::Packet>& packets,
               const std::function<QByteArray(const QByteArray&)>& wrap);
    // Sends the answers that are due; the ms until the next one (-1: none waits).
    int SendDue();

    SimModule& FModule;
    SimKROResponder& FNetwork;
    QTemporaryDir FDir;
    QString FLink;
    std::atomic<int> FMaster{-1};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FSwitched{false};
    std::atomic<int64_t> FLastSendNs{0}; // steady clock
    std::atomic<int> FPmDelayMs{0};
    // The kit's thread alone touches the answers still to send.
    std::multimap<std::chrono::steady_clock::time_point, QByteArray> FDue;
    std::atomic<int> FPending{0};
    std::thread FThread;
    mutable std::mutex FMutex;
    Mode FMode = Mode::Text;
    Fault FFault = Fault::None;
    int FFaultTimes = -1;
    QByteArray FInfo = "ORVA-CDC#1.02#12345678\r";
    QByteArray FTRInfo = QByteArray::fromHex("8100ABCD3C280A08FFFF01000000FF00");
    uint8_t FStatus = 0x80;
    // A blank configuration image with its check byte (0x5F over 31 zero bytes).
    QByteArray FConfig = QByteArray(1, '\x5F') + QByteArray(31, '\0');
    uint8_t FConfigE[2] = {0, 0};
    std::vector<QByteArray> FPlugin;
    std::vector<QByteArray> FRequests;
    QByteArray FIn;
};
