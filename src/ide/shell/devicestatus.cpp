/*
 * Maps snapshots of the device, the links and the LED timer to LED numbers, panel texts and enable
 * flags. The functions keep nothing between calls, so whatever has to persist, such as the text
 * now in panel 6 or the blink phase, arrives in the facts and goes back in the result. USB goes
 * through USBDeviceStatus; cloud, UDP and COM go through TransportDeviceStatus, and both paths
 * share ModuleStatusLED for the module's status byte. LEDTimerStep depends on the caller passing
 * the Phase and FlashCount it returned into the next tick.
 */
#include "ide/shell/devicestatus.h"

#include "common/displaynames.h"
#include "common/texthelpers.h"

#include <algorithm>

int ModuleStatusLED(uint8_t s, bool serviceToolActive, TDeviceInterface iface) {
    switch (s) {
    case 0:
    case 7:
    case 0x3F:
    case 0x80:
    case 131:
    case 132:
    case 136:
    case 255:
        return 2;
    case 0x3E:
    case 0xA1:
        return 1;
    case 0x81:
        // State 5 needs both an active service tool and a link other than COM; otherwise 0x81
        // looks the same as 0x82.
        return serviceToolActive && iface != iCOM ? 5 : 4;
    case 0x82:
        return 4;
    default:
        // Bytes not listed above are sorted by their top two bits: 0x45 & 0xC0 is 0x40 and gives
        // 3, while 0x90 & 0xC0 is 0x80 and gives 1. A byte with special meaning in the 0x40 to
        // 0x7F range needs its own case, or it shows as 3.
        return (s & 0xC0) == 0x40 ? 3 : 1;
    }
}

int UDPStatusLED(TStatusUDP s) {
    switch (s) {
    case UDP_READY:
    case UDP_DATAWRITE_OK:
        return 2;
    case UDP_DATAREAD_OK:
        return 3;
    case UDP_NO:
    case UDP_KRO_ERROR:
    case UDP_KRO_NORESPONSE:
        return -1;
    default:
        return 1;
    }
}

bool UDPStatusDark(TStatusUDP s) {
    // Relies on the declaration order of TStatusUDP: a status added after UDP_DATAWRITE_OK is dark
    // without any change here.
    return s > UDP_DATAWRITE_OK;
}

QString StatusUSBToStr(TStatusUSB s, const QString& current) {
    switch (s) {
    case NO:
        return QString();
    case USB_READ_ERROR:
    case USB_WRITE_ERROR:
    case USB_RECEIVELEN_ERROR:
    case USB_SENDLEN_ERROR:
        return QStringLiteral("<> USB device error");
    case USB_OK:
        return QStringLiteral("<> USB device connected");
    case USB_PIPE_ERROR:
        return QStringLiteral("<> USB device Error");
    case USB_DEVICE_TAKEN:
        return current;
    default:
        return QStringLiteral("<> USB device not connected");
    }
}

namespace {

// Must stay identical to the text StatusUSBToStr returns for the read, write and length errors,
// because USBDeviceStatus recognises those errors by comparing the strings.
const QString DeviceError = QStringLiteral("<> USB device error");

bool GatewayToolFits(uint8_t type, uint16_t ver) {
    // Versions compare as hex-coded numbers, so type 17 at 0x220 (2.20) is refused and 0x300
    // (3.00) is accepted. Type 16 has no minimum.
    return ((type == 15 || type == 18) && ver >= 0x220) || type == 16 || (type == 17 && ver >= 0x300);
}

bool CDCSwitchFits(uint8_t type, uint16_t ver) {
    return (type == 3 && ver >= 0x203) || (type == 6 && ver >= 0x120) || (type == 7 && ver >= 0x100) ||
           (type == 9 && ver >= 0x100) || type == 14 || type == 20 || type == 21;
}

} // namespace

TUSBStatusView USBDeviceStatus(const TUSBStatusFacts& f) {
    TUSBStatusView v;
    const bool moduleMode = f.ModuleStatus == 0x81 || f.ModuleStatus == 0x82;
    v.ModulePanelsEnabled = moduleMode;
    v.OSPanelEnabled = moduleMode || (!f.OSPanelText.isEmpty() && !f.OSOfficial);
    v.RearmAnnouncements = f.ModuleStatus == 0;

    // NO passes as a good status here: an open device that has had no exchange yet shows its
    // module status instead of a connection text.
    if ((f.Status != NO && f.Status != USB_OK) || !f.Check || !f.Connect) {
        v.Dark = true;
        // A device that is closed and of which no exchange has told anything is not known to be
        // there: an operation ending after its device went away must not blank what was said.
        const bool present = f.Present && (f.Connect || f.Status != NO);
        v.Text =
            present ? StatusUSBToStr(f.Status, f.PanelText) : QStringLiteral("<> USB device not connected");
        // An error text stays readable until a good status replaces it.
        v.ClearModuleText = v.Text != DeviceError;
        v.LED = 1;
    } else {
        v.LED = ModuleStatusLED(f.ModuleStatus, f.ServiceToolActive, iUSB);
        v.Text = f.ModuleStatusText;
    }

    // The alias is tested first and moves the type name into the hint. With no ID the panel is
    // blanked, unless Lock is set: SetPanel0 then stays false and the panel keeps what it shows.
    if (f.ID != 0) {
        v.SetPanel0 = true;
        if (!f.Alias.isEmpty()) {
            v.Panel0Text = f.Alias;
            v.Panel0Hint =
                DeviceTypeToStr(f.DType) + QStringLiteral(" <B>[") + UpperHex(f.ID, 8) + QLatin1Char(']');
        } else if (f.Instance == 255) {
            // Text and hint stay empty as well, so an unnamed device with instance 255 leaves
            // panel 0 blank.
            v.Panel0Image = false;
        } else {
            v.Panel0Text = DeviceTypeToStr(f.DType);
            v.Panel0Hint = QStringLiteral("<B>[") + UpperHex(f.ID, 8) + QLatin1Char(']');
        }
    } else if (!f.Lock) {
        v.SetPanel0 = true; // only the text is cleared
        v.Panel0Image = true;
    }

    if (f.ID != 0 && f.Connect) {
        v.GatewayTool = GatewayToolFits(f.DType, f.VerI);
        if (!f.ServiceToolActive && CDCSwitchFits(f.DType, f.VerI)) {
            v.CDCORVA = true;
            // Narrower than the switch itself: type 9 at 0x103 gets CDCORVA alone and gains SPI
            // and UART from 0x106, type 14 gains them from 0x110.
            v.CDCSPI = v.CDCUART =
                (f.DType == 14 && f.VerI >= 0x110) || (f.DType == 9 && f.VerI >= 0x106) || f.DType == 20;
        }
    }
    return v;
}

int CloudStatusLED(TStatusCloud s) {
    switch (s) {
    case CLOUD_NO:
        return -1;
    case CLOUD_READY:
    case CLOUD_DATAWRITE_OK:
        return 2;
    case CLOUD_DATAREAD_OK:
        return 3;
    default:
        return 1;
    }
}

int COMStatusLED(TStatusCOM s) {
    switch (s) {
    case COM_NO:
        return -1;
    case COM_READY:
    case COM_DATA_WRITE_OK:
        return 2;
    case COM_DATA_READ_OK:
        return 3;
    default:
        return 1;
    }
}

bool COMStatusDark(TStatusCOM s) {
    // Lists the light states instead of comparing by order, so a newly added COM status is dark
    // until it is named here.
    return !(s == COM_NO || s == COM_READY || s == COM_DATA_READ_OK || s == COM_DATA_WRITE_OK);
}

namespace {

// The module panels of a link that reports the module status itself: they follow programming and
// debugging mode; an unofficial OS stays visible.
void ModulePanels(TTransportStatusView& v, uint8_t moduleStatus, const TTransportStatusFacts& f) {
    const bool moduleMode = moduleStatus == 0x81 || moduleStatus == 0x82;
    v.SetModulePanels = true;
    v.ModulePanelsEnabled = moduleMode;
    v.OSPanelEnabled = moduleMode || (!f.OSPanelText.isEmpty() && !f.OSOfficial);
}

// The status text goes into panel 6 only when it changed, so a text the LED timer cleared stays
// clear until the status moves.
void StatusText(TTransportStatusView& v, const TTransportStatusFacts& f, bool dark) {
    // After ClearText the comparison is with the pending empty text, not with the old panel text.
    // A non-empty status text is therefore written again even if the panel already showed it,
    // which is why ClearText has to run first. When the texts match, Dark is left alone too.
    if (f.StatusText == (v.SetText ? v.Text : f.PanelText))
        return;
    v.SetText = true;
    v.Text = f.StatusText;
    v.Dark = dark;
}

void ClearText(TTransportStatusView& v) {
    v.LED = 0;
    v.SetText = true;
    v.Text.clear();
    v.Dark = false;
}

} // namespace

TTransportStatusView TransportDeviceStatus(const TTransportStatusFacts& f) {
    TTransportStatusView v;
    switch (f.Interface) {
    case iCloud: {
        const int led = CloudStatusLED(f.Cloud);
        if (led < 0)
            ClearText(v);
        else
            v.LED = led;
        // Depends on the enum order: CLOUD_ETHERNET_NO and the statuses declared after it are
        // dark.
        StatusText(v, f, f.Cloud >= CLOUD_ETHERNET_NO);
        if (f.DeviceInUse) {
            v.SetPanel0 = true;
            if (!f.Alias.isEmpty()) {
                v.Panel0Text = f.Alias;
                v.Panel0Hint = f.Model + QStringLiteral(" <B>[") + UpperHex(f.ID, 8) + QLatin1Char(']');
            } else {
                v.Panel0Text = f.Model;
                v.Panel0Hint = QStringLiteral("<B>[") + UpperHex(f.ID, 8) + QLatin1Char(']');
            }
        }
        break;
    }
    case iUDP: {
        if (f.Panel7Enabled) {
            // Status 0 is not a module mode, so panels 7 and 8 go off while panel 9 can stay on
            // for an unofficial OS. If panel 7 is already off, SetModulePanels stays false and the
            // panels are not touched.
            ModulePanels(v, 0, f);
            v.ModulePanelsEnabled = false;
        }
        if (f.UDP == UDP_READY && f.Check && f.CheckMode) {
            v.LED = ModuleStatusLED(f.ModuleStatus, f.ServiceToolActive, iUDP);
            // Set without comparing to the panel, unlike StatusText, so a text the timer cleared
            // comes back with the next update.
            v.SetText = true;
            v.Text = f.ModuleStatusText;
        } else {
            const int led = UDPStatusLED(f.UDP);
            if (led < 0)
                ClearText(v);
            else
                v.LED = led;
            StatusText(v, f, UDPStatusDark(f.UDP));
        }
        if (f.DeviceInUse) {
            v.SetPanel0 = true;
            if (!f.Alias.isEmpty()) {
                v.Panel0Text = f.Alias;
                if (!f.Broadcast)
                    v.Panel0Hint = f.Model + QStringLiteral(" <B>[") + UpperHex(f.ID, 8) + QLatin1Char(']');
            } else {
                v.Panel0Text = f.Broadcast ? QStringLiteral("BROADCAST") : f.Model;
                if (!f.Broadcast)
                    v.Panel0Hint = QStringLiteral("<B>[") + UpperHex(f.ID, 8) + QLatin1Char(']');
            }
        }
        break;
    }
    case iCOM: {
        ModulePanels(v, f.ModuleStatus, f);
        if (f.COM == COM_READY && f.Check && f.CheckMode) {
            // The fixed false means 0x81 gives state 4 over COM, whatever ServiceToolActive says.
            v.LED = ModuleStatusLED(f.ModuleStatus, false, iCOM);
            v.SetText = true;
            v.Text = f.CDCText ? f.ModuleStatusText : f.StatusText;
        } else {
            const int led = COMStatusLED(f.COM);
            if (led < 0)
                ClearText(v);
            else
                v.LED = led;
            StatusText(v, f, COMStatusDark(f.COM));
        }
        if (f.DeviceInUse) {
            v.SetPanel0 = true;
            v.Panel0Text = f.Alias.isEmpty() ? f.PortName : f.Alias;
            v.Panel0Hint = f.ProtocolName;
            if (f.CDCText)
                v.Panel0Hint += QStringLiteral(" | <B>") + f.Model;
        }
        break;
    }
    default:
        break;
    }
    return v;
}

TLEDStep LEDTimerStep(const TLEDFacts& f) {
    TLEDStep s;
    s.Phase = f.Phase;
    s.FlashCount = f.FlashCount;
    if (!f.ProjectExists)
        return s;
    // Evaluated before the programming exit, so the announcements are also reported during a run.
    // They repeat on each tick until the caller resets the matching ViewInfo flag.
    if (f.ModuleStatus != 7 && f.ModuleStatus != 0x81 && !f.Manual) {
        s.AnnounceRAKTGone = !f.RAKTStatus && f.ViewInfoDisConnectRAKT;
        s.AnnounceRFProgGone = !f.RFProgramingStatus && f.ViewInfoDisConnectRFProg;
    }
    if (f.Programming) {
        s.Stop = true;
        return s;
    }
    s.Phase = !f.Phase;
    // The phase flips every tick, so the image shows on one tick and is removed on the next.
    // StavLED 1 to 5 becomes image 0 to 4; a larger value leaves the image unchanged.
    if (f.CheckMode) {
        if (!s.Phase)
            s.Image = -1;
        else if (f.StavLED == 0)
            s.Image = -1;
        else if (f.StavLED <= 5)
            s.Image = f.StavLED - 1;
        return s;
    }
    // One stage per tick: a FlashCount of 3 shows FlashImage for three ticks, the following tick
    // removes the image, and panel 6 is considered only once no image is left.
    if (f.FlashCount > 0) {
        s.Image = f.FlashImage;
        s.FlashCount = f.FlashCount - 1;
    } else if (f.Panel0Image >= 0) {
        s.Image = -1;
    } else if (!f.Panel6Dark) {
        const bool plain = f.TerminalMode == mTerminal || f.TerminalMode == mKROTest;
        if (plain && !f.Panel6Text.isEmpty() && !f.DeviceManagerOpen && f.InterfaceConnected) {
            // Text stays empty, which wipes panel 6. Dark texts never get here, so an error
            // remains readable.
            s.SetText = true;
        } else if (f.UDPBroadcast && f.Panel6Text != QLatin1String("<> Ready")) {
            s.SetText = true;
            s.Text = QStringLiteral("<> Ready");
        } else if (f.TerminalMode == mSPItest && f.Panel6Text != QLatin1String("<> SPI test") &&
                   !f.DeviceManagerOpen) {
            s.SetText = true;
            s.Text = QStringLiteral("<> SPI test");
        }
    }
    return s;
}

TCheckModeView CheckModeView(bool enabled, TDeviceInterface iface, bool udpBroadcast) {
    TCheckModeView v;
    if (iface == iUDP && udpBroadcast) {
        v.Available = false;
        // Forced off even when the caller asked for on, since this value is the state that gets
        // stored.
        v.Enabled = false;
        v.Image = 32;
        v.Hint = QStringLiteral("Check Mode can not be enabled for UDP broadcast mode");
        return v;
    }
    v.Enabled = enabled;
    v.Image = enabled ? 11 : 10;
    v.Hint = enabled ? QStringLiteral("Check Mode enabled") : QStringLiteral("Check Mode disabled");
    return v;
}

TModulePanels ModulePanelsOf(bool show, const QString& id, const QString& typeName, uint8_t osB, bool il,
                             const QString& os, const QString& build, bool official) {
    TModulePanels m;
    m.Present = !id.isEmpty();
    // Present is set before this exit, so it tells whether a module is identified even when show
    // is false.
    if (!show || !m.Present)
        return m;
    // The two parts are independent: an IL module with osB 0x34 shows just "-IL".
    m.Type = (osB >= 0x35 ? typeName : QString()) + (il ? QStringLiteral("-IL") : QString());
    m.MID = QStringLiteral("MID: ") + id;
    m.OS = QStringLiteral("OS ") + os + QStringLiteral(" (") + build + QLatin1Char(')');
    m.OSDark = !official;
    if (!official)
        m.OSHint = QStringLiteral("Unofficial OS build");
    return m;
}
