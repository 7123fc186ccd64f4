#pragma once

#include "state/terminal.h"

#include <QString>

#include <array>
#include <cstdint>

// One macro of a macro set.
struct TMacro {
    QString Name; // at most 100 characters
    QString Value;
    bool Used = false;
    bool Confirmation = false;
    Tview View = vHEX;

    bool operator==(const TMacro&) const = default;
};

// One macro set: a name and twelve macros (numbered 1 to 12 at index 0 to 11).
struct TMacros {
    QString Name;
    std::array<TMacro, 12> Macro{};
    bool Used = false;
    uint8_t Position = 0; // index of the tab that shows the set

    bool operator==(const TMacros&) const = default;
};

// Ten macro sets, numbered 1 to 10 at index 0 to 9.
using TMacroSet = std::array<TMacros, 10>;

// Set and macro number of a defined Terminal macro.
struct TMacroRef {
    uint8_t Set = 0;
    uint8_t Macro = 0;

    bool operator==(const TMacroRef&) const = default;
};

// The project's macro sets and send histories of the three terminal modes.
struct TSetMacros {
    TMacroSet SetTermMacro{};
    TMacroSet SetSPIMacro{};
    TMacroSet SetKROMacro{};
    std::array<QString, 10> HistoryTermSend{}; // entry 1 (index 0) newest
    std::array<QString, 10> HistorySPISend{};
    std::array<QString, 10> HistoryKROSend{};
    // Entry n names the n-th defined Terminal macro (sets 1 to 10, in each macros 1 to 12); entry 0
    // is never used and at most 120 entries are. Entries past the last defined macro keep what
    // they held.
    std::array<TMacroRef, 122> ReciveTransmitMacro{};
};
