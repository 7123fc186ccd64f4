#pragma once

#include <QtCore/qnamespace.h>

// Item data role of a cell whose text is spread over several columns of its row: the number of
// columns, its own included, counted to the right. A cell without it (or with 1) keeps to its column.
// The columns it covers hold no text of their own.
constexpr int CellSpanRole = Qt::UserRole + 0x5A0;
