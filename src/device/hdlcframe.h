#pragma once

#include <QByteArray>

#include <cstdint>

// HDLC framing of protocol packets on a serial link: flag 0x7E, the data and their CRC-8 check
// byte with 0x7D and 0x7E escaped as 0x7D followed by the byte XOR 0x20, flag 0x7E.
inline constexpr char HdlcFlag = 0x7E;
inline constexpr char HdlcEscape = 0x7D;
// Data bytes a received frame may carry (the receive buffer of the serial transport).
inline constexpr int HdlcMaxData = 129;

QByteArray EncodeHDLCFrame(const uint8_t* data, int n);

enum class THDLCDecode { Ok, CrcError, FrameError };

// Decodes one frame from its opening to its closing flag (both included). data receives the
// unescaped data bytes without the check byte, also when the check fails; a frame without a check
// byte, with a dangling escape or with more than HdlcMaxData data bytes is a frame error.
THDLCDecode DecodeHDLCFrame(const QByteArray& frame, QByteArray& data);
