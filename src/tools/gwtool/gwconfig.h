#pragma once

#include "logs/elementstatus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <climits>
#include <cstdint>
#include <map>

// A control's caption is registered under its element's ID plus this offset; element IDs above
// kMaxElementID have no caption ID and are refused.
constexpr int kCaptionIDOffset = 1000;
constexpr int kMaxElementID = INT_MAX - kCaptionIDOffset;

// The kinds of gateway configuration elements; the numbers are stored and compared.
// Scoped: the TR configuration's element kinds carry the same names.
enum class TGWElementKind : uint8_t {
    ConfigBitList = 0,
    ConfigBit = 1,
    ConfigBits = 2,
    ConfigInt = 3,
    ConfigEdit = 4,
    ConfigEditPwd = 5,
    ConfigEditIP = 6,
    ConfigEditList = 7,
    ConfigFrame = 8,
    ConfigDateTime = 9,
    ConfigButton = 10,
    ConfigBitRadio = 11,
    ConfigFrameCheck = 12,
    ConfigText = 13
};

// One configuration page.
struct TElementGWGroup {
    QString Name;
    QString Hint;
    int HelpContext = 0;
    int ID = 0;
};

// One enable rule: the element ID whose on/off state switches the listed elements.
struct TGWRule {
    int ID = 0;
    QString Context;
    bool Not = false;
};

struct TGWValueItem {
    uint8_t Key = 0;
    QString Text;
};

// One configuration element: where its value lies in the configuration bytes, how it is shown and
// its current value. Each kind uses only its own value fields.
struct TElementGWCnfg {
    int ID = 0;
    int GroupIndex = 0;
    QString Name;
    QString Hint;
    bool Restart = false;
    bool ReadOnly = false;
    int Left = 0, Top = 0, Height = 0, Width = 0, Space = 0;
    int TabIndex = 0;
    TGWElementKind Kind = TGWElementKind::ConfigBitList;
    int Address = 0; // -1: never filled from the bytes; a bit list's own number for ConfigBitList

    uint8_t BitIndex = 0;
    int BitList = 0;
    uint8_t Mask = 0;
    QList<TGWValueItem> ValueItems; // ConfigBits
    QStringList ListItems;          // ConfigEditList
    int Size = 0;
    int Min = 0, Max = 0;
    int Value = 0; // bit and radio state, list index, integer
    QString Text;
    QString IPText;
    bool Checked = false;
    uint8_t TextFormat = 0;
};

// The default value of one valued element, restored by the Default button.
struct TGWCnfgValue {
    int ID = 0;
    QString Name;
    TGWElementKind Kind = TGWElementKind::ConfigBit;
    uint8_t Value = 0;
    int IntValue = 0;
    QString Text;
    QString IPText;
    QDateTime DateTime;
};

// The configuration model of one gateway family as its description file gives it.
struct TGWConfig {
    QList<TElementGWGroup> ElementGroup;
    std::map<int, TElementGWCnfg> Element;
    std::map<int, TElementStatus> GWStatus;
    std::map<int, TElementStatus> GWError;
    std::map<int, TElementStatus> Event;
    int BitListCount = 0;
    QList<TGWRule> Rules;
    std::map<int, TGWCnfgValue> DefaultValues;
    int GWType = 0;

    const TElementGWCnfg* Find(int id) const;
    TElementGWCnfg* Find(int id);
    bool Has(int id) const { return Element.count(id) != 0; }
    void Clear();
};

// Gateway families by device type code.
bool IsGSMType(int gwType);      // 8, 13, 17
bool IsEthernetType(int gwType); // 10, 15, 18
bool IsWifiType(int gwType);     // 16

// Result codes of the description reader.
enum TGWDescriptionResult : uint8_t { gdOK = 0, gdError = 1, gdFormatError = 2 };

// The description file name for a gateway type (with its leading separator), empty when the type
// has none.
QString GWDescriptionFile(int gwType);

// Reads the description that fits `gwType` from `folder` into `config`, checking it against the
// configuration version and the connected device's type code, and sets `configSize`. A failure is
// reported in the Output log and the message box; the model then holds what was read before it.
// Element places are checked against the configuration size, so that no element reads or writes
// outside the configuration bytes.
uint8_t ReadGWDescription(const QString& folder, int gwType, uint8_t configVersion, int deviceType,
                          TGWConfig& config, int& configSize);
// The same from a file already chosen (tests and the reader above).
uint8_t ReadGWDescriptionFile(const QString& path, int deviceType, TGWConfig& config, int& configSize);
