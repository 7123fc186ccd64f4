/*
 * Turns a node's stored record into the tree of captions, values and hints shown as its details,
 * without sending a request. NodeInfoTree adds the protocol-dependent lines and the HWP branch
 * first and the TR Configuration branch last, then spreads the peripherals over groups in these
 * two branches. Branches take their open or closed state from a TExpand through ExpandFlagOf,
 * which finds the flag by caption, so renaming a branch caption also means changing the text
 * compared there.
 */
#include "network/nodeinfotree.h"
#include "common/texthelpers.h"

#include "common/displaynames.h"
#include "logs/hwpidnames.h"
#include "network/noderecord.h"
#include "network/peripheraltexts.h"
#include "state/setupide.h"

#include <algorithm>

namespace {

// The standard sensor: its enumeration data list the quantity of each sensor.
constexpr uint8_t StandardSensor = 0x5E;
// A peripheral number below this is one of the operating system's own.
constexpr uint8_t FirstUserPeripheral = 0x20;
// Picture indexes of the handler warnings.
constexpr int ImageHandlerNotEnabled = 49;
constexpr int ImageHandlerNotUploaded = 48;

QString OnOff(bool on) {
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

// Bits count from 0 at the low end: for 0x12, bits 1 and 4 are true and bit 0 is false.
bool Bit(uint8_t byte, int bit) {
    return (byte >> bit) & 1;
}

TNodeInfoItem Line(const QString& text, const QString& value = QString(), const QString& hint = QString()) {
    TNodeInfoItem item;
    item.Text = text;
    item.Value = value;
    item.Hint = hint;
    return item;
}

TNodeInfoItem Branch(const QString& text, int level, const TExpand& expand) {
    TNodeInfoItem item = Line(text);
    // ExpandFlagOf needs a changeable TExpand, so it works on a local copy; the pointer it returns
    // points into that copy and is read before the copy goes away. A caption without a flag leaves
    // Expanded at the item's default.
    TExpand e = expand;
    if (const bool* kept = ExpandFlagOf(e, text, level))
        item.Expanded = *kept;
    return item;
}

// The quantities of a standard peripheral from its enumeration data: the sensor lists the quantity
// of each sensor, the others give their count in the first byte.
void AddQuantities(TNodeInfoItem& line, const OrvNetMap::TPeripheral& p) {
    constexpr int MaxIndexes = 32;
    if (p.Number == StandardSensor) {
        if (p.Data.isEmpty()) {
            line.Children << Line(
                QStringLiteral("<html><FONT color=\"#D20000\">Error: ORVAA standard sensor expected "));
            return;
        }
        // Each data byte is a quantity number: bytes 05 07 give line [0] for quantity 5 and line
        // [1] for quantity 7. Bytes after the 32nd are not listed.
        for (int i = 0; i < std::min<int>(int(p.Data.size()), MaxIndexes); ++i)
            line.Children << Line(QStringLiteral("[%1]").arg(i),
                                  GetQuantityName(p.Number, uint8_t(p.Data[i])));
        return;
    }
    if (p.Data.isEmpty())
        return;
    // A first byte of 3 gives lines [0] to [2], and 200 is cut to 32. The cast to uint8_t keeps a
    // byte above 127 from becoming a negative count.
    const int count = std::min<int>(uint8_t(p.Data[0]), MaxIndexes);
    for (int i = 0; i < count; ++i)
        line.Children << Line(QStringLiteral("[%1]").arg(i), GetQuantityName(p.Number, i));
}

TNodeInfoItem TRConfiguration(const TMeshNode& n, const TExpand& expand) {
    const auto& c = n.TRConfig;
    // These are bytes 39 and 43 of TRConfig, so the array must reach at least that far.
    const uint8_t second7 = c[32 + 7], second11 = c[32 + 11];
    // Both tests exclude the version they are named after: os35 is false for 0x35 and true from
    // 0x36 on, and os36 is true from 0x37 on.
    const bool os35 = n.OSVersion > 0x35, os36 = n.OSVersion > 0x36;
    TNodeInfoItem config = Branch(QStringLiteral("TR Configuration"), 0, expand);

    TNodeInfoItem os = Branch(QStringLiteral("OS"), 1, expand);
    os.Children << Line(QStringLiteral("RF Band:"), RFBandToStr(second11 & 3, true))
                << Line(QStringLiteral("RF Channel A:"), QString::number(c[17]))
                << Line(QStringLiteral("RF Channel B:"), QString::number(c[18]))
                << Line(QStringLiteral("Thermometer:"), OnOff(Bit(second11, 4)))
                << Line(QStringLiteral("External EEPROM:"), OnOff(Bit(second11, 5) || Bit(second11, 6)));
    // With second7 at 0x53 (bits 0, 1, 4 and 6) the reset and one-minute lines read On and the MCU
    // pin line Off. Dual Channel reads On because bits 0 and 1 are both set; one of them alone
    // gives Off.
    TNodeInfoItem rfpgm = Line(QStringLiteral("RFPGM"));
    rfpgm.Children << Line(QStringLiteral("Enable after reset:"), OnOff(Bit(second7, 4)))
                   << Line(QStringLiteral("Termination after ~1 minute:"), OnOff(Bit(second7, 6)))
                   << Line(QStringLiteral("Termination by MCU pin:"), OnOff(Bit(second7, 7)))
                   << Line(QStringLiteral("Dual Channel:"), OnOff(Bit(second7, 0) && Bit(second7, 1)));
    if (os35)
        rfpgm.Children << Line(QStringLiteral("LP Mode:"), OnOff(Bit(second7, 2)));
    // The append copies rfpgm, so its optional LP line has to be added before this.
    os.Children << rfpgm;

    TNodeInfoItem hwp = Branch(QStringLiteral("HWP"), 1, expand);
    hwp.Children << Line(QStringLiteral("RF Channel 2nd Network:"), QString::number(c[6]));
    if (os36)
        hwp.Children << Line(QStringLiteral("Alternative KSM channel:"), QString::number(c[12]));
    hwp.Children << Line(QStringLiteral("Tx Power:"), QString::number(c[8]))
                 << Line(QStringLiteral("Rx Filter:"), QString::number(c[9]));
    if (os35)
        hwp.Children << Line(QStringLiteral("LP RX timeout:"), QString::number(c[10]));
    hwp.Children << Line(QStringLiteral("UART Interface Baud Rate:"), BaudRateToStr(c[11]))
                 << Line(QStringLiteral("Custom KRO Handler:"), OnOff(Bit(c[5], 0)))
                 << Line(QStringLiteral("Node KRO Interface:"), OnOff(Bit(c[5], 1)));
    if (os35)
        hwp.Children << Line(QStringLiteral("IO Setup:"), OnOff(Bit(c[5], 4)));
    // Routing is the one inverted flag here: a set bit 3 of c[5] shows Off.
    hwp.Children << Line(QStringLiteral("Autoexec:"), OnOff(Bit(c[5], 2)))
                 << Line(QStringLiteral("Routing:"),
                         Bit(c[5], 3) ? QStringLiteral("Off") : QStringLiteral("On"));
    if (os35)
        hwp.Children << Line(QStringLiteral("Allow peer-to-peer:"), OnOff(Bit(c[5], 5)));

    config.Children << os << hwp;
    return config;
}

} // namespace

// The result points into e, so a caller can read or change the flag while e lives; it is null for
// captions without a flag, such as RFPGM. One trailing colon is ignored, which lets "ID:" match
// "ID".
bool* ExpandFlagOf(TExpand& e, const QString& caption, int level) {
    QString text = caption.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    if (text == QLatin1String("TR Configuration"))
        return &e.Config;
    if (text == QLatin1String("OS"))
        return &e.Config_OS;
    // Two branches carry this caption, and only the level tells them apart: level 1 lies inside TR
    // Configuration, while the other is a top-level branch.
    if (text == QLatin1String("HWP"))
        return level == 1 ? &e.Config_HWP : &e.HWP;
    // The node's own (embedded) peripherals are its default ones.
    if (text == QLatin1String("Default Peripherals") || text == QLatin1String("Embedded peripherals"))
        return &e.Config_DefPer;
    if (text == QLatin1String("ID"))
        return &e.HWP_ID;
    if (text == QLatin1String("ORVA Standard Peripherals"))
        return &e.HWP_StdPer;
    if (text == QLatin1String("User Peripherals"))
        return &e.HWP_UserPer;
    return nullptr;
}

TNodeInfoTree NodeInfoTree(const TMeshNode& n, const TExpand& expand) {
    TNodeInfoTree tree;
    tree.Current = n.StatePeripherals == vsLast;
    // Clearing bit 7 keeps the demo flag out of the comparisons: 0x0290 counts as 0x0210, and
    // 0x0180 as 0x0100, which gets no version line.
    const uint16_t protocol = n.KROVersion & 0xFF7F;

    if (protocol > 0x100) {
        tree.Items << Line(QStringLiteral("KRO version:"),
                           WordVersionToStr(n.KROVersion, 127) +
                               ((n.KROVersion & 0x80) ? QStringLiteral(" D") : QString()));
        QString mode;
        // Just one of the three bits may be set for a mode to be named; 0 or a mix such as 3 shows
        // "-".
        switch (n.EnumFlags & 7) {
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
            mode = QStringLiteral("-");
            break;
        }
        tree.Items << Line(QStringLiteral("RF Mode:"), mode);
    }

    // Positions are kept instead of pointers because hwp is copied into the tree later and
    // appending may move items; -1 means that the group does not exist.
    int stdGroup = -1, userGroup = -1; // positions within the HWP branch
    int hwpAt = -1;
    if (protocol >= 0x210) {
        // Bit 4 is tested first and wins over bit 1: flags 0x12 show No, 0x02 UART and 0x00 SPI.
        const QString interface = Bit(n.OSFlags, 4)   ? QStringLiteral("No")
                                  : Bit(n.OSFlags, 1) ? QStringLiteral("UART")
                                                      : QStringLiteral("SPI");
        tree.Items << Line(QStringLiteral("KRO interface:"), interface);
        // OSFlags bit 2 tells whether a handler is uploaded and TRConfig bit 0 of byte 5 whether
        // it is enabled; the picture and the hint appear only when the two disagree.
        const bool handlerEnabled = Bit(n.TRConfig[5], 0);
        TNodeInfoItem handler = Line(QStringLiteral("Custom KRO Handler detected:"));
        if (Bit(n.OSFlags, 2)) {
            handler.Value = QStringLiteral("<html>Yes");
            if (!handlerEnabled) {
                handler.Value += QStringLiteral(" <img src=\"%1\">").arg(ImageHandlerNotEnabled);
                handler.Hint = QStringLiteral("Custom KRO Handler uploaded but not enabled.");
            }
        } else {
            handler.Value = QStringLiteral("<html>No");
            if (handlerEnabled) {
                handler.Value += QStringLiteral(" <img src=\"%1\">").arg(ImageHandlerNotUploaded);
                handler.Hint = QStringLiteral("Custom KRO Handler enabled but not uploaded.");
            }
        }
        tree.Items << handler;

        TNodeInfoItem hwp = Branch(QStringLiteral("HWP"), 0, expand);
        TNodeInfoItem id = Branch(QStringLiteral("ID:"), 1, expand);
        id.Value = UpperHex(n.HWPID);
        if (protocol >= 0x300)
            id.Children << Line(QStringLiteral("Manufacturer:"), GetManufacturerName(n.HWPID, true))
                        << Line(QStringLiteral("Product:"), GetProductName(n.HWPID));
        hwp.Children << id
                     << Line(QStringLiteral("Version:"),
                             n.HWPID == 0 ? QStringLiteral("-") : WordVersionToStr(n.HWPIDVersion, 255));
        if (n.StdPeripherals != 0) {
            stdGroup = int(hwp.Children.size());
            hwp.Children << Branch(QStringLiteral("ORVA Standard Peripherals"), 1, expand);
        }
        if (n.UserPeripherals != 0) {
            userGroup = int(hwp.Children.size());
            hwp.Children << Branch(QStringLiteral("User Peripherals"), 1, expand);
        }
        // Taken before the append, the size equals the index hwp is about to get.
        hwpAt = int(tree.Items.size());
        tree.Items << hwp;
    }

    TNodeInfoItem config = TRConfiguration(n, expand);
    // Without peripheral data the Embedded peripherals branch is left out; an empty list still
    // gives an empty branch.
    if (n.Peripherals) {
        // The operating system's peripherals sit with the configuration that enables them.
        TNodeInfoItem embedded = Branch(QStringLiteral("Embedded peripherals"), 1, expand);
        for (const OrvNetMap::TPeripheral& p : *n.Peripherals) {
            TNodeInfoItem line = Line(GetNodePeripheralText(p), GetPeripheralTypeText(p));
            // From protocol 3.00 on the profile's peripherals are listed under the hardware profile.
            int group = -1;
            // At protocol 3.00 a standard peripheral goes to stdGroup, another number from 0x20 up
            // to userGroup, and a lower one stays embedded. A peripheral whose group was not
            // created keeps -1 and lands in the embedded branch too, so no entry is lost.
            if (protocol >= 0x300 && hwpAt >= 0) {
                if (IsStandardPeripheral(p.Number))
                    group = stdGroup;
                else if (p.Number >= FirstUserPeripheral)
                    group = userGroup;
            }
            // Quantities are added before the line is copied into its group; standard peripherals
            // listed as embedded, as below protocol 3.00, get none.
            if (group >= 0 && IsStandardPeripheral(p.Number))
                AddQuantities(line, p);
            if (group >= 0)
                tree.Items[hwpAt].Children[group].Children << line;
            else
                embedded.Children << line;
        }
        config.Children << embedded;
    }
    // The configuration is appended only now, after the embedded branch was added to it, since the
    // tree takes a copy.
    tree.Items << config;
    return tree;
}
