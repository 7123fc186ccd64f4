/*
 * Drives the firmware update of one USB device through four steps: restart into the bootloader,
 * erase, upload, and start of the new firmware. Run resets the state, raises the running flag in
 * the shared instance table and calls Sequence, which does the steps in order. A step that cannot
 * go on calls Leave, whose exception takes control back to Run and then to Failed for the
 * messages. Search connects the steps to the device list by enumerating until the device shows up
 * in the wanted mode. The free functions at the end decide whether the user is offered an update
 * at all.
 */
#include "tools/devicemanager/firmwareupdate.h"

#include "common/instancetable.h"
#include "common/slotdevice.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "common/usbdeviceinfo.h"
#include "device/usbenumeration.h"
#include "image/fwdata.h"
#include "platform/clock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

constexpr int kPumpStepMs = 10;

// Takes finished HTML and does not escape it, so markup such as the bold device text survives.
QString Red(const QString& html) {
    return QStringLiteral("<FONT color=\"#D20000\">") + html + QStringLiteral("</FONT>");
}

} // namespace

QString FirmwareUpdateStartLog(const TFirmwareUpdateTarget& target) {
    return QStringLiteral("Update FW <B>") + target.Device + QStringLiteral(" ID:") + target.ID +
           QStringLiteral("</B>, Current version: ") + target.CurrentVersion +
           QStringLiteral(", New version: ") + target.NewVersion;
}

TFirmwareUpdate::TFirmwareUpdate(TInstanceTable& table, uint8_t slot, QMap<int32_t, TUSBDeviceInfo>& usb,
                                 TFirmwareUpdateHost& host)
    : FTable(table), FSlot(slot), FUSB(usb), FHost(host) {}

QString TFirmwareUpdate::DeviceText() const {
    return QStringLiteral("Update FW <B>") + FTarget.Device + QStringLiteral(" ID:") + FTarget.ID +
           QStringLiteral("</B>");
}

bool TFirmwareUpdate::Run(const TFirmwareUpdateTarget& target, const TFWData& fw) {
    FTarget = target;
    FReason = TUpdateReason::None;
    // Cleared before the messages are first pumped, so an abort left over from an earlier run
    // cannot stop this one.
    FAbort = false;
    FReconnect = false;
    FStep = 0;
    FHost.AddLog(FirmwareUpdateStartLog(target));
    FHost.SetResultText(QString());
    FHost.SetAbortButton(true, true);
    for (int step = 1; step <= 4; ++step)
        FHost.SetUpdateStep(step, umNone, false);
    FHost.SetProgressEndless(true);
    // Lives in the shared table, so the other instances can see it too. It is taken back at the
    // end of Run, after success and after a failed sequence alike.
    FTable.FirmwareUpdateRunning = 1;
    FHost.ForceDeviceRecount();
    try {
        Sequence(fw);
    } catch (const TLeave& leave) {
        // Leave has already marked the step, so only the reason is taken over here; the handler
        // below has to mark the step itself.
        FReason = leave.Reason;
    } catch (const std::exception&) {
        // Whatever else goes wrong ends as a failure the user sees, never in silence.
        if (FStep >= 1 && FStep <= 4)
            FHost.SetUpdateStep(FStep, umFailed, false);
        FReason = TUpdateReason::UpdateError;
    }
    if (FReason != TUpdateReason::None)
        Failed();
    FHost.SetBusyCursor(false);
    FHost.Finished();
    FTable.FirmwareUpdateRunning = 0;
    // True only if all four steps went through; an abort counts as false just like an error.
    return FReason == TUpdateReason::None;
}

// Does not return: callers rely on the throw to skip the rest of Sequence and have no return
// statement of their own after it.
void TFirmwareUpdate::Leave(TUpdateReason reason, int step, int mark) {
    FHost.SetUpdateStep(step, mark, false);
    throw TLeave{reason};
}

int TFirmwareUpdate::FindEntry(bool bootLoader) const {
    const int count = InstanceTableDeviceCount(FTable);
    // The ID alone is not enough, because the device keeps its key in both modes; the mode tells
    // whether the restart has happened. The result is an index into the shared list, or -1.
    for (int i = 0; i < count; ++i)
        if (FTable.Devices[i].ID == FTarget.Key && bool(FTable.Devices[i].BootLoader) == bootLoader)
            return i;
    return -1;
}

bool TFirmwareUpdate::Listed(bool bootLoader) const {
    return FindEntry(bootLoader) >= 0;
}

// Each attempt enumerates once, looks for the device and then waits SearchWaitMs, so a fruitless
// search takes at least SearchAttempts times that long. The step number is needed only to mark the
// right step when the user aborts during the wait.
int TFirmwareUpdate::Search(bool bootLoader, int step) {
    for (int attempt = 0; attempt < SearchAttempts; ++attempt) {
        FHost.Enumerate();
        const int found = FindEntry(bootLoader);
        if (found >= 0 && bootLoader)
            FBootVersion = FTable.Devices[found].Ver_S.Text();
        // The device needs its time after it has come back, found or not.
        const int64_t end = Clock().NowMs() + SearchWaitMs;
        while (Clock().NowMs() < end) {
            FHost.ProcessMessages();
            // This is the one place where the abort request is looked at. Erasing and uploading
            // therefore run to their end, and a request made meanwhile takes effect in the search
            // of step 4.
            if (FAbort)
                Leave(TUpdateReason::Abort, step, umAborted);
            // Waiting in short slices keeps the window alive and lets an abort through after about
            // 10 ms instead of a whole SearchWaitMs.
            Clock().SleepMs(kPumpStepMs);
        }
        if (found >= 0)
            return found;
    }
    return -1;
}

void TFirmwareUpdate::Sequence(const TFWData& fw) {
    // Step 1: the device restarts into its bootloader and is found there.
    FStep = 1;
    FHost.SetUpdateStep(1, umRunning, true);
    const TUSBDeviceInfo record = FUSB.value(FTarget.Key);
    // A slot number outside the table gives null; the update then runs without closing or
    // reconnecting a device of this instance.
    TUSBDeviceInfo* own = FSlot < InstanceSlotCount ? &FTable.Slots[FSlot].Device : nullptr;
    // There are three ways into the bootloader: a device in use gets the command through its open
    // connection, one already in bootloader mode needs no restart, and any other is launched by
    // its path.
    if (!record.BootLoader && record.Used) {
        FHost.SendBootThroughDevice();
        if (own && own->Used) {
            // Has to be read before the slot is reset below; it decides at the end between
            // reconnecting and a mere rescan.
            FReconnect = own->Connect;
            FHost.AddLog(Red(QStringLiteral("USB device disconnected")));
            FHost.CloseDevice();
            ResetInstanceDevice(*own, false);
        }
    } else if (record.BootLoader) {
        FBootVersion = record.Ver_S.Text();
    } else {
        // Its answer tells nothing: the search decides.
        LaunchBootloader(record.Path.Text());
    }
    int index = Search(true, 1);
    // A device still listed in application mode ignored the restart, while one listed in neither
    // mode has disappeared; the two get different advice in Failed.
    if (index < 0)
        Leave(Listed(false) ? TUpdateReason::BootmodeError : TUpdateReason::BootNotFound, 1, umFailed);
    FHost.AddLog(DeviceText() + QStringLiteral(", Bootloader version: ") + FBootVersion);
    // The second argument turns false for the erase and upload and true again after them, since
    // stopping halfway would leave the device without complete firmware.
    FHost.SetAbortButton(true, false);
    Clock().SleepMs(1);
    FHost.ProcessMessages();
    FHost.SetProgressEndless(false);
    FHost.SetUpdateStep(1, umDone, false);
    // Forgets the device changes caused by the restart itself, so that the ChangePending hook
    // reports only those that come after this point.
    FHost.ClearDeviceChangePending();
    FHost.SetBusyCursor(true);

    // A copy, so steps 2 to 4 keep addressing the same bootloader record even if the shared list
    // is filled again.
    const TUSBDeviceInfo boot = FTable.Devices[index];
    TFirmwareUpdateHooks hooks;
    hooks.ChangePending = [this] { return FHost.DeviceChangePending(); };
    // The window stays responsive while the records go out (300 ms apart in the second part).
    hooks.Progress = [this] {
        FHost.StepProgress();
        FHost.ProcessMessages();
    };

    // Step 2: erase.
    FStep = 2;
    FHost.SetUpdateStep(2, umRunning, true);
    if (!EraseFirmware(boot, hooks))
        Leave(TUpdateReason::UpdateError, 2, umFailed);
    FHost.SetUpdateStep(2, umDone, false);

    // Step 3: both parts of the firmware; the second may be empty.
    FStep = 3;
    FHost.SetUpdateStep(3, umRunning, true);
    // One bar covers both parts: 200 flash and 16 EEPROM packets give a maximum of 216.
    FHost.SetProgressMaximum(fw.countFwFlashPacket + fw.countFwEepromPacket);
    if (!UploadFirmwarePart1(boot, fw, hooks))
        Leave(TUpdateReason::UpdateError, 3, umFailed);
    if (fw.countFwEepromPacket >= 1 && !UploadFirmwarePart2(boot, fw, hooks))
        Leave(TUpdateReason::UpdateError, 3, umFailed);
    FHost.SetUpdateStep(3, umDone, false);
    FHost.SetBusyCursor(false);
    FHost.ProcessMessages();
    FHost.SetAbortButton(true, true);
    FHost.SetProgressEndless(true);

    // Step 4: the new firmware starts and the device is found in application mode.
    FStep = 4;
    FHost.SetUpdateStep(4, umRunning, true);
    FHost.ForceDeviceRecount();
    if (!LaunchFirmware(boot, hooks))
        Leave(TUpdateReason::UpdateError, 4, umFailed);
    // The mirror of step 1: still listed as a bootloader means the new firmware did not start, not
    // listed at all means the device did not come back.
    if (Search(false, 4) < 0)
        Leave(Listed(true) ? TUpdateReason::AppmodeError : TUpdateReason::AppNotFound, 4, umFailed);

    FHost.SetProgressEndless(false);
    FHost.SetUpdateStep(4, umDone, false);
    FHost.SetAbortButton(false, false);
    FHost.SetResultText(QStringLiteral("Update process completed.\rCurrent version: ") + FTarget.NewVersion);
    FHost.AddLog(DeviceText() + QStringLiteral(" completed , Current version: ") + FTarget.NewVersion);
    FHost.EnableWindow();
    // Only a device that this instance had connected before the update is connected again.
    if (FReconnect)
        FHost.Reconnect(FTarget.Key);
    else
        FHost.Rescan();
    // The next connection offers a newer firmware again.
    TUSBDeviceInfo updated = FUSB.value(FTarget.Key);
    updated.UpdateFWShow = 1;
    FUSB.insert(FTarget.Key, updated);
}

// Runs after the exception has been caught and picks the texts from FReason. It ends with a rescan
// and does not reconnect, even if the device was connected before the update.
void TFirmwareUpdate::Failed() {
    FHost.SetProgressEndless(false);
    FHost.SetAbortButton(false, false);
    QString box;
    switch (FReason) {
    case TUpdateReason::BootmodeError:
        box =
            QStringLiteral("Bootloader launching failed, probably due to the USB device driver installation "
                           "running.\r\nRetry the FW update once more.");
        break;
    case TUpdateReason::BootNotFound:
        box = QStringLiteral(
            "Selected USB device not found.\rTry to disconnect and then reconnect the device, and "
            "repeat the update again.");
        break;
    case TUpdateReason::AppmodeError:
        box = QStringLiteral("New firmware launching failed.");
        break;
    case TUpdateReason::AppNotFound:
        box =
            QStringLiteral("Updated USB device not found.\rTry to disconnect and then reconnect the device.");
        break;
    // Abort and UpdateError have no advice to give, so the box stays empty and is not shown; the
    // result text and the red log line still appear.
    default:
        break;
    }
    const bool aborted = FReason == TUpdateReason::Abort;
    FHost.SetResultText(aborted ? QStringLiteral("Update process aborted!")
                                : QStringLiteral("Update process failed!"));
    if (!box.isEmpty())
        InfoShow(0, mtError, box, cbClose, 380, 2);
    FHost.AddLog(Red(DeviceText() + (aborted ? QStringLiteral(" aborted") : QStringLiteral(" failed"))));
    FHost.EnableWindow();
    FHost.Rescan();
}

void ClearFirmwareOffer(QMap<int32_t, TUSBDeviceInfo>& usb, int32_t key) {
    const auto it = usb.find(key);
    // Works on an existing entry only; an unknown key does not add an empty record to the table.
    if (it != usb.end())
        it->UpdateFWShow = 0;
}

QString MissingFirmwareText(const QString& listedName, const QString& folder) {
    return QStringLiteral("The firmware file ") + listedName + QStringLiteral(" not found.") +
           QStringLiteral("\rThe device makers' firmware files do not come with ORVA IDE: put the file into "
                          "the folder\r") +
           QDir::toNativeSeparators(folder);
}

TFirmwareOffer OfferFirmwareUpdate(TUSBDeviceInfo& own, QMap<int32_t, TUSBDeviceInfo>& usb,
                                   const TFirmwareTable& firmware, const QString& folder) {
    // This sets the flag in the slot's record, but the decision below reads the one in the device
    // table, which a ticked answer clears.
    own.UpdateFWShow = 1;
    const auto it = usb.constFind(own.ID);
    if (it == usb.constEnd() || !it->UpdateFWShow)
        return TFirmwareOffer::NotAsked;
    // An upgrade whose file is not there would only end in an error.
    if (!OfferedFirmware(firmware.value(own.DType), own.Ver_I, folder))
        return TFirmwareOffer::NotAsked;
    const int answer =
        InfoShow(7, mtConfirmation, QStringLiteral("New firmware available.\rUpgrade connected USB device?"),
                 cbYesNo, 400, 1);
    // The ticked answers stop further questions for this device until a successful update sets the
    // flag again. A ticked Yes does both: it clears the offer and still accepts this one.
    if (answer == mrBoxTickedNo || answer == mrBoxTickedYes)
        ClearFirmwareOffer(usb, own.ID);
    // Any other answer, including a ticked No, counts as declined.
    return answer == mrBoxFirst || answer == mrBoxTickedYes ? TFirmwareOffer::Accepted
                                                            : TFirmwareOffer::Declined;
}
