/*
 * Keeps a list of fault rules and hands out, transfer by transfer, the faults that fall there. A
 * rule is found by transfer index or by command bytes; one given by a packet prefix sleeps in the
 * list until Take sees that packet, which turns it into an index rule. One mutex guards the list.
 */
#include "sim/simfaultplan.h"

void SimFaultPlan::AtTransfer(int index, SimFault fault) {
    std::lock_guard lock(FMutex);
    FRules.push_back(Rule{index, -1, -1, 1, QByteArray(), 0, fault});
}

void SimFaultPlan::OnCommand(uint8_t usbCmd, int spiCmd, SimFault fault, int times) {
    std::lock_guard lock(FMutex);
    FRules.push_back(Rule{-1, usbCmd, spiCmd, times, QByteArray(), 0, fault});
}

void SimFaultPlan::AfterPacket(const QByteArray& prefix, int offset, SimFault fault) {
    std::lock_guard lock(FMutex);
    Rule r;
    r.Prefix = prefix;
    r.Offset = offset;
    r.Fault = fault;
    FRules.push_back(r);
}

void SimFaultPlan::Clear() {
    std::lock_guard lock(FMutex);
    FRules.clear();
}

std::vector<SimFault> SimFaultPlan::Take(int index, const QByteArray& packet) {
    std::lock_guard lock(FMutex);
    std::vector<SimFault> result;
    const int usb = packet.isEmpty() ? -1 : uint8_t(packet[0]);
    const int spi = packet.size() < 2 ? -1 : uint8_t(packet[1]);
    for (auto it = FRules.begin(); it != FRules.end();) {
        // The packet a rule waits for fixes the transfer it falls at.
        if (!it->Prefix.isEmpty() && packet.startsWith(it->Prefix)) {
            // A prefix first seen at transfer 12 with offset 3 becomes a rule for transfer 15.
            // With offset 0 it matches in this same pass, because the match test comes below.
            it->Index = index + it->Offset;
            it->Prefix.clear();
        }
        if (it->Index < 0 && it->UsbCmd < 0) {
            ++it;
            continue;
        }
        const bool match =
            it->Index >= 0 ? it->Index == index : it->UsbCmd == usb && (it->SpiCmd < 0 || it->SpiCmd == spi);
        if (match) {
            result.push_back(it->Fault);
            if (--it->Times <= 0) {
                it = FRules.erase(it);
                continue;
            }
        }
        ++it;
    }
    return result;
}
