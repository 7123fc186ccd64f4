#pragma once

#include <QByteArray>
#include <QString>

// Converters of network map files written by older releases ([Map] Version 0x40000 to 0x40003).
// Each backs the file up as "<name>_backup_<tag>.orvamap" and rewrites [Map] Data in the current
// layout and Version as 0x40004. True when the file was converted and written.
bool ConvertMap414(const QString& FileName); // 0x40000
bool ConvertMap431(const QString& FileName); // 0x40001
bool ConvertMap432(const QString& FileName); // 0x40002
bool ConvertMap437(const QString& FileName); // 0x40003

using TMapConverter = bool (*)(const QString& FileName);
// The converter of a [Map] Version, or nullptr for the current and unknown versions.
TMapConverter MapConverterFor(int version);

// The [Map] Data of an old version in the current layout; throws TConvertFail when the data ends
// early. Trailing bytes after the zone lists are dropped.
QByteArray ConvertMapData(const QByteArray& data, int version);
