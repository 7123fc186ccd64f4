#pragma once

#include <QString>

#include <cstdint>

// The FRC operations of a batch: the temperature of every (or every selected) node, an
// acknowledged broadcast of the terminal's packet with bit or byte results, and an FRC typed in
// the terminal. Each spreads the returned values over the node records of MeshKRO.

// Failure texts of these operations (each shows its message where it is raised).
namespace NetFail {
inline constexpr const char* DataError = "Data error";
inline constexpr const char* RangeSelFRC = "Error Range Sel FRC";
} // namespace NetFail

// Distributes the FRC response in MeshKRO over the node records. kind: 0 two-bit, 1 one-byte,
// 2 two-byte, 3 temperature; extra: the response is the FRC extra result. Nodes given 0 count as
// inaccessible. marker 0x5E: a standard sensor FRC whose values are readings of quantity.
void ApplyFRCResults(uint8_t kind, bool extra, int& inaccessible, uint8_t quantity = 0, uint8_t marker = 0);

// Dotted hexadecimal text ("00.00.0D.00.FF.FF.80") into bytes. whole: the whole packet into
// destination, MeshKRO.Length set and NADR and HWPID made little-endian. Not whole: the packet
// without its NADR as an embedded request (its length byte first, HWPID little-endian). False for
// a group that is no hexadecimal number, a packet too short for its header, or one that does not
// fit `capacity` bytes.
bool ParseKROPacketText(const QString& text, uint8_t* destination, bool whole, int capacity = 64);

// Appends the request or response in MeshKRO to the terminal log (nothing once it is full).
void LogKROPacket(bool isResponse);

// The second operation of a batch; they raise "KRO error", "Data error" and "Error Range Sel FRC".
// coordinator: the number of the coordinator address field.
void BatchFRCReadTemperature(uint16_t coordinator);
void BatchAckBroadcast(uint16_t coordinator, bool bytes, const QString& packetText);
void BatchTerminalFRC(uint16_t coordinator, const QString& packetText);
