/*
 * Fills SetupIDE.Config for the configuration editor and runs it, and resets or restarts the
 * chosen devices. The configuration comes either from a device's 34-byte response, through
 * DownloadAndEdit, or from a source file or the definition's defaults, which ConfigureTRFromPage
 * turns into bytes itself. MeshKRO.NodeAddress carries the destination between the steps, so it is
 * set before a download or a device command starts. The popup's command runs inside
 * RunNetworkOperation, while the page's command does its own running check, action handling and
 * catching of network errors.
 */
#include "network/networkconfiguration.h"

#include "common/config.h"
#include "common/configimage.h"
#include "common/messagesink.h"
#include "common/protocolconstants.h"
#include "common/sound.h"
#include "logs/outputlogs.h"
#include "network/coordinatorcheck.h"
#include "network/krorequest.h"
#include "network/kroversion.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/nodecommands.h"
#include "network/noderecord.h"
#include "network/uploadsources.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Scope guard around an editing session. MeshKRO.ConfigLoaded is true while it lives, and its
// destructor also clears Selective and All, so an early return or an exception cannot leave those
// modes set for the next session.
struct TConfigLoaded {
    TConfigLoaded() { MeshKRO.ConfigLoaded = true; }
    ~TConfigLoaded() {
        MeshKRO.ConfigLoaded = false;
        SetupIDE.Config.Selective = false;
        SetupIDE.Config.All = false;
    }
};

QString DeviceCaption(int target) {
    return target == 0 ? QStringLiteral("Coordinator") : QStringLiteral("Node address: %1").arg(target);
}

// Points FFilePath at the definition file that belongs to the project's version and loads it into
// the shared record. LoadKROConfig reports success as 0, which becomes true here; its messages go
// to the output log.
bool LoadDefinition() {
    TConfig& c = SetupIDE.Config;
    c.FFilePath = QDir(SetupIDE.PathConfiguration).filePath(TRConfigFileName(ProjectVersionID()));
    return LoadKROConfig(c, c.FFilePath, KROVersions(), true, [](const QString& line) { AddLog(line); }) == 0;
}

// Steps shared by both "Configure TR" commands after a download: the response stored for the
// editor, the definition loaded, the editor run. In a nested network a node is reached through its
// coordinator also from the page: sent directly, its number would address the main network's node.
bool DownloadAndEdit(int target) {
    TNetworkHost& host = NetworkHost();
    SetDeviceRequest(target, 2, 0x02);
    SetRequestFlags(true, false);
    if (!SendKRORequest())
        return false;
    // Bytes 0 to 33 are indexed below, so the length has to be checked first. A short response
    // leaves this function as an ENetworkError.
    RequireKROData(34);
    LogOperation(
        QStringLiteral("TR configuration downloaded from ") +
        (target == 0 ? QStringLiteral("Coordinator") : QStringLiteral("Node - Address: %1").arg(target)));
    host.SetStatusPanelProgress(2, 2);
    const QByteArray d = KROResponseData();
    TConfig& c = SetupIDE.Config;
    // The first 32 bytes arrive masked and are XORed back one by one. The last two are taken as
    // they come: byte 32 goes to entry 7 of KSMDataE and byte 33 to entry 11.
    for (int i = 0; i < 32; ++i)
        c.KSMDataF[size_t(i)] = uint8_t(d[i]) ^ ProtocolConstants::ConfigurationReadMask;
    c.KSMDataE[7] = uint8_t(d[32]);
    c.KSMDataE[11] = uint8_t(d[33]);
    // The Old copies are taken from DataF and DataE before the definition is loaded. The bytes
    // just received are kept apart, in KSMDataF and KSMDataE.
    c.OldDataF = c.DataF;
    c.OldDataE = c.DataE;
    if (!LoadDefinition())
        return false;
    c.DataVersionID = c.VersionID;
    // The transfer is over, so the busy state ends before the message and the editor, which need
    // the user.
    host.SetBusy(false);
    if (SetupIDE.Sound.UploadBeep)
        PlayWav(wUPLOAD, SetupIDE.Sound);
    // The low byte comes first, and the mask drops bit 7 of it. Bytes 0x90 and 0x02 give 0x0290,
    // masked to 0x0210, which just meets the limit below.
    const uint16_t version = uint16_t((MeshKRO.KSMEnumeration[0] | MeshKRO.KSMEnumeration[1] << 8) & 0xFF7F);
    // Shown when the configuration has bit 0 of byte 5 set while bit 2 of the last module info
    // byte is clear. It does not stop the command: the editor opens afterwards.
    if (version >= 0x210 && !(MeshKRO.KSMModuleInfo.back() & 0x04) && (c.KSMDataF[5] & 0x01))
        InfoShow(0, mtError, QStringLiteral("Custom KRO Handler enabled but not uploaded."), cbClose, 360, 2);
    host.RunConfigurationEditor(QStringLiteral("TR Configuration - ") + DeviceCaption(target));
    return true;
}

// Common body of the page's two commands. The file marks are ignored, since neither command uses a
// file. RunDeviceCommand gets no address as an argument, so the switch must set
// MeshKRO.NodeAddress before the call. The action is disabled for the duration, and
// UpdateNetworkActions sets the actions again afterwards.
bool ResetOrRestart(const TCfgPageInput& input, bool reset) {
    if (CheckCfgPageInput(input, false) != TCfgPageField::None)
        return false;
    TNetworkHost& host = NetworkHost();
    const QString action = reset ? QStringLiteral("ActionKROReset") : QStringLiteral("ActionKRORestart");
    const QString word = reset ? QStringLiteral("Reset") : QStringLiteral("Restart");
    host.SetActionEnabled(action, false);
    switch (input.Destination) {
    case TCfgPageInput::TDestination::Coordinator:
        MeshKRO.NodeAddress = 0;
        LogOperation(word + QStringLiteral(" Coordinator"));
        break;
    case TCfgPageInput::TDestination::Node:
        MeshKRO.NodeAddress = input.NodeAddress;
        LogOperation(word + QStringLiteral(" Node - Address: %1").arg(input.NodeAddress));
        break;
    case TCfgPageInput::TDestination::AllNodes:
        MeshKRO.NodeAddress = MeshBroadcast;
        LogOperation(word + QStringLiteral(" all Nodes - broadcast"));
        break;
    }
    const bool ok = RunDeviceCommand(reset ? TDeviceCommand::Reset : TDeviceCommand::Restart);
    host.UpdateNetworkActions(true);
    return ok;
}

} // namespace

// A mark counts only when its box matters for the chosen destination or source. With the
// coordinator as destination, for example, a leftover NodeAddressInvalid does not refuse the
// input. The file is tested first, so it wins when the address box is wrong too.
TCfgPageField CheckCfgPageInput(const TCfgPageInput& in, bool requireFile) {
    TCfgPageField field = TCfgPageField::None;
    if (requireFile && in.FileTyped && (in.FileInvalid || in.FileEmpty))
        field = TCfgPageField::File;
    else if (in.Destination == TCfgPageInput::TDestination::Node && in.NodeAddressInvalid)
        field = TCfgPageField::NodeAddress;
    else if (in.Destination == TCfgPageInput::TDestination::AllNodes && in.HWPIDInvalid)
        field = TCfgPageField::HWPID;
    if (field != TCfgPageField::None)
        InfoShow(0, mtError, QStringLiteral("Invalid input parameters."), cbClose, 200, 2);
    return field;
}

// The download and the editor run as the body of a network operation. The result comes back
// through the captured flag, which stays false if the body is not run or does not reach the
// editor.
bool ConfigureNetworkTR() {
    if (!CurrentProject)
        return false;
    TNetworkOperation op;
    op.Action = QStringLiteral("ActionKSMCnfg");
    op.OnlyAtCoordinator = true;
    op.RefreshState = false;
    op.OwnsProgress = true;
    // The popup may be used while the terminal repeats its request; the action it disables is the
    // service mode's "Configure TR".
    op.KeepTermRepeat = true;
    op.ActionFollowsServiceMode = true;
    // Progress starts at 0 of 2 here, the body moves it to 1, and DownloadAndEdit sets 2 once the
    // response has arrived.
    op.BeforeCheck = [] {
        NetworkHost().SetStatusPanelProgress(0, 2);
        MeshKRO.ShowStatus = false;
        return true;
    };
    bool edited = false;
    RunNetworkOperation(op, [&edited] {
        // Created inside the body so that ConfigLoaded is set only for the download and the
        // editor, not during the operation's preceding checks.
        TConfigLoaded loaded;
        NetworkHost().SetStatusPanelProgress(1, 2);
        MeshKRO.ShowStatus = false;
        edited = DownloadAndEdit(MeshKRO.NodeAddress);
    });
    return edited;
}

// Takes one of three ways: a source file, the definition's defaults for all nodes without a file,
// or a download from one device. The first two still ask the coordinator for its configuration,
// because the RF band is needed to check the file or choose the defaults.
bool ConfigureTRFromPage(const TCfgPageInput& input) {
    if (!CurrentProject || CheckCfgPageInput(input, input.SourceFile) != TCfgPageField::None)
        return false;
    // Tested before the shared record, the progress or the actions are touched, so a running
    // operation is not disturbed.
    if (NetworkOperationRunning())
        return false;
    TNetworkHost& host = NetworkHost();
    host.SetStatusPanelText(QString());
    host.SetActionEnabled(QStringLiteral("ActionKROConfig"), false);
    // Must exist before All is set below, because its destructor is what clears All on the ways
    // out.
    TConfigLoaded loaded;
    const bool all = input.Destination == TCfgPageInput::TDestination::AllNodes;
    TConfig& c = SetupIDE.Config;
    c.All = all;
    host.SetStatusPanelProgress(0, 2);
    MeshKRO.ShowStatus = false;
    MeshKRO.RequireFRC = all;
    bool edited = false;
    // A lambda, so that each early return inside it still reaches the common clean-up after the
    // try block.
    const auto run = [&] {
        if (AtMainCoordinator() && !CheckCoordinator())
            return;
        MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
        if (input.SourceFile || all) {
            // Reaching this point without a file means that all nodes are the destination.
            // Selective marks that only what the user changes is to be uploaded.
            if (!input.SourceFile) {
                c.Selective = true;
                c.FFilePath = QDir(SetupIDE.PathConfiguration).filePath(TRConfigFileName(ProjectVersionID()));
            } else {
                c.FFilePath = CurrentProject->ORVNETMap.UploadCfg.FileName;
            }
            // Only the coordinator's RF band byte of the response is taken over. The request
            // always carries the hardware profile id 0xFFFF; the response is read in the form the
            // coordinator speaks.
            if (MeshKRO.HeaderOffset == 2)
                SetKRORequest(CoordinatorNumber(), 2, 0x02);
            else
                SetKRORequest(CoordinatorNumber(), 2, 0x02, QByteArray(2, char(0xFF)));
            if (!SendKRORequest())
                return;
            RequireKROData(34);
            c.KSMDataE[11] = uint8_t(KROResponseData()[33]);
            if (input.Destination != TCfgPageInput::TDestination::AllNodes)
                MeshKRO.NodeAddress =
                    input.Destination == TCfgPageInput::TDestination::Coordinator ? 0 : input.NodeAddress;
            if (input.SourceFile) {
                // The file must suit the network: its protocol and the devices' RF band. A
                // protected one opens with the password known for it or the one the user types.
                const QString path = c.FFilePath;
                // The suffix is compared in upper case, so "xmlzip" and "XmlZip" count as archives
                // too. For an archive the reader gets the unpacked content; otherwise it gets a
                // null pointer and works from the path.
                const bool zip = QFileInfo(path).suffix().toUpper() == QLatin1String("XMLZIP");
                QByteArray content;
                if (zip && !UnpackConfigArchive(path, content))
                    return;
                const int read =
                    ReadTRConfigXML(path, zip ? &content : nullptr, true, true, c.KSMDataE[11] & 3);
                // Overwritten before the result is tested, so the unpacked configuration is also
                // wiped when the read failed.
                content.fill('\0');
                if (read != 0)
                    return;
            } else {
                // Without a file the devices' configuration is edited from the definition's defaults.
                if (!LoadDefinition())
                    return;
                c.DataVersionID = c.VersionID;
                ApplyDefaultValues(c, c.KSMDataE[11] & 3, CurrentProject->FModuleType);
            }
            try {
                // Turns the settings in the record into the bytes copied below. If a secret cannot
                // be built, the message is shown and the editor is not run.
                BuildConfigBytes(c);
            } catch (const EConfigSecret&) {
                InfoShow(0, mtError,
                         QStringLiteral("The ") + QFileInfo(c.FFilePath).fileName() +
                             QStringLiteral(" file does not contain valid configuration data."),
                         cbClose, 500, 2);
                return;
            }
            // No device configuration was downloaded for editing, so the bytes just built stand in
            // for the device's bytes and for the old ones. The editor thus starts with all three
            // sets equal.
            c.KSMDataF = c.DataF;
            c.KSMDataE = c.DataE;
            c.OldDataF = c.DataF;
            c.OldDataE = c.DataE;
            host.RunConfigurationEditor(
                all ? QString() : QStringLiteral("TR Configuration - ") + DeviceCaption(MeshKRO.NodeAddress));
            edited = true;
            return;
        }
        c.Security = false;
        host.SetStatusPanelProgress(1, 2);
        MeshKRO.NodeAddress =
            input.Destination == TCfgPageInput::TDestination::Coordinator ? 0 : input.NodeAddress;
        // NodeAddress is already set, as the device request and the editor's caption both need the
        // same target.
        edited = DownloadAndEdit(MeshKRO.NodeAddress);
    };
    try {
        run();
    } catch (const ENetworkError&) {
        // The sender or the length check has reported the failed request.
    }
    // Reached after success, an early return and a caught network error alike, so the action
    // disabled at the start does not stay that way.
    host.SetStatusPanelText(QString());
    host.UpdateNetworkActions(true);
    return edited;
}

bool ResetFromPage(const TCfgPageInput& input) {
    return ResetOrRestart(input, true);
}

bool RestartFromPage(const TCfgPageInput& input) {
    return ResetOrRestart(input, false);
}
