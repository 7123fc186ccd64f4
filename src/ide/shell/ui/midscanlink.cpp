/*
 * Joins the MID scan to the main window: the service-mode page calls back for a panel, which then
 * shows the scan's MID list and the project's KSM log, while menu actions drive the scan or act on
 * that panel. Until then Panel is null, so the callbacks test it, and the visible and expanded
 * states are held for MakePanel to apply. A chosen MID goes to the device's FKSM.MID, the page's
 * entry and the project's history. The project stores its history without "First available"; that
 * item is put in front for display or a change and cut off before storing.
 */
#include "ide/shell/ui/midscanlink.h"

#include "device/myusbdevice.h"
#include "ide/shell/clipboardformats.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/servicetoollink.h"
#include "logs/infologsavers.h"
#include "network/meshkro.h"
#include "network/midscanlist.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/servicetool/midscan.h"
#include "tools/servicetool/servicemode.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "tools/servicetool/ui/ksmscanpanel.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

TMIDScanLink::TMIDScanLink(TFormMain& form, TKSMPage& page, TServiceMode& session, TServiceModeHost& host)
    : QObject(&form), FForm(form), FPage(page), FSession(session) {
    // The panel is made with the page; its views then join the log menu and the edit commands.
    FPage.AddPanel([this] { return MakePanel(); });
    // The device, its commands and the service tool are dereferenced here, so all three must exist
    // before this object is made.
    FScan = std::make_unique<TMIDScan>(*FForm.USBDevice(), *FForm.DeviceCommands(),
                                       &FForm.ServiceTool->Commands(), host);
    // Connect ends a running scan before it uses the device.
    FSession.EndScan = [this] { FScan->StopAndWait(); };

    TMainActions& actions = *FForm.Actions;
    // Ties a named action to a function that runs only while a project is open. CurrentProject is
    // tested at each trigger, not at binding, so projects may come and go in between.
    const auto bind = [&](const char* name, std::function<void()> run) {
        QAction* a = actions.Action(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run = std::move(run)] {
            if (CurrentProject)
                run();
        });
        return a;
    };
    actions.SetLive(QStringLiteral("ActionKSMScanner"));
    bind("ActionKSMScanner", [this] {
        if (FForm.USBDevice()->Manual())
            return;
        FScan->ActionKSMScannerExecute();
        // The scan has ended: the log shows its last rows at once.
        if (Panel)
            Panel->FollowLog();
    });
    // The list's commands act on the panel's selection: nothing to do before it is made.
    bind("ActionPopupClearCount", [this] {
        if (Panel)
            Panel->ActionPopupClearCountExecute();
    });
    bind("ActionPopupRestoreCount", [this] {
        if (Panel)
            Panel->ActionPopupRestoreCountExecute();
    });
    bind("ActionPopupCopyToHistory", [this] { ActionPopupCopyToHistoryExecute(); });
    bind("PopupKSMConnect", [this] { PopupKSMConnectClick(); });

    FForm.Hosts->OnKSMLogRowAdded = [this] {
        if (Panel)
            Panel->LogRowAdded();
    };

    FPage.OnMIDLeft = [this] { EditMIDExit(); };
    FPage.SessionMIDText = [this] {
        const uint32_t mid = FForm.USBDevice() ? FForm.USBDevice()->FKSM.MID : 0;
        // Zero means that no particular module is chosen; any other value is padded to eight
        // upper-case hex digits, so 0x1a2b reads "00001A2B".
        return mid ? QString::asprintf("%.8X", mid) : QStringLiteral("First available");
    };
}

TMIDScanLink::~TMIDScanLink() = default;

QWidget* TMIDScanLink::MakePanel() {
    // The views in the log menu and the edit commands.
    TMIDScanList& list = *FForm.MIDScanTree;
    Panel = new TKSMScanPanel(list);
    TEditCommands& edit = *FForm.Edit;
    Panel->OnLogPopup = [&edit](QAbstractItemView* view, const QPoint& pos) { edit.ShowLogPopup(view, pos); };
    edit.AddView(
        Panel->MIDScanTree, ecMIDScanTree, [this] { Panel->ToolButtonClearMIDlistClick(); },
        [this](const QString&) {
            QStringList mids;
            for (const QString& row : Panel->SelectedMIDs())
                mids << CopyMIDRow(row);
            return mids;
        },
        QStringLiteral("Log: MID scan"),
        [&list](const QString& title, const QString& file) {
            // Each list row becomes a tree node: its caption on top, with the count and the MID as
            // the two children.
            TLogTree tree;
            for (int r = 0; r < list.Count(); ++r) {
                const TMIDScanRow row = list.Row(r);
                tree.push_back(TLogTreeRow{row.Caption, {row.Count, row.MID}});
            }
            SaveMIDScanTreeLog(title, file, tree);
        });
    edit.AddView(
        Panel->MIDScanLog, ecMIDScanLog, [this] { Panel->ToolButtonClearLogMIDClick(); },
        [this](const QString& separator) {
            QStringList lines;
            if (!CurrentProject)
                return lines;
            const auto& log = CurrentProject->RAKT.KSM.LogData;
            QList<int> rows;
            for (const QModelIndex& i : Panel->MIDScanLog->selectionModel()->selectedRows())
                rows << i.row();
            // The selection model gives rows in no promised order, so they are sorted to copy the
            // lines in log order: rows picked as 7, 2, 5 come out as 2, 5, 7.
            std::sort(rows.begin(), rows.end());
            for (const int r : rows)
                if (size_t(r) < log.size())
                    lines << CopyKSMLogRow(log[size_t(r)], SetupIDE.TypeModule, separator);
            return lines;
        },
        QStringLiteral("Log: MID scan"),
        [this](const QString& title, const QString& file) {
            SaveMIDScanLog(title, file, Panel->LogModel->rowCount());
        });
    const TMIDScanList* listPtr = &list;
    // Fills in the facts for the MID list only; for another view, f is left as it came.
    edit.ViewFacts = [this, listPtr](const QWidget* view, TEditFacts& f) {
        if (!Panel || view != Panel->MIDScanTree)
            return;
        const int row = Panel->FMIDListIndex;
        f.MIDSelectedRow = row;
        f.MIDUnknown =
            row >= 0 && row < listPtr->Count() && listPtr->MID(row).contains(QLatin1String("unknown"));
        f.KSMConnectEnabled = FForm.Actions->Action(QStringLiteral("ActionKSMConnect"))->isEnabled();
    };

    // The log as it is now, and the state the session gave the panel.
    Panel->FollowLog();
    // An empty optional means that nobody has called SetPanelExpanded yet, and the panel keeps its
    // own initial state.
    if (FPanelExpanded)
        Panel->SetExpanded(*FPanelExpanded);
    // Hidden before it joins the page: a widget without a parent shown would be a window of its own.
    if (!FPanelVisible)
        Panel->hide();
    return Panel;
}

void TMIDScanLink::SetPanelVisible(bool visible) {
    FPanelVisible = visible;
    if (Panel)
        Panel->setVisible(visible);
}

void TMIDScanLink::SetPanelExpanded(bool expanded) {
    FPanelExpanded = expanded;
    if (Panel)
        Panel->SetExpanded(expanded);
}

// Rebuilds the entry's drop-down from the project's history and keeps the text now in the entry,
// or "First available" if it is empty. That first item counts towards MIDHistoryMax, so at most
// MIDHistoryMax - 1 MIDs follow it.
void TMIDScanLink::ShowHistory() {
    const QString text = FPage.MIDText();
    QStringList items{QStringLiteral("First available")};
    if (CurrentProject)
        for (const QString& mid : CurrentProject->Histories.MID)
            if (mid != items.first() && items.size() < MIDHistoryMax)
                items << mid;
    FPage.SetMIDEntries(items, text.isEmpty() ? items.first() : text);
}

void TMIDScanLink::ShowProject() {
    ShowHistory();
    if (Panel)
        Panel->LogModel->Sync();
    // The list heard for another project is no list of this one.
    FForm.MIDScanTree->Clear();
    // The remembered row pointed into the list just cleared; with -1, PopupKSMConnectClick returns
    // early and ViewFacts reports no unknown MID.
    if (Panel)
        Panel->FMIDListIndex = -1;
}

void TMIDScanLink::EditMIDExit() {
    // The entry also loses the focus while the window closes, after the device thread has gone.
    TmyUSBDevice* device = FForm.USBDevice();
    if (!device)
        return;
    uint32_t mid = 0;
    // The call returns the tidied text and sets mid through its reference. The session takes mid
    // even when it is 0 or no project is open; the history needs both a nonzero MID and a project.
    const QString text = NormalizeMIDEntry(FPage.MIDText(), mid);
    device->FKSM.MID = mid;
    if (mid != 0 && CurrentProject) {
        QStringList items{QStringLiteral("First available")};
        items += CurrentProject->Histories.MID;
        if (PutMIDInHistory(items, text)) {
            CurrentProject->Histories.MID = items.mid(1);
            CurrentProject->Modifi();
            ShowHistory();
        }
    }
    // This comes last because ShowHistory puts back the text as it was typed, which the normalized
    // form must then replace.
    FPage.SetMIDText(text);
}

void TMIDScanLink::ActionPopupCopyToHistoryExecute() {
    if (!CurrentProject || !Panel || !Panel->MIDScanTree->hasFocus())
        return;
    QStringList items{QStringLiteral("First available")};
    items += CurrentProject->Histories.MID;
    bool changed = false;
    // PutMIDInHistory stands left of the || so that it runs for each MID; with the operands
    // swapped, the first success would short-circuit the calls for the rest.
    for (const QString& mid : Panel->SelectedMIDs())
        if (mid != QLatin1String("unknown ")) // the entry takes MIDs only
            changed = PutMIDInHistory(items, mid) || changed;
    if (!changed)
        return;
    // Index 0 holds "First available", so mid(1) stores the MIDs alone.
    CurrentProject->Histories.MID = items.mid(1);
    CurrentProject->Modifi();
    ShowHistory();
}

void TMIDScanLink::PopupKSMConnectClick() {
    const TMIDScanList& list = *FForm.MIDScanTree;
    const int row = Panel ? Panel->FMIDListIndex : -1;
    if (row < 0 || row >= list.Count())
        return;
    const QString mid = list.MID(row);
    bool ok = false;
    // The text is read as hexadecimal: "0000001F" becomes 31, and text that is no hex number gives
    // 0. The MID is set before the trigger below, so that the connect action finds it in place.
    FForm.USBDevice()->FKSM.MID = mid.toUInt(&ok, 16);
    FPage.SetMIDText(mid);
    // The scan ends first (Connect waits for its command), then the module is connected.
    MeshKRO.Abort = true;
    FForm.Actions->Action(QStringLiteral("ActionKSMConnect"))->trigger();
}
