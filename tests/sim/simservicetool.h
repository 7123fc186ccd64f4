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

    std::vector<QByteArray> Settings() const;
    std::vector<QByteArray> Requests() const;
    QByteArray Announcement() const;

private:
    bool Take(SimModule& m, const QByteArray& data);
    mutable std::mutex FMutex;
    std::vector<QByteArray> FSettings, FRequests;
};
