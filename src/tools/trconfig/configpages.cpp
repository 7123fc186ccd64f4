/*
 * Supplies the decisions behind the configuration editor's pages as free functions without
 * widgets. They hold no state: they take a configuration, an element ID or a typed text and return
 * a limit, a refusal, table rows or a cleaned string, and only the image rebuild changes the
 * configuration it is given. The refusal checks read the built E image and the list of pending
 * bytes, so both must be current when a check is made.
 */
#include "tools/trconfig/configpages.h"

#include "common/configimage.h"
#include "common/texthelpers.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMaxSelectiveBytes = 6;
constexpr int kMaxPasswordText = 254;

// Only the value 1 counts as set. Byte 0 stands for the Access password and byte 2 for the User
// key, the same two bytes the upload tests.
bool SecurityFlagSet(const TConfig& config) {
    return config.DataE[0] == 1 || config.DataE[2] == 1;
}

// Bit 7 of the low byte is masked out, so 0x0380 compares as 0x0300; 0x02FF becomes 0x027F and
// stays below protocol 3.
bool Protocol3(uint16_t kroVersion) {
    return (kroVersion & 0xFF7F) >= 0x300;
}

} // namespace

int BandChannelMaximum(int band) {
    switch (band) {
    case 0:
        return 67;
    case 1:
        return 255;
    case 2:
        return 16;
    default:
        return -1;
    }
}

bool IsBandChannel(int id) {
    return id == 16 || id == 33 || id == ConfigId::ChannelA || id == ConfigId::ChannelB;
}

// The order of the channels does not matter: 10 and 15 are too close (5), 10 and 16 are accepted
// (6).
bool ChannelSpacingTooSmall(int a, int b) {
    return std::abs(a - b) < kChannelSpacing;
}

// ID 33 is missing here although its maximum follows the band.
bool WarnsAboutChannelZero(int id) {
    return id == 16 || id == ConfigId::ChannelA || id == ConfigId::ChannelB;
}

// The mix with a security switch is tested before the count, so it wins when both apply. Six
// pending bytes still pass, the seventh is refused.
TChangeRefusal SelectiveChangeRefusal(const TConfig& config, uint16_t kroVersion) {
    const bool allowed = !Protocol3(kroVersion) || !SecurityFlagSet(config) || config.CfgKROByte.isEmpty();
    if (!allowed)
        return TChangeRefusal::CombineTabs;
    return config.CfgKROByte.size() > kMaxSelectiveBytes ? TChangeRefusal::MaxChanges : TChangeRefusal::None;
}

// Pending bytes are tested before the flags, so CombineTabs is reported when both apply. Below
// protocol 3 nothing is refused.
TChangeRefusal FrameCheckRefusal(const TConfig& config, uint16_t kroVersion) {
    if (!Protocol3(kroVersion))
        return TChangeRefusal::None;
    if (!config.CfgKROByte.isEmpty())
        return TChangeRefusal::CombineTabs;
    return SecurityFlagSet(config) ? TChangeRefusal::CombineSecurity : TChangeRefusal::None;
}

QString ChangeRefusalText(TChangeRefusal refusal) {
    switch (refusal) {
    case TChangeRefusal::MaxChanges:
        return QStringLiteral("Maximum allowed number of changes was achieved.\rPlease, perform the upload.");
    case TChangeRefusal::CombineTabs:
        return QStringLiteral(
            "It is not allowed to combine changes at OS or HWP tabs with changes at Security "
            "tab.\rPlease upload current changes and then continue with others.");
    case TChangeRefusal::CombineSecurity:
        return QStringLiteral("It is not allowed to combine change of Access Password and User Key "
                              "together.\rPlease upload current change and then continue with others.");
    case TChangeRefusal::None:
        break;
    }
    return QString();
}

QList<TChangeLogRow> ChangeLogRows(const TConfig& config) {
    QList<TChangeLogRow> rows;
    for (const TElementCnfg& e : config.Element) {
        if (!e.Modifi || e.ID == ConfigId::AccessPasswordFormat || e.ID == ConfigId::AccessPassword ||
            e.ID == ConfigId::UserKeyFormat || e.ID == ConfigId::UserKey)
            continue;
        TChangeLogRow row{e.GroupName, e.Name, QString()};
        if (e.ID == ConfigId::AccessPasswordOn || e.ID == ConfigId::UserKeyOn) {
            // The secret's text is in the element two IDs after its switch. A fixed row of
            // asterisks replaces it, so neither the text nor its length reaches the page.
            const auto secret = config.Element.constFind(e.ID + 2);
            row.Value = secret != config.Element.constEnd() && !secret->EditPwd_Value.isEmpty()
                            ? QStringLiteral("****************")
                            : QStringLiteral("Default");
        } else if (e.TypeV == ConfigBit) {
            row.Value = e.Bit_Value ? QStringLiteral("On") : QStringLiteral("Off");
        } else if (e.TypeV == ConfigBits) {
            // An index past the end of the list gives an empty text instead of a read outside it.
            row.Value = e.Bits_Value < e.Bits_Values.size() ? e.Bits_Values[e.Bits_Value] : QString();
        } else if (e.TypeV == ConfigByte) {
            row.Value = QString::number(e.Byte_Value);
        }
        rows.append(row);
    }
    return rows;
}

QList<TDataRow> DataPageRows(const TConfig& config, bool withE, bool prefixed) {
    QList<TDataRow> rows;
    // Byte 0 of the F image is left out: row 1 has the address 37C1 and row 29 has 37DD.
    for (int row = 1; row <= 29; ++row)
        rows.append(
            {(prefixed ? QStringLiteral("F:") : QString()) + UpperHex(0x37C0 + row, 4), config.DataF[row]});
    if (withE) {
        rows.append({QStringLiteral("E:F0D7"), config.DataE[kCfgRFPGMByte]});
        rows.append({QStringLiteral("E:F0DB"), config.DataE[kCfgRFBandByte]});
    }
    return rows;
}

void RebuildImagesKeepingModuleBits(TConfig& config, bool* restartNeeded) {
    // Both bytes are saved first because the rebuild writes the image they are in.
    const uint8_t rfpgm = config.DataE[kCfgRFPGMByte];
    const uint8_t band = config.DataE[kCfgRFBandByte];
    BuildConfigBytes(config, restartNeeded);
    // 0x28 selects bits 3 and 5, 0xFC selects bits 2 to 7. A band byte of 0xA5 before and 0x02
    // after the rebuild gives 0xA4 | 0x02 = 0xA6.
    config.DataE[kCfgRFPGMByte] = uint8_t((config.DataE[kCfgRFPGMByte] & ~0x28) | (rfpgm & 0x28));
    config.DataE[kCfgRFBandByte] = uint8_t((config.DataE[kCfgRFBandByte] & ~0xFC) | (band & 0xFC));
}

// "300" gives "255", "-5" gives "0" and "007" gives "7". Text that is no number, or one too large
// for an int, gives "0".
QString ValidateDataCell(const QString& text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("0");
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("0");
    return QString::number(std::clamp(v, 0, 255));
}

// "12 30 00" loses its blanks, then its zeros down to "123", and is padded to "1230"; a text of
// zeros alone becomes empty. The limit is even, so the cut does not split a pair of digits.
QString PasswordEditValue(const QString& text, bool hex) {
    QString v = text;
    if (hex) {
        v.remove(u' ');
        while (v.endsWith(u'0'))
            v.chop(1);
        if (v.size() % 2)
            v += u'0';
    }
    return v.left(kMaxPasswordText);
}

QString HexPasswordHint() {
    return QStringLiteral("<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-F a-f</p>");
}

QString PrintablePasswordHint() {
    QString s = QStringLiteral("<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-Z a-z ");
    // The codes 33 to 126 are the printable ASCII characters without the space, which is named at
    // the end. Letters and digits are already covered by the ranges in the lead.
    for (int c = 33; c < 127; ++c) {
        const QChar ch(c);
        if (ch.isLetterOrNumber() || ch == u'|')
            continue;
        s += ch == u'\'' ? QStringLiteral("''") : QString(ch);
        s += u' ';
    }
    return s + QStringLiteral("[Space]</p>");
}
