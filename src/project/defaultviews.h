#pragma once

#include "state/watchview.h"

#include <QByteArray>

#include <array>

class TProject;
struct TViewDataTerm;

using TDebugViews = std::array<TTabDebugView, 21>;

// The column layouts a new project starts with.

// The default terminal-log columns of a terminal mode (1 terminal, 2 SPI test, 3 KRO test); each
// column's position equals its number.
void SetDefaultTermColumns(TViewDataTerm& view, int mode);

// The four watch views named "Watch 1" to "Watch 4" with the default columns and no items, and the
// default display type of new watches.
void ResetWatchViews(TProject& project);

// The display flags of the 21 debug buffers as the project file keeps them: per buffer in tag order
// three lines (value format, row labels, label format), "0" or "1", 63 lines in all.
QByteArray SaveDebugViewSettings(const TDebugViews& views);
// Reads those lines back: "0" gives 0, any other text 1; missing lines leave their flags.
void LoadDebugViewSettings(const QByteArray& lines, TDebugViews& views);
// Hexadecimal values, offset labels, hexadecimal labels for every buffer.
void ResetDebugViewSettings(TDebugViews& views);
