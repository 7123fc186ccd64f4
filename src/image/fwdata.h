#pragma once

#include <QString>

#include <array>
#include <cstdint>

constexpr int kFwRecordCount = 3071;
constexpr int kFwRecordSize = 50;
using TFwRecord = std::array<uint8_t, kFwRecordSize>;

// One loaded USB device firmware: the bytes of two consecutive data lines form one record.
struct TFWData {
    QString fileName;
    std::array<TFwRecord, kFwRecordCount> fwFlashData{};
    std::array<TFwRecord, kFwRecordCount> fwEepromData{};
    int countFwFlashPacket = 0;
    int countFwEepromPacket = 0;
};

extern TFWData FWData;

// Loads a firmware file into FWData, which changes only when the file is good. builtIn marks a file
// of the program's own firmware folder: the device type is not checked and the messages ask to
// reinstall. version receives the version text of line 2.
bool LoadFirmwareFile(const QString& fileName, uint8_t deviceType, QString& version, bool builtIn);
