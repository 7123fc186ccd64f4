#pragma once

#include "common/deviceinterface.h"
#include "network/exportcommands.h"

#include <QString>

class QWidget;
struct TTransportLists;

// File > Archive: the "Project to Archive" dialog on the current project. Its Logs group saves the
// program's logs, the device lists and the system description into the archive. ask (the save
// dialog when not given) chooses the archive file. The system description names the device of the
// active interface.
void RunArchiveCommand(QWidget* window, const TTransportLists& transports, const QString& programVersion,
                       const QString& osLanguage, TAskSaveFile ask = nullptr, TDeviceInterface iface = iNone);
