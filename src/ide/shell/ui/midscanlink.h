#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TFormMain;
class TKSMPage;
class TKSMScanPanel;
class TMIDScan;
class TServiceMode;
class TServiceModeHost;
class QWidget;

// The main window's side of the MID scan: the "KSM Scanner" panel on the service-mode page with the
// scan log and the MID list, the Scan MID command, the list's commands in the log menu (Connect,
// Clear Count, Restore Count, Copy to MID History, Copy, Clear, Save as) and the MID entry with its
// history, which the project keeps.
class TMIDScanLink : public QObject {
    Q_OBJECT
public:
    TMIDScanLink(TFormMain& form, TKSMPage& page, TServiceMode& session, TServiceModeHost& host);
    ~TMIDScanLink() override;

    // Made with the service-mode page (nullptr before).
    TKSMScanPanel* Panel = nullptr;
    TMIDScan& Scan() { return *FScan; }

    // The MID entry left: its text normalized, the session's MID set, the MID put first in the
    // entry's list (kept in the project).
    void EditMIDExit();
    // "Connect" of the MID list: the remembered row's module, after the scan has ended.
    void PopupKSMConnectClick();
    // "Copy to MID History": the selected MIDs in list order; the last ends first in the list.
    void ActionPopupCopyToHistoryExecute();
    // A project was opened: its MID list into the entry, its (empty) log into the view.
    void ShowProject();
    // The panel expanded or collapsed (kept for the panel not made yet).
    void SetPanelExpanded(bool expanded);
    // The panel shown or hidden: tools before service-mode version 18 cannot scan (kept for the
    // panel not made yet).
    void SetPanelVisible(bool visible);

private:
    QWidget* MakePanel();
    void ShowHistory();
    TFormMain& FForm;
    TKSMPage& FPage;
    TServiceMode& FSession;
    std::unique_ptr<TMIDScan> FScan;
    std::optional<bool> FPanelExpanded;
    bool FPanelVisible = true;
};
