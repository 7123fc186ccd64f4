/*
 * Holds the global images and the operations that blank packet tables and join the extended Flash
 * list with the Flash list.
 */
#include "image/hexdata.h"

#include <algorithm>

THexData HexData;
THexData HexDataBackup;

THexPacket BlankFlashPacket() {
    THexPacket packet;
    packet.fill(0xFF);
    // Sets the high byte of each word; byte 0 keeps 0xFF, which marks the packet as free.
    for (int i = kFlashDataFirst + 1; i <= kFlashDataLast; i += 2)
        packet[i] = 0x34;
    return packet;
}

void FillPacketBuffer(TDataHex& table) {
    table.fill(BlankFlashPacket());
}

void THexData::Clear() {
    for (THexPacket& packet : eepromData)
        packet.fill(0);
    for (THexPacket& packet : eeepromData)
        packet.fill(0);
    FillPacketBuffer(appData);
    FillPacketBuffer(appDataLic);
    eepromSize = countEEPacket = 0;
    appSize = intSize = customSize = countAppPacket = 0;
    appSizeLic = countAppPacketLic = 0;
    eeepromSize = countEEEPacket = 0;
}

// Call it once per loaded image: countAppPacketLic keeps its value, so a second call would insert
// the extended packets again.
bool MergeHexPackets(THexData& hex) {
    const int lic = std::clamp(hex.countAppPacketLic, 0, kHexPacketCount);
    const int app = std::clamp(hex.countAppPacket, 0, kHexPacketCount);
    if (lic + app > kHexPacketCount)
        return false;
    std::copy_n(hex.appData.begin(), app, hex.appDataLic.begin() + lic);
    hex.countAppPacket = lic + app;
    hex.appData = hex.appDataLic;
    return true;
}
