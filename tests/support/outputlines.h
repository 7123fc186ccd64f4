#pragma once

#include "logs/outputlogs.h"

#include <QStringList>

// The Output log's lines without their time stamps.
inline QStringList OutputLines() {
    QStringList lines;
    for (const QString& line : OutputLogs().LogOut.Lines())
        lines << line.section(QStringLiteral("</FONT>  "), 1);
    return lines;
}
