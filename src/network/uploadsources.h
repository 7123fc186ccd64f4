#pragma once

#include "image/hexdata.h"
#include "image/plugindata.h"
#include "state/orvnetmap.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The byte images the network upload writes into the external EEPROM of the modules: a Custom KRO
// Handler cut out of a HEX image, a plug-in's data lines, an OS change file; each with its length
// and Fletcher checksum (the start value tells the kinds apart).

inline constexpr uint16_t HandlerFirstWord = 0x3A20;
inline constexpr uint16_t OSChangeHWPID = 0xC05E;
// The header of an OS change file the upload page shows.
inline constexpr int OSChangeHeaderSize = 17;
// The largest external EEPROM range an image can take (from 0 to 0x4FFF).
inline constexpr int ExternalEEPROMSize = 0x5000;

// The handler image of a HEX file: the unbroken run of 16-word groups from word 0x3A20, padded to a
// multiple of 64 bytes with a group of unprogrammed words. False (image empty) when the file does
// not hold the handler with its presence mark (the word 0x0064 at 0x3A20).
bool BuildKROHandlerImage(const THexData& hex, TUpload& upload);
// The plug-in image: 20 bytes of every data line, not padded.
void BuildPluginImage(const TPluginData& plugin, TUpload& upload);
// The OS change image: the file as it is, checksum over byte 4 onward. False (image empty) for a
// file shorter than its header or larger than the external EEPROM.
bool BuildOSChangeImage(const QByteArray& file, TUpload& upload);

// The three loaders of the upload page: they read upload.FileName and fill upload's image, asking
// and reporting in the message box as the page does.
bool LoadKROUploadHex(TUpload& upload, bool showMessages);
bool LoadKROUploadPlugin(TUpload& upload, const TPluginTarget& module);
bool LoadKROUploadOSFile(TUpload& upload);

// The From and To columns of an OS change image; every text "-" when the image has no header.
struct TOSChangeInfo {
    QString FromOS = QStringLiteral("-"), FromKRO = QStringLiteral("-"), FromType = QStringLiteral("-"),
            FromMode = QStringLiteral("-"), FromInterface = QStringLiteral("-");
    QString ToOS = QStringLiteral("-"), ToKRO = QStringLiteral("-"), ToType = QStringLiteral("-"),
            ToMode = QStringLiteral("-"), ToInterface = QStringLiteral("-");
};
TOSChangeInfo KROUploadOSInfo(const QByteArray& data, bool show);

// A typed source path: an empty one passes; a missing folder or file is reported (unless the field
// already carries its error mark, or messages are off).
bool CheckUploadFilePath(const QString& fileName, bool showMessages, bool alreadyMarked);

// The upload page's source as the window holds it.
struct TUploadSourceInput {
    QString FileText;        // ComboBoxUploadFile
    bool FileMarked = false; // its error mark
    TPluginTarget Module;    // the connected module, for plug-ins
};
// What the page shows after a source check.
struct TUploadSourceResult {
    bool Ok = false;
    bool FallBackToFile = false;      // the source radio buttons fall back to " File  "
    bool MarkFileError = false;       // ComboBoxUploadFile gets its error mark
    bool ClearFileText = false;       // the file load failed: the combo's text is emptied
    QString ProjectFileName;          // TextUploadHEXProject / TextUploadPluginProject
    QString ProjectFilePath;          // their hint
    QString LengthText, CheckSumText; // ComboBoxLength, ComboBoxCheckSum
    TOSChangeInfo OSInfo;
};
// Resolves the source of CurrentProject->ORVNETMap.Upload by its UpType, loads the image and gives
// the texts of the page.
TUploadSourceResult CheckUploadSource(const TUploadSourceInput& input, bool showMessages);

// The TR Config page's source as the window holds it, and what the page shows after the check.
struct TUploadCfgInput {
    QString FileText;        // ComboBoxCfgFile
    bool FileMarked = false; // its error mark
};
struct TUploadCfgResult {
    bool FallBackToFile = false; // RadioButtonCfgXMLFile is checked again
    bool MarkFileError = false;
    QString ProjectFileName, ProjectFilePath; // TextCfgXMLProject and its hint
};
// Resolves and checks the source of CurrentProject->ORVNETMap.UploadCfg; a file it accepts is in
// UploadCfg.FileName.
TUploadCfgResult CheckUploadCfgSource(const TUploadCfgInput& input, bool showMessages);

// A protected TR configuration archive unpacked into content: with the password remembered for it, or
// with the one the user types (remembered for the rest of the session); false when cancelled.
bool UnpackConfigArchive(const QString& path, QByteArray& content);
// The configuration reader for the network pages: a TR configuration file (or the unpacked content of
// a protected one, which marks the configuration protected) read into SetupIDE.Config. 0 read; 1 a
// version that is not supported, (networkUpload) not the project's protocol or (band >= 0) another
// RF band than the devices' band; 2 invalid data. On a failure the configuration stays as it was
// and, with showMessages, the failure is reported (a band that does not fit always is).
int ReadTRConfigXML(const QString& path, const QByteArray* content, bool showMessages, bool networkUpload,
                    int band = -1);

// "0x" and four upper-case hexadecimal digits, "0" for 0: the page's length and checksum fields.
QString UploadValueText(uint16_t value);

// The three upload steps may run: a loaded network, protocol 2.26 or later, a coordinator of the
// newer series. The upload step also needs the source group checked.
bool NetworkUploadReady();

// The upload page's layout by source mode and image kind, without the widgets.
struct TUploadPageInput {
    bool SourceChecked = true; // GroupBoxSource
    int TypeIndex = 0;         // ComboBoxType's item when the source group is unchecked
    QString HWPIDText;         // ComboBoxHWPID
    int PagerHeight = 0;       // height of NetworkManagerPager
};
struct TUploadPageLayout {
    int TypeIndex = 0;
    bool TypeReadOnly = false;           // read-only, right-aligned, no drop-down button
    bool LengthEditable = false;         // ComboBoxLength: editable with its drop-down button
    bool CheckSumEditable = false;       // ComboBoxCheckSum
    bool CheckSumEnabled = true;         // ComboBoxCheckSum and LabelCheckSum
    bool ResetLengthAndCheckSum = false; // both show "0", their error marks cleared
    bool ResetCheckSum = false;          // ComboBoxCheckSum shows "0"
    bool BrowseEnabled = true;
    bool ShowOSInfo = false;
    QString HWPIDText;
    bool HWPIDFixed = false; // read-only without its spin button
    // Pixel places: the three value panels, the step panels, the group's height, the control pager.
    int ValuesTop = 53, Step1Top = 96, Step2Top = 176, Step3Top = 256, GroupHeight = 325,
        ControlPagerHeight = 630;
};
TUploadPageLayout UpdateUploadPage(const TUploadPageInput& input);
// The hardware profile field for an OS change image ("0xC05E", fixed) or any other ("0xC05E" goes
// back to "0xFFFF", another value stays).
QString UploadHWPIDText(const QString& current, bool fixed);

// The destination radio buttons (tag 1 coordinator, 2 node, 3 all nodes): which field pair is
// enabled, and the hardware profile field's text for all nodes.
struct TUploadDestinationFields {
    bool AddressEnabled = false; // ComboBoxNAddress and LabelAddress
    bool HWPIDEnabled = false;   // ComboBoxHWPID and LabelHWPID
    QString HWPIDText;
    bool HWPIDFixed = false;
};
TUploadDestinationFields RadioButtonDestinationClick(int tag, int typeIndex, const QString& hwpidText);

// Enabled states of the three step actions and the page's groups.
struct TUploadActions {
    bool Upload = false, Verify = false, Load = false;
    bool PageEnabled = false;   // the source group, destinations, type, address and length fields
    bool UncheckSource = false; // not ready: GroupBoxSource is unchecked
};
TUploadActions EnableNetworkUpload(bool sourceChecked);
