#pragma once

#include <QString>

class TProject;

// Converters of project files written by older releases (format versions 0x40007 to 0x40015). Each
// rewrites the file in place as the current version, going straight from its own version, after
// backing it up as "<name>_backup_<tag>.orvaprj". The project object serves as the work area; the
// reader reads the converted file afterwards. True when the file was converted and written.
bool ConvertPrj403(TProject& project, const QString& FileName); // 0x40007, 0x40008
bool ConvertPrj407(TProject& project, const QString& FileName); // 0x40009
bool ConvertPrj409(TProject& project, const QString& FileName); // 0x4000A
bool ConvertPrj410(TProject& project, const QString& FileName); // 0x4000B
bool ConvertPrj412(TProject& project, const QString& FileName); // 0x4000C
bool ConvertPrj413(TProject& project, const QString& FileName); // 0x4000D
bool ConvertPrj414(TProject& project, const QString& FileName); // 0x4000E
bool ConvertPrj417(TProject& project, const QString& FileName); // 0x4000F
bool ConvertPrj424(TProject& project, const QString& FileName); // 0x40010
bool ConvertPrj431(TProject& project, const QString& FileName); // 0x40011
bool ConvertPrj433(TProject& project, const QString& FileName); // 0x40012
bool ConvertPrj434(TProject& project, const QString& FileName); // 0x40013
bool ConvertPrj440(TProject& project, const QString& FileName); // 0x40014
bool ConvertPrj441(TProject& project, const QString& FileName); // 0x40015

using TPrjConverter = bool (*)(TProject& project, const QString& FileName);
// The converter of a [Project] Version, or nullptr for the current and unknown versions.
TPrjConverter PrjConverterFor(int version);
