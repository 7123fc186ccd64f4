#include "device/krosecrets.h"

#include <algorithm>

namespace {

constexpr uint8_t Hidden = '*';

// p[0] is the PNUM of a request body [PNUM, PCMD, (HWPID), data].
void MaskBody(uint8_t* p, int n, int hwpid, int depth) {
    if (n < 2 || depth > 4)
        return;
    const uint8_t pnum = p[0], pcmd = p[1];
    uint8_t* data = p + 2 + hwpid;
    const int size = n - 2 - hwpid;
    if (size <= 0)
        return;
    if (pnum == 0x02 && pcmd == 0x06) {
        // [key type, 16 key bytes]
        for (int i = 1; i < size && i <= 16; ++i)
            data[i] = Hidden;
    } else if (pnum == 0x02 && pcmd == 0x05) {
        // Sub-requests [length, PNUM, PCMD, (HWPID), data], ended by 0.
        for (int at = 0; at < size && data[at] != 0;) {
            const int length = data[at];
            if (length < 3 || at + length > size)
                break;
            MaskBody(data + at + 1, length - 1, hwpid, depth + 1);
            at += length;
        }
    } else if (pnum == 0x0D && (pcmd == 0x00 || pcmd == 0x02) && data[0] == 0x02) {
        // An acknowledged broadcast: [FRC command, (30-byte node bitmap), length, PNUM, PCMD,
        // HWPID, data] that every addressed node runs.
        const int at = pcmd == 0x02 ? 31 : 1;
        if (size > at + 2)
            MaskBody(data + at + 1, std::min<int>(data[at], size - at) - 1, 2, depth + 1);
    } else if (pnum == 0x00 && pcmd == 0x0E && size >= 6) {
        // The carried request: node address, PNUM, PCMD, HWPID, data.
        MaskBody(data + 2, size - 2, 2, depth + 1);
    }
}

} // namespace

QByteArray MaskKROSecrets(const uint8_t* packet, int length, int headerOffset) {
    QByteArray copy(reinterpret_cast<const char*>(packet), length < 0 ? 0 : length);
    if (copy.size() >= 4)
        MaskBody(reinterpret_cast<uint8_t*>(copy.data()) + 2, int(copy.size()) - 2, headerOffset == 2 ? 2 : 0,
                 0);
    return copy;
}
