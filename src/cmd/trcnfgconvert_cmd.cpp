#include "cmd/config_cmd.h"
#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "common/configimage.h"
#include "platform/rawfilename.h"

#include <algorithm>

namespace cmd {

namespace {

// The name with its last extension (if any) replaced; the folder part stays as given.
QString ChangeFileExt(const QString& fileName, const QString& extension) {
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot > slash ? fileName.left(dot) : fileName) + extension;
}

// Asks until the answer begins with y or n; n ends the command without a message. An input that
// ends before an answer (a script's) leaves the file as n does, and says so.
void ConfirmOverwrite(const QString& target) {
    Console->Writeln(QStringLiteral("File ") + target + QStringLiteral(" exists."));
    Console->ShowCursor();
    for (;;) {
        Console->WriteColor(QStringLiteral("Do you want to overwrite it? (y/n): "), clDefault, false);
        const std::optional<QString> answer = UsbDevice->ReadAnswer();
        if (!answer) {
            Console->HideCursor();
            UsbDevice->PrintError(QStringLiteral(" No answer. The file was not overwritten."), false);
            RaiseToken("EXIT");
        }
        const QChar c = answer->isEmpty() ? QChar() : answer->at(0);
        if (c == u'y' || c == u'Y') {
            break;
        }
        if (c == u'n' || c == u'N') {
            RaiseToken("EXIT");
        }
    }
    Console->HideCursor();
    Console->Writeln();
}

} // namespace

void ConvertXMLToTRCNFG(const QString& fileName) {
    Console->Writeln();
    // A folder of that name is no file either.
    if (!StatRawName(fileName).IsFile) {
        RaiseToken("FILE_EXITS");
    }
    TConfig& config = TRConfig();
    LoadTRConfigXML(config, fileName);
    BuildConfigOrRaise(config);
    if (!CheckConfigRules(config)) {
        RaiseToken("FILE_INVALID_DATA");
    }
    const QString target = ChangeFileExt(fileName, QStringLiteral(".trcnfg"));
    if (StatRawName(target).Exists) {
        ConfirmOverwrite(target);
    }
    const QByteArray bytes = MakeTRCNFGRecord(config);
    // Written to a temporary file and renamed over the target, so a failure leaves no half file.
    if (!SaveRawName(target, bytes)) {
        RaiseToken("FILE_WRITE_TRCNFG");
    }
    Console->WritelnColor(QStringLiteral("Created file ") + target, clLightGreen);
}

} // namespace cmd
