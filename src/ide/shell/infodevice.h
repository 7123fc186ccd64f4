#pragma once

#include "common/deviceinterface.h"
#include "common/systeminfo.h"

#include <QString>

struct TTransportLists;

// The current device as the copied information texts name it, by the active interface: over USB
// this instance's device record (in use and with an ID), over the cloud, UDP and COM the entry this
// instance's slot uses (COM only for a USB CDC-class device). Not present when there is none.
TInfoDevice CurrentInfoDevice(TDeviceInterface iface, const TTransportLists& lists);

// The description of the current USB device that a message box's Copy button puts on the
// clipboard: over USB a device of a known type, over COM the slot's device (its firmware version
// with the COM port); empty otherwise.
QString CurrentUSBDeviceInfo(TDeviceInterface iface, const TTransportLists& lists, bool IDOnly,
                             const QString& Extra);
