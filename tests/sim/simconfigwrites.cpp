/*
 * Keeps the configuration, passwords and hardware profile of up to 240 simulated devices and
 * applies write requests to them. Requests arrive by two paths, addressed ones through Answer and
 * FRC broadcasts through FRC, and both check the profile and then share Write. They differ in how
 * the outcome is told: a response code or a two-bit answer.
 */
#include "sim/simconfigwrites.h"

#include "sim/simmesh.h"

namespace {

constexpr uint8_t CodeOk = 0, CodePdataLen = 5, CodePdata = 6, CodeHWPID = 8;
constexpr uint8_t PnumOS = 0x02;
constexpr uint8_t CmdWriteConfig = 0x0F, CmdWriteBytes = 0x09, CmdSetSecurity = 0x06;
constexpr uint8_t FRCAcknowledgedBroadcast = 0x02;

} // namespace

// Both handlers capture this object, so it must live as long as the mesh may call them.
void SimConfigWrites::Install(SimMesh& mesh) {
    mesh.SetPeripheralHandler(
        [this](uint8_t device, const QByteArray& request) { return Answer(device, request); });
    mesh.SetFRCNodeHandler([this](uint8_t device, uint8_t command, const QByteArray& data) {
        return FRC(device, command, data);
    });
}

// Runs with FMutex already held by Answer or FRC. A refused request gives an error code and leaves
// the device unchanged; no value means that the peripheral or command is not handled here.
std::optional<uint8_t> SimConfigWrites::Write(Device& dev, uint8_t pnum, uint8_t pcmd,
                                              const QByteArray& data) {
    if (pnum != PnumOS)
        return std::nullopt;
    switch (pcmd) {
    case CmdWriteConfig:
        if (data.size() != 33)
            return CodePdataLen;
        dev.Config = data.left(32);
        dev.RFPGM = uint8_t(data[32]);
        ++dev.Writes;
        return CodeOk;
    case CmdWriteBytes: {
        if (data.isEmpty() || data.size() % 3 != 0)
            return CodePdataLen;
        // All addresses are checked before the first byte changes, so a bad triple at the end does
        // not leave half a write behind.
        for (int i = 0; i < data.size(); i += 3)
            if (uint8_t(data[i]) > 32)
                return CodePdata;
        for (int i = 0; i < data.size(); i += 3) {
            const uint8_t at = uint8_t(data[i]), value = uint8_t(data[i + 1]), mask = uint8_t(data[i + 2]);
            const uint8_t old = at == 32 ? dev.RFPGM : uint8_t(dev.Config[at]);
            // Only bits set in the mask change: old 0xC3 with value 0x05 and mask 0x0F gives 0xC0
            // | 0x05 = 0xC5.
            const uint8_t now = uint8_t((old & ~mask) | (value & mask));
            if (at == 32)
                dev.RFPGM = now;
            else
                dev.Config[at] = char(now);
        }
        // Counted once per request, however many triples it carries. Setting a password below is
        // not counted.
        ++dev.Writes;
        return CodeOk;
    }
    case CmdSetSecurity:
        if (data.size() != 17)
            return CodePdataLen;
        if (uint8_t(data[0]) > 1)
            return CodePdata;
        dev.Secrets[uint8_t(data[0])] = data.mid(1);
        return CodeOk;
    default:
        return std::nullopt;
    }
}

std::optional<SimCoordinator::Answer> SimConfigWrites::Answer(uint8_t device, const QByteArray& request) {
    if (request.size() < 6 || device >= 240)
        return std::nullopt;
    const uint8_t pnum = uint8_t(request[2]), pcmd = uint8_t(request[3]);
    // Lets through only commands for which Write returns a code, which is why its result can be
    // dereferenced below without a check.
    if (pnum != PnumOS || (pcmd != CmdWriteConfig && pcmd != CmdWriteBytes && pcmd != CmdSetSecurity))
        return std::nullopt;
    // The profile is sent low byte first: 34 12 is 0x1234.
    const uint16_t hwpid = uint16_t(uint8_t(request[4]) | uint8_t(request[5]) << 8);
    std::lock_guard lock(FMutex);
    Device& dev = FDevices[device];
    SimCoordinator::Answer a;
    // A device of another hardware profile takes nothing.
    a.Code = Fits(dev, hwpid) ? *Write(dev, pnum, pcmd, request.mid(6)) : CodeHWPID;
    if (device == 0) {
        a.Confirm = false;
        a.ResponseMs = -1;
    }
    return a;
}

std::optional<uint16_t> SimConfigWrites::FRC(uint8_t device, uint8_t command, const QByteArray& data) {
    if (command != FRCAcknowledgedBroadcast || device >= 240 || data.size() < 5)
        return std::nullopt;
    // The length counts itself and the PNUM, PCMD and two HWPID bytes, hence the minimum of 5. A
    // whole configuration has 33 data bytes and so a length of 38.
    const int length = uint8_t(data[0]);
    if (length < 5 || length > data.size())
        return uint16_t(2);
    std::lock_guard lock(FMutex);
    Device& dev = FDevices[device];
    if (!Fits(dev, uint16_t(uint8_t(data[3]) | uint8_t(data[4]) << 8)))
        return uint16_t(2);
    // Bytes beyond the stated length are ignored.
    const auto code = Write(dev, uint8_t(data[1]), uint8_t(data[2]), data.mid(5, length - 5));
    // An unhandled command, which gives no code, is answered as a refusal.
    return uint16_t(code && *code == CodeOk ? 1 : 2);
}

// This and the other getters give an empty or zero result for a device number of 240 or more,
// instead of reading past the array.
QByteArray SimConfigWrites::Configuration(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < 240 ? FDevices[device].Config : QByteArray();
}

uint8_t SimConfigWrites::RFPGM(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < 240 ? FDevices[device].RFPGM : 0;
}

QByteArray SimConfigWrites::Secret(uint8_t device, uint8_t type) const {
    std::lock_guard lock(FMutex);
    return device < 240 && type < 2 ? FDevices[device].Secrets[type] : QByteArray();
}

int SimConfigWrites::Writes(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < 240 ? FDevices[device].Writes : 0;
}

void SimConfigWrites::SetHWPID(uint8_t device, uint16_t hwpid) {
    std::lock_guard lock(FMutex);
    if (device < 240)
        FDevices[device].HWPID = hwpid;
}
