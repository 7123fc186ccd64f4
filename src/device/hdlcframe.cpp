/*
 * Converts between packet data and the escaped, flag-delimited frames of a serial link. Encoding
 * and decoding mirror each other: the check byte is computed over the plain data and then escaped
 * like them, so it can be verified only after unescaping.
 */
#include "device/hdlcframe.h"

#include "common/checksums.h"

namespace {

void AppendEscaped(QByteArray& out, uint8_t b) {
    if (b == uint8_t(HdlcFlag) || b == uint8_t(HdlcEscape)) {
        out.append(HdlcEscape);
        out.append(char(b ^ 0x20));
    } else {
        out.append(char(b));
    }
}

} // namespace

QByteArray EncodeHDLCFrame(const uint8_t* data, int n) {
    QByteArray out;
    // Worst case: every data byte and the check byte doubled, plus two flags.
    out.reserve(2 * n + 4);
    out.append(HdlcFlag);
    for (int i = 0; i < n; ++i)
        AppendEscaped(out, data[i]);
    AppendEscaped(out, CalcCRC8(data, n));
    out.append(HdlcFlag);
    return out;
}

THDLCDecode DecodeHDLCFrame(const QByteArray& frame, QByteArray& data) {
    data.clear();
    if (frame.size() < 2 || frame.front() != HdlcFlag || frame.back() != HdlcFlag)
        return THDLCDecode::FrameError;
    QByteArray plain;
    plain.reserve(frame.size());
    for (qsizetype i = 1; i < frame.size() - 1; ++i) {
        char c = frame[i];
        if (c == HdlcEscape) {
            // The escape stands right before the closing flag, with nothing to unescape.
            if (++i >= frame.size() - 1)
                return THDLCDecode::FrameError;
            c = char(frame[i] ^ 0x20);
        }
        plain.append(c);
    }
    // plain still includes the check byte, so 130 bytes pass and 131 do not.
    if (plain.isEmpty() || plain.size() - 1 > HdlcMaxData)
        return THDLCDecode::FrameError;
    const uint8_t check = uint8_t(plain.back());
    plain.chop(1);
    data = plain;
    return CalcCRC8(plain) == check ? THDLCDecode::Ok : THDLCDecode::CrcError;
}
