/*
 * Builds display texts by looking numbers up in the protocol definition, SetupIDE.KRO. Defined
 * finds a peripheral and Quantity a quantity inside it; both return nullptr for an unknown number,
 * which the public functions turn into a fallback such as "unknown" or "?". These pointers lead
 * into the definition's own tables, so they are used at once and not kept.
 */
#include "network/peripheraltexts.h"

#include "state/setupide.h"

namespace {

const TPValIndex* Defined(uint8_t pnum) {
    const auto& table = SetupIDE.KRO.DefinedPeripheral.PNum;
    const auto it = table.constFind(pnum);
    return it == table.constEnd() ? nullptr : &*it;
}

const TVTVal* Quantity(uint8_t pnum, int32_t quantity) {
    const TPValIndex* p = Defined(pnum);
    if (!p)
        return nullptr;
    const auto it = p->ValueType.constFind(quantity);
    return it == p->ValueType.constEnd() ? nullptr : &*it;
}

QString Binary8(uint8_t value) {
    return QStringLiteral("%1").arg(value, 8, 2, QLatin1Char('0'));
}

} // namespace

// 0x0382 gives "3.02 (demo)": the high byte is printed as hex, the low seven bits as two hex
// digits, and bit 7 only adds the suffix.
QString KROVersionToStr(uint16_t version) {
    return QString::asprintf("%X.%.2X", version >> 8, version & 0x7F) +
           ((version & 0x80) ? QStringLiteral(" (demo)") : QString());
}

QString GetNodePeripheralText(const OrvNetMap::TPeripheral& p) {
    const TPValIndex* d = Defined(p.Number);
    if (!d)
        return QString::asprintf("[%.2X] ", p.Number) + QStringLiteral("unknown");
    return QString::asprintf("[%.2X] ", uint8_t(d->Value)) + d->Name;
}

QString GetPeripheralTypeText(const OrvNetMap::TPeripheral& p) {
    const TKRO& kro = SetupIDE.KRO;
    const QString extended = kro.DefinedPeripheralExtendedType.value(p.ExtType);
    const auto type = kro.DefinedPeripheralType.constFind(p.PerType);
    if (type == kro.DefinedPeripheralType.constEnd())
        return QStringLiteral("(unknown) ") + extended;
    QString text = QStringLiteral("(") + *type + QStringLiteral(") ");
    // The parameter captions come from the response list of the type's command 0x3F; without that
    // command only the type and extended names appear.
    const auto& commands = kro.DefinedPeripheral.PCmd[p.PerType];
    const TPVal* enumeration = nullptr;
    if (commands) {
        const auto it = commands->constFind(0x3F);
        if (it != commands->constEnd())
            enumeration = &*it;
    }
    // More than three entries are needed because r[2] captions Par1 and r[3] captions Par2.
    if (enumeration && enumeration->Response && enumeration->Response->size() > 3) {
        const QStringList& r = *enumeration->Response;
        const QString notUsed = QStringLiteral("not used");
        if (p.PerType == 3) {
            // Par2 is the high byte, so Par1 = 0xC8 and Par2 = 0x08 print as 08C8.
            text += QString::asprintf("KRO Build=%.2X%.2X, ", p.Par2, p.Par1);
        } else if (p.PerType == 9) {
            // Shown as bits: Par1 = 5 gives 00000101.
            text += r[2] + u'=' + Binary8(p.Par1) + QStringLiteral(", ");
        } else {
            if (r[2] != notUsed)
                text += r[2] + u'=' + QString::number(p.Par1) + QStringLiteral(", ");
            if (r[3] != notUsed)
                text += r[3] + u'=' + QString::number(p.Par2) + QStringLiteral(", ");
        }
    }
    return text + extended;
}

QString GetQuantityName(uint8_t pnum, int32_t quantity) {
    const TVTVal* q = Quantity(pnum, quantity);
    return q ? q->Name : QStringLiteral("Unknown");
}

QString GetQuantityShortName(uint8_t pnum, int32_t quantity) {
    const TVTVal* q = Quantity(pnum, quantity);
    return q ? q->ShortName : QStringLiteral("?");
}
