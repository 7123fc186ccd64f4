#pragma once

// The TR configuration as a module keeps it: the F and E images built from the definition's
// elements and read back into them, the change test against the reference images, the
// definition's rules, the defaults, the image sent by an upload and the 34-byte ".trcnfg" record.
// Everything works on the TConfig it is given, so the editor, the uploads, the network manager and
// the console tool share it without a window.

#include "common/config.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

struct TXmlElement;

// Element ids with a role of their own in the image or the rules.
namespace ConfigId {
constexpr int32_t Coordinator = 1;
constexpr int32_t Node = 2;
constexpr int32_t RXFilter = 18;
constexpr int32_t RFBand = 101;
constexpr int32_t ChannelA = 102;
constexpr int32_t ChannelB = 103;
constexpr int32_t DualChannel = 109; // writes both low bits of the RFPGM byte
constexpr int32_t ChannelsMarker = 112;
constexpr int32_t ExternalEeprom = 113; // read back from bit 5 or bit 6
constexpr int32_t AccessPasswordOn = 300;
constexpr int32_t AccessPasswordFormat = 301;
constexpr int32_t AccessPassword = 302;
constexpr int32_t UserKeyOn = 303;
constexpr int32_t UserKeyFormat = 304;
constexpr int32_t UserKey = 305;
constexpr int32_t SecurityTab = 310;
} // namespace ConfigId

// Byte places of the images.
constexpr int kCfgRFPGMByte = 7;    // E image: RFPGM
constexpr int kCfgRFBandByte = 11;  // E image: RF band in bits 0-1
constexpr int kCfgVersionByte = 30; // F image: definition index + 1
constexpr int kCfgKRORFPGMKey = 32; // CfgKROByte key of the E image's RFPGM byte
constexpr uint8_t kCfgCheckSeed = 0x5F;
constexpr uint8_t kCfgChannelLimit = 144; // channels above it need a newer module
// The bits of the RFPGM and RF band bytes that belong to the module, not the configuration.
constexpr uint8_t kCfgRFPGMUserMask = 0xD7;
constexpr uint8_t kCfgRFBandUserMask = 0x03;

// A password typed as hexadecimal digits holds another character.
class EConfigSecret : public std::runtime_error {
public:
    EConfigSecret() : std::runtime_error("invalid hexadecimal secret") {}
};

// The images from the elements: DataF, DataE, PWDAccess, PWDUser and MemoDescript. In selective
// editing (config.Selective) CfgKROByte is rebuilt from the elements marked Modifi and
// *restartNeeded tells whether one of them needs a module restart; outside it CfgKROByte is emptied
// and *restartNeeded is left alone. Throws EConfigSecret.
void BuildConfigBytes(TConfig& config, bool* restartNeeded = nullptr);

// Every element's value from the images (the F image for Memory 1, the E image for Memory 0, zero
// bytes otherwise); the note from MemoDescript. Frame checks and passwords keep their values.
void ApplyBytesToElements(TConfig& config);

// True when the images differ from the reference images in an element's bits, or a frame check
// differs from its reference: the file's value with a file open, else the definition's default.
bool IsConfigChanged(const TConfig& config, bool fileOpen);

// The loaded file's Values into the elements; false when an element's ID differs from its key.
bool ApplyConfigValues(TConfig& config);

// The definition's defaults into the elements (not the note), adjusted to the band b and the
// module type: RX filter 5 outside the types 8 to 12, the band, channel A for the band, channel B 2.
// keepSecurity leaves the elements of the Security tab as they are.
void ApplyDefaultValues(TConfig& config, uint8_t band, int moduleType, bool keepSecurity = false);

// True when no conflict, missing or invalid rule is broken; a rule list that is not a list of
// numbers breaks it too.
bool CheckConfigRules(const TConfig& config);
// The ids of a rule's list ("," appended when missing); false when an entry is not a number.
bool RuleIds(const QString& text, QList<int>& ids);

// The rule marks of the editor's pages. The host answers for the check boxes: whether one is set,
// and marking one (the first with that tag): a checked box gets the mark colour and is reported
// found; in selective editing an unchanged box is switched off and its element marked changed;
// any other box gets the normal colour. Paint gives a box a colour whatever its state.
class TRuleMarkHost {
public:
    virtual ~TRuleMarkHost() = default;
    virtual bool IsElementSet(int tag) = 0;
    virtual bool MarkElement(int tag, uint32_t normal, uint32_t mark) = 0;
    virtual void PaintElement(int tag, uint32_t colour) = 0;
};
constexpr uint32_t kRuleNormalColour = 14206908;
constexpr uint32_t kRuleConflictColour = 8421631;
constexpr uint32_t kRuleMissingColour = 16349141;

// Each returns whether it marked a broken rule; message is the message of the rule that marked.
bool MarkConflicts(const TConfig& config, TRuleMarkHost& host, QString& message);
// Stops at the trigger-less rule whose list holds the caller's id.
bool MarkMissing(const TConfig& config, TRuleMarkHost& host, int id, QString& message);
bool MarkInvalid(const TConfig& config, TRuleMarkHost& host, QString& message);
bool AnyConflictTriggerSet(const TConfig& config, TRuleMarkHost& host);

// Which controls the context rules enable: of all rules, or of those whose trigger is id.
struct TContextState {
    int ID = 0;
    bool Enabled = false;
};
QList<TContextState> ContextRuleStates(const TConfig& config, bool all, int id,
                                       const std::function<bool(int)>& isSet);

// The Data page's rows 1 to 31: bytes 1 to 29 of the F image, then RFPGM and RF band.
using TConfigDataRows = std::array<uint8_t, 31>;

// The image every upload sends. With the Data page's rows the image takes them (RFPGM and band
// without the module's bits, written back into the rows) and the elements follow; otherwise the
// image is built from the elements. Then CompleteUploadImage.
void PrepareUploadImage(TConfig& config, TConfigDataRows* dataRows, bool* restartNeeded = nullptr);
// Version byte, byte 31 cleared, bit 2 of byte 1 set, ChannelRange, check byte.
void CompleteUploadImage(TConfig& config);
uint8_t ConfigCheckByte(const TByte& dataF);

// The 34-byte ".trcnfg" record.
constexpr int kTRCNFGSize = 34;
// The record of the images (after CompleteUploadImage's version, bit and check byte).
QByteArray MakeTRCNFGRecord(TConfig& config);
enum class TTRCNFGCheck { Ok, Short, CheckByte, NoVersion, NewerVersion };
// Judges a record; version is its byte 30 (1 to 3 when Ok).
TTRCNFGCheck CheckTRCNFGRecord(const QByteArray& record, int& version);
// The record into the images: DataF, bit 2 of byte 1, RFPGM, band bits.
void ApplyTRCNFGRecord(const QByteArray& record, TConfig& config);

// The configuration file's document: the major version of the root's "Version" ("1.0" counts as
// 1.00; -1 when it is no number), and one child's value (known false for other element names).
int ConfigFileMajorVersion(QString version);
TCnfgValue ReadConfigValue(const TXmlElement& element, bool& known);

// Reads a configuration file's document into config: the definition of its version and its values
// into the elements. definitionIndex maps the major version to a definition index (-1: none);
// loadDefinition loads that definition into config. requiredVersionID (>= 0) is the index a
// network or service-mode module needs; band (>= 0) is the RF band the module has.
enum class TConfigDocumentError { None, Format, Version, VersionMismatch, Band, Definition };
struct TConfigDocumentRules {
    std::function<int(int major)> DefinitionIndex;
    std::function<bool(TConfig&, int index)> LoadDefinition;
    int RequiredVersionID = -1;
    int Band = -1;
    // The console tool refuses any version it cannot map, a text that is no number included, as
    // unsupported; the environment's roads report such a text as a damaged file.
    bool UnreadableVersionUnsupported = false;
};
TConfigDocumentError LoadConfigDocument(TConfig& config, const TXmlElement& root,
                                        const TConfigDocumentRules& rules);
// The same from the definitions folder with the protocol version list. Only a definition that cannot
// be read is reported here (its message and Output log line name the installation); every other
// failure only by the result.
TConfigDocumentError LoadConfigDocumentFromFolder(TConfig& config, const QByteArray& xml,
                                                  const QString& folder, const QList<TVersion>& versions,
                                                  int requiredVersionID = -1, int band = -1);

// The editor's count of accepted single-byte configuration reads over a serial kit: the editor
// installs the hook while it is open; the serial download raises the count through it.
void SetConfigTransferCountHook(std::function<void()> hook);
void RaiseConfigTransferCount();
