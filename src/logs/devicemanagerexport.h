#pragma once

#include "logs/logfile.h"

#include <QMap>
#include <QString>

#include <cstdint>

struct TUSBDeviceInfo;
struct TTransportLists;

// The four device lists of the device manager, read (never changed) by the export.
struct TDeviceManagerLists {
    const QMap<int32_t, TUSBDeviceInfo>* USB = nullptr;
    const TTransportLists* Transports = nullptr; // cloud accounts, UDP gateways and COM devices
    TGatewayIdentity Instance;                   // the USB device this instance uses (XML "Info")
};

// "Q1" .. "Q3", empty for no quick-access slot.
QString QuickToText(uint8_t quick);

// Writes the device lists to fileName in the format of its extension (".xml", ".txt", ".html",
// ".csv", compared exactly; any other extension gives an empty file). With announce the Output log
// receives title + " saved to <B>" + file + "</B>" first. Raises ELogSaveError when the file cannot
// be written; the old file then stays.
void ExportDeviceManager(const QString& title, const QString& fileName, bool announce,
                         const TDeviceManagerLists& lists);
