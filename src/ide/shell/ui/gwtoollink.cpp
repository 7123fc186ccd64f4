/*
 * Runs the gateway tool from its menu command: a login dialog first, then the tool as a modal
 * dialog over the main window, and at the end the device is taken back for this instance. Before
 * the tool runs, its hooks are tied to the settings, the current project, the log savers, the Edit
 * commands and the device thread's poll. FormGWTool, the pointer to the open tool, decides whether
 * state changes and copy requests have anything to act on. The hooks and the poll refer to locals
 * of the command, so the poll has to be removed before those locals go.
 */
#include "ide/shell/ui/gwtoollink.h"

#include "common/displaynames.h"
#include "common/gatewaylogin.h"
#include "common/instancetable.h"
#include "common/sound.h"
#include "common/ui/windowfocus.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/devicecommands.h"
#include "ide/shell/clipboardformats.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "logs/gwtoollogsaver.h"
#include "logs/logsavers.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/gwtool/gwlog.h"
#include "tools/gwtool/ui/formgwtool.h"
#include "tools/gwtool/ui/formlogin.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>

namespace {

// The transfers' progress in the status bar.
class TStatusProgress : public TGatewayHost {
public:
    explicit TStatusProgress(TMainStatusBar& status) : FStatus(status) {}
    // A maximum of 0 or less becomes 1, so the bar never gets an empty range.
    void ProgressStart(int maximum) override { FStatus.ProgressStart(std::max(maximum, 1)); }
    // A changed maximum starts the bar anew with that range.
    void ProgressMaximum(int maximum) override { FStatus.ProgressStart(std::max(maximum, 1)); }
    void ProgressStep() override { FStatus.ProgressStep(); }
    void ProgressDone() override { FStatus.ProgressDone(); }

private:
    TMainStatusBar& FStatus;
};

} // namespace

TGWToolLink::TGWToolLink(TFormMain& form) : QObject(&form), FForm(form) {}

// Needs the form's Actions to exist already.
void TGWToolLink::Attach() {
    connect(FForm.Actions->Action(QStringLiteral("ActionShowGWTool")), &QAction::triggered, this,
            &TGWToolLink::ActionShowGWToolExecute);
    // The command has its handler now: the device status may enable it.
    FForm.Actions->SetLive(QStringLiteral("ActionShowGWTool"));
}

bool TGWToolLink::ToolOpen() const {
    return FormGWTool != nullptr;
}

// Does nothing while no tool is open.
void TGWToolLink::ApplyStates(const QHash<QString, bool>& enabled, bool relogin) {
    if (FormGWTool)
        FormGWTool->ApplyDeviceStates(enabled, relogin);
}

void TGWToolLink::ActionShowGWToolExecute() {
    TmyUSBDevice* device = FForm.USBDevice();
    // Without a device or an instance there is nothing to log in to, and a second tool must not
    // open over the first.
    if (!device || !InstanceDevice || FormGWTool)
        return;
    TStatusProgress progress(*FForm.Status);
    // Given to the poll in place of progress, so that its repeated reads do not drive the status
    // bar.
    TGatewayHost idle;
    TGWUsbPort port(*device, progress);
    // The old module data is cleared before the new read, so a read that does not take place
    // cannot leave stale values on show.
    port.OnRereadModule = [this, device] {
        ClearModuleInfo();
        if (TDeviceCommands* commands = FForm.DeviceCommands())
            commands->ReadModuleInfo();
        device->SetModuleStatus(0);
        if (FForm.Connection)
            FForm.Connection->ShowModuleInfo(true);
    };
    TGWLoginPort loginPort(port);
    TFormLogin login(&FForm);
    const uint16_t type = InstanceDevice->DType;
    login.SetPagePassword(&loginPort, DeviceTypeToStr(uint8_t(type)));
    // Any result other than 1 skips the tool and goes straight to taking the gateway again below.
    if (login.ShowFormMain() == 1) {
        TFormGWTool tool(port, &progress, &login, SetupIDE.PathConfiguration, &FForm);
        TFormLogin::GatewayToolWindow = &tool;
        // The tool opens over the main window, not over an icon or behind another program.
        BringWindowToFront(&FForm);
        // The login is handed over to the session, which keeps it alone from now on.
        tool.SetGateway(InstanceDevice->ID, type, login.EditUserName->text(), login.EditPassword->text());
        login.EditPassword->clear();
        tool.DeviceReady(FForm.FDeviceReady);
        tool.Session().ReloginRequested = false;
        // The information page names the module the gateway carries, as this instance read it.
        tool.Session().InfoExtras.Module = &ModuleInfo;
        tool.Session().InfoExtras.ModuleTypes = &SetupIDE.TypeModule;
        tool.ShowHints = SetupIDE.ShowHint;
        tool.OnRememberUser = [](int32_t id, const QString& name) {
            TGatewayLogin::RememberUser(SetupIDE.GWUserName, id, name);
        };
        tool.UploadSoundOn = [] { return SetupIDE.Sound.UploadBeep; };
        tool.OnPlayUploadSound = [] { PlayWav(wUPLOAD, SetupIDE.Sound); };
        // The folder hooks look up CurrentProject at each call, not once here. Without a project
        // they return an empty string, and the setters store nothing.
        tool.ConfigFolder = [] { return CurrentProject ? CurrentProject->FCnfgGWDir : QString(); };
        tool.LogFolder = [] { return CurrentProject ? CurrentProject->FLogDir : QString(); };
        tool.SetConfigFolder = [](const QString& dir) {
            if (CurrentProject) {
                CurrentProject->FCnfgGWDir = dir;
                CurrentProject->Modifi();
            }
        };
        tool.SetLogFolder = [](const QString& dir) {
            if (CurrentProject) {
                CurrentProject->FLogDir = dir;
                CurrentProject->FProjectDir = dir + QLatin1Char('/');
                CurrentProject->Modifi();
            }
        };
        const auto saveGSMLog = [&tool](const QString& title, const QString& file) {
            QStringList lines;
            for (int i = 0; i < tool.LogGSMList->count(); ++i)
                lines << tool.LogGSMList->item(i)->text();
            SaveGWToolGSMLog(title, lines, file);
        };
        // Saves what the list shows: hidden rows and rows without a record (a negative
        // LogRecordAt) are left out, the rest keep their row number. With row 1 of 0 to 2 hidden,
        // the pairs are for rows 0 and 2.
        const auto saveLog = [&tool](const QString& title, const QString& file) {
            TGWToolLogView view;
            view.DataView = tool.Session().LogFormat;
            view.GWType = uint8_t(tool.Session().GWType);
            for (const auto& [code, status] : tool.Session().Model.Event)
                view.Events.insert(code, status);
            const int rows = tool.LogList->model()->rowCount();
            for (int row = 0; row < rows; ++row)
                if (!tool.LogList->isRowHidden(row, QModelIndex()) && tool.LogRecordAt(row) >= 0)
                    view.Rows.push_back({row, tool.LogRecordAt(row)});
            SaveGWToolLog(title, file, tool.Session().LogRecords, view);
        };
        tool.OnExportLog = [&tool, saveGSMLog, saveLog](const QString& title, const QString& file) {
            // The page in front decides which log is exported; every page other than the AT log's
            // exports the gateway log.
            if (tool.ConfigPager->currentWidget() == tool.AdvPageATlog)
                saveGSMLog(title, file);
            else
                saveLog(title, file);
            return true;
        };
        // The two logs open the log windows' popup menu (Clear, Copy, Save as, Select All), whose
        // commands act on them as on the other logs.
        if (TEditCommands* edit = FForm.Edit) {
            // Builds the copy command for one list. The list is passed as the focus, so the
            // command does not depend on where the keyboard really is.
            const auto copy = [this](QWidget* view) {
                return [this, view](const QString& separator) {
                    QStringList lines;
                    Copy(view, separator, lines);
                    return lines;
                };
            };
            edit->AddView(
                tool.LogGSMList, ecGWLogGSM, [&tool] { tool.LogGSMList->clear(); }, copy(tool.LogGSMList),
                QStringLiteral("Log: GSM"), saveGSMLog);
            edit->AddView(
                tool.LogList, ecGWLogList, [&tool] { tool.ToolButtonClearClick(); }, copy(tool.LogList),
                QStringLiteral("Log: ") + DeviceTypeToStr(uint8_t(type)), saveLog);
            for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(tool.LogGSMList),
                                            static_cast<QAbstractItemView*>(tool.LogList)}) {
                // With this policy Qt sends a signal for a right click instead of handling it in
                // the list, which leaves the menu to the log views' common one.
                view->setContextMenuPolicy(Qt::CustomContextMenu);
                edit->AddLogView(view);
            }
        }
        tool.OnCopy = [this] {
            if (FForm.Edit)
                FForm.Edit->Copy();
        };
        // The device thread polls the gateway's online state while the tool shows.
        device->SetGWToolPoll([&tool, &port, &idle](TmyUSBDevice& d) {
            CommandInfoOnlineDevice(d, port.Buffers);
            bool connected = false;
            d.Synchronize([&] {
                tool.Session().InPoll = true;
                connected = tool.Session().UpdateOnlineInfo();
                tool.Session().InPoll = false;
            });
            if (connected) {
                CommandInfoDevice(d, port.Buffers, idle, false);
                d.Synchronize([&] { tool.Session().ShowInfoElements(); });
            }
        });
        // A failed load skips the dialog, but the clean-up below runs either way.
        if (tool.LoadFromGW())
            tool.exec();
        // Keep this order. The poll refers to tool, port and idle, so it must be removed before
        // tool goes out of scope, and it is replaced only with manual operation on and after
        // WaitCheckInactive has returned.
        device->SetGWTool(false);
        device->SetManual(true);
        device->WaitCheckInactive();
        device->SetGWToolPoll(nullptr);
        device->SetManual(false);
        TFormLogin::GatewayToolWindow = nullptr;
    }
    // The gateway is taken again for this instance.
    port.Hold();
    port.LockDevice();
    port.Release();
}

// Returns false only when no tool is open. With a tool open it returns true even if the focus is
// on neither log, and then adds no lines.
bool TGWToolLink::Copy(QWidget* focus, const QString& separator, QStringList& lines) const {
    TFormGWTool* tool = FormGWTool;
    if (!tool)
        return false;
    if (focus == tool->LogGSMList) {
        // Qt promises no order for selectedItems, so the row numbers are collected and sorted
        // before the texts are read.
        QList<QListWidgetItem*> items = tool->LogGSMList->selectedItems();
        std::vector<int> rows;
        for (QListWidgetItem* i : items)
            rows.push_back(tool->LogGSMList->row(i));
        SortIndexes(rows);
        for (int r : rows)
            lines << CopyLineLogRow(tool->LogGSMList->item(r)->text(), false);
    } else if (focus == tool->LogList) {
        // These numbers index the session's LogRecords, not the rows of the list. The separator
        // matters only here; the GSM log copies whole lines.
        for (int r : tool->SelectedLogRecords())
            lines << CopyGWLogRow(tool->Session().LogRecords[size_t(r)], tool->Session().LogFormat,
                                  tool->Session().Model, separator);
    }
    return true;
}
