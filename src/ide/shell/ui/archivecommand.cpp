/*
 * Runs the archive dialog for the current project and hands it a callback that writes the logs.
 * The system facts and device lists are collected when that callback runs, not when the dialog is
 * built, and go to WriteArchiveLogs from there.
 */
#include "ide/shell/ui/archivecommand.h"

#include "common/systeminfo.h"
#include "common/ui/windowfocus.h"
#include "common/winosversion.h"
#include "ide/shell/infodevice.h"
#include "ide/shell/projectarchive.h"
#include "ide/shell/ui/formarchive.h"
#include "ide/shell/ui/savefiledialog.h"
#include "logs/devicemanagerexport.h"
#include "platform/shellhelpers.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QApplication>

void RunArchiveCommand(QWidget* window, const TTransportLists& transports, const QString& programVersion,
                       const QString& osLanguage, TAskSaveFile ask, TDeviceInterface iface) {
    // A project without a name is treated like no project: the command ends with neither dialog
    // nor message.
    if (!CurrentProject || CurrentProject->FName.isEmpty())
        return;
    // Capturing by reference holds because the form is a local object and exec returns before the
    // parameters go out of scope; a dialog that outlived this function would need copies.
    const auto writeLogs = [&](const QString& logsFolder) {
        TSystemInfoFacts facts;
        facts.Version = programVersion;
        facts.UsbDllVersion = SetupIDE.UsbDLLversion;
        facts.WinUsbDllVersion = SetupIDE.WinUsbDLLversion;
        facts.OSText = TWin32OSVersion().AsString();
        facts.Language = osLanguage;
        facts.VirtualMachine = IsVirtualMachine();
        facts.Interface = iface;
        facts.Device = CurrentInfoDevice(iface, transports);
        const auto writeDevices = [&](const QString& fileName) {
            TDeviceManagerLists lists;
            lists.USB = &SetupIDE.DevicesInfo;
            lists.Transports = &transports;
            lists.Instance = CurrentGatewayIdentity();
            // In the archive the list has no title and is not announced.
            ExportDeviceManager(QString(), fileName, false, lists);
        };
        WriteArchiveLogs(logsFolder, writeDevices, SystemInfoText(facts));
    };
    TFormArchive form(*CurrentProject, ask ? std::move(ask) : SaveFileDialog(window), writeLogs, window);
    // Asked from the tree while another program is in front, the program comes forward first.
    if (window && !QApplication::activeWindow())
        BringWindowToFront(window);
    form.exec();
}
