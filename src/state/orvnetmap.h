#pragma once

#include "state/terminal.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The kinds of network upload.
enum TKROUpload : uint8_t { upKRO_HEX, upKRO_ORVA, upKRO_OS, upKRO_File, upKRO_XML, upXML_File };

// What a network map update reads.
struct TUpdateMap {
    bool Discovery = false;
    bool OS = false;
    bool Enumeration = false;
    bool FRC = false;
    bool AckBroadcastBits = false;
    bool AckBroadcastByte = false;
    bool FRCReadTemp = false;
};

// Expanded branches of the network table's enumeration tree.
struct TExpand {
    bool Config = false;
    bool Config_OS = false;
    bool Config_HWP = false;
    bool Config_DefPer = false;
    bool HWP = false;
    bool HWP_ID = false;
    bool HWP_StdPer = false;
    bool HWP_UserPer = false;
    int32_t SelectPosition = 0;
};

// The network's protocol parameters.
struct TKROParams {
    uint8_t KROValue = 0; // 0..3
    bool IndicateLED = false;
    bool LongTimeslot = false;
    uint8_t HopsTX = 0; // the project file defaults both to 255
    uint8_t HopsRX = 0;
    uint8_t FRCTime = 0;
};

// One network upload job.
struct TUpload {
    TKROUpload UpType = upKRO_HEX;
    QString FileName;
    TKROUpload FileType = upKRO_HEX;
    uint16_t Address = 0;
    uint16_t Length = 0;
    uint16_t CheckSum = 0;
    QByteArray Data;
};

// Network-manager settings of the project.
struct TORVNETMap {
    std::array<TColumnView, 20> ViewDataTab{}; // the network table's columns 1 to 20
    uint8_t SortIndexColumn = 0;
    bool SortAscending = false;
    uint8_t MapViewValueType = 0;
    TUpdateMap UpdateMap;
    TExpand ExpandTreeTableView;
    TKROParams KROParams;
    uint8_t TXPower = 0;
    uint8_t MaxZone = 0;
    uint8_t Find = 0;
    bool NodeInfoHex_DEC = false;
    bool RemoteBond = false;
    uint8_t Mask = 0;
    bool UnbondOnlyC = false;
    bool AutoAddr = false;
    int32_t Address = 0;
    bool SelectFRC = false;
    TUpload Upload;
    TUpload UploadCfg;
};
