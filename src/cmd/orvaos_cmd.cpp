#include "cmd/orvaos_cmd.h"

#include <QStringList>

namespace cmd {

namespace {

struct TOSRow {
    const char* Build;
    const char* OS;
    TOSType OSType;
    std::optional<uint16_t> CheckSum; // empty: the value of this official build is not known
};

// The builds in the order of insertion. Builds up to 0707 carry 0: modules that run them report no
// checksum that is checked. The checksums of the builds from 0850 on are not known yet; fill them
// in here when they are.
const TOSRow kOSTable[] = {
    {"116A", "3.00", _B, 0},
    {"02A6", "3.00D", _D, 0},
    {"0389", "3.01D", _D, 0},
    {"0505", "3.02D", _D, 0},
    {"0570", "3.03D", _D, 0},
    {"0666", "3.04D", _D, 0},
    {"06B5", "3.05D", _D, 0},
    {"0707", "3.06D", _D, 0},
    {"0850", "3.07D", _D, std::nullopt},
    {"0852", "3.07D", _D, std::nullopt},
    {"0858", "3.08D", _D, std::nullopt},
    {"0870", "3.07D", _7D, std::nullopt},
    {"0879", "3.08D", _7D, std::nullopt},
    {"087A", "3.09D", _7D, std::nullopt},
    {"08B1", "4.00D", _7D, std::nullopt},
    {"08B7", "4.01D", _7D, std::nullopt},
    {"08B8", "4.02D", _7D, std::nullopt},
};

} // namespace

TORVAOS::TORVAOS() {
    for (const TOSRow& row : kOSTable) {
        TOSItem item;
        item.OS = QLatin1String(row.OS);
        item.OSbuild = QLatin1String(row.Build);
        item.OSType = row.OSType;
        item.CheckSumKnown = row.CheckSum.has_value();
        item.CheckSum = row.CheckSum.value_or(0);
        FOS.insert(item.OSbuild, item);
    }
}

bool TORVAOS::Check(const QString& build, bool setMatch) {
    const bool known = FOS.contains(build);
    if (setMatch) {
        FCheckOS.clear();
        if (known) {
            FCheckOS = build;
        }
    }
    return known;
}

bool TORVAOS::CheckMatch(const QString& build) const {
    return FCheckOS.isEmpty() || FCheckOS == build;
}

bool TORVAOS::ValidateCheckSum(const QString& build, int checkSum) const {
    const auto it = FOS.constFind(build);
    return it != FOS.constEnd() && it->CheckSum == uint16_t(checkSum);
}

bool TORVAOS::CheckSumKnown(const QString& build) const {
    const auto it = FOS.constFind(build);
    return it != FOS.constEnd() && it->CheckSumKnown;
}

QString TORVAOS::UnknownCheckSumNotice(const QString& build) {
    return QStringLiteral(" The checksum of ORVA OS build ") + build +
           QStringLiteral(" is not known. The OS checksum check is skipped.");
}

TOSItem TORVAOS::GetItems(const QString& build, const TOSItem& current) const {
    return FOS.value(build, current);
}

QString TORVAOS::GetOsType(TOSType osType) const {
    // QMap keeps its keys in ascending ordinal order.
    QString result;
    for (auto it = FOS.constBegin(); it != FOS.constEnd(); ++it) {
        if (it->OSType != osType) {
            continue;
        }
        if (!result.isEmpty()) {
            result += QStringLiteral(", ");
        }
        result += it->OS + u'(' + it.key() + u')';
    }
    return result;
}

QString TORVAOS::VerBtoStr(uint8_t ver) {
    return QString::asprintf("%d.%.2d", ver >> 4, ver & 0x0F);
}

} // namespace cmd
