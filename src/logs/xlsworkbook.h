#pragma once

#include <QString>

struct TExportTable;

// Writes the table as a legacy Excel workbook (.xls: one worksheet of text cells in a compound
// document), its merges kept. Written atomically and record by record; raises ELogSaveError when the
// file cannot be written or the table exceeds the format's 65,536 rows or 256 columns.
void WriteXlsWorkbook(const QString& fileName, const TExportTable& table);
