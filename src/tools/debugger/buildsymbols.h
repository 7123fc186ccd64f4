#pragma once

#include "common/restrictreg.h"
#include "common/typemcu.h"
#include "state/watchview.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <vector>

// The application's RAM variables from the compiler's ".var" lines: those of the image's MCU that
// the debug buffers hold, without the OS's own names. Reading stops at "[Breakpoints]".
struct TSymbolRead {
    std::vector<TReg> Symbols;
    bool Ok = true;     // false: a line's address or size is not a number (reading ended there)
    bool TooMany = false; // more variables than the list holds
};
TSymbolRead ParseBuildSymbols(const QList<QByteArray>& lines, TPICType mcu, const QStringList& osRegisters);

// The most application symbols the list holds.
constexpr int kMaxAppSymbols = 255;

// Binds every watch of the four views: MCU and OS items by name in the module's register lists,
// application items to the first symbol of that name (a symbol of more than 4 bytes makes an
// array of bytes). A watch whose bytes do not fit its buffer stays inactive.
void ResolveWatchItems(std::array<TWatchView, 5>& views, const TTypeRegister& registers,
                       const std::vector<TReg>& symbols);
