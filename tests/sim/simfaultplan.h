#pragma once

#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <vector>

// One injected fault.
struct SimFault {
    enum Kind {
        NoReply,          // the device does not answer: the read times out
        ShortReply,       // only Arg bytes of the reply arrive
        Delay,            // the reply comes Arg ms late (a time-out when that is past the read time-out)
        BadCheckByte,     // the CRCS of the SPI frame in this packet is wrong
        BusyPolls,        // the module reads "buffer full" for the next Arg status polls
        Disconnect,       // the device is unplugged before this transfer
        ReadBackMismatch, // the read-back this request asks for returns one wrong byte
    };
    Kind Type = NoReply;
    int Arg = 0;
};

// Faults for a programmer: at its k-th transfer (0-based), or for the next packets that carry a
// given USB command (and SPI command, -1 for any).
class SimFaultPlan {
public:
    void AtTransfer(int index, SimFault fault);
    void OnCommand(uint8_t usbCmd, int spiCmd, SimFault fault, int times = 1);
    // At the transfer `offset` transfers after the first packet that starts with these bytes (0: that
    // packet itself), so a fault falls at one place of one request whatever came before it.
    void AfterPacket(const QByteArray& prefix, int offset, SimFault fault);
    void Clear();
    // The faults that apply to this transfer; used by the programmer.
    std::vector<SimFault> Take(int index, const QByteArray& packet);

private:
    struct Rule {
        int Index = -1;
        int UsbCmd = -1;
        int SpiCmd = -1;
        int Times = 1;
        QByteArray Prefix;
        int Offset = 0;
        SimFault Fault;
    };
    std::mutex FMutex;
    std::vector<Rule> FRules;
};
