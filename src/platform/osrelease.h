#pragma once

#include <QHash>
#include <QString>

// The text of the system's os-release file (/etc/os-release, else /usr/lib/os-release); empty
// when neither can be read.
QString ReadOsRelease();
// Its KEY=value lines, with shell quoting removed.
QHash<QString, QString> ParseOsRelease(const QString& text);
