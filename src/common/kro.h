#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// One device type of a standard peripheral.
struct TDTVal {
    int32_t Value = 0;
    QString Name;
};

// One quantity of a standard peripheral and how its raw value becomes a reading.
struct TVTVal {
    int32_t Value = -1; // quantity number; -1 when the file gives none
    QString Name;
    QString ShortName;
    uint8_t DataNum = 0; // data size in bytes
    QString Expression;
    QString ExpressionFRC1B;
    QString ExpressionFRC2B;
    uint8_t Decimal = 0;
    QString Units;
    double Error = 0; // raw value that stands for an error reading; 0: none does
};

// A named node address or a peripheral.
struct TPValIndex {
    int32_t Value = 0;
    QString Name;
    QString IndexName; // standard peripherals: the word shown before an index in brackets
    int32_t PerType = 0;
    QMap<int32_t, TDTVal> DeviceType;
    QMap<int32_t, TVTVal> ValueType;
};

// One command of a peripheral type with the names of its data bytes.
struct TPVal {
    int32_t Value = 0;
    QString Name;
    int32_t PerType = 0;
    std::optional<QStringList> Request; // absent when the description has no attribute
    std::optional<QStringList> Response;
    QString ResponseBitmap; // standard file: caption of the bitmap the response carries
};

// Node addresses without a name of their own.
struct TPValInt {
    int32_t Min = 0;
    int32_t Max = 0;
    QString Name;
};

struct TPeripheral {
    QList<TPValIndex> NAdr; // named node addresses in file order (Value, Name)
    TPValInt NAdrOther;
    QMap<int32_t, TPValIndex> PNum;
    // Commands by peripheral type; an empty slot for a type without commands.
    std::array<std::optional<QMap<int32_t, TPVal>>, 256> PCmd;
};

struct TManufakture {
    int32_t Value = 0;
    QString Name;
    QMap<int32_t, QString> Product;
};

struct TVersion {
    QString VerS;
    uint16_t VerI = 0;
};

// The KRO protocol definition of the project's protocol version.
struct TKRO {
    TPeripheral DefinedPeripheral;
    QMap<int32_t, QString> DefinedPeripheralType;
    QMap<int32_t, QString> DefinedPeripheralExtendedType;
    QMap<int32_t, QString> DefinedHWProfile;
    QMap<int32_t, QString> DefinedErrorCode;
    QList<uint8_t> DefinedPeripheralORVAAType;
    QMap<int32_t, TManufakture> DefinedManufaktur;
    QList<TVersion> Version; // filled by the settings reader, never by the loader
    // The tables exist from the first load on; before it every lookup answers "absent table".
    bool Loaded = false;

    // The three major protocol versions "1.xx", "2.xx", "3.xx"; the index is the version id.
    static QList<TVersion> KnownVersions();
};

// Definition file names of a protocol version id; empty for an unknown id (no standard file below
// version id 2).
QString KROProtocolFileName(int kroVersionID);
QString KROStandardFileName(int kroVersionID);

// Replaces every table but Version by the definition files of the version id from the folder.
// Failures are reported through the message box; the tables keep what was read before the fault.
void LoadKRODefinition(TKRO& kro, const QString& folder, int kroVersionID);
