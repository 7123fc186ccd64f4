#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

struct TVersion;
struct TXmlElement;

// The kind of a TR configuration element; the XML element names are the same words.
enum TTypeCnfg : uint8_t {
    ConfigBitList,
    ConfigBit,
    ConfigBits,
    ConfigByte,
    ConfigBytes,
    ConfigFrame,
    ConfigFrameCheck,
    ConfigEditPwd,
    ConfigText,
    ConfigMemo,
    ConfigInt
};

// One page of the configuration editor.
struct TElementGroup {
    QString Name;
    QString Hint;
    int32_t HelpContextID = -1;
};

// One element of a TR configuration definition. Only the fields of the element's own kind are
// meaningful.
struct TElementCnfg {
    int32_t ID = 0;
    int32_t ElementGroup = 0;
    QString Name;
    QString Hint;
    uint8_t Memory = 0; // configuration memory area of the value (1 = DataF, 0 = DataE)
    bool ReadOnly = false;
    int32_t Left = 0, Top = 0, Height = 0, Width = 0;
    QString MemoValue;
    bool Modifi = false;
    QString GroupName; // caption under which the editor lists the element's changes
    bool Restart = false;
    int32_t Space = 0;
    TTypeCnfg TypeV = ConfigBitList;

    int32_t BitListIndex = 0; // ConfigBitList: its number, from 1 in file order

    int32_t Bit_Address = 0;
    uint8_t Bit_Index = 0;
    bool Bit_Value = false;
    int32_t Bit_ListIndex = 0; // list that holds the bit; 0 outside a list

    int32_t Bits_Address = 0;
    uint8_t Bits_Mask = 0;
    uint8_t Bits_Value = 0;
    QStringList Bits_Values; // choice texts in file order (choice 1 first)

    int32_t Byte_Address = 0;
    uint8_t Byte_Min = 0, Byte_Max = 0, Byte_Value = 0;

    int32_t Bytes_Address = 0;
    uint8_t Bytes_Size = 0;
    int64_t Bytes_Min = 0, Bytes_Max = 0, Bytes_Value = 0;

    int32_t Int_Address = 0;
    uint8_t Int_Size = 0;
    int32_t Int_Min = 0, Int_Max = 0, Int_Value = 0;

    int32_t EditPwd_Address = 0;
    uint8_t EditPwd_Size = 0;
    QString EditPwd_Value; // at most 254 characters

    int32_t FrameCheck_Address = 0;
    bool FrameCheck_Value = false;

    uint8_t Bits_ValuesCnt() const { return uint8_t(Bits_Values.size()); }
};

// One value of an element: a default of the definition or a value of the editor.
struct TCnfgValue {
    int32_t ID = 0;
    QString Name;
    QString MemoValue;
    TTypeCnfg TypeV = ConfigBitList;
    bool Bit_Value = false;
    uint8_t Bits_Value = 0;
    uint8_t Byte_Value = 0;
    bool FrameCheck_Value = false;
    uint8_t EditPwd_Size = 0;
    QString EditPwd_Value;
    int32_t Int_Value = 0;
    int64_t Bytes_Value = 0;
};

struct TRule {
    int32_t ID = 0;
    QString Text; // comma-separated ids of the other elements, as written
    QString Message;
    bool State = false;
};

struct TRules {
    QList<TRule> RulesConflict;
    QList<TRule> RulesMissing;
    QList<TRule> RulesInvalid;
    QList<TRule> RulesContext;
};

struct TCfgKROByte {
    uint8_t Value = 0;
    uint8_t Mask = 0;
};

using TByte = std::array<uint8_t, 32>;
using TPWDByte = std::array<uint8_t, 16>;

// The TR configuration model: the definition last loaded plus the editor's images and values.
struct TConfig {
    QList<TElementGroup> ElementGroup;
    QMap<int32_t, TElementCnfg> Element;
    TElementCnfg ElementCnfg;
    int32_t BitListIndex = 0;
    TRules Rules;
    TByte DataF{}, DataE{}, OldDataF{}, OldDataE{}, KSMDataF{}, KSMDataE{};
    int32_t KSMKROVersionID = 0;
    QMap<int32_t, TCnfgValue> DefaultValues;
    QMap<int32_t, TCnfgValue> Values;
    QMap<int32_t, TCfgKROByte> CfgKROByte;
    uint8_t FIndexFile = 0;
    QString FFilePath;
    int32_t VersionID = -1;
    int32_t DataVersionID = -1;
    bool ModifiDescript = false;
    QString MemoDescript;
    TPWDByte PWDAccess{}, PWDUser{};
    bool ModifiPWDAccess = false, ModifiPWDUser = false;
    uint8_t AktPages = 0;
    bool ChannelRange = false, Selective = false, All = false, Security = false;
};

// Why a definition could not be read.
enum class TTRConfigFailure { None, Format, Version, Other };

// Reads a definition text into the definition part of the model (groups, elements, defaults,
// rules); the editor's images and values are left alone. With versions given, the root's
// "Version" must be one of them and sets VersionID; without, the version is not checked.
TTRConfigFailure ReadTRConfigDefinition(TConfig& config, const QByteArray& xml,
                                        const QList<TVersion>* versions);

// Definition file name of a protocol version index (0, 1, 2); empty otherwise.
QString TRConfigFileName(int kroVersionID);

// Loads a definition file: 0 loaded, 1 unreadable or unsupported version, 2 broken format. With
// showInfo each failure is logged in the Output log (through addLog instead when given) and shown in
// the message box.
uint8_t LoadKROConfig(TConfig& config, const QString& fileName, const QList<TVersion>& versions,
                      bool showInfo, const std::function<void(const QString&)>& addLog = {});
