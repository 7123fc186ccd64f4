/*
 * Turns raw values of standard peripherals into captions and readings, as HTML or plain text. The
 * peripheral is looked up by its number in the definitions held by SetupIDE, then the quantity by
 * its data byte; FRC status codes are answered before that lookup, and otherwise a missing
 * definition gives an empty string. A reading comes from the quantity's formula, is rounded and
 * gets its units.
 */
#include "logs/quantityformat.h"

#include "logs/quantityexpression.h"
#include "state/setupide.h"

#include <cmath>

namespace {

const QString kIndent = QStringLiteral("<ind width=70 pos=abs>");
const QString kRed = QStringLiteral("<FONT color=\"#CA0211\">");

// The result points into the settings' own table, so it must not be kept across a change of the
// definitions. Null for an unknown number.
const TPValIndex* Peripheral(uint8_t pnum) {
    const auto& table = SetupIDE.KRO.DefinedPeripheral.PNum;
    const auto it = table.constFind(pnum);
    return it == table.constEnd() ? nullptr : &*it;
}

// The closing FONT tag is fixed here, so colorTag has to be an opening FONT tag.
QString IndexedName(const TPValIndex& p, uint8_t index, const QString& colorTag) {
    return colorTag + p.IndexName + QStringLiteral("[%1]</FONT> ").arg(index);
}

// A value shows at most eight significant digits, padded with zeros to the quantity's decimals. One
// with more than eight digits before the point (only a definition of a quantity wider than the
// standard ones can make it) keeps them all rather than turning into an exponent.
QString FixedPrecision8(double v, int decimals) {
    // Example: 1234.56789 with 6 decimals has 4 whole digits, so 4 decimals are kept; it is
    // rounded to 1234.5679 and printed as 1234.567900.
    constexpr int kPrecision = 8;
    if (v != 0 && std::isfinite(v)) {
        const int wholeDigits = int(std::floor(std::log10(std::fabs(v)))) + 1;
        const int kept = kPrecision - wholeDigits;
        if (wholeDigits <= kPrecision && kept < decimals) {
            const double scale = std::pow(10.0, kept);
            v = std::round(v * scale) / scale;
        }
    }
    return QString::number(v, 'f', decimals);
}

} // namespace

QString FormatQuantityItem(uint8_t pnum, uint8_t dataByte, uint8_t index, bool withHeader,
                           const QString& colorTag) {
    const TPValIndex* p = Peripheral(pnum);
    if (!p || p->ValueType.isEmpty() || !p->ValueType.contains(dataByte))
        return QString();
    // The bold tag stays open in head; each return that uses head closes it.
    const QString head =
        QStringLiteral("<B>") + IndexedName(*p, index, colorTag) + p->ValueType.value(dataByte).Name;
    if (withHeader)
        return head + QStringLiteral("</B>");
    if (index == 0xFF)
        return QString();
    if (pnum == 0x5E)
        return head + QStringLiteral("</B>");
    // Here the data byte is itself the reading, so it is passed both as the quantity and as the
    // raw value. The name is already in head, hence withName is false.
    if (pnum == 0x4B || pnum == 0x71)
        return head + u' ' +
               FormatQuantityValue(pnum, dataByte, index, true, qkPlain, false, dataByte, colorTag) +
               QStringLiteral("</B>");
    return QString();
}

QString FormatQuantityValue(uint8_t pnum, uint8_t quantity, uint8_t index, bool html, uint8_t frcKind,
                            bool withName, int64_t raw, const QString& colorTag) {
    const bool frc = frcKind == qkFRC1B || frcKind == qkFRC2B;
    // Raw values 0 to 3 of an FRC reading are status codes, not measurements, so they must be
    // caught before the formula sees them. In HTML, 0 and 2 are shown in red.
    if (frc && raw >= 0 && raw <= 3) {
        static const char* const texts[] = {"No FRC response", "FRC not implemented", "Sensor error",
                                            "Reserved"};
        const QString text = QString::fromLatin1(texts[raw]);
        if (!html)
            return text;
        return kIndent + ((raw == 0 || raw == 2) ? kRed + text + QStringLiteral("</FONT>") : text);
    }
    const TPValIndex* p = Peripheral(pnum);
    if (!p || !p->ValueType.contains(quantity))
        return QString();
    const TVTVal& q = p->ValueType[quantity];
    const QString& expression = frcKind == qkFRC1B   ? q.ExpressionFRC1B
                                : frcKind == qkFRC2B ? q.ExpressionFRC2B
                                                     : q.Expression;
    if (expression.isEmpty())
        return QString();

    // An Error of 0 means that the quantity has no error value, so a raw 0 is still evaluated. A
    // match skips the formula.
    const bool error = q.Error != 0 && q.Error == double(raw);
    // An FRC value keeps its column in the HTML views even when its formula cannot be read.
    QString out = frc && html ? kIndent : QString();
    QString value;
    if (!error) {
        const auto v = EvaluateQuantityExpression(expression, double(raw));
        if (!v)
            return out;
        value = FixedPrecision8(*v, q.Decimal) + u' ' + q.Units;
    }
    if (!html)
        return error ? QStringLiteral("Error") : value;
    out += QStringLiteral("<B>");
    if (withName)
        out += IndexedName(*p, index, colorTag);
    out += error ? kRed + QStringLiteral("Error</FONT>") : value;
    return out + QStringLiteral("</B>");
}
