#pragma once

#include <QString>

class TPacketInspector;

// Saves the rows of the packet inspector in the format of the file name's extension (.txt, .csv,
// .html, .xml; any other gives an empty file). Raises ELogSaveError when the file cannot be written.
void SavePacketInspectorLog(const QString& title, const QString& fileName, const TPacketInspector& inspector);
// The same for the program's inspector.
void SavePacketInspectorLog(const QString& title, const QString& fileName);
