#pragma once

#include <QByteArray>

#include <cstdint>

// A gateway datagram: gateway code, command, subcommand, two reserved bytes, id and data length
// (big-endian), the data, and the CRC-16 of everything before it (high byte first). A reply carries
// the command + 0x80; in a reply the subcommand 0x50 means accepted, anything else is an error code.
struct TUDPPacket {
    uint8_t Code = 0;
    uint8_t Cmd = 0;
    uint8_t SubCmd = 0;
    uint16_t Id = 0;
    QByteArray Data;
};

inline constexpr int UDPHeaderSize = 9;
inline constexpr int UDPMaxData = 498;
inline constexpr uint8_t UDPDefaultCode = 0x22;
inline constexpr uint8_t UDPAccepted = 0x50;

enum TUDPCommand : uint8_t {
    UDPCmdIdentify = 1,
    UDPCmdStatus = 2,
    UDPCmdData = 3,
    UDPCmdDataFromModule = 4,
    UDPCmdModuleInfo = 0x11,
    UDPCmdGatewayReset = 0x12,
    UDPCmdModuleReset = 0x13,
};

QByteArray EncodeUDPPacket(const TUDPPacket& packet);

enum class TUDPParse { Ok, ProtocolError, CrcError };

// Reads a datagram. With checked set the CRC and the length are tested before anything is read: a
// datagram under 11 bytes, a length above UDPMaxData or above the bytes it carries is a protocol
// error, a wrong CRC a CRC error. Unchecked (identification answers) only the header must be there
// and the data are what the datagram carries, up to its length.
TUDPParse ParseUDPPacket(const QByteArray& datagram, TUDPPacket& packet, bool checked = true);
