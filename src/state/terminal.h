#pragma once

#include <QDateTime>

#include <array>
#include <cstdint>

// How a byte value is shown and edited; the ordinal is stored in the project file.
enum Tview : uint8_t { vHEX, vDEC, vChr, vBin };
constexpr int ViewCount = vBin + 1;

// The kind of traffic a terminal-log record belongs to, and the terminal's current mode.
enum TTerminalMode : uint8_t { mNo, mTerminal, mSPItest, mKROTest, mKROKSM, mKROSYS };

// One column of a grid: shown or not, its width in pixels and its display position.
struct TColumnView {
    bool Visible = false;
    int32_t Width = 0;
    uint8_t Position = 0;

    bool operator==(const TColumnView&) const = default;
};

// Terminal-log view options and the column layouts of the three terminal modes.
struct TViewDataTerm {
    bool UseNumbers = false;
    bool LastRecord = false;
    bool SeparatorH = false;
    bool SeparatorV = false;
    bool ViewData = false;
    bool Marker = false;
    std::array<TColumnView, 14> HeaderTERM{};
    std::array<TColumnView, 14> HeaderSPI{};
    std::array<TColumnView, 14> HeaderKRO{};

    bool operator==(const TViewDataTerm&) const = default;
};

// Four auto-reply rules of the terminal.
struct TReciveTransmitMacro {
    std::array<bool, 4> Used{};
    std::array<uint8_t, 4> ReciveMacro{};
    std::array<uint8_t, 4> TransmitMacro{};
    uint8_t Index = 0;

    bool operator==(const TReciveTransmitMacro&) const = default;
};

// View options of the packet inspector; bits 0 to 2 of LastData are three further options.
struct TInspector {
    bool ViewMode = false;
    bool ViewKRO = false;
    bool ViewKROData = false;
    bool ViewKROMap = false;
    bool ViewData = false;
    uint8_t LastData = 0;

    bool operator==(const TInspector&) const = default;
};

// Terminal and test-console settings of the project.
struct TTerminal {
    TTerminalMode Mode = mNo;
    bool UseNumbers = false;
    bool CR = false;
    bool LF = false;
    int32_t TerminalTimeAutoRepeat = 0;
    int32_t SPITestTimeAutoRepeat = 0;
    int32_t KROTestTimeAutoRepeat = 0;
    bool MacroDirectly = false;
    bool AutoReply = false;
    TReciveTransmitMacro RxTxMacro;
    bool TerminalColapsMacro = false;
    bool SPIColapsMacro = false;
    bool KROColapsMacro = false;
    bool TerminalColapsReply = false;
    TTerminalMode LogTerminalMode = mNo;
    Tview EditDataSPI = vHEX;
    Tview EditDataKRO = vHEX;
    Tview EditNAdrKRO = vHEX;
    Tview EditPNumKRO = vHEX;
    Tview EditPCmdKRO = vHEX;
    Tview EditHWProfileKRO = vHEX;
    TInspector Inspector;
    uint8_t KROVersionID = 0; // index into the KRO version list
    uint16_t KROVersion = 0;  // high byte major, low 7 bits minor, bit 7 demo
    bool LockNAdr = false;
    int64_t TimeCount = 0;
    QDateTime TimeStart;
    bool AutoRepeat = false;
};
