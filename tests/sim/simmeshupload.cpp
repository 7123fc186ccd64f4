/*
 * Simulates storing code in the devices' external EEPROM, loading it and changing the OS, all on
 * one record per address. The constructor hooks Handle and FRCNode into the mesh; both take the
 * lock, unpack their request format and call Execute, which changes the record or returns nothing
 * when the mesh should answer. A typical run writes an image page by page, loads it by checksum,
 * which may switch the device to another hardware profile, and then asks for the OS change. Tests
 * prepare devices with the setters and check the counters in the copy that Get returns.
 */
#include "sim/simmeshupload.h"

namespace {

constexpr uint8_t CodeOk = 0, CodePcmd = 2, CodePnum = 3, CodeAddr = 4, CodePdataLen = 5, CodePdata = 6,
                  CodeHWProfile = 7;

// Least significant byte first; the caller must have checked that at + 1 lies inside the data.
uint16_t Word(const QByteArray& d, int at) {
    return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}

} // namespace

SimMeshUpload::SimMeshUpload(SimMesh& mesh) {
    // Both handlers capture this, so the object must stay alive and in place as long as the mesh
    // may call them.
    mesh.SetPeripheralHandler(
        [this](uint8_t address, const QByteArray& request) { return Handle(address, request); });
    mesh.SetFRCNodeHandler([this](uint8_t address, uint8_t command, const QByteArray& data) {
        return FRCNode(address, command, data);
    });
}

uint16_t SimMeshUpload::Fletcher(const uint8_t* data, int n, uint16_t init) {
    unsigned low = init & 0xFF, high = init >> 8;
    for (int i = 0; i < n; ++i) {
        low += data[i];
        // End-around carry: the overflow is added back at the bottom. From init 0x0001 the bytes
        // FF 02 take low through 0x100 to 1 and then 3, high through 1 to 4, giving 0x0403. One
        // fold is enough, as both sums stay within 0xFF before each addition.
        if (low > 0xFF)
            low = (low & 0xFF) + 1;
        high += low;
        if (high > 0xFF)
            high = (high & 0xFF) + 1;
    }
    return uint16_t(high << 8 | low);
}

QByteArray SimMeshUpload::OSChangeImage(uint8_t from, uint16_t fromBuild, uint8_t to, uint16_t toBuild,
                                        int payload, uint8_t format) {
    // The header takes 17 bytes, and its length field counts header and payload together.
    QByteArray image(17 + payload, '\0');
    const int n = int(image.size());
    image[0] = char(n & 0xFF);
    image[1] = char(n >> 8);
    image[4] = char(format);
    image[5] = char(to);
    image[6] = char(from);
    image[7] = char(toBuild & 0xFF);
    image[8] = char(toBuild >> 8);
    image[9] = char(fromBuild & 0xFF);
    image[10] = char(fromBuild >> 8);
    image[11] = 0x02, image[12] = 0x03, image[13] = 0x0A; // protocol 3.02 node, SPI, after
    image[14] = 0x02, image[15] = 0x03, image[16] = 0x0A;
    // A repeatable pattern, so equal arguments give an equal image and checksum; the first payload
    // byte is 17 * 13 + 7 = 228.
    for (int i = 17; i < n; ++i)
        image[i] = char(i * 13 + 7);
    // Computed last, over everything from byte 4, because length and checksum are not part of the
    // sum. OSChangeCheck must use the same range and start value.
    const uint16_t sum = Fletcher(reinterpret_cast<const uint8_t*>(image.constData()) + 4, n - 4, 0);
    image[2] = char(sum & 0xFF);
    image[3] = char(sum >> 8);
    return image;
}

SimMeshUpload::Device SimMeshUpload::Get(uint8_t address) const {
    std::lock_guard lock(FMutex);
    // A snapshot: later changes in the device do not show in it. An address of 240 or more gives a
    // default device.
    return address < FDevices.size() ? FDevices[address] : Device{};
}

void SimMeshUpload::SetHWPID(uint8_t address, uint16_t hwpid) {
    std::lock_guard lock(FMutex);
    if (address < FDevices.size())
        FDevices[address].HWPID = hwpid;
}

void SimMeshUpload::SetOS(uint8_t address, uint8_t version, uint16_t build) {
    std::lock_guard lock(FMutex);
    if (address < FDevices.size()) {
        FDevices[address].OSVersion = version;
        FDevices[address].OSBuild = build;
    }
}

void SimMeshUpload::SetEEPROM(uint8_t address, int from, const QByteArray& bytes) {
    std::lock_guard lock(FMutex);
    if (address >= FDevices.size())
        return;
    std::vector<uint8_t>& m = FDevices[address].EEPROM;
    if (m.empty())
        m.assign(MemorySize, 0xFF);
    // A direct fill for tests: no page wrap, no write counted, and bytes beyond the memory end are
    // dropped.
    for (int i = 0; i < bytes.size() && from + i < MemorySize; ++i)
        m[size_t(from + i)] = uint8_t(bytes[i]);
}

QByteArray SimMeshUpload::EEPROM(uint8_t address, int from, int n) const {
    std::lock_guard lock(FMutex);
    QByteArray out;
    if (address >= FDevices.size())
        return out;
    for (int i = 0; i < n; ++i)
        out.append(char(ReadByte(FDevices[address], from + i)));
    return out;
}

void SimMeshUpload::InstallsHandler(uint16_t checksum, uint16_t hwpid) {
    std::lock_guard lock(FMutex);
    // The key is the checksum that the load request computes, with its start of 1 or 3, not the
    // one stored inside an OS change image. Naming the same checksum again replaces the profile.
    FHandlers[checksum] = hwpid;
}

int SimMeshUpload::PageWraps() const {
    std::lock_guard lock(FMutex);
    return FPageWraps;
}

uint8_t SimMeshUpload::ReadByte(const Device& d, int at) const {
    // Covers memory never written and positions outside it, so callers may read across the end.
    // The caller holds the lock.
    if (d.EEPROM.empty() || at < 0 || at >= MemorySize)
        return 0xFF;
    return d.EEPROM[size_t(at)];
}

uint8_t SimMeshUpload::OSChangeCheck(Device& d, int at) const {
    uint8_t h[17];
    for (int i = 0; i < 17; ++i)
        h[i] = ReadByte(d, at + i);
    const int n = h[0] | h[1] << 8;
    // Rejects a length that cannot hold the header or runs out of memory before the body is read.
    // Erased memory gives 0xFFFF and ends here.
    if (n < 17 || at + n > MemorySize)
        return 4;
    std::vector<uint8_t> body;
    for (int i = 4; i < n; ++i)
        body.push_back(ReadByte(d, at + i));
    if (Fletcher(body.data(), int(body.size()), 0) != uint16_t(h[2] | h[3] << 8))
        return 4;
    if (h[4] != 1)
        return 7;
    const uint16_t toBuild = uint16_t(h[7] | h[8] << 8), fromBuild = uint16_t(h[9] | h[10] << 8);
    // The target is compared before the source, so repeating a finished change reports 2, already
    // done, instead of 3, wrong starting OS.
    if (d.OSVersion == h[5] && d.OSBuild == toBuild)
        return 2;
    if (d.OSVersion != h[6] || d.OSBuild != fromBuild)
        return 3;
    return 0;
}

// Runs one request in a device; nullopt for what the mesh answers itself.
std::optional<SimMeshUpload::Result> SimMeshUpload::Execute(uint8_t address, uint8_t pnum, uint8_t pcmd,
                                                            uint16_t hwpid, const QByteArray& data,
                                                            int depth) {
    // Runs with FMutex held. That mutex is not recursive, so nothing called from here may use the
    // public accessors.
    Device& d = FDevices[address];
    // The enumeration is handled only for a device with a non-zero profile; otherwise the mesh
    // gives its own.
    const bool known = (pnum == 0x04 && (pcmd == 0x02 || pcmd == 0x03)) ||
                       (pnum == 0x02 && (pcmd == 0x05 || pcmd == 0x0A)) || (pnum == 0x20 && pcmd == 0x00) ||
                       (pnum == 0xFF && pcmd == 0x3F && d.HWPID != 0);
    // The profile check covers requests left to the mesh too: a wrong HWPID is refused here, and
    // only a matching one or 0xFFFF is passed on.
    if (!known)
        return hwpid != 0xFFFF && hwpid != d.HWPID ? std::optional<Result>(Result{CodeHWProfile, {}})
                                                   : std::nullopt;
    if (hwpid != 0xFFFF && hwpid != d.HWPID)
        return Result{CodeHWProfile, {}};
    if (pnum == 0x04 && pcmd == 0x03) {
        if (data.size() < 3 || data.size() > 2 + 54)
            return Result{CodePdataLen, {}};
        const int at = Word(data, 0);
        if (at >= MemorySize)
            return Result{CodeAddr, {}};
        if (d.EEPROM.empty())
            d.EEPROM.assign(MemorySize, 0xFF);
        const int page = at & ~63;
        const int n = int(data.size()) - 2;
        // Counts a write that runs past the page; one that ends exactly at its last byte is none.
        if ((at & 63) + n > 64)
            ++FPageWraps;
        // Only the offset within the page advances: four bytes written at address 62 land at 62,
        // 63, 0 and 1.
        for (int i = 0; i < n; ++i)
            d.EEPROM[size_t(page + ((at + i) & 63))] = uint8_t(data[2 + i]);
        ++d.Writes;
        return Result{CodeOk, {}};
    }
    if (pnum == 0x04 && pcmd == 0x02) {
        if (data.size() != 3 || uint8_t(data[2]) > 54)
            return Result{CodePdataLen, {}};
        const int at = Word(data, 0);
        QByteArray out;
        // Unlike a write, a read runs on across page borders.
        for (int i = 0; i < uint8_t(data[2]); ++i)
            out.append(char(ReadByte(d, at + i)));
        return Result{CodeOk, out};
    }
    if (pnum == 0x02 && pcmd == 0x05) {
        // A batch inside a batch is refused, which also limits the recursion to one level.
        if (depth > 0)
            return Result{CodePdata, {}};
        // Check the whole chain before running any of it.
        int at = 0;
        std::vector<std::pair<int, int>> parts;
        while (at < data.size() && uint8_t(data[at]) != 0) {
            const int n = uint8_t(data[at]);
            // The smallest part is length, PNUM, PCMD and two HWPID bytes.
            if (n < 5 || at + n > data.size())
                return Result{CodePdata, {}};
            parts.emplace_back(at, n);
            at += n;
        }
        if (at >= data.size())
            return Result{CodePdata, {}}; // no end mark
        ++d.Batches;
        for (const auto& [from, n] : parts) {
            const QByteArray r = data.mid(from, n);
            // The result is dropped, so a refused part does not stop the rest. Each part is
            // checked against the profile at that moment, so a load earlier in the batch can
            // change which later parts are accepted.
            Execute(address, uint8_t(r[1]), uint8_t(r[2]), Word(r, 3), r.mid(5), depth + 1);
        }
        return Result{CodeOk, {}};
    }
    if (pnum == 0x02 && pcmd == 0x0A) {
        if (data.size() != 7)
            return Result{CodePdataLen, {}};
        const uint8_t flags = uint8_t(data[0]);
        const int at = Word(data, 1), n = Word(data, 3);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < n; ++i)
            bytes.push_back(ReadByte(d, at + i));
        const uint16_t sum = Fletcher(bytes.data(), n, flags & 2 ? 0x0003 : 0x0001);
        // With n = 0 the sum would equal its start value and match a requested 0x0001 or 0x0003,
        // so an empty range never counts as a match.
        const bool match = sum == Word(data, 5) && n > 0;
        // Without bit 0 the request only verifies the stored bytes.
        if (match && (flags & 1)) {
            ++d.Loads;
            d.LoadedChecksum = sum;
            // An image without a registered handler still counts as loaded but leaves the profile
            // alone.
            if (const auto h = FHandlers.find(sum); h != FHandlers.end())
                d.HWPID = h->second;
        }
        // A checksum mismatch is no protocol error: the code stays OK and the data byte is 0.
        return Result{CodeOk, QByteArray(1, char(match ? 1 : 0))};
    }
    if (pnum == 0x20 && pcmd == 0x00) {
        if (data.size() != 3)
            return Result{CodePdataLen, {}};
        const int at = Word(data, 1);
        const uint8_t r = OSChangeCheck(d, at);
        // Version and build change only in mode 1 and after a check result of 0; in either mode
        // the result is the answer's data byte.
        if (uint8_t(data[0]) == 1 && r == 0) {
            d.OSVersion = ReadByte(d, at + 5);
            d.OSBuild = uint16_t(ReadByte(d, at + 7) | ReadByte(d, at + 8) << 8);
            ++d.OSChanges;
        }
        return Result{CodeOk, QByteArray(1, char(r))};
    }
    // The enumeration of a node that runs a handler of its own profile.
    QByteArray e;
    // Twelve bytes in all, with the profile at bytes 7 and 8, low byte first.
    e.append(char(0x02)).append(char(0x03)).append('\0').append(char(0x02));
    e.append(QByteArray(3, '\0'));
    e.append(char(d.HWPID & 0xFF)).append(char(d.HWPID >> 8));
    e.append(QByteArray(3, '\0'));
    return Result{CodeOk, e};
}

std::optional<SimCoordinator::Answer> SimMeshUpload::Handle(uint8_t address, const QByteArray& request) {
    std::lock_guard lock(FMutex);
    // The header here has a fixed six bytes including the HWPID; anything shorter is left to the
    // mesh.
    if (request.size() < 6 || address >= FDevices.size())
        return std::nullopt;
    const auto r =
        Execute(address, uint8_t(request[2]), uint8_t(request[3]), Word(request, 4), request.mid(6));
    if (!r)
        return std::nullopt;
    SimCoordinator::Answer a;
    if (address == 0) {
        // The coordinator answers without a confirmation and in its usual time.
        a.Confirm = false;
        a.ResponseMs = -1;
    }
    a.Code = r->Code;
    a.Data = r->Data;
    return a;
}

std::optional<uint16_t> SimMeshUpload::FRCNode(uint8_t address, uint8_t command, const QByteArray& data) {
    std::lock_guard lock(FMutex);
    if (command == 0x02) {
        // Embedded request: length (counting itself), PNUM, PCMD, HWPID, data.
        if (data.size() < 5 || uint8_t(data[0]) < 5 || uint8_t(data[0]) > data.size())
            return uint16_t(2);
        const QByteArray e = data.left(uint8_t(data[0]));
        const auto r = Execute(address, uint8_t(e[1]), uint8_t(e[2]), Word(e, 3), e.mid(5));
        // An empty result means the mesh handles the request, which counts as having run.
        const bool ok = r ? r->Code == CodeOk : true;
        return uint16_t(ok ? 3 : 2);
    }
    if (command == 0x83) {
        // Memory address, then the embedded PNUM, PCMD, data length, data.
        if (data.size() < 5 || data.size() < 5 + uint8_t(data[4]))
            return uint16_t(0);
        // The embedded request names no profile, so 0xFFFF is passed to match any device.
        const auto r =
            Execute(address, uint8_t(data[2]), uint8_t(data[3]), 0xFFFF, data.mid(5, uint8_t(data[4])));
        if (r && r->Code != CodeOk)
            return uint16_t(0);
        // Only this memory address returns response data; any other gives 1 once the request has
        // run.
        if (Word(data, 0) != 0x04A0)
            return uint16_t(1);
        // Adding one keeps a data byte of 0 apart from the 0 that reports a failure: an OS change
        // check result of 0 arrives as 1, a result of 4 as 5.
        return uint16_t((r && !r->Data.isEmpty() ? uint8_t(r->Data[0]) : 0) + 1);
    }
    return std::nullopt;
}
