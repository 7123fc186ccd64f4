/*
 * Brings a TR configuration into the shared SetupIDE.Config and opens the configuration editor on
 * it or exports it. The constructor hooks this object into the menu action, project tree, file
 * lists, file properties and network manager, so main.Actions must exist by then. The commands
 * load a file through ReadFile or a definition through LoadDefaultDefinition where one is needed,
 * and give the editor its callbacks from Host. There is one shared configuration, so a load for an
 * export or a project file also replaces what was in it.
 */
#include "ide/shell/ui/configurationcommand.h"

#include "common/config.h"
#include "common/configimage.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "common/ui/windowfocus.h"
#include "device/myusbdevice.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/projecttreepane.h"
#include "logs/outputlogs.h"
#include "network/kroversion.h"
#include "network/meshkro.h"
#include "network/ui/networkmanager.h"
#include "project/projectfilelists.h"
#include "project/ui/formfileinfo.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/gwtool/ui/formlogin.h"
#include "tools/trconfig/trconfigfiles.h"
#include "tools/trconfig/ui/formconfiguration.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// "TR Configuration (*.trcnfg)|*.trcnfg" as the file dialog takes it.
QString DialogFilter(const QString& filter) {
    // Texts and patterns alternate between the bars, so only every second part is kept: "A
    // (*.a)|*.a|B (*.b)|*.b" becomes "A (*.a);;B (*.b)". A last text without a pattern is dropped.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(QStringLiteral(";;"));
}

} // namespace

TConfigurationCommand::TConfigurationCommand(TFormMain& main) : QObject(&main), FMain(main) {
    TMainActions& actions = *main.Actions;
    actions.SetLive(QStringLiteral("ActionConfiguration"));
    connect(actions.Action(QStringLiteral("ActionConfiguration")), &QAction::triggered, this,
            [this] { ActionConfigurationExecute(); });
    if (TProjectTreePane* tree = main.ProjectTree) {
        tree->ConfigurationCommand = [&actions] {
            return actions.Action(QStringLiteral("ActionConfiguration"));
        };
        // A protected file's properties need its password first; Cancel shows nothing.
        tree->OpenConfigArchive = [this](const TFileInPrj& file) {
            // Only whether the archive could be read matters here; the content is overwritten and
            // not passed on.
            QByteArray content;
            QWidget* owner = &FMain;
            const bool read = ReadConfigArchive(
                file.AbsPath, content, [owner](const QByteArray& a, QByteArray& out, QString& password) {
                    return AskArchivePassword(owner, a, out, password);
                });
            content.fill('\0');
            return read;
        };
    }
    if (main.ProjectTree)
        main.ProjectTree->OnExportConfig = [this](const TFileInPrj& file) { ExportConfigFile(file); };
    if (CurrentProject && CurrentProject->Files) {
        TProjectFileLists& lists = *CurrentProject->Files;
        lists.ReadConfigFile = [this](const QString& fileName) {
            const int result = ReadFile(fileName, false);
            // The file lists get three answers only: -1 when the archive was not read, 0 for
            // success and 1 for any other result, so a 3 from the loader arrives as 1.
            return result < 0 ? -1 : result == 0 ? 0 : 1;
        };
        lists.ConfigFileImage = [](const TFileInPrj& file) { return ConfigFileImage(file); };
    }
    TFormFileInfo::OnConfigVersion = [](const TFileInPrj& file) {
        QString version;
        if (file.FileType == cnfgZipFile) {
            // Opened with the password just given (or remembered) for this file.
            QByteArray content;
            // No password callback is given, so this read cannot open the password dialog.
            ReadConfigArchive(file.AbsPath, content, nullptr);
            GetConfigFileVersion(file.AbsPath, false, version, &content);
            content.fill('\0');
        } else {
            GetConfigFileVersion(file.AbsPath, false, version);
        }
        return version;
    };
    if (main.Network)
        main.Network->OnRunConfigurationEditor = [this](const QString& caption) { RunForNetwork(caption); };
}

bool TConfigurationCommand::AskArchivePassword(QWidget* parent, const QByteArray& archive,
                                               QByteArray& content, QString& password) {
    // Only dialog result 1 fills content and password; with any other result both stay as the
    // caller passed them.
    TFormLogin login;
    login.SetPageCfgPassword(parent, archive);
    if (login.exec() != 1)
        return false;
    password = login.EditPasswordCfg2->text();
    content = login.TargetStream;
    login.TargetStream.fill('\0');
    return true;
}

int TConfigurationCommand::ReadFile(const QString& path, bool showMessages) {
    // The extension is compared in upper case, so "net.xmlzip" counts as an archive too. A
    // negative result means the archive was not read, for example after a cancelled password;
    // otherwise the loader's own result is returned.
    if (!path.toUpper().endsWith(QLatin1String(".XMLZIP"))) {
        SetupIDE.Config.Security = false;
        return LoadTRConfigXML(path, showMessages);
    }
    QByteArray content;
    QWidget* owner = &FMain;
    if (!ReadConfigArchive(path, content,
                           [owner](const QByteArray& archive, QByteArray& out, QString& password) {
                               return AskArchivePassword(owner, archive, out, password);
                           }))
        return -1;
    const int result = LoadTRConfigXML(path, showMessages, &content);
    content.fill('\0');
    // Marks the configuration as coming from a protected archive, whatever the loader returned.
    // When the archive was not read, the flag keeps its earlier value.
    SetupIDE.Config.Security = true;
    return result;
}

bool TConfigurationCommand::LoadDefaultDefinition(int versionID) {
    TConfig& c = SetupIDE.Config;
    // The path names the definition only while it is loaded. After success it is cleared and the
    // title becomes "none", as the new configuration belongs to no file; after a failure the path
    // stays set and the title is unchanged.
    c.FFilePath = GetDefinitionFileName(versionID);
    if (LoadKROConfig(c, c.FFilePath, KROVersions(), true, [](const QString& line) { AddLog(line); }) != 0)
        return false;
    c.VersionID = c.DataVersionID = versionID;
    c.FFilePath.clear();
    c.Security = false;
    CnfgFileTitle() = QStringLiteral("none");
    return true;
}

void TConfigurationCommand::ActionConfigurationExecute() {
    TmyUSBDevice* device = FMain.USBDevice();
    TProject* project = CurrentProject;
    if (!project || (device && device->Manual()))
        return;
    TConfig& c = SetupIDE.Config;
    c.Security = false;
    c.Selective = c.All = false;
    const bool ksm = device && device->KSM();
    const int projectVersion = project->Terminal.KROVersionID;
    if (project->ConfigFile.empty()) {
        // Only a project without configuration files takes the version from the device, and only
        // in KSM; the new configuration further down follows the project's version.
        if (!LoadDefaultDefinition(ksm ? c.KSMKROVersionID : projectVersion))
            return;
    } else {
        const TFileInPrj* used = nullptr;
        // The first entry in use that is not a folder wins; later ones are ignored.
        for (const TFileInPrj& f : project->ConfigFile)
            if (f.Using && f.FileType != fFolder) {
                used = &f;
                break;
            }
        // With files listed but none in use nothing is loaded, and the editor opens on the
        // configuration as it stands in SetupIDE.Config.
        if (used) {
            int result = 0;
            if (QFileInfo::exists(used->AbsPath)) {
                CnfgFileTitle() = QFileInfo(used->AbsPath).fileName();
                c.FFilePath = used->AbsPath;
                result = ReadFile(used->AbsPath, true);
                // Results 1, 2 and negative ones end the command. Result 3 goes on to the default
                // definition below, and 0 opens the editor on the file just read.
                if (result == 1 || result == 2 || result < 0)
                    return;
            } else {
                const int answer = InfoShow(0, mtError,
                                            QStringLiteral("The file ") + used->Name +
                                                QStringLiteral(" does not exist.\rCreate new configuration?"),
                                            cbYesNo, 400, 2);
                if (answer != mrBoxFirst)
                    return;
                // Reuses the loader's result 3, so that a missing file and an unusable one take
                // the same path to a new configuration.
                result = 3;
            }
            // No usable file: a new configuration on the project's definition.
            if (result == 3 && !LoadDefaultDefinition(projectVersion))
                return;
        }
    }
    // Once the editor closes, the main window's widget the user typed in before has the keyboard again.
    Run(QString(), false);
}

void TConfigurationCommand::ExportConfigFile(const TFileInPrj& file) {
    // Read without messages because the failures are reported below in the log and in a message
    // box. A negative result, such as a cancelled password, ends the export silently.
    const int result = ReadFile(file.AbsPath, false);
    if (result < 0)
        return;
    const QString openingError =
        QStringLiteral("<FONT color=\"#D20000\">TR configuration opening error</FONT>");
    const auto invalid = [&] {
        AddLog(openingError);
        InfoShow(0, mtError,
                 QStringLiteral("The \"") + file.Name +
                     QStringLiteral("\" file does not contain valid configuration data."),
                 cbClose, 500, 2);
    };
    if (result == 1) {
        AddLog(openingError);
        InfoShow(0, mtWarning, QStringLiteral("Not supported version."), cbOK, 350, 0);
        return;
    }
    if (result == 2) {
        invalid();
        return;
    }
    TConfig& c = SetupIDE.Config;
    // The bytes are built before the rules are checked and the file name is asked for; a secret
    // that cannot be used is reported like invalid data, and no file is written.
    try {
        BuildConfigBytes(c);
    } catch (const EConfigSecret&) {
        invalid();
        return;
    }
    if (!CheckConfigRules(c)) {
        invalid();
        return;
    }
    TProject* project = CurrentProject;
    const TConfigEditorHost host = Host();
    QString path = host.AskSaveFile(project ? project->FCnfgExportDir : QString(),
                                    QStringLiteral("TR Configuration (*.trcnfg)|*.trcnfg"),
                                    QStringLiteral("Export TR Configuration to file"));
    if (path.isEmpty())
        return;
    const QFileInfo fi(path);
    // The last extension is replaced, whatever was typed: "net.v2.xml" becomes "net.v2.trcnfg" in
    // the same folder.
    path = QDir(fi.path()).filePath(fi.completeBaseName() + QStringLiteral(".trcnfg"));
    if (project) {
        // The folder is remembered for the next export, and Modifi is called because it is stored
        // in the project.
        project->FCnfgExportDir = fi.path();
        project->Modifi();
    }
    ExportTRConfig(path);
}

void TConfigurationCommand::RunForNetwork(const QString& caption) {
    TConfig& c = SetupIDE.Config;
    // Copied first, since FFilePath is part of the configuration that ReadFile loads into; the
    // copy is put back after the read.
    const QString source = c.FFilePath;
    // The network manager names a source file here; a definition file means the node's images
    // (one device) or the defaults (all nodes).
    const bool file = !source.isEmpty() && QFileInfo(source).fileName() !=
                                               QFileInfo(GetDefinitionFileName(c.VersionID)).fileName();
    if (file) {
        // Stricter than the menu command: any result but 0 ends here, with no fallback to a
        // default definition.
        if (ReadFile(source, true) != 0)
            return;
        c.FFilePath = source;
        CnfgFileTitle() = QFileInfo(source).fileName();
    } else {
        c.FFilePath.clear();
        CnfgFileTitle() = QStringLiteral("none");
    }
    // Module images are asked for only when no source file is named and the editor is not opened
    // for all nodes.
    Run(caption, !file && !c.All);
}

void TConfigurationCommand::RunForServiceMode() {
    TConfig& c = SetupIDE.Config;
    if (!LoadDefaultDefinition(c.KSMKROVersionID))
        return;
    c.DataVersionID = c.KSMKROVersionID;
    // The low byte comes first and bit 7 is masked out: bytes 0x90 and 0x02 give 0x0290, then
    // 0x0210, which passes the test for 0x210 below.
    const uint16_t version = uint16_t((MeshKRO.KSMEnumeration[0] | MeshKRO.KSMEnumeration[1] << 8) & 0xFF7F);
    if (!QApplication::activeWindow())
        BringWindowToFront(&FMain);
    // The message only informs; the editor opens after it in any case. The window is brought
    // forward before this point so that the message appears in front as well.
    if (version >= 0x210 && !(MeshKRO.KSMModuleInfo[10] & 0x04) && (c.KSMDataF[5] & 0x01))
        InfoShow(0, mtError, QStringLiteral("Custom KRO Handler enabled but not uploaded."), cbClose, 360, 2);
    RunConfigurationEditor(&FMain, Host(), true, QString());
}

void TConfigurationCommand::Run(const QString& caption, bool moduleImages) {
    if (!QApplication::activeWindow())
        BringWindowToFront(&FMain);
    RunConfigurationEditor(&FMain, Host(), moduleImages, caption);
}

// The callbacks hold a pointer to the main window and read its state when they are called, not
// when the host is built. They must therefore not be used after the window is gone.
TConfigEditorHost TConfigurationCommand::Host() {
    TConfigEditorHost h;
    TFormMain* main = &FMain;
    h.DeviceReady = [main] { return main->FDeviceReady; };
    // A missing device counts as no transfer. KSM is enough by itself; outside it the device
    // interface has to be iUDP.
    h.TransferPossible = [main] {
        TmyUSBDevice* d = main->USBDevice();
        return d && (d->KSM() || d->DeviceInterface() == iUDP);
    };
    h.AskNewPassword = [](QWidget* editor, QString& password) {
        TFormLogin login;
        if (login.ShowPageCfgPasswordAdd(editor) != 1)
            return false;
        password = login.EditPasswordCfg->text();
        return true;
    };
    h.ProjectTreeChanged = [main] {
        if (main->ProjectTree)
            main->ProjectTree->Lists.UpdateProjetTree();
    };
    h.AskSaveFile = [main](const QString& folder, const QString& filter, const QString& title) {
        // The dialog does not ask about overwriting. The name it returns may still change, as
        // ExportConfigFile replaces the extension afterwards.
        return QFileDialog::getSaveFileName(main, title, folder, DialogFilter(filter), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    h.AskOpenFile = [main](const QString& folder, const QString& filter, const QString& title) {
        return QFileDialog::getOpenFileName(main, title, folder, DialogFilter(filter));
    };
    h.ClearStatusTexts = [main] {
        // The text is cleared in the status bar and in the device's module status; the second step
        // is skipped when there is no device.
        main->Status->SetText(6, QString());
        if (TmyUSBDevice* d = main->USBDevice())
            d->SetsModuleStatus(QString());
    };
    h.StatusPanelText = [main] { main->Status->ProgressDone(); };
    return h;
}
