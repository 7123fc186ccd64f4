#pragma once

#include <QString>

namespace cmd {

// The help for a topic: "ALL" for everything, a topic beginning with "P" for programming; any other
// topic shows the banner only. On a terminal the help pauses after each screenful.
void PrintHelp(const QString& topic);
// Writes one help line in a colour; pauses with "Press any key to continue ..." after a screenful.
void WritelnPaged(const QString& text, int colour);
void PrintVersion();

// "major.minor" of the program's version, the minor part in two digits ("4.05").
QString GetFileVersionShort();
// The libusb version as four decimal numbers joined by points.
QString GetLibUsbVersion();

} // namespace cmd
