#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The desktop's folder, empty when there is none.
QString DesktopFolder();

// Writes a launcher "<LinkName>.desktop" into DesktopDir that starts Target with Arguments in
// Target's folder, replacing a launcher of that name. The icon is "raveziv.izi" (IconKind 0) or
// "orvaprj.ico" (1) beside Target; other kinds set none. Nothing is written when DesktopDir is empty
// or no folder. True when the launcher was written.
bool CreateDesktopShortcut(const QString& DesktopDir, const QString& Target, const QStringList& Arguments,
                           const QString& Description, const QString& LinkName, uint8_t IconKind);

// One argument of a launcher's Exec line, quoted where it must be.
QString DesktopExecArgument(const QString& argument);
