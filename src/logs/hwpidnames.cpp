#include "logs/hwpidnames.h"

#include "state/setupide.h"

namespace {

bool Uncertified(uint16_t hwpid) {
    return (hwpid & 0x000F) == 0x000F;
}

// Odd ids carry a 12-bit maker code and a 4-bit product; even ids a 10-bit maker code (bit 0
// clear) and a 6-bit product.
const TManufakture* Manufacturer(uint16_t hwpid) {
    const int32_t key = (hwpid & 1) ? (hwpid & 0x0FFF) : (hwpid & 0x03FE);
    const auto& makers = SetupIDE.KRO.DefinedManufaktur;
    const auto it = makers.constFind(key);
    return it == makers.constEnd() ? nullptr : &*it;
}

} // namespace

QString GetManufacturerName(uint16_t hwpid, bool dashForUncertified) {
    if (hwpid == 0)
        return QStringLiteral("-");
    if (Uncertified(hwpid))
        return dashForUncertified ? QStringLiteral("-") : QString();
    const TManufakture* m = Manufacturer(hwpid);
    return m ? m->Name : QStringLiteral("Unknown");
}

QString GetProductName(uint16_t hwpid) {
    if (hwpid == 0)
        return QStringLiteral("-");
    if (Uncertified(hwpid))
        return QStringLiteral("Non-certified");
    const TManufakture* m = Manufacturer(hwpid);
    if (!m)
        return QStringLiteral("Unknown");
    const int32_t product = (hwpid & 1) ? (hwpid >> 12) : (hwpid >> 10);
    return m->Product.value(product, QStringLiteral("Unknown"));
}
