#pragma once

#include "cmd/transfer_cmd.h"

#include <QString>

#include <memory>

namespace cmd {

class TUsbDevice;
enum class TModuleCommand;

// The module commands on the open programmer: the command cycle with its auto modes, the module
// information with its checks, and the reset.
class TModuleProgrammer {
public:
    explicit TModuleProgrammer(TUsbDevice& device);
    ~TModuleProgrammer();

    void Run(TModuleCommand command, const QString& files);
    // Enters programming mode, reads the module, shows and checks it; false only in auto mode when
    // no module answers.
    bool ModulePrintInfo(bool print, bool endPGM, bool mach, bool check);
    void Reset();

    TModuleTransfer& Transfer() { return *FTransfer; }
    bool FError = false;

private:
    // Outside auto mode the token ends the run; in auto mode the error is shown and the cycle
    // skips the operation.
    bool CheckFailed(const char* token);

    TUsbDevice& FDevice;
    std::unique_ptr<TTransferPort> FPort;
    std::unique_ptr<TModuleTransfer> FTransfer;
};

} // namespace cmd
