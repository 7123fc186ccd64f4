#pragma once

#include "common/ansitext.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Quick-access slot of a device (Ctrl+1 to Ctrl+3).
enum TQuick : uint8_t { Quick_No, Quick_1, Quick_2, Quick_3 };

// Driver through which a USB device is reached.
enum TDriverType : uint8_t { MPUSB = 0, WINUSB = 1 };

// A length-prefixed ANSI text of at most N characters, as stored in the instance table: one
// length byte, then the characters; bytes past the length are unspecified. The length byte may
// come from another process, so it is clamped before use.
template <int N> struct TShortString {
    uint8_t Len = 0;
    char Chars[N] = {};

    int Length() const { return std::min<int>(Len, N); }
    QString Text() const { return AnsiToString(QByteArray(Chars, Length())); }
    void SetText(const QString& text) {
        const QByteArray bytes = StringToAnsi(text);
        const int n = std::min<int>(static_cast<int>(bytes.size()), N);
        std::copy_n(bytes.constData(), n, Chars);
        Len = static_cast<uint8_t>(n);
    }
    void Clear() { Len = 0; }
    bool IsEmpty() const { return Length() == 0; }
};

// The description of one USB device (844 bytes). The same record lives in the shared instance
// table (in each slot and in the device list), which other processes read by byte offset, so
// the layout is fixed and pinned below. Booleans are bytes (nonzero is true).
struct TUSBDeviceInfo {
    uint8_t Used = 0;
    uint8_t Lock = 0;
    uint8_t Connect = 0;
    uint8_t StatusConnect = 0;
    uint8_t ModuleStatus = 0;
    uint8_t Reserved5[3] = {};
    // Handle of the module status text inside the writing process (0 = empty). Another process
    // must not read it; use ModuleStatusText()/SetModuleStatusText().
    uint32_t sModuleStatus = 0;
    TShortString<8> SN;
    uint8_t Reserved21[3] = {};
    int32_t ID = 0;
    TShortString<4> Ver_S;
    uint8_t Reserved33[3] = {};
    int32_t Ver_I = 0;
    uint16_t DType = 0;
    uint8_t Reserved42[2] = {};
    uint32_t Instance = 0;
    TShortString<12> Alias;
    uint8_t Error = 0;
    TShortString<255> VendorName;
    TShortString<255> ProductName;
    uint8_t UpdateFW = 0;
    uint8_t Reserved575 = 0;
    int32_t UpdateFW_Ver = 0;
    uint8_t UpdateFWShow = 0;
    uint8_t BootLoader = 0;
    TQuick QuickDevice = Quick_No;
    TDriverType DriverType = MPUSB;
    TShortString<255> Path;
    uint8_t NoWinUSB = 0;
    uint8_t FastSPIEnabled = 0;
    uint8_t FastSPIMode = 0;
    uint8_t Reserved843 = 0;

    // The module status text; kept in this process, the record holds only a handle to it.
    QString ModuleStatusText() const;
    void SetModuleStatusText(const QString& text);
};

static_assert(sizeof(TUSBDeviceInfo) == 844);
static_assert(offsetof(TUSBDeviceInfo, ModuleStatus) == 4);
static_assert(offsetof(TUSBDeviceInfo, sModuleStatus) == 8);
static_assert(offsetof(TUSBDeviceInfo, SN) == 12);
static_assert(offsetof(TUSBDeviceInfo, ID) == 24);
static_assert(offsetof(TUSBDeviceInfo, Ver_S) == 28);
static_assert(offsetof(TUSBDeviceInfo, Ver_I) == 36);
static_assert(offsetof(TUSBDeviceInfo, DType) == 40);
static_assert(offsetof(TUSBDeviceInfo, Instance) == 44);
static_assert(offsetof(TUSBDeviceInfo, Alias) == 48);
static_assert(offsetof(TUSBDeviceInfo, Error) == 61);
static_assert(offsetof(TUSBDeviceInfo, VendorName) == 62);
static_assert(offsetof(TUSBDeviceInfo, ProductName) == 318);
static_assert(offsetof(TUSBDeviceInfo, UpdateFW) == 574);
static_assert(offsetof(TUSBDeviceInfo, UpdateFW_Ver) == 576);
static_assert(offsetof(TUSBDeviceInfo, UpdateFWShow) == 580);
static_assert(offsetof(TUSBDeviceInfo, BootLoader) == 581);
static_assert(offsetof(TUSBDeviceInfo, QuickDevice) == 582);
static_assert(offsetof(TUSBDeviceInfo, DriverType) == 583);
static_assert(offsetof(TUSBDeviceInfo, Path) == 584);
static_assert(offsetof(TUSBDeviceInfo, NoWinUSB) == 840);
static_assert(offsetof(TUSBDeviceInfo, FastSPIEnabled) == 841);
static_assert(offsetof(TUSBDeviceInfo, FastSPIMode) == 842);
