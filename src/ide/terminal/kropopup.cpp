/*
 * Builds the lists of predefined values offered for the header fields of a request. KROPopupItems
 * picks the list by target and appends header, value and manufacturer items in display order,
 * reading the protocol definition without changing it. The command list depends on the PNUM given
 * and is read only after PCmdPopupAvailable agrees. From version 0x300 on, standard peripherals
 * and manufacturers get groups of their own.
 */
#include "ide/terminal/kropopup.h"

#include "common/kro.h"

QString PopupHeaderText(int kind) {
    switch (kind) {
    case 1:
        return QStringLiteral("Predefined Addresses");
    case 2:
        return QStringLiteral("Predefined Peripherals");
    case 3:
        return QStringLiteral("Predefined Commands");
    case 4:
        return QStringLiteral("Predefined HWP");
    case 10:
        return QStringLiteral("ORVA Alliance");
    case 11:
        return QStringLiteral("ORVA Standard Peripherals");
    default:
        return QString();
    }
}

int32_t ProductHWPID(int32_t manufacturer, int32_t product) {
    // The product key starts at bit 12 for an odd manufacturer key and at bit 10 for an even one:
    // manufacturer 1 with product 2 gives 8193, manufacturer 2 with product 3 gives 3074.
    return manufacturer & 1 ? (product << 12) + manufacturer : (product << 10) + manufacturer;
}

bool PCmdPopupAvailable(const TKRO& kro, int pnum) {
    const auto p = kro.DefinedPeripheral.PNum.constFind(pnum);
    if (pnum < 0 || p == kro.DefinedPeripheral.PNum.constEnd())
        return false;
    // PerType indexes the command table, so it must lie within 0 to 255, and the entry must hold a
    // list before KROPopupItems may dereference it.
    const int type = p->PerType;
    return type >= 0 && type < 256 && kro.DefinedPeripheral.PCmd[size_t(type)].has_value();
}

QList<TKROPopupItem> KROPopupItems(const TKRO& kro, int target, uint16_t kroVersion, int pnum, int nadr) {
    QList<TKROPopupItem> items;
    // The mask drops bit 7 of the version word, so 0x0380 compares as 0x0300 and counts as version
    // 3.
    const bool v3 = (kroVersion & 0xFF7F) >= 0x300;
    const auto header = [&items](int kind) {
        TKROPopupItem h;
        h.Type = TKROPopupItem::Header;
        h.Kind = kind;
        items << h;
    };
    const auto value = [&items](const QString& name, int32_t v) {
        TKROPopupItem i;
        i.Name = name;
        i.Value = v;
        items << i;
    };
    const TPeripheral& p = kro.DefinedPeripheral;
    switch (target) {
    case 0:
        header(1);
        for (const TPValIndex& a : p.NAdr)
            value(a.Name, a.Value);
        break;
    case 1: {
        header(2);
        const auto standard = [&kro](int32_t n) {
            return kro.DefinedPeripheralORVAAType.contains(uint8_t(n));
        };
        for (auto it = p.PNum.constBegin(); it != p.PNum.constEnd(); ++it) {
            if (it->PerType == 0 || (v3 && standard(it.key())))
                continue;
            // The separator stands directly before these two entries and is added only when the
            // entry itself is listed in this group.
            if (it.key() == 0x20 || it.key() == 0xFF)
                header(0);
            value(it->Name, it.key());
        }
        if (v3) {
            header(11);
            for (auto it = p.PNum.constBegin(); it != p.PNum.constEnd(); ++it)
                if (it->PerType != 0 && standard(it.key()))
                    value(it->Name, it.key());
        }
        break;
    }
    case 2: {
        header(3);
        if (!PCmdPopupAvailable(kro, pnum))
            break;
        const int type = p.PNum.value(pnum).PerType;
        const QMap<int32_t, TPVal>& commands = *p.PCmd[size_t(type)];
        for (auto it = commands.constBegin(); it != commands.constEnd(); ++it) {
            // This command is withheld for the two addresses; an NADR field without a value, -1,
            // keeps it.
            if (type == 3 && it.key() == 4 && (nadr == 0 || nadr == 0xFC))
                continue;
            // Of the peripheral-information commands only the first block and the enumeration
            // are offered.
            if (type == 255 && it.key() != 0 && it.key() != 0x3F)
                continue;
            value(it->Name, it.key());
        }
        break;
    }
    case 3:
        header(4);
        for (auto it = kro.DefinedHWProfile.constBegin(); it != kro.DefinedHWProfile.constEnd(); ++it)
            value(it.value(), it.key());
        if (v3) {
            header(10);
            for (auto it = kro.DefinedManufaktur.constBegin(); it != kro.DefinedManufaktur.constEnd(); ++it) {
                TKROPopupItem m;
                m.Type = TKROPopupItem::Manufacturer;
                m.Name = it->Name;
                m.Value = it.key();
                for (auto pr = it->Product.constBegin(); pr != it->Product.constEnd(); ++pr)
                    m.Products << qMakePair(pr.key(), pr.value());
                items << m;
            }
        }
        break;
    default:
        break;
    }
    return items;
}
