#pragma once

#include "common/moduleinfo.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <vector>

// The RF programmer settings of the project (and of the service tool).
struct TRFProgrammer {
    bool Active = false;
    uint8_t Version = 0; // firmware version of the RF programmer
    uint8_t Band = 0;    // 0 = 868 MHz, 1 = 916 MHz, 2 = 433 MHz
    uint8_t HWBand = 0;
    uint8_t ChannelA = 0;
    uint8_t ChannelB = 0;
    bool DualChannel = false;
    uint8_t Power = 0;
    uint8_t RepeatCount = 0;
    bool SystemPacket = false;
    bool LPMode = false;
    bool Block = false; // while set the settings are shown disabled
    bool RM4x = false;
};

// One row of the service-mode log: a module heard by the service tool's scan.
struct TLogKSMData {
    int32_t Line = 0;
    QDateTime DateTime;
    double DeltaTime = 0; // milliseconds since the previous row
    bool Connect = false;
    TModuleInfo ModuleInfo;
};

// The protocol's service mode.
struct TKSM {
    bool Active = false;
    uint8_t Version = 0;
    uint8_t Sensitivity = 0;
    uint8_t Power = 0;
    uint8_t Channel = 0;
    bool SelectHiPacket = false;
    bool Scan = false;
    std::vector<TLogKSMData> LogData;
    int64_t TimeCount = 0;
    QDateTime TimeStart;
};

// Expanded branches of the service-mode device tree.
struct TExpandKSM {
    bool TR = false;
    bool CNFG = false;
    bool OS = false;
    bool RFPGM = false;
    bool HWPeripheral = false;
    bool STDPeripheral = false;
    bool NETinfo = false;
};

// A chart colour: red in the low byte, and its transparency.
struct TColorGraph {
    uint32_t Color = 0;
    uint8_t Transparency = 0;
};

// Settings and data of the RF scanner.
struct TRFScanner {
    bool Active = false;
    uint8_t Version = 0;
    uint8_t Mode = 0;
    uint8_t RFChannelMin = 0;
    uint8_t RFChannelMax = 0;
    int32_t OffsetRSSI = 0;
    bool ViewMax = false;
    bool ViewMin = false;
    bool ViewAbsMax = false;
    bool ViewGrid = false;
    bool Filter = false;
    uint8_t FilterValue = 0; // shown to the user as FilterValue - 130
    bool FilterSublimitShow = false;
    bool SoundOverflow = false;
    uint8_t ViewTypeValue = 0;
    bool Run = false;
    bool DragAndDrop = false;
    bool ZoomMax = false;
    bool ZoomMin = false;
    TColorGraph ColorMax;
    TColorGraph ColorMin;
    TColorGraph ColorValue;
    TColorGraph ColorFilter;
    TColorGraph ColorSelect;
    std::array<uint8_t, 256> Data{};
    std::array<uint8_t, 256> DataMax{};
    std::array<QDateTime, 256> DateTimeMax{};
    std::array<uint8_t, 256> DataMin{};
    std::array<QDateTime, 256> DateTimeMin{};
    std::array<uint8_t, 256> DataAvg{};
    uint8_t ActiveChannelIndex = 0;
    uint8_t AbsoluteMax = 0;
};

// The service tool: its mode (1 RF programmer, 2 service mode, 3 RF scanner) and settings.
struct TRAKT {
    bool Active = false;
    uint8_t Version = 0;
    uint8_t HWBand = 0;
    uint8_t Mode = 0;
    TRFProgrammer RFProgrammer;
    TKSM KSM;
    TRFScanner RFScanner;
    TExpandKSM ExpandTreeDevInfo;
    bool Block = false;
};
