#pragma once

#include "common/cfgfirm.h"

#include <QMap>
#include <QString>

#include <cstdint>

struct TFWData;
struct TInstanceTable;
struct TUSBDeviceInfo;

// The marks of the update's step indicator: image numbers of the menu image list.
enum TUpdateMark : int { umNone = 0, umRunning = 151, umDone = 68, umFailed = 47, umAborted = 48 };

// Why an update ended before its end.
enum class TUpdateReason { None, Abort, UpdateError, BootmodeError, BootNotFound, AppmodeError, AppNotFound };

// What the update changes on its page and asks of the program around it.
class TFirmwareUpdateHost {
public:
    virtual ~TFirmwareUpdateHost() = default;
    // One row of the step indicator (step 1 to 4).
    virtual void SetUpdateStep(int step, int image, bool active) = 0;
    virtual void SetAbortButton(bool visible, bool enabled) = 0;
    // The progress bar back at 0, with its endless animation on or off.
    virtual void SetProgressEndless(bool endless) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void SetResultText(const QString& text) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void ProcessMessages() = 0;
    virtual void AddLog(const QString& html) = 0;
    // This instance's device thread sends the bootloader command through the device it has open.
    virtual void SendBootThroughDevice() = 0;
    virtual void CloseDevice() = 0;
    // The attached devices of both drivers are listed again into the instance table.
    virtual void Enumerate() = 0;
    // The next device change counts as a change of the device count.
    virtual void ForceDeviceRecount() = 0;
    // A device appeared or vanished while the update ran; cleared before erasing.
    virtual bool DeviceChangePending() const = 0;
    virtual void ClearDeviceChangePending() = 0;
    // The end: the tree and tool bar work again (the tree is rebuilt); then the device is connected
    // again, or the devices are listed again and the page's actions refreshed; last the window's
    // Close and Back buttons return.
    virtual void EnableWindow() = 0;
    virtual void Reconnect(int32_t id) = 0;
    virtual void Rescan() = 0;
    virtual void Finished() = 0;
};

// The device and versions an update works on, as its page shows them.
struct TFirmwareUpdateTarget {
    int32_t Key = 0; // the device ID
    QString Device;
    QString ID;
    QString CurrentVersion; // "?" while the device runs its bootloader
    QString NewVersion;
};

// The firmware update of one USB device through its bootloader: restart it into the bootloader, find
// it again, erase, upload both parts of the loaded firmware, start it and find the device again in
// application mode. Waits serve the program's events, so Abort, instance messages and device changes
// are handled meanwhile; the shared table marks the update for every instance while it runs.
class TFirmwareUpdate {
public:
    static constexpr int SearchAttempts = 20;
    static constexpr int SearchWaitMs = 3000;

    TFirmwareUpdate(TInstanceTable& table, uint8_t slot, QMap<int32_t, TUSBDeviceInfo>& usb,
                    TFirmwareUpdateHost& host);

    // Runs the whole update of fw; true when the device runs the new firmware.
    bool Run(const TFirmwareUpdateTarget& target, const TFWData& fw);
    // The Abort button: honoured while the update waits for the device.
    void Abort() { FAbort = true; }
    TUpdateReason Reason() const { return FReason; }

private:
    struct TLeave {
        TUpdateReason Reason;
    };
    void Sequence(const TFWData& fw);
    int Search(bool bootLoader, int step);
    int FindEntry(bool bootLoader) const;
    bool Listed(bool bootLoader) const;
    [[noreturn]] void Leave(TUpdateReason reason, int step, int mark);
    void Failed();
    QString DeviceText() const;

    TInstanceTable& FTable;
    uint8_t FSlot;
    QMap<int32_t, TUSBDeviceInfo>& FUSB;
    TFirmwareUpdateHost& FHost;
    TFirmwareUpdateTarget FTarget;
    TUpdateReason FReason = TUpdateReason::None;
    bool FAbort = false;
    bool FReconnect = false;
    int FStep = 0;
    QString FBootVersion;
};

// The Output-log line that starts an update.
QString FirmwareUpdateStartLog(const TFirmwareUpdateTarget& target);

// "Do not ask me again": the device's record stops offering a newer firmware.
void ClearFirmwareOffer(QMap<int32_t, TUSBDeviceInfo>& usb, int32_t key);

// The error of a listed firmware whose file is not in the folder: which file, and where it belongs.
QString MissingFirmwareText(const QString& listedName, const QString& folder);

// The offer of a newer firmware once this instance's device has connected: asked once per connection
// (own's UpdateFWShow), never for a device whose record says not to, and only when a newer firmware's
// file is installed in `folder`. Accepted: the user wants the device manager, where the update starts.
enum class TFirmwareOffer { NotAsked, Declined, Accepted };
TFirmwareOffer OfferFirmwareUpdate(TUSBDeviceInfo& own, QMap<int32_t, TUSBDeviceInfo>& usb,
                                   const TFirmwareTable& firmware, const QString& folder);
