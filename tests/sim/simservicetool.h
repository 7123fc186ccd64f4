#pragma once

#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <vector>

class SimModule;

// The service tool (new generation, version 20 on) in a module in programming mode, with one
// module in service mode within its reach. It takes the tool settings (SPI command 0xFB) and the
// service-mode requests (SPI command 0xF0): the listening request for a MID makes the module
// announce itself (12 bytes from data byte 3: byte 2 the session, bytes 4 to 7 the MID) and then
// send its OS information (0x02, 0x80, 0, 11 bytes); every request of the session (PNUM, PCMD,
// session, counter, MID, data) gets the response PNUM, PCMD + 0x80, 0, data while the module is in
// reach.
//
// As an old tool (version 19 and lower, OldTool set) it listens for the 15-byte request with the
// VID and the USEC, and the module's announcement goes out scrambled with the fixed seed; byte 0 of
// the announcement is the session key. Every later frame of the session carries a check byte
// before its scrambled part: requests PNUM, PCMD, check, then counter, MID low byte, VID, USEC and
// the data scrambled with the key; responses PNUM, PCMD + 0x80, check, then the data scrambled with
// the key. A frame whose check, MID, VID or USEC does not fit gets no response.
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
    bool OldTool = false;
    uint8_t Seed = 0x5A; // the old tool's fixed scrambling seed
    uint8_t Key = 0x3C;  // the old tool's session key
    uint16_t VID = 0x1234, USEC = 0x7C3A;

    // The tool's mode after its settings frames (0xF1, mode, ...): 1 RF programmer, 2 service
    // mode, 3 RF scanner; 0 none yet. The frame 0xF1 0xFF removes the tool's service (Removed).
    uint8_t Mode() const;
    bool Removed() const;

    std::vector<QByteArray> Settings() const;
    std::vector<QByteArray> Requests() const;
    // The old tool's requests after unscrambling: PNUM, PCMD, then the session header and the data.
    std::vector<QByteArray> PlainRequests() const;
    QByteArray Announcement() const;

private:
    bool Take(SimModule& m, const QByteArray& data);
    bool TakeOld(SimModule& m, const QByteArray& data);
    mutable std::mutex FMutex;
    std::vector<QByteArray> FSettings, FRequests, FPlainRequests;
    uint8_t FMode = 0;
    bool FRemoved = false;
};
