#pragma once

#include <QByteArray>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SimModule;

// The service tool (new generation, version 20 on) in a module in programming mode, with one
// module in service mode within its reach. It takes the tool settings (SPI command 0xFB) and the
// service-mode requests (SPI command 0xF0): the listening request for a MID makes the module
// announce itself (12 bytes from data byte 2, data byte 3 not 2: byte 2 the session, bytes 4 to 7
// the MID) and then send its OS information (0x02, 0x80, 0, 11 bytes); every request of the session
// (PNUM, PCMD, session, counter, MID, data) gets the response PNUM, PCMD + 0x80, 0, data while the
// module is in reach, or the error response 0xFE, 0, 0, code.
//
// A listening request for MID 0 ("first available") finds any module in reach. The module starts
// the session only when the tool's access password (new tools) or the VID and USEC of the session
// start (old tools) fit; otherwise it stays silent after its announcement.
//
// As an old tool (version 19 and lower, OldTool set) it listens for the 15-byte request with the
// VID and the USEC; the module's announcement goes out from data byte 6, scrambled with the fixed
// seed (byte 0 of the announcement is the session key), followed by its OS information when VID and
// USEC fit. Every later frame of the session carries a check byte
// before its scrambled part: requests PNUM, PCMD, check, then counter, MID low byte, VID, USEC and
// the data scrambled with the key; responses PNUM, PCMD + 0x80, check, then the data scrambled with
// the key. A frame whose check, MID, VID or USEC does not fit gets no response.
// The module side of a service-mode session: what the module holds and how it answers the requests
// of the session (PNUM, PCMD, data).
struct SimKSMModule {
    uint16_t KROVersion = 0x0302; // bit 7 of the low byte marks a demo version
    uint8_t UserPeripherals = 0;
    uint8_t RFFlags = 0x01; // enumeration byte 11: bits 0 to 2 the RF mode
    // Embedded peripherals: number -> extended type, type, parameter 1, parameter 2.
    std::map<uint8_t, std::array<uint8_t, 4>> Peripherals = {
        {0, {0, 1, 0, 0}}, {1, {0, 2, 0, 0}}, {2, {0, 3, 0, 0}}, {6, {0, 4, 0, 0}}};
    // The TR configuration as the module holds it (unmasked), its RFPGM byte and its band byte.
    std::array<uint8_t, 32> Config{};
    uint8_t RFPGM = 0x50;
    uint8_t BandByte = 0x01;
    // Node information: address, VRN, zone, discovery id, parent VRN, -, -, network id (2), -, -,
    // flags (bit 0 bonded).
    std::array<uint8_t, 12> NodeInfo{};
    // Networking data: the coordinator's and the node's backup blocks, each 48 (protocol 3.x) or 18
    // bytes without the count byte the module adds.
    std::vector<QByteArray> CoordinatorBlocks, NodeBlocks;
    // The backup's count byte never reaches 0.
    bool EndlessBackup = false;
    // What restore requests wrote, block by block.
    std::vector<QByteArray> RestoredC, RestoredN;
    // Error code of a refused restore block (0: restore blocks are taken).
    uint8_t RestoreErrorCode = 0;
    // The access password the module's tool must present (new tools send it in their settings).
    QByteArray AccessPassword = QByteArray(16, '\0');
    // The MID change record the module took (2, 7), and the requests of the batch command.
    QByteArray CloneRecord;
};

// A module in service mode within the tool's reach that announces itself while the tool scans.
struct SimAnnouncer {
    uint32_t MID = 0;
    uint8_t OS = 0x41;
    uint8_t MCU = 0x24;
    uint16_t Build = 0x08B8;
    // False: the announcement fails the new tool's checks (the host sees an unknown module).
    bool Valid = true;
};

class SimServiceTool {
public:
    explicit SimServiceTool(SimModule& module);

    uint32_t MID = 0x81234567;
    uint8_t Session = 0x21;
    uint8_t OSVersion = 0x41;
    uint8_t MCU = 0x24;
    QByteArray OSInfo = QByteArray::fromHex("6745238141042408000000");
    bool InReach = true;
    int DelayMs = 30;
    // The answer data of a request (after PNUM, PCMD + 0x80, 0); the default echoes the data.
    QByteArray ErrorResponse; // when set: 0xFE, 0, 0, these bytes
    // A module out of reach (InReach false) or answering with ErrorResponse is so from the first
    // request that starts with FaultAt (PNUM and PCMD, say) on, or from the start when FaultAt is
    // empty, so that an operation can meet it half way; for FaultCount requests (0: for good).
    QByteArray FaultAt;
    int FaultCount = 0;
    // Set: the tool's programmer is pulled out as the tool takes that first request.
    std::function<void()> Unplug;
    bool OldTool = false;
    uint8_t Seed = 0x5A; // the old tool's fixed scrambling seed
    uint8_t Key = 0x3C;  // the old tool's session key
    uint16_t VID = 0x1234, USEC = 0x7C3A;
    // The attached module's data and state in a session.
    SimKSMModule Module;
    // The session ended on the module (reset, RF programming, new MID): it answers nothing more.
    bool SessionEnded = false;
    // The access password of the last service-mode settings frame.
    QByteArray ToolPassword() const;

    // Makes the module identify itself in programming mode as the module that runs the tool (the
    // 32-byte identification): its own MID, OS, MCU and build, then the RF band, the tool's mode
    // (from now on following its settings frames), the tool's version (20, an old tool 19) and the
    // versions of its RF programmer, service mode and scanner.
    void IdentifyAsTool(SimModule& module, uint8_t mode);
    uint8_t Band = 0; // 868 MHz

    // The tool's mode after its settings frames (0xF1, mode, ...): 1 RF programmer, 2 service
    // mode, 3 RF scanner; 0 none yet. The frame 0xF1 0xFF removes the tool's service (Removed).
    uint8_t Mode() const;
    bool Removed() const;

    std::vector<QByteArray> Settings() const;
    std::vector<QByteArray> Requests() const;
    // The old tool's requests after unscrambling: PNUM, PCMD, then the session header and the data.
    std::vector<QByteArray> PlainRequests() const;
    QByteArray Announcement() const;

    // The scan (listening request of kind 0 from a new tool, kind 2 from an old one): the modules
    // of ScanModules announce themselves in turn, one every ScanIntervalMs, until ScanCount
    // announcements went out or the tool gets its next frame (settings or another request).
    std::vector<SimAnnouncer> ScanModules;
    int ScanIntervalMs = 20;
    int ScanCount = 0;
    bool Scanning() const;
    int ScanRequests() const;
    // What the tool passes on of one announcement: a new tool's 20 data bytes (0x02, the marker
    // 0xA5, the session, 0x02, MID, OS, MCU, build, then the bytes of its two XOR checks) or an old
    // tool's 6 header bytes and the 12 announcement bytes scrambled with the fixed seed.
    QByteArray ScanPacket(const SimAnnouncer& a) const;

private:
    bool Take(SimModule& m, const QByteArray& data);
    bool TakeOld(SimModule& m, const QByteArray& data);
    // The module's answer to a session request: false for an error response with that code.
    bool Answer(uint8_t pnum, uint8_t pcmd, const QByteArray& data, QByteArray& answer, uint8_t& error);
    bool ListenMatches(const QByteArray& midBytes) const;
    // The module in reach, and the error response it gives, at the request being taken.
    bool FaultNow() const;
    bool Reached() const;
    QByteArray ErrorNow() const;
    void StartScan(SimModule& m);
    void StopScan(SimModule& m);
    QByteArray FPassword = QByteArray(16, '\0');
    mutable std::mutex FMutex;
    std::vector<QByteArray> FSettings, FRequests, FPlainRequests;
    uint8_t FMode = 0;
    bool FRemoved = false;
    bool FIdentifies = false; // the module's identification follows the tool's mode
    // The running scan's number, 0 while the tool does not scan.
    std::shared_ptr<std::atomic<int>> FScanToken = std::make_shared<std::atomic<int>>(0);
    int FScanGeneration = 0;
    int FScanRequests = 0;
    // The number (from 1) of the request the faults start at; 0 while none did.
    int FFaultStart = 0;
};
