/*
 * Decodes the raw byte arrays of the service-mode snapshot in MeshKRO and of the TR configuration
 * in SetupIDE into display rows, a node status and voltage texts. KSMDeviceInfoRows puts the tree
 * together: it writes the leading rows itself and takes the larger groups, finished, from
 * TRModule, TRConfiguration and NetworkInformation. Nothing is kept here between calls, so a new
 * snapshot shows only after the rows are built again. KSMExpandFlag finds by caption the field of
 * TExpandKSM that the next build reads for that group.
 */
#include "tools/servicetool/ksmdeviceinfo.h"

#include "common/displaynames.h"
#include "network/meshkro.h"
#include "network/peripheraltexts.h"
#include "state/rakt.h"
#include "state/setupide.h"

namespace {

bool Bit(uint8_t byte, int bit) {
    return (byte >> bit) & 1;
}

QString OnOff(bool on) {
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

QString YesNo(bool on) {
    return on ? QStringLiteral("Yes") : QStringLiteral("No");
}

TKSMInfoRow Row(const QString& text, const QString& value = QString(), const QString& hint = QString()) {
    TKSMInfoRow r;
    r.Text = text;
    r.Value = value;
    r.Hint = hint;
    return r;
}

TKSMInfoRow Group(const QString& text, int image, bool expanded) {
    TKSMInfoRow r = Row(text);
    r.Group = true;
    r.Image = image;
    r.Expanded = expanded;
    return r;
}

TKSMInfoRow Separator() {
    TKSMInfoRow r;
    r.Separator = true;
    return r;
}

// The peripherals are a bitmap from byte 3 of the enumeration, lowest bit first: n = 1 is bit 1 of
// byte 3, n = 10 would be bit 2 of byte 4. The index is not checked, so n must stay within the
// bitmap.
bool HasPeripheral(int n) {
    return MeshKRO.KSMEnumeration[size_t(3 + n / 8)] & (1 << (n % 8));
}

QString Hex2(uint8_t b) {
    return QString::asprintf("%02X", b);
}

TKSMInfoRow TRModule(const TExpandKSM& e) {
    const auto& m = MeshKRO.KSMModuleInfo;
    const uint8_t os = m[4];
    const int index = MTypeToModuleIndex(m[5]);
    const TPICType pic = CodeToPICType(m[5]);
    TKSMInfoRow g = Group(QStringLiteral("TR Module"), 87, e.TR);
    const bool krm = os > 64 || (m[3] & 0x80);
    QString type = QStringLiteral("-");
    if (os >= 53) {
        type = GetModuleTypeName(SetupIDE.TypeModule, index, true, krm);
        if (Bit(SetupIDE.Config.KSMDataE[11], 6))
            type += QStringLiteral("-IL");
    }
    // Multi-byte values are stored lowest byte first and printed highest first: m[0..3] = 01 02 03
    // 81 gives the MID 81030201.
    g.Children << Row(QStringLiteral("Type:"), type) << Row(QStringLiteral("MCU Type:"), PICTypeToStr(pic))
               << Row(QStringLiteral("MID:"), Hex2(m[3]) + Hex2(m[2]) + Hex2(m[1]) + Hex2(m[0]))
               << Row(QStringLiteral("OS Version:"), OSVersionToStr(os, pic))
               << Row(QStringLiteral("OS Build:"), Hex2(m[7]) + Hex2(m[6]));
    // The same limit of 8 selects the formula in KSMSupplyVoltageText; the two must move together,
    // or the voltage text and its bar would follow different scales.
    const bool newer = index >= 8;
    TKSMInfoRow rssi =
        Row(QStringLiteral("RSSI:"),
            newer ? QString::number(int(m[8]) - 130) + QStringLiteral(" dBm") : QString::number(m[8]));
    rssi.Bar = true;
    // The bar takes the raw code, as the dBm figure is negative below 130: on a newer module m[8]
    // = 60 reads -70 dBm and fills 60 of 127.
    rssi.BarValue = m[8];
    rssi.BarMaximum = newer ? 127 : 100;
    TKSMInfoRow supply = Row(QStringLiteral("Supply Voltage:"), KSMSupplyVoltageText(index, m[9]));
    supply.Bar = true;
    supply.BarValue = m[9];
    supply.BarMaximum = newer ? 59 : 15;
    // Good covers codes 37 to 59 on newer modules, shown as 2.90 to 3.84 V, and 7 to 11 on older
    // ones, shown as 3.00 to 3.40 V.
    supply.Good = newer ? (m[9] > 36 && m[9] < 60) : (m[9] > 6 && m[9] < 12);
    g.Children << rssi << supply;
    return g;
}

// Rows are copied when appended, so each subgroup gets all its children before it goes into its
// parent. A row whose OS limit is not reached is left out, not shown as Off.
TKSMInfoRow TRConfiguration(const TExpandKSM& e) {
    const TConfig& c = SetupIDE.Config;
    const auto& f = c.KSMDataF;
    const uint8_t rfpgm = c.KSMDataE[7], band = c.KSMDataE[11];
    const uint8_t os = MeshKRO.KSMModuleInfo[4];
    TKSMInfoRow g = Group(QStringLiteral("TR Configuration"), 40, e.CNFG);

    TKSMInfoRow osGroup = Group(QStringLiteral("OS"), -1, e.OS);
    osGroup.Children << Row(QStringLiteral("RF Band:"), RFBandToStr(band & 3, true))
                     << Row(QStringLiteral("RF Channel A:"), QString::number(f[17]))
                     << Row(QStringLiteral("RF Channel B:"), QString::number(f[18]))
                     << Row(QStringLiteral("Thermometer:"), YesNo(Bit(band, 4)))
                     << Row(QStringLiteral("External EEPROM:"), YesNo(Bit(band, 5) || Bit(band, 6)));
    TKSMInfoRow rf = Group(QStringLiteral("RFPGM"), -1, e.RFPGM);
    // Dual Channel needs both low bits: rfpgm = 0x03 shows On, 0x01 or 0x02 shows Off.
    rf.Children << Row(QStringLiteral("Enable after reset:"), OnOff(Bit(rfpgm, 4)))
                << Row(QStringLiteral("Termination after ~1 minute:"), OnOff(Bit(rfpgm, 6)))
                << Row(QStringLiteral("Termination by MCU pin:"), OnOff(Bit(rfpgm, 7)))
                << Row(QStringLiteral("Dual Channel:"), OnOff(Bit(rfpgm, 0) && Bit(rfpgm, 1)));
    if (os >= 54)
        rf.Children << Row(QStringLiteral("LP Mode:"), OnOff(Bit(rfpgm, 2)));
    osGroup.Children << rf;

    TKSMInfoRow hwp = Group(QStringLiteral("HWP"), -1, e.HWPeripheral);
    hwp.Children << Row(QStringLiteral("RF Channel 2nd Network:"), QString::number(f[6]));
    if (os >= 55)
        hwp.Children << Row(QStringLiteral("Alternative KSM channel:"), QString::number(f[12]));
    hwp.Children << Row(QStringLiteral("TX Power:"), QString::number(f[8]))
                 << Row(QStringLiteral("RX Filter:"), QString::number(f[9]));
    if (os >= 54)
        hwp.Children << Row(QStringLiteral("LP RX timeout:"), QString::number(f[10]));
    hwp.Children << Row(QStringLiteral("UART Interface Baud Rate:"), BaudRateToStr(f[11]))
                 << Row(QStringLiteral("Custom KRO Handler:"), OnOff(Bit(f[5], 0)))
                 << Row(QStringLiteral("Node KRO Interface:"), OnOff(Bit(f[5], 1)));
    if (os >= 54)
        hwp.Children << Row(QStringLiteral("IO Setup:"), OnOff(Bit(f[5], 4)));
    // Routing is stored inverted: bit 3 of f[5] set means Off, so f[5] = 0x00 shows Autoexec Off
    // but Routing On.
    hwp.Children << Row(QStringLiteral("Autoexec:"), OnOff(Bit(f[5], 2)))
                 << Row(QStringLiteral("Routing:"), OnOff(!Bit(f[5], 3)));
    if (os >= 54)
        hwp.Children << Row(QStringLiteral("Allow peer-to-peer:"), OnOff(Bit(f[5], 5)));

    TKSMInfoRow embedded = Group(QStringLiteral("Embedded peripherals"), -1, e.STDPeripheral);
    for (auto it = MeshKRO.KSMPeripherals.cbegin(); it != MeshKRO.KSMPeripherals.cend(); ++it) {
        if (it.key() > 31)
            continue;
        TKSMInfoRow r = Row(GetNodePeripheralText(it.value()), GetPeripheralTypeText(it.value()));
        r.Span = true;
        embedded.Children << r;
    }
    g.Children << osGroup << hwp << embedded;
    return g;
}

TKSMInfoRow NetworkInformation(const TExpandKSM& e) {
    TKSMInfoRow g = Group(QStringLiteral("Network Information"), 144, e.NETinfo);
    if (!HasPeripheral(1)) {
        g.Children << Row(QStringLiteral("Address:"), QStringLiteral("0"));
        return g;
    }
    const auto& n = MeshKRO.KSMNodeInfo;
    // A zero discovery ID stands for not discovered; the VRN, parent and zone rows then show "-"
    // instead of their bytes.
    const bool discovered = n[3] != 0;
    const auto ifDiscovered = [discovered](int v) {
        return discovered ? QString::number(v) : QStringLiteral("-");
    };
    // The zone byte is one higher than the index shown, and 0 is kept at 0 so that it does not
    // become -1: n[2] = 3 gives 2.
    g.Children << Row(QStringLiteral("Address:"), QString::number(n[0]))
               << Row(QStringLiteral("VRN:"), ifDiscovered(n[1]))
               << Row(QStringLiteral("Parent VRN:"), ifDiscovered(n[4]))
               << Row(QStringLiteral("Zone index:"), ifDiscovered(n[2] ? n[2] - 1 : 0))
               << Row(QStringLiteral("Network ID:"), Hex2(n[8]) + Hex2(n[7]))
               << Row(QStringLiteral("Discovery ID:"), Hex2(n[3]))
               << Row(QStringLiteral("Bonded:"), YesNo(Bit(n[11], 0)))
               << Row(QStringLiteral("Discovered:"), YesNo(discovered));
    return g;
}

} // namespace

// Below index 8 the scale is linear, 0.1 V a step from 2.3 V: code 7 gives 3.00 V. From 8 on it is
// reciprocal and climbs faster as the code nears 127: 0 gives 2.06 V, 59 gives 3.84 V.
QString KSMSupplyVoltageText(int moduleIndex, int code) {
    if (moduleIndex < 8)
        return QString::number(code * 0.1 + 2.3, 'f', 2) + QStringLiteral(" V");
    // The formula has no value at 127 and none that makes sense above it.
    if (code >= 127)
        return QStringLiteral("-");
    return QString::number(261.12 / (127 - code), 'f', 2) + QStringLiteral(" V");
}

QList<TKSMInfoRow> KSMDeviceInfoRows(const TExpandKSM& e) {
    const auto& m = MeshKRO.KSMModuleInfo;
    const uint16_t word = uint16_t(MeshKRO.KSMEnumeration[0] | MeshKRO.KSMEnumeration[1] << 8);
    // Bit 7 of the low byte is the Demo mark, not part of the version. Bytes 80 02 give word
    // 0x0280 but version 0x0200; with the mark left in, the test against 0x210 below would pass.
    const uint16_t version = word & 0xFF7F;
    QList<TKSMInfoRow> rows;
    rows << Row(QStringLiteral("KRO version:"),
                WordVersionToStr(word, 0x7F) + ((word & 0x80) ? QStringLiteral(" Demo") : QString()));
    QString mode = QStringLiteral("-");
    // One bit for each mode: 0 or a mix such as 3 matches no case and leaves "-".
    switch (MeshKRO.KSMEnumeration[11] & 7) {
    case 1:
        mode = QStringLiteral("STD");
        break;
    case 2:
        mode = QStringLiteral("LP");
        break;
    case 4:
        mode = QStringLiteral("XLP");
        break;
    default:
        break;
    }
    rows << Row(QStringLiteral("RF Mode:"), mode);
    if (version >= 0x210) {
        const uint8_t flags = m[10];
        // Bit 4 wins over bit 1: flags = 0x12 shows No, 0x02 UART, 0x00 SPI.
        rows << Row(QStringLiteral("KRO interface:"), Bit(flags, 4)   ? QStringLiteral("No")
                                                      : Bit(flags, 1) ? QStringLiteral("UART")
                                                                      : QStringLiteral("SPI"));
        const bool enabled = Bit(SetupIDE.Config.KSMDataF[5], 0);
        TKSMInfoRow handler = Row(QStringLiteral("Custom KRO Handler detected:"));
        // Compares the module's flag that a handler is present with the configuration bit that
        // enables it. The picture and the hint are added only where the two disagree.
        if (Bit(flags, 2)) {
            handler.Value = QStringLiteral("<html>Yes");
            if (!enabled) {
                handler.Value += QStringLiteral(" <img src=\"49\">");
                handler.Hint = QStringLiteral("Custom KRO Handler uploaded but not enabled.");
            }
        } else {
            handler.Value = QStringLiteral("<html>No");
            if (enabled) {
                handler.Value += QStringLiteral(" <img src=\"48\">");
                handler.Hint = QStringLiteral("Custom KRO Handler enabled but not uploaded.");
            }
        }
        rows << handler;
    }
    rows << Separator() << TRModule(e) << Separator() << TRConfiguration(e) << Separator();
    TKSMInfoRow hwp = Group(QStringLiteral("HWP"), 41, true);
    TKSMInfoRow user = Row(QStringLiteral("User Peripheral and ORVA Standard Peripherals"));
    user.Group = true;
    user.Expanded = false;
    user.Span = true;
    user.Children << Row(QStringLiteral("Undetectable by RAKT"), QString(),
                         QStringLiteral("KSM does not execute Custom KRO Handler code."));
    hwp.Children << user;
    rows << hwp;
    if (HasPeripheral(0) || HasPeripheral(1))
        rows << Separator() << NetworkInformation(e);
    return rows;
}

// Captions are compared exactly, so they must stay equal to the texts given to Group; one changed
// on a single side gets nullptr and loses its flag. The pointer leads into e and is valid only as
// long as e is.
bool* KSMExpandFlag(TExpandKSM& e, const QString& caption) {
    if (caption == QLatin1String("TR Module"))
        return &e.TR;
    if (caption == QLatin1String("OS"))
        return &e.OS;
    if (caption == QLatin1String("HWP"))
        return &e.HWPeripheral;
    if (caption == QLatin1String("TR Configuration"))
        return &e.CNFG;
    if (caption == QLatin1String("Embedded peripherals"))
        return &e.STDPeripheral;
    if (caption == QLatin1String("Network Information"))
        return &e.NETinfo;
    if (caption == QLatin1String("RFPGM"))
        return &e.RFPGM;
    return nullptr;
}

TKSMNodeStatus KSMNodeStatus() {
    TKSMNodeStatus s;
    const bool coordinator = HasPeripheral(0), node = HasPeripheral(1);
    if (!coordinator && !node)
        return s;
    if (!node) {
        s.Image = 1;
        s.Hint = QStringLiteral("Coordinator");
        return s;
    }
    const auto& n = MeshKRO.KSMNodeInfo;
    const bool discovered = n[3] != 0, bonded = Bit(n[11], 0);
    // The order of the tests matters: a bonded, undiscovered node at address 254 fails the second
    // test and reaches the prebonded one, while at address 5 it stops at the second with state 2.
    int state = 5;
    QString hint = QStringLiteral("Node unbonded");
    if (discovered && bonded) {
        state = 3;
        hint = QStringLiteral("Node discovered");
    } else if (discovered || (bonded && n[0] != 254)) {
        state = 2;
        hint = QStringLiteral("Node bonded but not discovered");
    } else if (bonded) {
        state = 6;
        hint = QStringLiteral("Node prebonded");
    }
    if (coordinator) {
        // The mask below takes the 128 off again: (3 + 128) & 0x1F = 3. A coordinator that is also
        // a node thus gets the plain node's picture, and only the hint tells them apart.
        state += 128;
        hint = QStringLiteral("Coordinator && ") + hint;
    }
    s.Image = state & 0x1F;
    s.Hint = hint;
    return s;
}
