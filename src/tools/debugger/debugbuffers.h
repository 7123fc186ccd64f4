#pragma once

#include "common/typemcu.h"
#include "state/watchview.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The 21 debug buffers by tag: 1 INFO, 2 COM, 3 RF, 4 AUX, 5 to 7 the internal EEPROM's user data,
// application information and OS data, 8 user RAM, 9 to 21 the RAM banks 0 to 12.
constexpr int kBufferCount = 21;
constexpr int kFirstRamBuffer = 9;
constexpr int kLastRamBuffer = 21;
constexpr int kBufferColumns = 18; // row labels, 16 bytes, the ASCII text

// Where a buffer lies in the module's memory and what its grid shows.
struct TBuffer {
    uint16_t Start = 0;
    uint16_t Size = 0;
    Tview ShownView = vHEX; // the format the byte cells were last written in
    bool Cleared = true;    // the grid shows the cleared table, not the buffer's bytes
    bool Hidden = false;    // a RAM bank page the module's MCU does not have
};

// A buffer's hexadecimal dump as its grid shows it: row 0 the column labels, column 0 the row
// labels, columns 1 to 16 the bytes, column 17 the ASCII text. The cells are the memory of the
// previous stop: a refresh marks the bytes that differ from what a cell shows.
struct TBufferGrid {
    int Rows = 1; // with the label row
    std::vector<QString> Cells;
    std::vector<bool> Red;
    int SelCol = 1, SelRow = 1;

    QString& Cell(int col, int row) { return Cells[size_t(row * kBufferColumns + col)]; }
    const QString& Cell(int col, int row) const { return Cells[size_t(row * kBufferColumns + col)]; }
    bool IsRed(int col, int row) const { return Red[size_t(row * kBufferColumns + col)]; }
    void SetRed(int col, int row, bool red) { Red[size_t(row * kBufferColumns + col)] = red; }
};

// The buffers, their grids and the labels and popups of the grids. The bytes live in the device
// reports' images (DebugBuffers()); a buffer's Data is the first Size bytes of its image.
class TDebugBufferViews {
public:
    TDebugBufferViews();

    std::array<TBuffer, kBufferCount + 1> Buffers{};        // index = tag; 0 unused
    std::array<TBufferGrid, kBufferCount + 1> Grids{};      // index = tag; 0 unused
    std::array<QString, kBufferCount + 1> SelectionLabel{}; // the label beside each grid
    // Counts the placements: the RAM window goes back to its first bank after each one.
    int Placements = 0;

    // Placement for the older (PIC16F886) and the newer (PIC16LF1938) modules; the buffer names go
    // into views.
    void SetupBufferModel2(std::array<TTabDebugView, 21>& views);
    void SetupBufferModel3(std::array<TTabDebugView, 21>& views);

    // The bytes of buffer tag (at most its image's size).
    std::span<uint8_t> Data(int tag) const;

    // Empties a grid into the cleared table; rewrites only the labels.
    void SetupBufferGrid(int tag, const TTabDebugView& view);
    void RelabelBufferGrid(int tag, const TTabDebugView& view);
    // The label of the selected cell ("[ 0x0123 ] = 0x45"); empty without a byte cell.
    void ShowSelectedBufferCell(int tag, const TTabDebugView& view);
    // Writes the buffer's bytes into its grid; markChanges paints the changed ones red.
    void ShowBufferValues(int tag, const TTabDebugView& view, bool markChanges);
    // The HEX / DEC buttons: the values in the new format (nothing when the view has it already).
    bool SetValueFormat(int tag, TTabDebugView& view, Tview format);
    // "Clear Table".
    void ClearTable(int tag, const TTabDebugView& view);
    // The popup of a byte cell: its text and caption; false for a label or an empty cell.
    bool CellPopup(int tag, const TTabDebugView& view, int col, int row, QString& text, QString& caption) const;


private:
    int LabelValue(int tag, const TTabDebugView& view, int col, int row) const;
};

// Texts of the watch panel's watchdog labels for the two module series.
QString WatchdogPeriod(uint8_t wdtcon);
QString WatchdogPrescaledPeriod(uint8_t option, uint8_t wdtcon);
inline QString WatchdogState(uint8_t wdtcon) {
    return (wdtcon & 1) ? QStringLiteral("On") : QStringLiteral("Off");
}
