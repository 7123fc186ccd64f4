#pragma once

#include "cmd/transfer_cmd.h"

#include <QString>
#include <QStringList>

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

    // The memory steps of the commands (the cycle's step 3).
    void Factory();
    void Erase();
    // Uploads every file of FFileList in order, each by its extension.
    void Upload();
    // Splits the carriage-return separated names, appends them to FFileList and checks them before
    // anything is written (missing file, operating-system change plug-in among several files).
    void AddFileList(const QString& files);

    // Reports the last memory step. kind: 0 Flash, 1 internal EEPROM, 2 external EEPROM, 3 plug-in,
    // 4 configuration from XML, 5 configuration from ".trcnfg", 6 access password, 7 user key.
    void PrintLoadResult(int kind, bool upload, bool verify, bool isDefault);
    // A file meant for another module: in auto-repeat mode reported with exit code 43 and the run
    // goes on, otherwise the token FILE_FORMAT_PIC ends it.
    void CheckFilePicType();
    // The upload-log line of one uploaded file; filePart is the file's own part of the line.
    QString FormatUploadLogLine(const QString& filePart) const;
    // Appends one uploaded file to the upload log when /Log was given.
    void LogFile(const QString& fileName, const QString& suffix);

    QStringList FFileList;

    // The internal-EEPROM erase image into HexData: zeros at 0x00 to 0x9F in five packets.
    static void PrepareEraseEeprom();

    TModuleTransfer& Transfer() { return *FTransfer; }
    bool FError = false;

private:
    // Outside auto mode the token ends the run; in auto mode the error is shown and the cycle
    // skips the operation.
    bool CheckFailed(const char* token);
    // One file of Upload by its kind; a file meant for another module is reported and skipped.
    void UploadHexFile(const QString& name);
    void UploadPluginFile(const QString& name, bool accessPasswordSet, bool moreFiles);
    // True when the configuration set an access password.
    bool UploadConfigXML(const QString& name);
    void UploadConfigTRCNFG(const QString& name);

    TUsbDevice& FDevice;
    std::unique_ptr<TTransferPort> FPort;
    std::unique_ptr<TModuleTransfer> FTransfer;
};

} // namespace cmd
