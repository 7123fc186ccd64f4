#pragma once

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

// Intel HEX text of data records given as (byte address, bytes), 16 bytes a line, with the
// extended linear address records they need and the end record.
inline QByteArray HexText(const std::vector<std::pair<uint32_t, QByteArray>>& records) {
    QByteArray out;
    auto line = [&out](uint8_t type, uint16_t address, const QByteArray& data) {
        QByteArray bytes;
        bytes.append(char(data.size()));
        bytes.append(char(address >> 8));
        bytes.append(char(address & 0xFF));
        bytes.append(char(type));
        bytes.append(data);
        uint8_t sum = 0;
        for (char c : bytes)
            sum = uint8_t(sum + uint8_t(c));
        bytes.append(char(uint8_t(0x100 - sum)));
        out += ':' + bytes.toHex().toUpper() + "\r\n";
    };
    int upper = -1;
    for (const auto& [address, data] : records) {
        for (int at = 0; at < data.size(); at += 16) {
            const uint32_t a = address + uint32_t(at);
            if (int(a >> 16) != upper) {
                upper = int(a >> 16);
                line(4, 0, QByteArray(1, char(upper >> 8)) + char(upper & 0xFF));
            }
            line(0, uint16_t(a & 0xFFFF), data.mid(at, 16));
        }
    }
    line(1, 0, QByteArray());
    return out;
}
