#pragma once

class TProject;
struct TViewDataTerm;

// The column layouts a new project starts with.

// The default terminal-log columns of a terminal mode (1 terminal, 2 SPI test, 3 KRO test); each
// column's position equals its number.
void SetDefaultTermColumns(TViewDataTerm& view, int mode);

// The four watch views named "Watch 1" to "Watch 4" with the default columns and no items, and the
// default display type of new watches.
void ResetWatchViews(TProject& project);
