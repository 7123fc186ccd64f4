/*
 * Turns the numeric fields of logged packets into display text: formatted values, names looked up
 * in the tables of SetupIDE.KRO, and colour tags by packet kind. Lookups change nothing and fall
 * back to "Unknown" or an empty string instead of failing. The current project's protocol version
 * decides how hardware profiles and error codes are read, so the same number can get another name
 * under another project.
 */
#include "logs/packetfields.h"

#include "common/htmltext.h"
#include "logs/hwpidnames.h"
#include "logs/logterminaltable.h"
#include "state/project.h"
#include "state/setupide.h"

namespace {

// Protocol version 3 or newer; bit 7 marks a demonstration build.
bool Version3() {
    // Without a project this is false, so the rules for older versions apply.
    return CurrentProject && (CurrentProject->Terminal.KROVersion & 0xFF7F) >= 0x300;
}

const TKRO& Kro() {
    return SetupIDE.KRO;
}

} // namespace

QString ValueToViewStr(int32_t value, Tview view, uint8_t digits, bool html) {
    switch (view) {
    case vHEX:
        // Digits is a minimum width: 10 with two digits gives "0A", while -1 is shown as unsigned,
        // "FFFFFFFF", whatever the width.
        return QStringLiteral("%1").arg(uint32_t(value), digits, 16, QLatin1Char('0')).toUpper();
    case vDEC:
        // Four hex digits reach 65535 and so need five decimal places; any other width gets three,
        // enough for 255.
        return QString::asprintf(digits == 4 ? "%.5d" : "%.3d", value);
    case vChr: {
        if (value < 0x20 || value > 0x7E)
            return QStringLiteral(".");
        if (html)
            return TerminalCharToHTML(QChar(value));
        return QString(QChar(value));
    }
    case vBin:
        // Only the low byte is shown: 0x105 gives "00000101".
        return QStringLiteral("%1").arg(uint32_t(value) & 0xFF, 8, 2, QLatin1Char('0'));
    }
    return QString();
}

QString ConvertValueText(const QString& text, bool toDecimal, uint8_t width) {
    // Width counts hex digits. Any other width returns before the text is parsed, so even bad text
    // does not throw then.
    if (width != 2 && width != 4)
        return QString();
    bool ok = false;
    const QString t = text.trimmed();
    if (toDecimal) {
        // Base 16 parsing would accept a "0x" prefix, so the next test refuses it explicitly. "0A"
        // with width 2 gives "010".
        const qlonglong v = t.toLongLong(&ok, 16);
        if (!ok || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            throw TConvertError("'" + text.toStdString() + "' is not a valid integer value");
        return QString::asprintf(width == 2 ? "%.3lld" : "%.5lld", v);
    }
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        throw TConvertError("'" + text.toStdString() + "' is not a valid integer value");
    // Width pads but does not cut: "300" with width 2 gives "12C".
    return QStringLiteral("%1").arg(qulonglong(v), width, 16, QLatin1Char('0')).toUpper();
}

QString GetNAdrName(uint16_t address, bool withNumber) {
    const TPeripheral& p = Kro().DefinedPeripheral;
    if (p.NAdr.isEmpty())
        return QStringLiteral("Unknown");
    // Named addresses are counted in one byte: at most 255 of them are looked at.
    const qsizetype count = qMin<qsizetype>(p.NAdr.size(), 255);
    for (qsizetype i = 0; i < count; ++i)
        if (p.NAdr[i].Value == address)
            return p.NAdr[i].Name;
    // Reached only when no single address matched, so an exact name wins over the range; both ends
    // of the range belong to it.
    if (p.NAdrOther.Min <= address && address <= p.NAdrOther.Max)
        return withNumber ? p.NAdrOther.Name + u' ' + QString::number(address) : p.NAdrOther.Name;
    return QStringLiteral("Unknown");
}

QString GetPNumName(int32_t pnum) {
    const auto& table = Kro().DefinedPeripheral.PNum;
    // Only the low byte selects the entry: 0x120 finds the one for 0x20.
    const auto it = table.constFind(pnum & 0xFF);
    return it == table.constEnd() ? QStringLiteral("Unknown") : it->Name;
}

QString GetPCmdName(int32_t pnum, uint8_t command) {
    const TPeripheral& p = Kro().DefinedPeripheral;
    const auto it = p.PNum.constFind(pnum & 0xFF);
    if (it == p.PNum.constEnd())
        return QStringLiteral("Unknown");
    // Commands are kept per peripheral type, not per number, so peripherals of one type share a
    // table; a type may have none.
    const auto& commands = p.PCmd[it->PerType & 0xFF];
    if (!commands)
        return QStringLiteral("Unknown");
    const auto cmd = commands->constFind(command);
    return cmd == commands->constEnd() ? QStringLiteral("Unknown") : cmd->Name;
}

QString GetHWPIDName(uint16_t hwpid) {
    if (!Kro().Loaded)
        return QString();
    QString name = QStringLiteral("Unknown");
    const auto it = Kro().DefinedHWProfile.constFind(hwpid);
    // A profile defined in the tables wins over the name composed from manufacturer and product.
    if (it != Kro().DefinedHWProfile.constEnd()) {
        name = *it;
    } else if (Version3()) {
        const QString maker = GetManufacturerName(hwpid, false);
        name = maker + (maker.isEmpty() ? QString() : QStringLiteral(", ")) + GetProductName(hwpid);
    }
    return QStringLiteral("( ") + name + QStringLiteral(" )");
}

QString GetErrorCodeName(uint8_t code) {
    if (!Kro().Loaded)
        return QString();
    const bool v3 = Version3();
    // From version 3 on only the low six bits name the error: 0xA1 is looked up as 0x21, and falls
    // in the user range if it has no name. Older versions look up 0xA1 itself.
    const int key = v3 ? (code & 0x3F) : code;
    const auto it = Kro().DefinedErrorCode.constFind(key);
    if (it != Kro().DefinedErrorCode.constEnd())
        return QStringLiteral("( ") + *it + QStringLiteral(" )");
    const bool user = v3 ? (key >= 0x20 && key <= 0x3F) : (key >= 0x80 && key <= 0xFE);
    return user ? QStringLiteral("(  User error code )") : QStringLiteral("(  Unknown error code )");
}

QString RecordColorTag(const TData& record) {
    switch (record.KROPacket) {
    case kroConfirm:
        return QStringLiteral("<FONT color=\"#997a00\">");
    case kroRequest:
        return QStringLiteral("<FONT color=\"#02468A\">");
    case kroNotifi:
        return QStringLiteral("<FONT color=\"#0099cc\">");
    case kroResponse:
        return QStringLiteral("<FONT color=\"#018B1A\">");
    case kroAsync:
        return QStringLiteral("<FONT color=\"#C71585\">");
    default:
        // Other kinds are coloured by direction: received like a response, sent like a request.
        return record.RX_TX ? QStringLiteral("<FONT color=\"#018B1A\">")
                            : QStringLiteral("<FONT color=\"#02468A\">");
    }
}

QString RecordColorTag(int32_t index) {
    return RecordColorTag(LogTerminalData(index));
}

uint8_t KROPacketTag(uint8_t kind) {
    // Bit 7 is ignored, so a kind gets the same tag with or without it.
    switch (kind & 0x7F) {
    case kroConfirm:
        return 4;
    case kroRequest:
        return 3;
    case kroNotifi:
        return 2;
    case kroResponse:
        return 1;
    case kroAsync:
        return 5;
    default:
        return 0;
    }
}
