#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct TModuleInfo;

// What the network manager's headless routines need of the main window, its network views and
// the progress dialog. The main window installs its implementation; every call has a default that
// does nothing, so the routines run headless in tests and tools.
class TNetworkHost {
public:
    virtual ~TNetworkHost() = default;

    // The coordinator address field ("0": the coordinator behind the programmer).
    virtual QString CoordinatorAddressText() const { return QStringLiteral("0"); }
    // Enables the coordinator address field; disabled it shows "0".
    virtual void EnableCoordinatorAddress(bool /*enabled*/) {}
    virtual void ShowCoordinatorMID(const QString& /*text*/) {}
    // The connected module took a new MID: the status bar's module panel shows it when it shows one.
    virtual void ModuleMIDChanged(const QString& /*mid*/) {}

    // The protocol version of the project changed to the definition list's entry index: select it
    // in the version box, relabel the discovery limit and switch the terminal to protocol test.
    virtual void KROVersionSwitched(int /*index*/) {}
    // The project tree's protocol item: checked (returns true when it was not) and its caption.
    virtual bool CheckKROTreeItem() { return false; }
    virtual void SetKROTreeItemText(const QString& /*html*/) {}
    // The connected-module record and the status bar's module panels.
    virtual void SetConnectedModule(const TModuleInfo& /*info*/) {}
    virtual void ShowModuleInfo(bool /*show*/) {}
    // The SPI speed setting suits the coordinator (false after reporting the conflict).
    virtual bool CheckFastSPIModeKRO() { return true; }
    // Clears the break flags of the COM and UDP transports before the first request.
    virtual void ClearTransportBreaks() {}

    // Operation frame.
    virtual void StopTermRepeat() {}
    virtual void FocusNetworkPager() {}
    virtual void SetBusy(bool /*busy*/) {}
    // The operation's own command (by action name) while it runs; enabled again only while a
    // programmer or gateway connection is up.
    virtual void SetActionEnabled(const QString& /*action*/, bool /*enabled*/) {}
    virtual bool ConnectionUp() const { return true; }
    // Status-bar panel 6: its text (HTML style), or a progress bar.
    virtual void SetStatusPanelText(const QString& /*html*/) {}
    virtual void SetStatusPanelProgress(int /*position*/, int /*maximum*/) {}
    // Ends panel 6's progress bar, leaving it what the device said meanwhile (an operation whose
    // device went away).
    virtual void EndStatusPanelProgress() {}

    // Progress dialog: the loading page, its bar and label, a step's state, closing.
    virtual void ShowLoading(int /*maximum*/) {}
    virtual void SetLoadingProgress(int /*position*/, int /*maximum*/, const QString& /*text*/,
                                    bool /*barLabel*/) {}
    // A step line of the dialog: picture index (151 in progress, 68 done, -1 none), caption, and the
    // caption in the highlight colour of the step being worked on.
    virtual void SetStepState(int /*step*/, int /*image*/, const QString& /*text*/,
                              bool /*highlight*/ = false) {}
    virtual void CloseProgress() {}
    // The dialog prepared for an operation kind (1 service-mode connection, 2 backup, 3 restore,
    // 5 and 7 the restore question, 8 network backup, 9 MID scan, 10 upload to the external
    // EEPROM, 11 load into Flash, 13 choice of a backup entry). Kinds 5 and 7 are asked modally and
    // give true only for Yes; the others give true.
    virtual bool ShowProgress(int /*kind*/) { return true; }
    virtual void ShowDiscovery() {}
    virtual void ShowEnumeration() {}
    virtual void ShowBonding() {}
    virtual void ShowPrebonding() {}
    virtual void ShowUpdateMap(bool /*adjustWidth*/) {}
    virtual void ShowVerifyChecksum() {}
    virtual void ShowUpload(bool /*osChange*/, bool /*verifyOnly*/) {}
    virtual void ShowUploadCfg() {}
    // A backup entry was chosen on the dialog's restore page.
    virtual bool ProgressRestore() const { return false; }
    // The prebonded modules the bonding operation lists in the dialog.
    virtual void AddPrebonded(int32_t /*device*/, uint32_t /*mid*/, uint32_t /*userData*/) {}
    virtual int PrebondedCount() const { return 0; }
    // The module id of an entry; -1 for an index beyond the list.
    virtual int64_t GetPrebondedMID(int /*index*/) const { return -1; }
    virtual void SetPrebondedRow(int /*index*/, const QString& /*text*/, int /*image*/) {}

    // Views of the model.
    virtual void NetworkModelFreed() {}
    virtual void ShowStatistics(bool /*clear*/, int /*zones*/, int /*bonded*/, int /*discovered*/) {}
    virtual void SetMapSize(int /*width*/, int /*height*/) {}
    virtual void FillTable() {}
    virtual void DrawNetwork() {}
    virtual void DrawAddressGrid() {}
    virtual void ResetMapView() {}
    virtual void UpdateNetworkActions(bool /*full*/) {}
    // Map file open: the commands that need a coordinator are disabled.
    virtual void MapFileOpened() {}
    // The FRC selection field shows the selected list.
    virtual void ShowFRCSelection(const QString& /*text*/, int /*count*/) {}

    // Service mode: runs the request in the buffer through the service-mode command.
    virtual bool SendKSMRequest() { return false; }

    // ---- What the bonding, discovery, backup, restore and configuration operations need besides.
    // The bar stops running (not animated, not endless, position 0).
    virtual void StopProgressBar() {}
    // The operation ended well: the Abort button reads "OK"; waits, serving events, until the user
    // closes the dialog.
    virtual void WaitProgressClosed() {}
    // The whole-network backup's tree of inaccessible nodes (checked and focused when added).
    virtual void AddBackupItem(int /*address*/, const QString& /*mid*/) {}
    virtual void RemoveBackupItem(int /*address*/) {}
    // The backup is incomplete: enables the tree, "Cancel", Save and (with checked items) Try
    // Selected, and waits until the dialog closes. Try Selected calls BackupSelectedNodes; Save and
    // Cancel set the decision (SetBackupDecision).
    virtual void WaitBackupDecision() {}
    // The bonding address field shows the next address.
    virtual void ShowBondAddress(int /*address*/) {}
    // After one node's record changed: the table refilled with its row selected and clicked.
    virtual void SelectNode(int /*address*/) {}
    // File dialogs of the backup and restore; an empty name when the user cancelled.
    virtual QString AskSaveFileName(const QString& /*folder*/, const QString& /*proposed*/,
                                    const QString& /*filter*/, const QString& /*title*/) {
        return QString();
    }
    virtual QString AskOpenFileName(const QString& /*folder*/, const QString& /*filter*/,
                                    const QString& /*title*/) {
        return QString();
    }
    // The TR configuration editor for a network device (its images are in SetupIDE.Config); runs
    // modally. The caption is empty when the editor keeps its own.
    virtual void RunConfigurationEditor(const QString& /*caption*/) {}
    // False when the device interface is USB and the device is no longer ready.
    virtual bool DeviceReady() const { return true; }

    // Texts, bars and buttons of the dialog's pages while the upload, verification, batch and
    // backup operations run; ptBargraf2 and ptLabel10 are the whole-network backup's node line and
    // its count.
    enum TProgressText {
        ptLabel1,
        ptLabel2,
        ptLabel3,
        ptBargraf,
        ptLabel12,
        ptLabel13,
        ptBargraf4,
        ptBargraf2,
        ptLabel10
    };
    virtual void SetProgressText(TProgressText /*label*/, const QString& /*text*/, bool /*enabled*/ = true) {}
    // Bar 0 is ProgressBarInfo, 2 to 4 ProgressBarInfo2 to 4; endless: animated without a position.
    virtual void SetProgressPosition(int /*bar*/, int /*position*/, int /*maximum*/,
                                     bool /*endless*/ = false) {}
    // The caption of the page's Abort button ("OK", "Close" at the end) and the Next button.
    virtual void SetProgressButton(const QString& /*caption*/) {}
    virtual void EnableProgressNext(bool /*enabled*/) {}
    // The dialog is still open (the user has not closed it with OK or Close).
    virtual bool ProgressVisible() const { return false; }
    // The user pressed Next; ClearProgressDecision takes the flag back.
    virtual bool ProgressDecision() const { return true; }
    virtual void ClearProgressDecision() {}
    // The rows of the upload tree changed (the operation keeps them, see UploadTreeRows).
    virtual void UploadTreeChanged() {}
    // The upload tree is enabled and takes the focus, so the user can look through the results.
    virtual void FocusUploadTree() {}
    // A project file the upload page needs is missing on disk: its project-tree item (by list kind, a
    // TFileType, and index) shows the name in bold dark red with the hint "File not found - " + path.
    virtual void MarkProjectFileMissing(int /*fileType*/, int /*index*/, const QString& /*path*/) {}
    // The password of a protected TR configuration file: the dialog unpacks `archive` into content
    // with the typed password (asking again while it does not fit); false when the user cancelled.
    virtual bool AskConfigPassword(const QByteArray& /*archive*/, QByteArray& /*content*/,
                                   QString& /*password*/) {
        return false;
    }
    // The configuration editor reads a TR configuration file (content: the unpacked file of a
    // protected one, which marks the editor protected); 0 when it holds valid configuration data.
    virtual int LoadTRConfigXML(const QString& /*path*/, const QByteArray* /*content*/) { return 1; }
    // The upload page's value field (TUploadPage::TField) takes the focus.
    virtual void FocusUploadField(int /*field*/) {}
    // Serves the window's events during a wait.
    virtual void ProcessEvents() {}
    // The FRC node selection field's text and its item history (at most 20).
    virtual QString FRCSelectionText() const { return QString(); }
    virtual QStringList FRCSelectionHistory() const { return QStringList(); }
    virtual void SetFRCSelectionHistory(const QStringList& /*items*/) {}
    // The network settings of the project are shown on the window.
    virtual void ShowNetworkProperties() {}
    // An expanded node-information row of the table is collapsed.
    virtual void CollapseNodeInfoRow() {}
};

TNetworkHost& NetworkHost();
// Installs the host (nullptr restores the one that does nothing). The caller keeps ownership.
void SetNetworkHost(TNetworkHost* host);
