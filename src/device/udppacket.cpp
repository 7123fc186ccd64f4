/*
 * Turns a TUDPPacket into the bytes of a gateway datagram and back. Encoding writes the nine-byte
 * header, the data and a CRC over both; parsing tests the datagram first, as strictly as the
 * caller asks, and then picks the fields from the same offsets.
 */
#include "device/udppacket.h"

#include "common/checksums.h"

namespace {

// The casts to uint8_t matter: a plain char of 0x80 or above could be negative and spoil the
// combined value.
uint16_t Word(const QByteArray& b, int at) {
    return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1]));
}

} // namespace

QByteArray EncodeUDPPacket(const TUDPPacket& packet) {
    const int n = int(std::min<qsizetype>(packet.Data.size(), UDPMaxData + 2));
    QByteArray out;
    out.reserve(UDPHeaderSize + n + 2);
    out.append(char(packet.Code));
    out.append(char(packet.Cmd));
    out.append(char(packet.SubCmd));
    out.append('\0');
    out.append('\0');
    out.append(char(packet.Id >> 8));
    out.append(char(packet.Id & 0xFF));
    out.append(char(n >> 8));
    out.append(char(n & 0xFF));
    out.append(packet.Data.left(n));
    const uint16_t crc = CalcCRC16(out);
    out.append(char(crc >> 8));
    out.append(char(crc & 0xFF));
    return out;
}

TUDPParse ParseUDPPacket(const QByteArray& datagram, TUDPPacket& packet, bool checked) {
    packet = TUDPPacket{};
    if (checked) {
        if (datagram.size() < UDPHeaderSize + 2)
            return TUDPParse::ProtocolError;
        const int body = int(datagram.size()) - 2;
        if (CalcCRC16(reinterpret_cast<const uint8_t*>(datagram.constData()), body) != Word(datagram, body))
            return TUDPParse::CrcError;
    } else if (datagram.size() < UDPHeaderSize) {
        return TUDPParse::ProtocolError;
    }
    packet.Code = uint8_t(datagram[0]);
    packet.Cmd = uint8_t(datagram[1]);
    packet.SubCmd = uint8_t(datagram[2]);
    packet.Id = Word(datagram, 5);
    const int length = Word(datagram, 7);
    const int carried = int(datagram.size()) - UDPHeaderSize - (checked ? 2 : 0);
    // A length below the carried bytes passes, and the surplus is ignored.
    if (checked && (length > UDPMaxData || length > carried))
        return TUDPParse::ProtocolError;
    // Unchecked, a 12-byte datagram claiming 10 data bytes yields the 3 it has.
    packet.Data = datagram.mid(UDPHeaderSize, std::min(length, std::max(carried, 0)));
    return TUDPParse::Ok;
}
