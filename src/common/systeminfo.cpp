/*
 * Builds the texts that describe file sizes, the window caption, the system, the device and the
 * module, and puts them on the clipboard. The text functions work only from the facts passed in
 * and query no hardware. The Copy functions pass their result to CopyToClipboard, where an empty
 * string means that there is nothing to copy.
 */
#include "common/systeminfo.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// "#.##": at most two decimals, no trailing zeros, no digit where an optional one is zero.
QString OptionalDecimals(double value) {
    // Two decimals are always written first, so the loop below meets the point before it can reach
    // the zeros of a whole number: 100.00 becomes "100." and then "100", and 1.50 becomes "1.5".
    QString s = QString::number(value, 'f', 2);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("0"))
        return {};
    // The leading zero is optional as well: 0.50 has become "0.5" and is returned as ".5".
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

// "### ###": the count with a blank before its last three digits.
QString GroupedThousands(qint64 value) {
    // Only one blank is inserted, however long the number: 1048576 becomes "1048 576".
    QString s = QString::number(value);
    if (s.size() > 3)
        s.insert(s.size() - 3, QLatin1Char(' '));
    return s;
}

const QString CRLF = QStringLiteral("\r\n");

} // namespace

QString FileSizeToStr(qint64 Size) {
    // The limits are strict, so a size exactly on one stays in the smaller unit: 1048576 gives
    // "1024 kB  (1048 576 bytes)", while one byte more is shown in MB.
    if (Size > 1073741824)
        return OptionalDecimals(Size / 1073741824.0) + QStringLiteral(" GB");
    if (Size > 1048576)
        return OptionalDecimals(Size / 1048576.0) + QStringLiteral(" MB");
    if (Size <= 1024)
        return OptionalDecimals(static_cast<double>(Size)) + QStringLiteral(" bytes");
    return OptionalDecimals(Size / 1024.0) + QStringLiteral(" kB  (") + GroupedThousands(Size) +
           QStringLiteral(" bytes)");
}

QString MainCaptionText(int Mode, const QString& ProjectName, const QString& Version) {
    QString caption;
    // In modes other than 1 and 2 the project name is left out.
    if (Mode == 1)
        caption = ProjectName + QStringLiteral(" [Edit] - ");
    else if (Mode == 2)
        caption = ProjectName + QStringLiteral(" [Debug] - ");
    return caption + QStringLiteral("ORVA IDE ") + Version;
}

QString SystemInfoText(const TSystemInfoFacts& f) {
    QString s = QStringLiteral("ORVA IDE: ") + f.Version + QStringLiteral(" (") +
                QLatin1String(ProgramBuildDate) + QStringLiteral(")") + QStringLiteral(", MPUSBAPI: ") +
                f.UsbDllVersion + QStringLiteral(", WINUSBAPI: ") + f.WinUsbDllVersion;
    s += CRLF + QStringLiteral("OS: ") + f.OSText;
    s += CRLF + QStringLiteral("Language: ") + f.Language;
    if (f.VirtualMachine)
        s += CRLF + QStringLiteral("Virtual machine: Yes");
    s += CRLF + CRLF;
    const TInfoDevice& d = f.Device;
    // Without a device the text ends after the blank line that closes the system part.
    if (!d.Present)
        return s;
    const QString head = QStringLiteral("Programmer Type: ") + d.Model + QStringLiteral(", ID: ") + d.ID;
    // Only USB reports a firmware version and a driver name; the other three show a fixed driver
    // type. For any further interface the device is left out, even when it is present.
    switch (f.Interface) {
    case iUSB:
        s += head + QStringLiteral(", Version: ") + d.Version + QStringLiteral(", Driver type: ") + d.Driver;
        break;
    case iCloud:
        s += head + QStringLiteral(", Driver type: Cloud");
        break;
    case iUDP:
        s += head + QStringLiteral(", Driver type: UDP");
        break;
    case iCOM:
        s += head + QStringLiteral(", Driver type: CDC ORVA");
        break;
    default:
        break;
    }
    return s;
}

QString USBDeviceInfoText(TDeviceInterface iface, const TInfoDevice& d, bool IDOnly, const QString& Extra) {
    // Only USB and COM get past this point, so the else branch below can rely on the interface
    // being COM.
    if (!d.Present || (iface != iUSB && iface != iCOM))
        return {};
    if (IDOnly)
        return d.ID;
    QString s = QStringLiteral("USB device type: ") + d.Model + QStringLiteral(", ID: ") + d.ID +
                QStringLiteral(", Version: ") + d.Version;
    if (iface == iUSB)
        s += QStringLiteral(", Driver type: ") + d.Driver;
    else
        s += QStringLiteral(", COM port: ") + d.Port;
    return s + QStringLiteral(", ") + Extra;
}

QString ModuleInfoText(const TModuleInfoFacts& m, bool MIDOnly) {
    // An empty ID means that no module is known; the empty result then keeps CopyModuleInfo from
    // touching the clipboard.
    if (m.ID.isEmpty())
        return {};
    if (MIDOnly)
        return m.ID;
    QString s;
    // OS_B decides which parts appear: the module type and FCC ID from 0x35, the checksum from
    // 0x37 and the original OS version from 0x40. The last two also need ShowOSDetails, so 0x38
    // with details adds the checksum alone.
    if (m.OS_B >= 0x35)
        s += QStringLiteral("TR module type: ") + m.TypeName;
    s += m.IL ? QStringLiteral("-IL, ") : QStringLiteral(", ");
    if (m.OS_B >= 0x35 && m.FCC)
        s += QStringLiteral("FCC ID: ") + m.FCCIDText + QStringLiteral(", ");
    s += QStringLiteral("MID: ") + m.ID + QStringLiteral(", OS version: ") + m.OS + QStringLiteral(" (") +
         m.OS_Build + QStringLiteral(")");
    if (!m.OS_Official)
        s += QStringLiteral(" Unofficial OS build");
    s += QStringLiteral(", MCU type: ") + m.MCUName;
    if (m.ShowOSDetails) {
        if (m.OS_B >= 0x40)
            s += QStringLiteral(", Original OS version: ") + m.OriginalOSText;
        // Two digits are a minimum: 0x5 is shown as "05", and a longer checksum is not cut.
        if (m.OS_B >= 0x37)
            s += QStringLiteral(", OS Checksum: ") +
                 QString::number(m.OS_CheckSum, 16).toUpper().rightJustified(2, '0');
    }
    return s;
}

// Unlike the texts above, this one checks neither Device.Present nor an empty module ID, so the
// caller must have filled in both records.
QString RAKTInfoText(const TRAKTInfoFacts& f) {
    QString s = QStringLiteral("ORVA IDE: ") + f.Version + QStringLiteral(" (") +
                QLatin1String(ProgramBuildDate) + QStringLiteral(")");
    s += CRLF + QStringLiteral("RAKT version: ") + f.RAKTVersion + QStringLiteral(", RF Band: ") + f.RFBand;
    s += CRLF + QStringLiteral("Programmer Type: ") + f.Device.Model + QStringLiteral(", ID: ") +
         f.Device.ID + QStringLiteral(", Version: ") + f.Device.Version;
    s += CRLF;
    const TModuleInfoFacts& m = f.Module;
    if (m.OS_B >= 0x35)
        s += QStringLiteral("TR module type: ") + m.TypeName + QStringLiteral(",");
    s += QStringLiteral(" MID: ") + m.ID + QStringLiteral(", OS version: ") + m.OS + QStringLiteral(" (") +
         m.OS_Build + QStringLiteral("), MCU type: ") + m.MCUName;
    return s;
}

void CopyToClipboard(const QString& text) {
    // The cast also fails when there is no application object or only a console one, where the
    // clipboard cannot be used. An empty text leaves the clipboard's present content alone.
    if (text.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QGuiApplication::clipboard()->setText(text);
}

void CopySystemInfo(const TSystemInfoFacts& facts) {
    CopyToClipboard(SystemInfoText(facts));
}

void CopyUSBDeviceInfo(TDeviceInterface iface, const TInfoDevice& device, bool IDOnly, const QString& Extra) {
    CopyToClipboard(USBDeviceInfoText(iface, device, IDOnly, Extra));
}

void CopyModuleInfo(const TModuleInfoFacts& module, bool MIDOnly) {
    CopyToClipboard(ModuleInfoText(module, MIDOnly));
}
