#include "cmd/programming_cmd.h"

#include "cmd/config_cmd.h"
#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/hexload_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "ide/programming/hexdata.h"
#include "ide/programming/plugindata.h"
#include "platform/clock.h"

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
        if (!QFileInfo(name).isFile()) {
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
    const TModuleInfo& m = FTransfer->FModule;
    bool accessPasswordSet = false;
    for (qsizetype i = 0; i < FFileList.size(); ++i) {
        const QString& name = FFileList.at(i);
        const bool moreFiles = i + 1 < FFileList.size();
        const TModuleTarget module{m.MType, m};
        Console->Writeln();
        Console->Writeln(QStringLiteral(" File: ") + name);
        const QString ext = QFileInfo(name).suffix().toUpper();

        if (ext == QLatin1String("HEX")) {
            const TPICType pic = GetHexPicType(name);
            if (pic == MCUUNKNOWN) {
                RaiseToken("FILE_FORMAT");
            }
            if (pic != m.MCU) {
                CheckFilePicType();
                continue;
            }
            LoadHexFile(name, m.OS_B > 0x36 && m.MType > 7, module);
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
                    Console->Writeln(QStringLiteral(" The HEX file does not contain data for ") +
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
            // A file that wrote nothing was not uploaded and gets no log line.
            if (written != 0) {
                LogFile(name, MemorySuffix(written));
            }

        } else if (ext == QLatin1String("ORVA")) {
            if (cmd::CheckPluginFile(name, module) != 1) {
                CheckFilePicType();
                continue;
            }
            if (!cmd::LoadPluginPackets(name)) {
                continue;
            }
            // A module with a fresh access password takes the plug-in only in a new session.
            if (m.OS_B >= 0x40 && accessPasswordSet) {
                FTransfer->EndProgMode();
                if (!FTransfer->EnterProgMode()) {
                    RaiseToken("NO_PROG_MODE");
                }
            }
            FTransfer->UploadPluginToModule(std::span<const TPluginPacket>(PluginData.pluginData.data(),
                                                                           size_t(PluginData.pluginPacket)));
            if (FDevice.FWaitPlugin > 0) {
                Reset();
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

        } else if (ext == QLatin1String("XML")) {
            CheckConfigSupported(m);
            TConfig& config = TRConfig();
            LoadTRConfigXML(config, name);
            if ((config.VersionID > 1 && m.OS_B < 0x40) || (config.VersionID < 2 && m.OS_B >= 0x40)) {
                RaiseToken("FILE_FORMAT_PIC");
            }
            BuildConfigBytes(config);
            // Another RF band is never written, also not in auto-repeat mode: the module would
            // leave its band.
            if (RFBandMismatch(config.DataE[11], m)) {
                CheckFilePicType();
                continue;
            }
            config.DataE[11] = uint8_t(config.DataE[11] + (m.EEInitPhy & 0xFC));
            config.DataF[1] |= 0x04;
            if (!CheckConfigRules(config)) {
                RaiseToken("FILE_INVALID_DATA");
            }
            FTransfer->UploadConfigModule(config.DataF, config.DataE[7], config.DataE[11]);
            PrintLoadResult(4, true, false, false);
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
            LogFile(name, secrets.isEmpty()
                              ? QString()
                              : QStringLiteral(" (") + secrets.join(QStringLiteral(", ")) + u')');

        } else if (ext == QLatin1String("TRCNFG")) {
            CheckConfigSupported(m);
            TConfig& config = TRConfig();
            if (CheckTRCNFGFile(config, name, m.OS_B) != 0) {
                CheckFilePicType();
                continue;
            }
            if (RFBandMismatch(config.DataE[11], m)) {
                CheckFilePicType();
                continue;
            }
            config.DataE[11] = uint8_t(config.DataE[11] + (m.EEInitPhy & 0xFC));
            FTransfer->UploadConfigModule(config.DataF, config.DataE[7], config.DataE[11]);
            PrintLoadResult(5, true, false, false);
            LogFile(name, QString());

        } else {
            RaiseToken("FILE_FORMAT");
        }
    }
}

} // namespace cmd
