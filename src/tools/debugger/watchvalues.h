#pragma once

#include "state/watchview.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct TReg;
class TDebugBufferViews;

// Column texts of the watch views are HTML fragments; these build and read them.

// count binary digits of value, the groups of 8 separated by one blank for 16, 24 and 32 digits.
QString IntToBinStr(uint32_t value, int count);
// The Value column's text of value for the item's display type.
QString FormatWatchValue(const TWatchItems& item, uint32_t value);
// The text after the last '>' of a cell, trimmed.
QString CellPlainText(const QString& cell);
// newText's first bits + bits / 8 - 1 characters, each coloured red where it differs from the
// plain text of oldText (all red when oldText is one blank, all black when it is empty).
QString ColorChangedChars(const QString& oldText, const QString& newText, int bits);

// One row of a watch view: a watch's top row or one element row "[k]" below it.
struct TWatchRow {
    int Parent = -1; // the top row's index for an element row
    int Tag = 0;     // the item's position for a top row, the element number for an element row
    std::array<QString, 8> Cells{};
    bool Expanded = false;
    bool Hidden = false;
    bool ExpandButton = true;
};

// A watch view's rows in display order; the cells are the memory of the previous stop.
struct TWatchGrid {
    std::vector<TWatchRow> Rows;
    // The top row of a row (itself for a top row); -1 for none.
    int TopOf(int row) const;
};

// The four watch views of the project as grids: built from the items, reset to their
// placeholders, evaluated from the debug buffers at each stop.
class TWatchViews {
public:
    explicit TWatchViews(std::array<TWatchView, 5>& views);

    std::array<TWatchGrid, 5> Grids{}; // index = view; 0 unused

    void BuildWatchTree(int view, bool autoSize);
    void ResetWatchValues(int view);
    void UpdateWatchValues();
    // A register or variable added as the view's last watch with the default display type; its
    // row is filled at once from the buffers, all in red.
    void AddWatch(int view, const TReg& reg, TTypeReg source, const TTypeView& defaults);
    void RemoveWatchItem(int view, int index);
    void RemoveAllWatches(int view);
    // The comment of the watch of a top row (at most 50 characters).
    void SetComment(int view, int row, const QString& text);
    // The clipboard texts of a row; empty when the row shows "not found".
    QString CopyValueText(int view, int row) const;
    QString CopyRowText(int view, int row, uint8_t separator) const;

    // The byte at offset of RAM buffer 9 to 21; 0 outside the buffer.
    static uint8_t ReadWatchByte(uint8_t buffer, uint8_t offset);

private:
    // Writes a row from its value; returns whether it changed (red). allRed: a new watch.
    bool WriteRow(TWatchRow& row, const TWatchItems& item, uint32_t value, bool element, bool allRed,
                  const QString* charText = nullptr, const QString* valueText = nullptr);
    void Evaluate(int view, int index, bool allRed);
    void AppendRows(int view, int index);

    std::array<TWatchView, 5>& W;
};

// The top row's column 0: the address (with ".bit" for a one-bit watch); empty for address 0.
QString WatchAddressText(const TWatchItems& item);
