#pragma once

#include "state/terminal.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Where a watched register comes from.
enum TTypeReg : uint8_t { MCU, OS, APP };
constexpr int TypeRegCount = APP + 1;

enum TAddress : uint8_t { vOffset, vAddr };

// One of the debugger's memory views.
struct TTabDebugView {
    QString NameBuffer;
    Tview View = vHEX;
    TAddress Address = vOffset;
    Tview ViewAdr = vHEX;
};

// The display form of a watch value.
struct TTypeView {
    uint8_t Size = 0;
    uint8_t Format = 0;
    uint8_t ByteOrder = 0;
    bool Signed = false;
    uint8_t Bit = 0;
    bool vArray = false;

    bool operator==(const TTypeView&) const = default;
};

// One watched item.
struct TWatchItems {
    uint16_t AdrBuf = 0;
    uint16_t Addr = 0;
    QString Name;
    QString Value;
    uint8_t Buffer = 0;
    uint8_t Size = 0;
    uint8_t Bit = 0;
    bool Admin = false;
    uint8_t Mask = 0;
    TTypeView TypeView;
    uint16_t Index = 0;
    bool Active = false;
    TTypeReg Source = MCU;
    QString Comment;
    bool Expand = false;
};

// One of the four watch windows.
struct TWatchView {
    QString Name;
    std::vector<TWatchItems> Items;
    std::array<TColumnView, 8> Header{};
};

// The application's own watch requests.
struct TWatchApp {
    std::vector<TWatchItems> AppWatch;
    uint8_t CountAppWatch = 0;
};
