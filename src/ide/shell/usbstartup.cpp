/*
 * Lists the attached USB devices into the instance table at start-up and hands free ones to
 * instances without a device. FirstShowUSB decides which of these two steps this instance takes,
 * and both report through the same callbacks.
 */
#include "ide/shell/usbstartup.h"

#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/usbdeviceinfo.h"
#include "device/usbenumeration.h"
#include "state/setupide.h"

void EnumIDEUSBDevices(TInstanceTable& table, uint8_t ownSlot, const TFirmwareTable* firmware,
                       const std::function<void()>& ownGot, const std::function<void(int slot)>& announce) {
    TUSBEnumOptions options;
    options.InFilter = [](uint16_t dtype) { return dtype >= 1 && dtype <= 21; };
    options.Firmware = firmware;
    options.FirmwareFolder = SetupIDE.PathFirmware;
    options.Announce = announce;
    options.OwnGot = ownGot;
    // A programmer the system refuses would else be missing without a word.
    // So would every programmer when the USB layer itself fails.
    options.Refused = [](const QString& text) {
        // The output takes HTML, so the message is escaped to keep its characters from being read
        // as tags.
        LogToOutput(QStringLiteral("<FONT color=\"#D20000\">") + text.toHtmlEscaped() +
                    QStringLiteral("</FONT>"));
    };
    options.LinkFailed = options.Refused;
    EnumUSBDevices(table, ownSlot, options);
}

int FirstShowUSB(TInstanceTable& table, uint8_t ownSlot, const TUSBDeviceInfo& own,
                 const TFirmwareTable* firmware, const std::function<void()>& ownGot,
                 const std::function<void(int slot)>& announce) {
    // Without a callback, each served slot is broadcast with code 1.
    const auto tell =
        announce ? announce : std::function<void(int)>([](int slot) { BroadcastUSBChange(1, slot); });
    if (InstanceTableLeadingSlot(table) == ownSlot || own.ID != 0)
        EnumIDEUSBDevices(table, ownSlot, firmware, ownGot, tell);
    // This must follow the listing, because the count and the sharing work on the table it fills.
    if (!own.Lock && InstanceTableDeviceCount(table) > 0)
        AssignFreeUSBDevices(table, ownSlot, ownGot, tell);
    return GetUSBDeviceCount();
}
