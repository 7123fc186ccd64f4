#pragma once

#include <QChar>
#include <QString>

// The characters the device manager's editors take as they are typed. Pasted text passes no
// filter; the editors' commits store it as given.

// Alias editors: letters, digits, "*", ",", "-", ".", "_".
bool AliasCharAccepted(QChar c);
// The UDP host editor: letters, digits, "-", ".".
bool HostCharAccepted(QChar c);

// A USB device's ID as the launcher and the command line carry it: exactly 8 hexadecimal digits.
bool IsDeviceSerial(const QString& text);

// An alias reduced to what a launcher's file name may hold: the alias characters above; anything
// else becomes "_". Never empty, never "." or "..".
QString ShortcutFileName(const QString& name);
