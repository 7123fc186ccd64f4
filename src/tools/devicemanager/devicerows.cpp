/*
 * Turns device records of the four transports into display data: tree rows for the device manager
 * and name and hint texts for the status bar panel. BuildDeviceTreeRows sorts the USB, gateway and
 * UDP records and passes them one by one to the row builder of their transport, which decides text
 * markup, image, check box and hint. The panel functions work separately on a single record and
 * mostly share TypedPanel. Nothing is kept between calls, so the rows are a snapshot and have to
 * be built again after the records change.
 */
#include "tools/devicemanager/devicerows.h"

#include "common/displaynames.h"
#include "common/texthelpers.h"
#include "state/transportlists.h"

#include <algorithm>

namespace {

const QString Html = QStringLiteral("<html>");
const QString Grey = QStringLiteral("<html><FONT color=\"#C0C0C0\">");
const QString NewFirmware = QStringLiteral(" <img src=\"157\">");

// The wrappers of a row: bold while used, grey while the device is unavailable. A wrapped text is
// HTML, so the outside text inside it is escaped; an unwrapped one stays plain.
struct TWrap {
    QString Prefix;
    QString Suffix;

    // With connect set, used unset and htmlAlways unset, the prefix stays empty and the text goes
    // out as plain text. Setting htmlAlways keeps the HTML prefix in that case too, for callers
    // that append markup behind the wrapped text.
    TWrap(bool connect, bool used, bool htmlAlways) {
        if (connect) {
            Prefix = used ? QStringLiteral("<html><B>") : (htmlAlways ? Html : QString());
            Suffix = used ? QStringLiteral("</B>") : QString();
        } else {
            Prefix = Grey + (used ? QStringLiteral("<html><B>") : QString());
            Suffix = QStringLiteral("</FONT>") + (used ? QStringLiteral("</B>") : QString());
        }
    }
    QString operator()(const QString& text) const {
        // The prefix decides about escaping: a used device named "A&B" has its ampersand escaped
        // inside the bold markup, while an unused available one is returned exactly as it is.
        // Escaping the plain case as well would show the entity literally.
        return Prefix.startsWith(Html) ? Prefix + text.toHtmlEscaped() + Suffix : text;
    }
};

// Orders the keys, not the records; less receives both records with their keys, so that it can
// fall back on the key. It must be a strict ordering, as std::stable_sort requires.
template <typename Rec, typename Less>
QList<int32_t> SortedKeys(const QMap<int32_t, Rec>& table, Less less) {
    QList<int32_t> keys = table.keys();
    std::stable_sort(keys.begin(), keys.end(),
                     [&](int32_t a, int32_t b) { return less(table.value(a), a, table.value(b), b); });
    return keys;
}

// Compares by character code, so "0A" sorts before "0a". Equal serials fall back to the key, which
// keeps the order the same from one rebuild to the next.
bool BySN(const QString& a, int32_t ka, const QString& b, int32_t kb) {
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c != 0 ? c < 0 : ka < kb;
}

} // namespace

QString DeviceHexID(int32_t id) {
    // The cast makes a negative ID print as its bit pattern: -1 gives FFFFFFFF.
    return UpperHex(uint32_t(id), 8);
}

int USBFamilyOf(uint16_t dtype) {
    switch (dtype) {
    case 0: case 3: case 4: case 6: case 7: case 9: case 19: case 20: case 21:
        return 1;
    case 8: case 13: case 17:
        return 2;
    case 10: case 15: case 18:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}

bool USBTypeInFamily(uint16_t dtype, int family) {
    // Family 0 is also where USBFamilyOf puts unknown types, so it is checked against explicit
    // types here. Type 11, for example, is listed under family 0 but does not count as belonging
    // to it, and so is not matched for deleting.
    if (family == 0)
        return dtype == 1 || dtype == 2 || dtype == 5 || dtype == 14;
    return USBFamilyOf(dtype) == family;
}

QString QuickAccessIcon(uint8_t quick) {
    if (quick < 1 || quick > 3)
        return QString();
    // Slots 1 to 3 map to images 190 to 192.
    return QStringLiteral("<html><p align=\"left\"><img src=\"%1\"> ").arg(189 + quick);
}

QString UDPTypeName(const TUDPGWInfo& entry) {
    return entry.Type == UDPUserType ? entry.UserType : DeviceTypeToStr(uint8_t(entry.Type));
}

TDeviceRow USBDeviceRow(const TUSBDeviceInfo& rec, int32_t key, const TUSBDeviceInfo* own) {
    // The slot must be in use and hold this key; a leftover ID in an unused slot does not mark the
    // row.
    const bool mine = own && own->Used && own->ID == key;
    const bool locked = mine && own->Lock;
    const bool connect = rec.Connect;
    // The device this instance selected is in use only while it is there: once it went away the row
    // no longer reads as the connection (the lock, which waits for it, still shows).
    const bool inUse = mine && connect;
    const TWrap wrap(connect, inUse, false);
    const QString alias = rec.Alias.Text();
    const QString version = QStringLiteral("v") + WordVersionToStr(uint16_t(rec.Ver_I), 255);
    TDeviceRow row;
    row.Tag = key;
    row.Text = wrap(alias.isEmpty() ? rec.SN.Text() : alias);
    row.TypeText = wrap(DeviceTypeToStr(uint8_t(rec.DType)));
    // With new firmware on offer the cell is put together by hand, because wrap would escape the
    // image tag or, for an unused device, leave the cell without its HTML prefix.
    row.VersionText = rec.UpdateFW && connect ? Html + version + NewFirmware : wrap(version);
    row.QuickText = QuickAccessIcon(rec.QuickDevice);
    // The order is the priority: bootloader mode hides the lock, and the lock hides the plain
    // in-use image. The locked image does not depend on the device being connected.
    row.Image = rec.BootLoader ? ImgBootLoader : locked ? ImgUsedLocked : inUse ? ImgUsed : ImgDevice;
    row.Image2 = rec.BootLoader ? 0 : -1;
    row.Hidden = !connect;
    // A device in bootloader mode gets no check box, so its row offers no way to select it.
    row.CheckBox = !rec.BootLoader;
    row.Checked = inUse;
    row.CheckEnabled = connect;
    // The serial moves to the hint once an alias takes its place in the name column; otherwise the
    // hint is a single space instead of an empty string.
    row.Hint = alias.isEmpty() ? QStringLiteral(" ") : rec.SN.Text();
    return row;
}

TDeviceRow CloudAccountRow(const TCloudInfo& account) {
    TDeviceRow row;
    row.Tag = account.Key;
    row.Text = account.Alias.isEmpty() ? account.Server : account.Alias;
    row.VersionText = QStringLiteral("v") + account.Version;
    // With an alias the hint reads "server - [user]"; without one the server is already the row's
    // text and only "[user]" remains.
    row.Hint = (account.Alias.isEmpty() ? QString() : account.Server + QStringLiteral(" - ")) +
               QStringLiteral("[") + account.UserName + QStringLiteral("]");
    row.Expanded = account.Flag;
    return row;
}

TDeviceRow CloudGatewayRow(const TGWInfo& gw) {
    const bool used = gw.State[gwUsed];
    const bool connect = gw.State[gwOnline];
    const TWrap wrap(connect, used, false);
    TDeviceRow row;
    row.Tag = gw.ID;
    row.Text = wrap(gw.Alias.isEmpty() ? gw.IDText : gw.Alias);
    row.TypeText = wrap(DeviceTypeToStr(uint8_t(gw.Type)));
    row.QuickText = QuickAccessIcon(gw.QuickDevice);
    // A missing password takes precedence over the info flag when both are set.
    row.Image = gw.State[gwPasswordMissing] ? ImgGWPasswordError : gw.State[gwInfoFlag6] ? ImgGWInfoFlag : ImgDevice;
    row.Hidden = !connect;
    row.CheckBox = true;
    row.Checked = used;
    row.CheckEnabled = connect;
    row.Hint = gw.Alias.isEmpty() ? QStringLiteral(" ") : gw.IDText;
    return row;
}

TDeviceRow UDPDeviceRow(const TUDPGWInfo& entry) {
    const TWrap wrap(entry.Connect, entry.Used, false);
    TDeviceRow row;
    row.Tag = entry.Key;
    const QString fallback = entry.Broadcast ? QStringLiteral("BROADCAST") : entry.IDText;
    row.Text = wrap(entry.Alias.isEmpty() ? fallback : entry.Alias);
    // A broadcast entry leaves the type and version columns empty.
    if (!entry.Broadcast) {
        row.TypeText = wrap(UDPTypeName(entry));
        row.VersionText = wrap(QStringLiteral("v") + entry.FWVersion);
    }
    row.QuickText = QuickAccessIcon(entry.QuickDevice);
    row.Image = entry.Broadcast ? ImgBroadcast : entry.WAN ? ImgWAN : ImgDevice;
    row.Hidden = !entry.Connect;
    row.CheckBox = true;
    row.Checked = entry.Used;
    row.CheckEnabled = entry.Connect;
    if (entry.Broadcast)
        row.Hint = entry.Alias.isEmpty() ? QString() : QStringLiteral("BROADCAST");
    else
        row.Hint = entry.Alias.isEmpty() ? QStringLiteral(" ") : entry.IDText;
    return row;
}

TDeviceRow COMDeviceRow(const TCOMDeviceInfo& entry) {
    // Passing true for htmlAlways makes each wrapped text HTML, which the version column needs for
    // the image appended to it below.
    const TWrap wrap(entry.Connect, entry.Used, true);
    const bool cdc = entry.Protocol == pCDC_ORVA;
    TDeviceRow row;
    row.Tag = entry.Key;
    row.Text = wrap((entry.Alias.isEmpty() ? entry.Port : entry.Alias) + QStringLiteral(" - ") +
                    COMProtocolToStr(entry.Protocol));
    if (cdc) {
        row.TypeText = wrap(DeviceTypeToStr(uint8_t(entry.DType)));
        // The image tag is added after wrapping so that it is not escaped; it appears only while
        // the device is connected.
        row.VersionText = wrap(QStringLiteral("v") + WordVersionToStr(uint16_t(entry.Ver_I), 255)) +
                          (entry.UpdateFW && entry.Connect ? NewFirmware : QString());
    }
    row.QuickText = QuickAccessIcon(entry.QuickDevice);
    row.Hidden = !entry.Connect;
    row.CheckBox = true;
    row.Checked = entry.Used;
    row.CheckEnabled = entry.Connect;
    // An alias displaces the port from the name, so the port goes into the hint. Without an alias,
    // a pCDC_ORVA device shows its ID there and other protocols a single space.
    row.Hint = !entry.Alias.isEmpty() ? entry.Port : cdc ? entry.IDText : QStringLiteral(" ");
    return row;
}

TDeviceTreeRows BuildDeviceTreeRows(const QMap<int32_t, TUSBDeviceInfo>& usb, const TTransportLists& lists,
                                    const TUSBDeviceInfo* own) {
    TDeviceTreeRows rows;
    for (int32_t key : SortedKeys(usb, [](const TUSBDeviceInfo& a, int32_t ka, const TUSBDeviceInfo& b, int32_t kb) {
             return BySN(a.SN.Text(), ka, b.SN.Text(), kb);
         })) {
        const TUSBDeviceInfo& rec = usb[key];
        // Rows are appended in serial order, so each family's list comes out sorted without a sort
        // of its own. USBFamilyOf returns 0 to 4, which stays inside the five-element array; a new
        // family needs both changed together.
        rows.USB[size_t(USBFamilyOf(rec.DType))].append(USBDeviceRow(rec, key, own));
    }
    for (const TCloudInfo& account : lists.CloudsInfo) {
        TDeviceTreeRows::TAccount a{CloudAccountRow(account), {}};
        for (int32_t id : SortedKeys(account.Gateways, [](const TGWInfo& x, int32_t kx, const TGWInfo& y, int32_t ky) {
                 return BySN(x.IDText, kx, y.IDText, ky);
             }))
            a.Gateways.append(CloudGatewayRow(account.Gateways[id]));
        rows.Cloud.append(a);
    }
    for (int32_t key :
         SortedKeys(lists.UDPInfo, [](const TUDPGWInfo& a, int32_t ka, const TUDPGWInfo& b, int32_t kb) {
             // Two entries without an ID are ordered by key alone, whatever their ID texts say.
             if (a.ID == 0 && b.ID == 0)
                 return ka < kb;
             return BySN(a.IDText, ka, b.IDText, kb);
         }))
        rows.UDP.append(UDPDeviceRow(lists.UDPInfo[key]));
    // COM entries, like the cloud accounts above, keep the order of their container.
    for (const TCOMDeviceInfo& entry : lists.COMInfo)
        rows.COM.append(COMDeviceRow(entry));
    return rows;
}

namespace {

// With an alias, the alias is the name and the hint carries type and ID; without one, the type
// becomes the name and the hint holds just the ID, such as [00001A2B] for 0x1A2B. The type is
// escaped only in the hint, where it is joined with markup.
TDevicePanelText TypedPanel(const QString& alias, const QString& typeName, int32_t id) {
    const QString hex = QStringLiteral("<B>[") + DeviceHexID(id) + QStringLiteral("]");
    if (!alias.isEmpty())
        return {alias, typeName.toHtmlEscaped() + QStringLiteral(" ") + hex, false};
    return {typeName, hex, false};
}

} // namespace

TDevicePanelText USBDevicePanel(const TUSBDeviceInfo& own, const QMap<int32_t, TUSBDeviceInfo>& usb) {
    // ID 0 means no device is selected and gives an empty panel.
    if (own.ID == 0)
        return {};
    const auto it = usb.constFind(own.ID);
    // The alias comes from the device table, not from the slot record. A device missing from the
    // table is shown by its type name.
    const QString alias = it != usb.constEnd() ? it->Alias.Text() : QString();
    return TypedPanel(alias, DeviceTypeToStr(uint8_t(own.DType)), own.ID);
}

TDevicePanelText CloudDevicePanel(const TGWInfo& gw) {
    return TypedPanel(gw.Alias, DeviceTypeToStr(uint8_t(gw.Type)), gw.ID);
}

TDevicePanelText UDPDevicePanel(const TUDPGWInfo& entry) {
    TDevicePanelText panel = TypedPanel(entry.Alias, UDPTypeName(entry), entry.ID);
    if (entry.Broadcast) {
        if (entry.Alias.isEmpty())
            panel.Text = QStringLiteral("BROADCAST");
        // Tells the caller to leave the current hint alone, so the one TypedPanel has just built
        // is not meant to be shown.
        panel.KeepHint = true;
    }
    return panel;
}

TDevicePanelText COMDevicePanel(const TCOMDeviceInfo& entry) {
    if (entry.Protocol == pCDC_ORVA)
        return TypedPanel(entry.Alias, DeviceTypeToStr(uint8_t(entry.DType)), entry.ID);
    // Other protocols are identified by their port: it is the hint next to an alias, or the name
    // itself with an empty hint.
    if (!entry.Alias.isEmpty())
        return {entry.Alias, entry.Port.toHtmlEscaped(), false};
    return {entry.Port, QString(), false};
}
