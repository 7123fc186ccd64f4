/*
 * Carries out one module command on the open programmer: reset, information, factory settings,
 * clear or program. RunModuleCommand builds a TModuleProgrammer, whose Run waits for a module
 * through ModulePrintInfo and then calls the step for the command. ModulePrintInfo enters
 * programming mode and checks the identification in FTransfer->FModule, which later steps read
 * again. The erase steps fill the global HexData and hand its packets to FTransfer, which reaches
 * the hardware through TDevicePort. PrintLoadResult reads FTransfer->FResultLoad, so it must
 * follow directly after the transfer it reports.
 */
#include "cmd/programming_cmd.h"

#include "cmd/config_cmd.h"
#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/hexload_cmd.h"
#include "cmd/module_cmd.h"
#include "cmd/orvaos_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "common/ansitext.h"
#include "image/hexdata.h"
#include "platform/clock.h"
#include "platform/rawfilename.h"

#include <QDateTime>
#include <QFileInfo>

#include <span>

namespace cmd {

namespace {

// The open programmer as the module protocol sees it.
class TDevicePort final : public TTransferPort {
public:
    explicit TDevicePort(TUsbDevice& device) : FDevice(device) {}
    bool TransferUSB(int writeLen, int readLen, int writeTimeout, TStatusUSB& status, uint8_t* readBuffer,
                     const uint8_t* writeBuffer, int readTimeout) override {
        return FDevice.TransferUSB(writeLen, readLen, writeTimeout, status, readBuffer, writeBuffer,
                                   readTimeout);
    }
    void RaiseUSBError() const override { FDevice.RaiseUSBError(); }
    uint16_t DeviceType() const override { return FDevice.Device().DType; }
    int32_t DeviceVersion() const override { return FDevice.Device().Ver_I; }
    bool DeviceFastSPIMode() const override { return FDevice.Device().FastSPIMode; }
    void SetSPIMode(bool fast) override {
        FDevice.SetUSBDeviceSPIMode(fast);
        FDevice.RaiseUSBError();
    }

private:
    TUsbDevice& FDevice;
};

// A view into the table and not a copy, so HexData must stay unchanged until upload and verify are
// done. The clamp keeps a negative or too large count inside the table.
std::span<const TTransferPacket> Packets(const TDataHex& table, int count) {
    return std::span<const TTransferPacket>(table.data(), size_t(std::clamp(count, 0, kHexPacketCount)));
}

QString LogTime(int64_t msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
        .toLocalTime()
        .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

} // namespace

TModuleProgrammer::TModuleProgrammer(TUsbDevice& device)
    : FDevice(device), FPort(std::make_unique<TDevicePort>(device)),
      FTransfer(std::make_unique<TModuleTransfer>(*FPort)) {
    FTransfer->FSlow = device.FSlow;
    FTransfer->FVerify = device.FVerify;
    FTransfer->FNoInfo = device.FNoInfo;
}

TModuleProgrammer::~TModuleProgrammer() = default;

void TModuleProgrammer::Reset() {
    FTransfer->ResetRequest();
    Clock().SleepMs(FPort->DeviceType() == 1 ? 2000 : 500);
}

// Outside auto mode the token leaves as an exception. In auto mode it is only printed, and the
// true result tells Run that a module is present, which ends the waiting loop; FError then makes
// Run skip the command.
bool TModuleProgrammer::CheckFailed(const char* token) {
    if (!FDevice.FAuto) {
        RaiseToken(token);
    }
    FDevice.PrintError(TokenToCode(QString::fromLatin1(token)), true);
    FError = true;
    return true;
}

// True means a module entered programming mode, even one that failed a check in auto mode; false
// comes only in auto mode, when none did. The mach flag turns the checks on, check adds the
// comparison with the expected module and build, and endPGM ends programming mode after success.
bool TModuleProgrammer::ModulePrintInfo(bool print, bool endPGM, bool mach, bool check) {
    FDevice.CheckUserAbort();
    FTransfer->FModule = TModuleInfo();
    if (!FTransfer->EnterProgMode()) {
        if (!FDevice.FAuto) {
            RaiseToken("NO_PROG_MODE");
        }
        return false;
    }
    FDevice.CheckUserAbort();
    const TModuleInfo& m = FTransfer->FModule;
    const QString s = FDevice.FSeparator;
    // Version byte 0x37 is 3.07. A build whose checksum is not in the table, such as 0870, gives
    // false here, so checkSumBad is false too and the module is not refused for it.
    const bool checkSumChecked = m.OS_B >= 0x37 && ORVAOS->CheckSumKnown(m.OS_Build);
    const bool checkSumBad = checkSumChecked && !ORVAOS->ValidateCheckSum(m.OS_Build, m.OS_CheckSum);
    if (print) {
        auto line = [&s](const char* label, const QString& value, bool good) {
            Console->WritelnColor(QString::asprintf(" %-22s", label) + s + value,
                                  good ? clLightGreen : clLightRed);
        };
        QString type = QStringLiteral("-");
        if (m.OS_B >= 0x35) {
            type = Module->ModuleTypeToStr(m.MType, true, true) + (m.IL ? QStringLiteral("-IL") : QString());
        }
        const QString fcc = m.OS_B >= 0x35 ? TModule::FccToStr(m.MType, m.FCC) : QStringLiteral("-");
        const QString ob = m.OS_OriginalBuild;
        // These three codes are not in the build table, but OriginalBuildToStr has fixed texts for
        // them, so they count as good.
        const bool obBad = m.OS_B >= 0x40 && ob != QLatin1String("3737") && ob != QLatin1String("3838") &&
                           ob != QLatin1String("3939") && !ORVAOS->Check(ob, false);
        Console->Writeln();
        line("Module type:", type, m.MType != TModule::UnknownModule);
        line("FCC ID:", fcc, true);
        line("MCU type:", TModule::PicTypeToStr(m.MCU), true);
        line("MID:", m.ID, true);
        line("OS version:", (m.OS + QStringLiteral(" (") + m.OS_Build + u')').left(15),
             ORVAOS->Check(m.OS_Build, false));
        line("Original OS version:", m.OS_B >= 0x40 ? Module->OriginalBuildToStr(&m) : QStringLiteral("-"),
             !obBad);
        line("OS checksum:", m.OS_B >= 0x37 ? QString::asprintf("%04X", m.OS_CheckSum) : QStringLiteral("-"),
             !checkSumBad);
    }
    if (mach && !FDevice.FAdmin) {
        // A build whose official checksum is not in the table cannot be checked; say so rather
        // than refuse every module that runs it.
        if (print && m.OS_B >= 0x37 && !checkSumChecked && ORVAOS->Check(m.OS_Build, false)) {
            Console->WritelnColor(TORVAOS::UnknownCheckSumNotice(m.OS_Build), clYellow);
        }
        // A failed check ends the call: in auto mode the module stays in programming mode until
        // the cycle ends it.
        if (m.OS_B > 0x34 && m.MType == TModule::UnknownModule) {
            return CheckFailed("UNSUPPORT_MODULE");
        } else if (!ORVAOS->Check(m.OS_Build, false)) {
            return CheckFailed("UNSUPPORT_OS");
        } else if (checkSumBad) {
            return CheckFailed("INVALID_CHECKSUM");
        } else if (check && m.OS_B >= 0x35 && !Module->CheckMatch(m.MType)) {
            // Run passes check as false for ModuleInfo, so a module other than the expected one
            // can still be shown.
            return CheckFailed("NOT_MATCH_MODULE");
        } else if (check && !ORVAOS->CheckMatch(m.OS_Build)) {
            return CheckFailed("NOT_MATCH_OS");
        }
    }
    if (print) {
        Console->Sound(TWavType::wINFORMATION);
    }
    // Other commands keep programming mode on, because Factory, Erase and Upload go on from here;
    // Run ends it after them.
    if (endPGM) {
        FTransfer->EndProgMode();
    }
    return true;
}

// Reset skips the module checks and the loop. The other commands go through the loop once, or with
// FAutoRepeat until an exception such as a user abort leaves it.
void TModuleProgrammer::Run(TModuleCommand command, const QString& files) {
    if (command == TModuleCommand::Reset) {
        Reset();
        return;
    }
    if (command == TModuleCommand::Program) {
        if (files.isEmpty()) {
            RaiseToken("FILE_NO");
        }
        AddFileList(files);
    }
    const bool endPGM = command == TModuleCommand::ModuleInfo;
    const bool check = command != TModuleCommand::ModuleInfo;
    for (;;) {
        FError = false;
        if (FDevice.FAuto && !Console->Redirected()) {
            Console->Writeln();
            Console->Writeln(QStringLiteral("Waiting for inserting a TR module."));
        }
        // Without a module each call costs about a second; Ctrl+C ends the wait in the next call.
        while (!ModulePrintInfo(!FDevice.FNoInfo, endPGM, true, check)) {
        }
        if (!FError && command != TModuleCommand::ModuleInfo) {
            switch (command) {
            case TModuleCommand::Factory:
                Factory();
                break;
            case TModuleCommand::Clear:
                Erase();
                break;
            default:
                Upload();
                break;
            }
            FTransfer->EndProgMode();
        }
        if (!FDevice.FAutoRepeat) {
            // Also covers a failed check in auto mode, where the call above was skipped.
            FTransfer->EndProgMode();
            return;
        }
        if (!Console->Redirected()) {
            Console->Writeln();
            Console->Writeln(QStringLiteral("Remove the TR module, please."));
        }
        // Repeats until no module enters programming mode, which is taken as its removal. Checks
        // are off, so the same module is not reported again. This relies on auto mode, since
        // otherwise the missing module would raise NO_PROG_MODE.
        while (ModulePrintInfo(false, endPGM, false, false)) {
        }
        if (FDevice.FCls) {
            Console->Cls();
        }
    }
}

void TModuleProgrammer::Factory() {
    const TModuleInfo m = FTransfer->FModule;
    TConfig& config = TRConfig();
    SelectTRConfigResource(config, m.MType, m.OS_B, m.EEInitPhy);
    // Built before Erase, so a configuration that cannot be built raises while the module still
    // holds its old contents.
    BuildConfigOrRaise(config);
    // The module keeps its own RF band and the calibration bits above it.
    config.DataE[11] = uint8_t(config.DataE[11] + (m.EEInitPhy & 0xFC));
    config.DataF[1] |= 0x04;
    Erase();
    // Other MCUs and versions below 3.04 get only the erase, without the configuration upload.
    if (m.MCU != PIC16LF1938 || m.OS_B < 0x34) {
        return;
    }
    std::array<uint8_t, 32> image = config.DataF;
    FTransfer->UploadConfigModule(image, config.DataE[7], config.DataE[11]);
    PrintLoadResult(4, true, false, true);
    if (m.OS_B >= 0x40) {
        FTransfer->SetAccessPWD(config.PWDAccess);
        PrintLoadResult(6, true, false, true);
        FTransfer->SetUserPWD(config.PWDUser);
        PrintLoadResult(7, true, false, true);
    }
}

void TModuleProgrammer::PrepareEraseEeprom() {
    for (THexPacket& p : HexData.eepromData) {
        p.fill(0);
    }
    // 0xA0 is 160 bytes, sent as 5 packets of 32. Byte 0 of a packet holds the length and byte 1
    // the offset: 0, 32, 64, 96 and 128; the rest stays zero. No packet covers offsets from 0xA0
    // on.
    constexpr int kBytes = 0xA0;
    constexpr int kPerPacket = 32;
    HexData.countEEPacket = kBytes / kPerPacket;
    for (int i = 0; i < HexData.countEEPacket; ++i) {
        THexPacket& p = HexData.eepromData[size_t(i)];
        p[0] = kPerPacket;
        p[1] = uint8_t(i * kPerPacket);
    }
}

// Writes blank images over the areas chosen in FMemory, each in the order prepare, upload, report,
// verify, report. Factory calls it as well, so a memory option also limits what a factory run
// clears.
void TModuleProgrammer::Erase() {
    const TModuleInfo m = FTransfer->FModule;
    const TModuleTarget target{m.MType, m};
    QString range;
    Console->Writeln();
    if (FDevice.FMemory & mmFLASH) {
        PrepareEraseFlash(target, range);
        PrepareEraseFlashExt(target, range);
        // Runs after both Flash areas are prepared and before the span is taken, so that the
        // packets and the count sent are those the merge leaves.
        if (!MergeHexPackets(HexData)) {
            RaiseToken("FILE_READ");
        }
        const auto packets = Packets(HexData.appData, HexData.countAppPacket);
        FTransfer->UploadAppToModule(packets);
        PrintLoadResult(0, false, false, false);
        if (FTransfer->VerifyAppToModule(packets)) {
            PrintLoadResult(0, false, true, false);
        }
    }
    if (FDevice.FMemory & mmEEPROM) {
        PrepareEraseEeprom();
        const auto packets = Packets(HexData.eepromData, HexData.countEEPacket);
        FTransfer->UploadEEPToModule(packets);
        PrintLoadResult(1, false, false, false);
        if (FTransfer->VerifyEEPToModule(packets)) {
            PrintLoadResult(1, false, true, false);
        }
    }
    if ((FDevice.FMemory & mmEEEPROM) && m.MCU == PIC16LF1938) {
        // Extended packets need a version above 3.06 and a type above 7, where the RM-4 types
        // begin: 0x37 with type 8 qualifies, 0x37 with type 7 does not.
        PrepareEraseEepromEx(target, m.OS_B > 0x36 && m.MType > 7, range);
        const auto packets = Packets(HexData.eeepromData, HexData.countEEEPacket);
        FTransfer->UploadEEEPToModule(packets);
        PrintLoadResult(2, false, false, false);
        if (FTransfer->VerifyEEEPToModule(packets)) {
            PrintLoadResult(2, false, true, false);
        }
    }
}

// Kinds 0 to 2 are the memories, 3 the plug-in, 4 and 5 the configuration, 6 the access password
// and 7 the user key. For the memories verify overrides upload in the label, and with both false
// it reads Erasing.
void TModuleProgrammer::PrintLoadResult(int kind, bool upload, bool verify, bool isDefault) {
    const TStatusLoad result = FTransfer->FResultLoad;
    if (result == LOAD_BREAK) {
        FDevice.CheckUserAbort();
        return;
    }
    static const char* const memories[3] = {" FLASH", " internal EEPROM", " external EEPROM"};
    static const char* const uploadErrors[8] = {
        "FLASH_UPLOAD_ERROR", "EEPROM_UPLOAD_ERROR", "EEEPROM_UPLOAD_ERROR", "PLUGIN_UPLOAD_ERROR",
        "CNFG_UPLOAD_ERROR",  "CNFG_UPLOAD_ERROR",   "CNFG_UPLOAD_ERROR",    "CNFG_UPLOAD_ERROR"};
    if (kind < 0 || kind > 7) {
        return;
    }
    QString label;
    if (kind <= 2) {
        label = QLatin1String(verify ? "Verifying" : (upload ? "Uploading" : "Erasing")) +
                QLatin1String(memories[kind]);
    } else if (kind == 3) {
        label = QStringLiteral("Uploading plugin");
    } else if (kind <= 5) {
        label = QStringLiteral("Uploading configuration");
    } else {
        label = QStringLiteral("Set ") + (isDefault ? QStringLiteral("default ") : QString()) +
                (kind == 6 ? QStringLiteral("Access password") : QStringLiteral("User key"));
    }
    auto line = [](const QString& text, const char* outcome) {
        return QString::asprintf(" %-29s %s", qPrintable(text), outcome);
    };
    switch (result) {
    case LOAD_OK:
        Console->WritelnColor(line(label, ".... OK"), clLightGreen);
        Console->Sound(TWavType::wUPLOAD);
        break;
    case LOAD_ERROR:
        // RaiseToken leaves by exception, so control does not run on into the next case.
        RaiseToken(uploadErrors[kind]);
    case LOAD_CRC_ERROR:
        // A memory that reads back wrong is reported and the run goes on with the next step.
        if (kind <= 2) {
            Console->WritelnError(
                line(QStringLiteral("Verifying") + QLatin1String(memories[kind]), ".... Error"), clLightRed);
            Console->Sound(TWavType::wERROR);
            // The exit code is 28 for Flash, 29 for internal and 30 for external EEPROM.
            SetExitCode(28 + kind);
        }
        break;
    default:
        break;
    }
}

QString TModuleProgrammer::FormatUploadLogLine(const QString& filePart) const {
    const TModuleInfo& m = FTransfer->FModule;
    const QString& s = FDevice.FSeparator;
    return LogTime(Clock().SystemMs()) + s + QStringLiteral("   ") +
           QString::asprintf("%-9s", qPrintable(Module->ModuleTypeToStr(m.MType, true, true))) + s +
           QStringLiteral("   OS: ") + m.OS + s + QStringLiteral(" (") + m.OS_Build + u')' + s +
           QStringLiteral("  MID: ") + m.ID + s + QStringLiteral("   File: ") + filePart;
}

// Without a log name nothing is logged. The entry carries two times: the current one from
// FormatUploadLogLine, and the file's last change ahead of its bare name.
void TModuleProgrammer::LogFile(const QString& fileName, const QString& suffix) {
    if (FDevice.FLogName.isEmpty()) {
        return;
    }
    const QString& s = FDevice.FSeparator;
    QString filePart =
        LogTime(StatRawName(fileName).ModifiedMs) + s + QStringLiteral("  ") + QFileInfo(fileName).fileName();
    if (!suffix.isEmpty()) {
        filePart += s + suffix;
    }
    FDevice.LogUploadSave(StringToAnsi(FormatUploadLogLine(filePart)));
}

void TUsbDevice::RunModuleCommand(TModuleCommand command, const QString& files) {
    // The constructor copies FSlow, FVerify and FNoInfo from the device, so these must be set
    // before this call; a later change does not reach the running command.
    TModuleProgrammer programmer(*this);
    programmer.Run(command, files);
}

} // namespace cmd
