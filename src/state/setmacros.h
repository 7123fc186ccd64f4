#pragma once

#include "state/terminal.h"

#include <QString>

#include <array>
#include <cstdint>

// One macro of a macro set.
struct TMacro {
    QString Name;
    QString Value;
    bool Used = false;
    bool Confirmation = false;
    Tview View = vHEX;
};

// One macro set: a name and twelve macros.
struct TMacros {
    QString Name;
    std::array<TMacro, 12> Macro{};
    bool Used = false;
    uint8_t Position = 0;
};

using TMacroSet = std::array<TMacros, 10>;

// The project's macro sets and send histories of the three terminal modes.
struct TSetMacros {
    TMacroSet SetTermMacro{};
    TMacroSet SetSPIMacro{};
    TMacroSet SetKROMacro{};
    std::array<QString, 10> HistoryTermSend{};
    std::array<QString, 10> HistorySPISend{};
    std::array<QString, 10> HistoryKROSend{};
    TReciveTransmitMacro ReciveTransmitMacro;
};
