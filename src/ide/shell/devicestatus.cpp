#include "ide/shell/devicestatus.h"

#include "common/displaynames.h"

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
        return serviceToolActive && iface != iCOM ? 5 : 4;
    case 0x82:
        return 4;
    default:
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

const QString DeviceError = QStringLiteral("<> USB device error");

QString Hex8(uint32_t id) {
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
}

bool GatewayToolFits(uint8_t type, uint16_t ver) {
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

    if ((f.Status != NO && f.Status != USB_OK) || !f.Check || !f.Connect) {
        v.Dark = true;
        v.Text =
            f.Present ? StatusUSBToStr(f.Status, f.PanelText) : QStringLiteral("<> USB device not connected");
        // An error text stays readable until a good status replaces it.
        v.ClearModuleText = v.Text != DeviceError;
        v.LED = 1;
    } else {
        v.LED = ModuleStatusLED(f.ModuleStatus, f.ServiceToolActive, iUSB);
        v.Text = f.ModuleStatusText;
    }

    if (f.ID != 0) {
        v.SetPanel0 = true;
        if (!f.Alias.isEmpty()) {
            v.Panel0Text = f.Alias;
            v.Panel0Hint = DeviceTypeToStr(f.DType) + QStringLiteral(" <B>[") + Hex8(f.ID) + QLatin1Char(']');
        } else if (f.Instance == 255) {
            v.Panel0Image = false;
        } else {
            v.Panel0Text = DeviceTypeToStr(f.DType);
            v.Panel0Hint = QStringLiteral("<B>[") + Hex8(f.ID) + QLatin1Char(']');
        }
    } else if (!f.Lock) {
        v.SetPanel0 = true; // only the text is cleared
        v.Panel0Image = true;
    }

    if (f.ID != 0 && f.Connect) {
        v.GatewayTool = GatewayToolFits(f.DType, f.VerI);
        if (!f.ServiceToolActive && CDCSwitchFits(f.DType, f.VerI)) {
            v.CDCORVA = true;
            v.CDCSPI = v.CDCUART =
                (f.DType == 14 && f.VerI >= 0x110) || (f.DType == 9 && f.VerI >= 0x106) || f.DType == 20;
        }
    }
    return v;
}
