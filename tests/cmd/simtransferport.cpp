/*
 * Builds the eight-byte identification answer: four fixed bytes, osB, mcuByte, then build with its
 * low byte first.
 */
#include "simtransferport.h"

QByteArray Identification8(uint8_t osB, uint8_t mcuByte, uint16_t build) {
    QByteArray d(8, '\0');
    d[0] = char(0x81);
    d[1] = char(0x02);
    d[2] = char(0x3A);
    d[3] = char(0x5C);
    d[4] = char(osB);
    d[5] = char(mcuByte);
    d[6] = char(build & 0xFF);
    d[7] = char(build >> 8);
    return d;
}
