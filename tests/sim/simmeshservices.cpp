/*
 * Answers the simulated device requests that the mesh core leaves to it, keeping one state record
 * per address, with 0 for the coordinator. Answer works out which device must run a request and
 * passes it to DeviceAnswer, which dispatches on peripheral and command; an empty result hands the
 * request back to the mesh. NodeRequest enters the same dispatcher for broadcasts and drops the
 * answer. Batches re-enter DeviceAnswer for their parts, so the mutex over the records is
 * recursive. Tests prepare and inspect the same records through the setters and getters, while
 * bonds and protocol versions come from the mesh.
 */
#include "sim/simmeshservices.h"

#include "sim/simmesh.h"

namespace {

constexpr uint8_t CodeOk = 0, CodeFail = 1, CodePcmd = 2, CodePdataLen = 5, CodePdata = 6;
constexpr uint8_t ConfigurationMask = 0x34; // the module's read mask of its TR configuration

// The flag must be false for a node's answer, which then keeps the default confirmation and timing
// of Answer.
SimCoordinator::Answer Respond(uint8_t code, const QByteArray& data = QByteArray(), bool coordinator = true) {
    SimCoordinator::Answer a;
    a.Code = code;
    a.Data = data;
    if (coordinator) {
        a.Confirm = false;
        a.ResponseMs = -1; // the coordinator's usual time
    }
    return a;
}

// Least significant byte first; with bytes = 2 the upper half of the value is dropped.
void Append32(QByteArray& d, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

SimMeshServices::SimMeshServices(SimMesh& mesh) : FMesh(mesh) {
    // The tag is derived from the password, so it has to be computed once before any backup block
    // is stamped or checked.
    UpdateTag();
    // A node carries the OS, EEPROM, LED and IO peripherals besides its embedded ones.
    for (Device& d : FDevices)
        for (uint8_t n : {2, 3, 4, 5, 6, 7, 9})
            d.Peripherals.append({n, 0, 1, 0, 0});
}

bool SimMeshServices::V3() const {
    // The mask clears bit 7 of the low byte before comparing, so 0x0382 counts as 0x0302 and
    // passes.
    return (FMesh.GetCoordinator().KROVersion & 0xFF7F) >= 0x300;
}

void SimMeshServices::UpdateTag() {
    uint8_t tag = 0xA5;
    // Rotates the tag left by one bit, then mixes in the byte, so the order of the password bytes
    // matters: the start 0xA5 rotates to 0x4B, and a first byte 0x31 makes it 0x7A.
    for (char c : FPassword)
        tag = uint8_t((tag << 1 | tag >> 7) ^ uint8_t(c));
    FTag = tag;
}

std::optional<uint8_t> SimMeshServices::ValueOf(int device) const {
    std::lock_guard lock(FMutex);
    return device >= 0 && device < int(FDevices.size()) ? FDevices[size_t(device)].Value : std::nullopt;
}

void SimMeshServices::OfferPrebond(uint8_t device, uint32_t mid, uint32_t userData) {
    std::lock_guard lock(FMutex);
    if (device >= FDevices.size() || !FDevices[device].Prebonding)
        return;
    // A module may ask repeatedly; it is listed once per MID and the user data of its first
    // request stays.
    auto& list = FDevices[device].Prebonded;
    for (const auto& p : list)
        if (p.first == mid)
            return;
    list.append({mid, userData});
}

bool SimMeshServices::Prebonding(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < FDevices.size() && FDevices[device].Prebonding;
}

uint8_t SimMeshServices::PrebondingMask(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < FDevices.size() ? FDevices[device].Mask : 0;
}

QList<std::pair<uint32_t, uint32_t>> SimMeshServices::Prebonded(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < FDevices.size() ? FDevices[device].Prebonded : QList<std::pair<uint32_t, uint32_t>>();
}

bool SimMeshServices::SelfUnbonded(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < FDevices.size() && FDevices[device].SelfUnbonded;
}

void SimMeshServices::SetValue(uint8_t device, uint8_t value) {
    std::lock_guard lock(FMutex);
    if (device < FDevices.size())
        FDevices[device].Value = value;
}

void SimMeshServices::SetPeripherals(uint8_t device, const QList<Peripheral>& list) {
    std::lock_guard lock(FMutex);
    if (device < FDevices.size())
        FDevices[device].Peripherals = list;
}

void SimMeshServices::SetConfiguration(uint8_t device, const QByteArray& config32, uint8_t rfpgm,
                                       uint8_t band) {
    std::lock_guard lock(FMutex);
    if (device >= FDevices.size())
        return;
    // Cut or zero-padded to exactly 32 bytes, because the configuration read sends this array
    // whole and the RFPGM and band bytes must follow at offsets 32 and 33.
    FDevices[device].Config = config32.left(32).leftJustified(32, '\0');
    FDevices[device].RFPGM = rfpgm;
    FDevices[device].Band = band;
}

void SimMeshServices::SetAccessPassword(const QByteArray& password) {
    std::lock_guard lock(FMutex);
    // The tag runs over a fixed 16 bytes, so a shorter password is padded first and a longer one
    // counts only with its first 16. The tag must be renewed in the same step.
    FPassword = password.left(16).leftJustified(16, '\0');
    UpdateTag();
}

std::vector<QByteArray> SimMeshServices::Restored() const {
    std::lock_guard lock(FMutex);
    return FRestored;
}

int SimMeshServices::Restarts(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < FDevices.size() ? FDevices[device].Restarts : 0;
}

int SimMeshServices::Resets(uint8_t device) const {
    std::lock_guard lock(FMutex);
    return device < FDevices.size() ? FDevices[device].Resets : 0;
}

void SimMeshServices::StampBackupBlock(QByteArray& data) const {
    // Byte 1 is where the restore command 0x0C looks for the tag. The tag is atomic, so no lock is
    // taken here.
    if (data.size() > 1)
        data[1] = char(PasswordTag());
}

// Blocks of 14 records [extended type, type, parameter 1, parameter 2] from number `first` on; the
// block is full (14 records) when the device has peripherals beyond it.
QByteArray SimMeshServices::PeripheralBlock(const Device& dev, int first) const {
    // Highest used index within this block; -1 leaves zero records and so an empty answer.
    int last = -1;
    bool beyond = false;
    for (const Peripheral& p : dev.Peripherals) {
        // Only peripherals on the same side of number 32 make a block full, so user peripherals do
        // not stretch a block of the lower ones.
        if (p.Number >= first + 14 && (first >= 32) == (p.Number >= 32))
            beyond = true;
        else if (p.Number >= first && p.Number < first + 14)
            last = std::max(last, p.Number - first);
    }
    // With the default peripherals 2 to 7 and 9 and first = 0, last is 9, giving 10 records or 40
    // bytes; the records of 0, 1 and 8 stay zero. Adding number 14 would make it 14 records, 56
    // bytes.
    const int records = beyond ? 14 : last + 1;
    QByteArray d(4 * records, '\0');
    for (const Peripheral& p : dev.Peripherals) {
        const int j = p.Number - first;
        if (j < 0 || j >= records)
            continue;
        d[4 * j] = char(p.ExtType);
        d[4 * j + 1] = char(p.Type);
        d[4 * j + 2] = char(p.Par1);
        d[4 * j + 3] = char(p.Par2);
    }
    return d;
}

SimCoordinator::Answer SimMeshServices::Authorize(const QByteArray& data) {
    // One address byte plus the MID, which has four bytes from protocol 3.00 on and two before.
    if (data.size() != (V3() ? 5 : 3))
        return Respond(CodePdataLen);
    int a = uint8_t(data[0]);
    // The search leaves a at 240 when every node address is bonded, which the next check reports
    // together with a requested address outside 1 to 239.
    if (a == 0)
        for (a = 1; a < 240 && FMesh.GetNode(uint8_t(a)).Bonded; ++a) {
        }
    if (a >= 240)
        return Respond(CodeFail); // no free address
    if (FMesh.GetNode(uint8_t(a)).Bonded)
        return Respond(CodePdata);
    uint32_t mid = 0;
    for (int i = 1; i < data.size(); ++i)
        mid |= uint32_t(uint8_t(data[i])) << (8 * (i - 1));
    FMesh.Bond(uint8_t(a), mid);
    // Counted after the new bond; at most 239, so the count fits the single answer byte.
    int bonded = 0;
    for (int n = 1; n < 240; ++n)
        bonded += FMesh.GetNode(uint8_t(n)).Bonded ? 1 : 0;
    return Respond(CodeOk, QByteArray() + char(a) + char(bonded));
}

// Sub-requests [length, PNUM, PCMD, (HWPID), data], ended by a 0 byte; each runs on the device.
std::optional<SimCoordinator::Answer> SimMeshServices::Batch(int d, const QByteArray& data) {
    // The length byte counts itself, so a sub-request is at least as long as its header: 5 bytes
    // with an HWPID, 3 without.
    const int head = FHeaderHWPID ? 5 : 3;
    int at = 0;
    std::vector<QByteArray> subs;
    // Parsing finishes before anything runs, so a malformed batch changes no state. For example 05
    // 06 03 FF FF 00 is one five-byte request for peripheral 0x06, command 0x03, without data, and
    // the closing 0.
    while (at < data.size() && data[at] != 0) {
        const int length = uint8_t(data[at]);
        if (length < head || at + length > data.size())
            return Respond(CodePdata, QByteArray(), d == 0);
        subs.push_back(data.mid(at, length));
        at += length;
    }
    if (at >= data.size())
        return Respond(CodePdata, QByteArray(), d == 0); // no closing 0
    // The answers of the parts are dropped, so a failing part neither stops the later ones nor
    // changes the OK of the batch. A nested batch is shorter than its parent, so the recursion
    // ends.
    for (const QByteArray& s : subs)
        DeviceAnswer(d, uint8_t(s[1]), uint8_t(s[2]), s.mid(head));
    return Respond(CodeOk, QByteArray(), d == 0);
}

std::optional<SimCoordinator::Answer> SimMeshServices::DeviceAnswer(int d, uint8_t pnum, uint8_t pcmd,
                                                                    const QByteArray& data) {
    std::lock_guard lock(FMutex);
    // The caller guarantees d is 0 to 239; there is no range check here.
    Device& dev = FDevices[size_t(d)];
    const bool c = d == 0;
    const bool v3 = V3();
    auto ok = [c](const QByteArray& out = QByteArray()) { return Respond(CodeOk, out, c); };
    auto listOut = [&] {
        QByteArray out;
        for (const auto& [mid, user] : dev.Prebonded) {
            // Stops at 56 bytes, that is seven records of 8 bytes; later entries stay in the list
            // but are not sent.
            if (out.size() + 8 > 56)
                break;
            Append32(out, mid, 4);
            // Both protocol generations use 8-byte records: before 3.00 the user data shrinks to 2
            // bytes and two zero bytes fill the gap.
            Append32(out, user, v3 ? 4 : 2);
            if (!v3)
                out.append(QByteArray(2, '\0'));
        }
        return out;
    };
    // Shared by the coordinator's and the nodes' command. Switching prebonding off keeps the
    // modules already listed.
    auto setPrebonding = [&] {
        if (data.size() < 2)
            return Respond(CodePdataLen, QByteArray(), c);
        dev.Mask = uint8_t(data[0]);
        dev.Prebonding = data[1] != 0;
        return ok();
    };
    if (pnum == 0x02 && pcmd == 0x05)
        return Batch(d, data);
    if (pnum == 0x02 && pcmd == 0x01) {
        // Only counted; the state of the device survives the reset.
        ++dev.Resets;
        return ok();
    }
    if (c && pnum == 0x02 && pcmd == 0x07) {
        // The MID change record: bytes 16 to 19 the new MID, 20 to 23 the MID it is meant for.
        if (data.size() != 24)
            return Respond(CodePdataLen);
        const auto mid = [&data](int at) {
            uint32_t v = 0;
            // Starts at the highest byte and shifts down, so 78 56 34 12 reads as 0x12345678.
            for (int i = 3; i >= 0; --i)
                v = v << 8 | uint8_t(data[at + i]);
            return v;
        };
        // Works on a copy and writes it back whole, so the coordinator's other settings carry over
        // unchanged.
        SimMesh::Coordinator module = FMesh.GetCoordinator();
        if (mid(20) != module.MID)
            return Respond(CodePdata);
        module.MID = mid(16);
        FMesh.SetCoordinator(module);
        ++dev.Restarts; // the module starts again under its new identity
        return ok();
    }
    if (pnum == 0x02 && pcmd == 0x02) {
        // Protocols before 1.01 answer the 32 configuration bytes as they are, without the RF
        // programming and band bytes.
        const uint16_t kro = c ? FMesh.GetCoordinator().KROVersion : FMesh.GetNode(uint8_t(d)).KROVersion;
        if ((kro & 0xFF7F) < 0x101)
            return ok(dev.Config);
        QByteArray out;
        // XOR with the mask is its own inverse: a stored 0x00 goes out as 0x34, and the reader
        // applies the same mask to get 0x00 back. The two bytes appended after it are sent
        // unmasked.
        for (char b : dev.Config)
            out.append(char(uint8_t(b) ^ ConfigurationMask));
        out.append(char(dev.RFPGM)).append(char(dev.Band));
        return ok(out);
    }
    // Accepted without any effect on the stored state.
    if (pnum == 0x06 && (pcmd == 0x00 || pcmd == 0x01 || pcmd == 0x03))
        return ok();
    if (c && pnum == 0x00) {
        switch (pcmd) {
        case 0x0F:
            return ok(listOut());
        case 0x10:
            dev.Prebonded.clear();
            return ok();
        case 0x11:
            return setPrebonding();
        case 0x0D:
            return Authorize(data);
        case 0x0C: {
            // The block size follows the coordinator's protocol generation; checking it first also
            // makes reading byte 1 valid.
            if (data.size() != (v3 ? 49 : 19))
                return Respond(CodePdataLen);
            // Backup data read under another access password cannot be taken.
            if (uint8_t(data[1]) != PasswordTag())
                return Respond(CodePdata);
            FRestored.push_back(data);
            return ok();
        }
        default:
            return std::nullopt;
        }
    }
    // What follows applies to nodes only; other coordinator requests go back to the mesh.
    if (c)
        return std::nullopt;
    if (pnum == 0x01) {
        switch (pcmd) {
        case 0x01:
            // Only the flag is set; the node's bond in the mesh is not touched here.
            dev.SelfUnbonded = true;
            return ok();
        case 0x02:
            return ok(listOut());
        case 0x03:
            dev.Prebonded.clear();
            return ok();
        case 0x04:
            return setPrebonding();
        case 0x05:
            dev.SelfUnbonded = true;
            return ok();
        default:
            return std::nullopt;
        }
    }
    // Must come before the block read below, which takes every PCMD under 0x3F as a first
    // peripheral number. The answer has 12 bytes, or 24 with the user peripheral bitmap.
    if (pnum == 0xFF && pcmd == 0x3F) {
        const SimMesh::Node n = FMesh.GetNode(uint8_t(d));
        QByteArray out;
        out.append(char(n.KROVersion & 0xFF)).append(char(n.KROVersion >> 8));
        QByteArray bitmap(12, '\0');
        int users = 0;
        for (const Peripheral& p : dev.Peripherals)
            if (p.Number >= 32 && p.Number < 128) {
                ++users;
                // One bit per user peripheral counted from 32: number 42 gives byte 1, bit 2, so
                // 0x04 is set there.
                bitmap[(p.Number - 32) / 8] =
                    char(uint8_t(bitmap[(p.Number - 32) / 8]) | 1 << ((p.Number - 32) % 8));
            }
        out.append(char(users)).append(char(n.Embedded)).append(QByteArray(8, '\0'));
        if (v3)
            out.append(bitmap);
        return ok(out);
    }
    if (pnum == 0xFF && pcmd < 0x3F)
        return ok(PeripheralBlock(dev, pcmd));
    // The number is looked up among the device's listed peripherals; one that is not listed gets
    // an error answer instead of being left to the mesh.
    if (pcmd == 0x3E) {
        for (const Peripheral& p : dev.Peripherals)
            if (p.Number == pnum)
                return ok(QByteArray() + char(pnum) + char(0x11) + char(0x22));
        return Respond(CodePcmd, QByteArray(), false);
    }
    return std::nullopt;
}

std::optional<SimCoordinator::Answer> SimMeshServices::Answer(const QByteArray& request, int header) {
    if (request.size() < 4)
        return std::nullopt;
    // A six-byte header includes the HWPID. Batch needs to know this, since its sub-requests then
    // carry one too.
    FHeaderHWPID = header == 6;
    const int nadr = uint8_t(request[0]) | uint8_t(request[1]) << 8;
    const uint8_t pnum = uint8_t(request[2]), pcmd = uint8_t(request[3]);
    const QByteArray data = request.mid(header);
    std::optional<SimCoordinator::Answer> a;
    // The coordinator passes an embedded request on to a node: target address (2 bytes), PNUM,
    // PCMD, HWPID (2 bytes), data. Only a bond is required here, while a directly addressed node
    // must also be discovered.
    if (nadr == 0 && pnum == 0 && pcmd == 0x0E) {
        if (data.size() < 6)
            return std::nullopt;
        const int x = uint8_t(data[0]) | uint8_t(data[1]) << 8;
        if (x <= 0 || x >= 240 || !FMesh.GetNode(uint8_t(x)).Bonded)
            return std::nullopt;
        const auto node = DeviceAnswer(x, uint8_t(data[2]), uint8_t(data[3]), data.mid(6));
        if (!node)
            return std::nullopt;
        // The outer answer keeps the coordinator's timing; the node's code and data are copied
        // into it.
        a = Respond(CodeOk);
        a->Code = node->Code;
        a->NodeData = node->Data;
        return a;
    }
    if (nadr == 0)
        return DeviceAnswer(0, pnum, pcmd, data);
    // Broadcast addresses end here and arrive per node through NodeRequest.
    if (nadr >= 240)
        return std::nullopt;
    const SimMesh::Node n = FMesh.GetNode(uint8_t(nadr));
    if (!n.Bonded || !n.Discovered)
        return std::nullopt;
    a = DeviceAnswer(nadr, pnum, pcmd, data);
    // Without a value set by the test, the default of Answer stays.
    if (a && ValueOf(nadr))
        a->Value = *ValueOf(nadr);
    return a;
}

void SimMeshServices::NodeRequest(int device, const QByteArray& request, int header) {
    // The address inside the request is ignored in favour of device, and the coordinator is
    // refused.
    if (request.size() < 4 || device <= 0 || device >= 240)
        return;
    FHeaderHWPID = header == 6;
    DeviceAnswer(device, uint8_t(request[2]), uint8_t(request[3]), request.mid(header));
}
