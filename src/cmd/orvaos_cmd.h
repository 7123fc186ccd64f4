#pragma once

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace cmd {

// The family of OS builds a module type can run.
enum TOSType : uint8_t { _B, _D, _7D };

// One OS build. The checksum is the OS checksum a module running the untouched official build
// reports; a build whose value is not known has none, and its checksum is not checked.
struct TOSItem {
    QString OS;
    QString OSbuild;
    uint16_t CheckSum = 0;
    TOSType OSType = _B;
    bool CheckSumKnown = false;
};

// The known builds of ORVA OS, built in code and never changed, and the build that /OS named.
class TORVAOS {
public:
    TORVAOS();

    // True when the build is known. With setMatch the build becomes the expected one (cleared first,
    // set only when known).
    bool Check(const QString& build, bool setMatch);
    // True when no build is expected or the build is the expected one.
    bool CheckMatch(const QString& build) const;
    // True when the build is known and its checksum equals the value (16-bit).
    bool ValidateCheckSum(const QString& build, int checkSum) const;
    // True when the table holds the checksum of a known build; for any other build the checksum
    // check is skipped with a notice instead of refusing the module.
    bool CheckSumKnown(const QString& build) const;
    // The line shown in place of the checksum check for such a build.
    static QString UnknownCheckSumNotice(const QString& build);
    // The entry of a known build; the given record unchanged for an unknown build.
    TOSItem GetItems(const QString& build, const TOSItem& current = TOSItem()) const;
    // "3.07D(0870), 3.08D(0879), ..." for the builds of one family, in ascending build order.
    QString GetOsType(TOSType osType) const;
    static QString VerBtoStr(uint8_t ver);

    QString CheckOS() const { return FCheckOS; }

private:
    QMap<QString, TOSItem> FOS;
    QString FCheckOS;
};

} // namespace cmd
