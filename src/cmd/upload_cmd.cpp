#include "cmd/programming_cmd.h"

#include "cmd/config_cmd.h"
#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/hexload_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "image/hexdata.h"
#include "image/hexline.h"
#include "image/plugindata.h"
#include "platform/clock.h"
#include "platform/rawfilename.h"

#include <QFileInfo>

#include <algorithm>

namespace cmd {

namespace {

std::span<const TTransferPacket> Packets(const TDataHex& table, int count) {
    return {table.data(), size_t(std::clamp(count, 0, kHexPacketCount))};
}

// The log suffix of a HEX file by the memories it wrote (Flash 1, internal EEPROM 2, external
// EEPROM 4): nothing when all three.
QString MemorySuffix(uint8_t memory) {
    static const char* const suffixes[8] = {"",
                                            " (only FLASH)",
                                            " (only inernal EEPROM)",
                                            " (only FLASH, internal EEPROM)",
                                            " (only external EEPROM)",
                                            " (only FLASH, external EEPROM)",
                                            " (only internal EEPROM, external EEPROM)",
                                            ""};
    return QLatin1String(suffixes[memory & (mmFLASH | mmEEPROM | mmEEEPROM)]);
}

// Configuration files are written only into an RM-4x module whose OS knows configurations.
void CheckConfigSupported(const TModuleInfo& module) {
    if (module.MCU != PIC16LF1938 || module.OS_B < 0x34) {
        RaiseToken("UNSUPPORT_CONFIG");
    }
}

// A 433 MHz configuration does not suit a module of the other bands, nor the other way round.
bool RFBandMismatch(uint8_t configBand, const TModuleInfo& module) {
    const uint8_t cfg = configBand & 3;
    const uint8_t mod = module.EEInitPhy & 3;
    return (cfg == 2 && mod != 2) || (cfg < 2 && mod == 2);
}

} // namespace

void TModuleProgrammer::AddFileList(const QString& files) {
    FFileList += files.split(u'\r', Qt::SkipEmptyParts);
    const TModuleTarget module{FTransfer->FModule.MType, FTransfer->FModule};
    for (const QString& name : std::as_const(FFileList)) {
        if (!StatRawName(name).IsFile) {
            FDevice.PrintError(name, false);
            RaiseToken("FILE_EXITS");
        }
        if (QFileInfo(name).suffix().compare(QLatin1String("orva"), Qt::CaseInsensitive) != 0) {
            continue;
        }
        cmd::CheckPluginFile(name, module);
        // An OS change must run alone: a file uploaded behind it could break the module for good.
        if (PluginData.OSchange && FFileList.size() > 1) {
            FDevice.PrintError(name, false);
            RaiseToken("FILE_OS_CHANGE");
        }
    }
}

void TModuleProgrammer::CheckFilePicType() {
    if (!FDevice.FAutoRepeat) {
        RaiseToken("FILE_FORMAT_PIC");
    }
    FDevice.PrintError(TokenToCode(QStringLiteral("FILE_FORMAT_PIC")), false);
}

void TModuleProgrammer::Upload() {
    bool accessPasswordSet = false;
    for (qsizetype i = 0; i < FFileList.size(); ++i) {
        const QString& name = FFileList.at(i);
        Console->Writeln();
        Console->Writeln(QStringLiteral("File: ") + name);
        const QString ext = QFileInfo(name).suffix().toUpper();
        if (ext == QLatin1String("HEX")) {
            UploadHexFile(name);
        } else if (ext == QLatin1String("ORVA")) {
            UploadPluginFile(name, accessPasswordSet, i + 1 < FFileList.size());
        } else if (ext == QLatin1String("XML")) {
            accessPasswordSet |= UploadConfigXML(name);
        } else if (ext == QLatin1String("TRCNFG")) {
            UploadConfigTRCNFG(name);
        } else {
            RaiseToken("FILE_FORMAT");
        }
    }
}

void TModuleProgrammer::UploadHexFile(const QString& name) {
    const TModuleInfo& m = FTransfer->FModule;
    const TModuleTarget module{m.MType, m};
    TTextLines lines;
    ReadHexText(name, lines);
    const TPICType pic = GetHexPicType(lines);
    if (pic == MCUUNKNOWN) {
        RaiseToken("FILE_FORMAT");
    }
    if (pic != m.MCU) {
        CheckFilePicType();
        return;
    }
    LoadHexFile(lines, name, m.OS_B > 0x36 && m.MType > 7, module);
    if (!MergeHexPackets(HexData)) {
        RaiseToken("FILE_READ");
    }
    // A memory the file has no data for is left out of this file only; the next file and
    // the next module get the memories the command line selected.
    uint8_t written = FDevice.FMemory;
    using TTransferStep = void (TModuleTransfer::*)(std::span<const TTransferPacket>);
    using TVerifyStep = bool (TModuleTransfer::*)(std::span<const TTransferPacket>);
    const struct {
        uint8_t Mask;
        const char* Name;
        std::span<const TTransferPacket> Packets;
        TTransferStep Upload;
        TVerifyStep Verify;
    } steps[3] = {
        {mmFLASH, "FLASH", Packets(HexData.appData, HexData.countAppPacket),
         &TModuleTransfer::UploadAppToModule, &TModuleTransfer::VerifyAppToModule},
        {mmEEPROM, "internal EEPROM", Packets(HexData.eepromData, HexData.countEEPacket),
         &TModuleTransfer::UploadEEPToModule, &TModuleTransfer::VerifyEEPToModule},
        {mmEEEPROM, "external EEPROM", Packets(HexData.eeepromData, HexData.countEEEPacket),
         &TModuleTransfer::UploadEEEPToModule, &TModuleTransfer::VerifyEEEPToModule},
    };
    for (int kind = 0; kind < 3; ++kind) {
        const auto& step = steps[kind];
        // Only the RM-4x MCU has an external EEPROM.
        if (!(written & step.Mask) || (step.Mask == mmEEEPROM && m.MCU != PIC16LF1938)) {
            continue;
        }
        if (step.Packets.empty()) {
            Console->Writeln(QStringLiteral("The HEX file does not contain data for ") +
                             QLatin1String(step.Name) + u'.');
            written &= uint8_t(~step.Mask);
            continue;
        }
        (*FTransfer.*step.Upload)(step.Packets);
        PrintLoadResult(kind, true, false, false);
        if ((*FTransfer.*step.Verify)(step.Packets)) {
            PrintLoadResult(kind, true, true, false);
        }
    }
    // The suffix names what the file wrote. A module without external EEPROM got all it has when
    // all three memories are left; otherwise its external EEPROM, never written, is not named.
    if (m.MCU != PIC16LF1938 && written != (mmFLASH | mmEEPROM | mmEEEPROM)) {
        written &= uint8_t(mmFLASH | mmEEPROM);
    }
    // A file that wrote nothing was not uploaded and gets no log line.
    if (written != 0) {
        LogFile(name, MemorySuffix(written));
    }
}

void TModuleProgrammer::UploadPluginFile(const QString& name, bool accessPasswordSet, bool moreFiles) {
    const TModuleInfo& m = FTransfer->FModule;
    if (cmd::CheckPluginFile(name, TModuleTarget{m.MType, m}) != 1) {
        CheckFilePicType();
        return;
    }
    if (!cmd::LoadPluginPackets(name)) {
        return;
    }
    // A module with a fresh access password takes the plug-in only in a new session.
    if (m.OS_B >= 0x40 && accessPasswordSet) {
        FTransfer->EndProgMode();
        if (!FTransfer->EnterProgMode()) {
            RaiseToken("NO_PROG_MODE");
        }
    }
    FTransfer->UploadPluginToModule(
        std::span<const TPluginPacket>(PluginData.pluginData.data(), size_t(PluginData.pluginPacket)));
    if (FDevice.FWaitPlugin > 0) {
        Reset();
        // The result line goes over the waiting line.
        Console->GetCursorPos();
        Console->Writeln(QStringLiteral(" Waiting for Plugin initialization."));
        Console->SetCursorTo();
        Clock().SleepMs(FDevice.FWaitPlugin);
    }
    PrintLoadResult(3, true, false, false);
    LogFile(name, QString());
    if (moreFiles && !FTransfer->EnterProgMode()) {
        RaiseToken("NO_PROG_MODE");
    }
}

bool TModuleProgrammer::UploadConfigXML(const QString& name) {
    const TModuleInfo& m = FTransfer->FModule;
    CheckConfigSupported(m);
    TConfig& config = TRConfig();
    LoadTRConfigXML(config, name);
    if ((config.VersionID > 1 && m.OS_B < 0x40) || (config.VersionID < 2 && m.OS_B >= 0x40)) {
        RaiseToken("FILE_FORMAT_PIC");
    }
    BuildConfigOrRaise(config);
    // A configuration of another RF band ends the run; a production line in auto-repeat mode
    // hears the report and still gets the configuration written.
    if (RFBandMismatch(config.DataE[11], m)) {
        CheckFilePicType();
    }
    config.DataE[11] = uint8_t(config.DataE[11] + (m.EEInitPhy & 0xFC));
    config.DataF[1] |= 0x04;
    if (!CheckConfigRules(config)) {
        RaiseToken("FILE_INVALID_DATA");
    }
    FTransfer->UploadConfigModule(config.DataF, config.DataE[7], config.DataE[11]);
    PrintLoadResult(4, true, false, false);
    bool accessPasswordSet = false;
    QStringList secrets;
    if (m.OS_B >= 0x40) {
        if (config.DataE[0] != 0) {
            FTransfer->SetAccessPWD(config.PWDAccess);
            PrintLoadResult(6, true, false, false);
            accessPasswordSet = true;
            secrets << QStringLiteral("Access password");
        }
        if (config.DataE[2] != 0) {
            FTransfer->SetUserPWD(config.PWDUser);
            PrintLoadResult(7, true, false, false);
            secrets << QStringLiteral("User key");
        }
    }
    LogFile(name,
            secrets.isEmpty() ? QString() : QStringLiteral(" (") + secrets.join(QStringLiteral(", ")) + u')');
    return accessPasswordSet;
}

void TModuleProgrammer::UploadConfigTRCNFG(const QString& name) {
    const TModuleInfo& m = FTransfer->FModule;
    CheckConfigSupported(m);
    TConfig& config = TRConfig();
    if (CheckTRCNFGFile(config, name, m.OS_B) != 0) {
        CheckFilePicType();
        return;
    }
    // As for an XML configuration: reported, and written in auto-repeat mode.
    if (RFBandMismatch(config.DataE[11], m)) {
        CheckFilePicType();
    }
    config.DataE[11] = uint8_t(config.DataE[11] + (m.EEInitPhy & 0xFC));
    FTransfer->UploadConfigModule(config.DataF, config.DataE[7], config.DataE[11]);
    PrintLoadResult(5, true, false, false);
    LogFile(name, QString());
}

} // namespace cmd
