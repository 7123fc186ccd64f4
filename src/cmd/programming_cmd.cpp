#include "cmd/programming_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/module_cmd.h"
#include "cmd/orvaos_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "platform/clock.h"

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

bool TModuleProgrammer::CheckFailed(const char* token) {
    if (!FDevice.FAuto) {
        RaiseToken(token);
    }
    FDevice.PrintError(TokenToCode(QString::fromLatin1(token)), true);
    FError = true;
    return true;
}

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
    bool failed = false;
    if (mach && !FDevice.FAdmin) {
        if (m.OS_B > 0x34 && m.MType == TModule::UnknownModule) {
            failed = CheckFailed("UNSUPPORT_MODULE");
        } else if (!ORVAOS->Check(m.OS_Build, false)) {
            failed = CheckFailed("UNSUPPORT_OS");
        } else if (checkSumBad) {
            failed = CheckFailed("INVALID_CHECKSUM");
        } else if (check && m.OS_B >= 0x35 && !Module->CheckMatch(m.MType)) {
            failed = CheckFailed("NOT_MATCH_MODULE");
        } else if (check && !ORVAOS->CheckMatch(m.OS_Build)) {
            failed = CheckFailed("NOT_MATCH_OS");
        }
    }
    if (print && !failed) {
        Console->Sound(TWavType::wINFORMATION);
    }
    if (endPGM) {
        FTransfer->EndProgMode();
    }
    return true;
}

void TModuleProgrammer::Run(TModuleCommand command, const QString&) {
    if (command == TModuleCommand::Reset) {
        Reset();
        return;
    }
    if (command != TModuleCommand::ModuleInfo) {
        RaiseToken("USB_DEVICE_NOTFOUND"); // erase, factory state and upload are not available yet
    }
    const bool endPGM = command == TModuleCommand::ModuleInfo;
    const bool check = command != TModuleCommand::ModuleInfo;
    for (;;) {
        FError = false;
        if (FDevice.FAuto && !Console->Redirected()) {
            Console->Writeln();
            Console->Writeln(QStringLiteral("Waiting for inserting a TR module."));
        }
        while (!ModulePrintInfo(!FDevice.FNoInfo, endPGM, true, check)) {
        }
        if (!FDevice.FAutoRepeat) {
            FTransfer->EndProgMode();
            return;
        }
        if (!Console->Redirected()) {
            Console->Writeln();
            Console->Writeln(QStringLiteral("Remove the TR module, please."));
        }
        while (ModulePrintInfo(false, endPGM, false, false)) {
        }
    }
}

void TUsbDevice::RunModuleCommand(TModuleCommand command, const QString& files) {
    TModuleProgrammer programmer(*this);
    programmer.Run(command, files);
}

} // namespace cmd
