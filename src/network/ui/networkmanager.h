#pragma once

#include "network/configuploadrows.h"
#include "network/networkhost.h"
#include "network/networktable.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolBar;
class TNetworkControlPage;
class TPagePlace;
class TNetworkMapView;
class TCoordinatorAddressEdit;
struct TTerminalFields;

// The network manager window: the toolbar with the map commands and the open map file, and the
// pager with the Control, Map View and Table View pages. It is the network routines' host: the
// operations report to its views, the progress dialog and, through the callbacks, the main window.
class TNetworkManager : public QWidget, public TNetworkHost, public TConfigUploadPageHost {
    Q_OBJECT
public:
    explicit TNetworkManager(QWidget* parent = nullptr);
    ~TNetworkManager() override;

    // What the window needs of the main window.
    std::function<void(const QString& html)> OnStatusText;
    std::function<void(int position, int maximum)> OnStatusProgress;
    std::function<void()> OnStatusProgressEnd;
    std::function<bool()> OnConnectionUp;
    // The fast-SPI check before the network requests, given whether the network's coordinator is of
    // the newer series; false: the operation stops.
    std::function<bool(bool newerCoordinator)> OnCheckFastSPIModeKRO;
    // The status bar's module panels show the connected module (false: they are emptied).
    std::function<void(bool show)> OnShowModuleInfo;
    // The service-mode session's request primitive (false while no session exists).
    std::function<bool()> OnSendKSMRequest;
    std::function<QAction*(const QString& name)> OnMainAction;
    // The project tree's protocol item: checked (true when it was not yet) and its caption.
    std::function<bool()> OnCheckKROTreeItem;
    // The protocol version changed to the version list's entry: the version box shows it and the
    // terminal switches to protocol test.
    std::function<void(int index)> OnKROVersionSwitched;
    std::function<void(const QString& html)> OnKROTreeItemText;
    // The terminal's entry controls and its protocol test packet as dotted hexadecimal text, both
    // kept by the main window: the batch's FRC and broadcasts rebuild the packet from the fields.
    TTerminalFields* TerminalFields = nullptr;
    QString* KROPacketText = nullptr;
    // The terminal's data text did not convert: the terminal selects the piece (from, length) and
    // takes the focus.
    std::function<void(int from, int length)> OnTerminalDataRefused;
    // The batch wrote the re-formatted data text into the terminal's fields: the terminal shows it
    // and handles the change as a typed one.
    std::function<void()> OnTerminalDataChanged;
    // Every network operation first stops the terminal's auto-repeat.
    std::function<void()> OnStopTermRepeat;
    // The coordinator address field's text ("0" for the main network).
    QString MapNAdrText() const;
    void StopTermRepeat() override {
        if (OnStopTermRepeat)
            OnStopTermRepeat();
    }
    // No manual operation holds the device, and the connection lets the node menus work on a module.
    std::function<bool()> OnDeviceIdle;
    std::function<bool()> OnModuleAccess;
    // False when the device interface is USB and the device is no longer ready.
    std::function<bool()> OnDeviceReady;
    // Asks for a file to save (exports, map files); tests replace it.
    std::function<QString(const QString& folder, const QString& filter, const QString& name,
                          const QString& title, int* filterIndex)>
        AskSaveFile;
    std::function<QString(const QString& folder, const QString& filter, const QString& title)> AskOpenFile;
    // The service mode's vendor id and user security code went back to their defaults: the
    // service-mode page shows the defaults in its entries, which the next session reads.
    std::function<void()> OnServiceSecurityReset;
    // "Clone": runs the Clone MID wizard's KRO Clone for the coordinator with this MID.
    std::function<void(const QString& mid)> OnStartKROClone;
    // The password dialog of a protected TR configuration archive: unpacks the archive with the typed
    // password into content; false when the user cancelled.
    std::function<bool(const QByteArray& archive, QString& password, QByteArray& content)>
        OnAskArchivePassword;
    // The TR configuration editor for the network's device, as RunConfigurationEditor asks for it.
    std::function<void(const QString& caption)> OnRunConfigurationEditor;
    // The connected module took a new MID (the status bar's module panel).
    std::function<void(const QString& mid)> OnModuleMIDChanged;

    // The command of that name; a name that is not registered is reported as a fault.
    QAction* Action(const QString& name) const;
    // An item of the node popup: this window's command or, failing that, the main window's.
    QAction* NodeMenuAction(const QString& name) const;
    // Whether a command of that name (an action or a control of the control page) is here.
    bool HasCommand(const QString& name) const;
    // Whether a command HasCommand knows is enabled.
    bool CommandEnabled(const QString& name) const;

    // The project was loaded or created: the settings are shown and the views emptied; the upload
    // pages start over and check their sources quietly.
    void ProjectChanged();
    // The project tree has walked a section (a TProjectTree top index): when an upload page takes
    // that section's file, its source is checked again quietly.
    void ProjectSectionWalked(int section);
    // Files went from the project: both upload sources are checked again quietly.
    void ProjectFilesRemoved();
    // The device's command states (by action or control name) for the commands of this window; the
    // upload commands follow their own rule when networkUpload is set, and clearSourceGroups
    // unchecks and disables both upload source groups. clearSourceCfgCheck unchecks the TR Config
    // page's source group (Configure TR is off); checkCoordinator chooses the coordinator there when
    // "All Nodes" was chosen and went off.
    void ApplyDeviceActionStates(const QHash<QString, bool>& enabled, bool networkUpload,
                                 bool clearSourceGroups, bool clearSourceCfgCheck = false,
                                 bool checkCoordinator = false);

    // TNetworkHost
    QString CoordinatorAddressText() const override;
    void EnableCoordinatorAddress(bool enabled) override;
    void ShowCoordinatorMID(const QString& text) override;
    void ModuleMIDChanged(const QString& mid) override;
    void FocusNetworkPager() override;
    void SetBusy(bool busy) override;
    void SetActionEnabled(const QString& action, bool enabled) override;
    bool ConnectionUp() const override;
    void SetStatusPanelText(const QString& html) override;
    void SetStatusPanelProgress(int position, int maximum) override;
    void EndStatusPanelProgress() override;
    void ShowLoading(int maximum) override;
    void SetLoadingProgress(int position, int maximum, const QString& text, bool barLabel) override;
    void SetStepState(int step, int image, const QString& text, bool highlight) override;
    void CloseProgress() override;
    bool ShowProgress(int kind) override;
    bool SendKSMRequest() override { return OnSendKSMRequest && OnSendKSMRequest(); }
    void ShowDiscovery() override;
    void ShowEnumeration() override;
    void ShowBonding() override;
    void ShowPrebonding() override;
    void ShowUpdateMap(bool adjustWidth) override;
    void ShowVerifyChecksum() override;
    void ShowUpload(bool osChange, bool verifyOnly) override;
    void ShowUploadCfg() override;
    bool ConfigAllNodesChosen() const override;
    QString ConfigHWPIDText() const override;
    void ConfigUploadRowsChanged() override;
    QList<int> CheckedConfigUploadRows() const override;
    void SetConfigUploadRunning(bool running) override;
    void SetConfigUploadWait(std::function<void()> retry) override;
    void RunConfigurationEditor(const QString& caption) override;
    void SetProgressText(TProgressText label, const QString& text, bool enabled) override;
    void SetProgressPosition(int bar, int position, int maximum, bool endless) override;
    void SetProgressButton(const QString& caption) override;
    void EnableProgressNext(bool enabled) override;
    void ClearProgressDecision() override;
    void UploadTreeChanged() override;
    void FocusUploadTree() override;
    void ProcessEvents() override;
    QString FRCSelectionText() const override;
    QStringList FRCSelectionHistory() const override;
    void SetFRCSelectionHistory(const QStringList& items) override;
    void ShowNetworkProperties() override;
    void KROVersionSwitched(int index) override;
    void StopProgressBar() override;
    void WaitProgressClosed() override;
    void AddBackupItem(int address, const QString& mid) override;
    void RemoveBackupItem(int address) override;
    void WaitBackupDecision() override;
    void ShowBondAddress(int address) override;
    void SelectNode(int address) override;
    QString AskSaveFileName(const QString& folder, const QString& proposed, const QString& filter,
                            const QString& title) override;
    QString AskOpenFileName(const QString& folder, const QString& filter, const QString& title) override;
    bool DeviceReady() const override;
    bool CheckKROTreeItem() override;
    void SetKROTreeItemText(const QString& html) override;
    void AddPrebonded(int32_t device, uint32_t mid, uint32_t userData) override;
    int PrebondedCount() const override;
    int64_t GetPrebondedMID(int index) const override;
    void SetPrebondedRow(int index, const QString& text, int image) override;
    bool ProgressDecision() const override;
    bool ProgressRestore() const override;
    bool ProgressVisible() const override;
    bool CheckFastSPIModeKRO() override;
    void SetConnectedModule(const TModuleInfo& info) override;
    void ShowModuleInfo(bool show) override;
    void ClearTransportBreaks() override;
    void NetworkModelFreed() override;
    // The project closed: its network, node flags, FRC selection and statistics go, the
    // coordinator address field is usable again and no map file is named, so that Save Map of the
    // next project cannot write over this project's file.
    void ProjectClosed();
    void ShowStatistics(bool clear, int zones, int bonded, int discovered) override;
    void SetMapSize(int width, int height) override;
    void FillTable() override;
    void DrawNetwork() override;
    void DrawAddressGrid() override;
    void ResetMapView() override;
    void UpdateNetworkActions(bool full) override;
    void MapFileOpened() override;
    void ShowFRCSelection(const QString& text, int count) override;
    void CollapseNodeInfoRow() override;
    void FocusUploadField(int field) override;
    void MarkProjectFileMissing(int fileType, int index, const QString& path) override;
    bool AskConfigPassword(const QByteArray& archive, QByteArray& content, QString& password) override;
    int LoadTRConfigXML(const QString& path, const QByteArray* content) override;

    // The node menu of the map (map true) or the address grid for an address (-1 the map's space).
    void ShowNodeMenu(bool map, int address, QPoint globalPos);
    // Commands.
    void ActionNetworkOpenMapExecute();
    void ActionNetworkSaveAsMapExecute();
    void ActionNetworkSaveMapExecute();
    void ActionNetworkExportExecute();
    void ActionNetworkImportExecute();
    void ActionNetworkClearExecute();
    void ActionNetworkScreenShotExecute();
    // "Clone" beside the coordinator's MID: the wizard that changes the coordinator's MID.
    void ActionSetMIDExecute();
    // The map picture the exports and the clipboard copy take.
    QImage MapPicture() const;
    // The Map View page's top rows (algorithm of the window's resize).
    void LayoutMapTop();
    // The top rows (statistics, value choice, FRC selection) are made when the Map View page first
    // shows or MakeMapTop is called; until then FMapTop keeps what they show.
    void MakeMapTop();
    bool MapTopMade() const;
    // Sizes the Control page's inner pager for its active page.
    void SizeControlPager();
    // The focus rows of the window: a click on a passive part of the Control page (or a tab of its
    // pager) focuses the scroll box; a mouse press on the pagers or the scroll box brings the focus
    // into this window first.
    void ControlClick();
    void ControlPagerMouseDown();
    void PagerMouseDown();
    void ScrollBoxClick();

    QToolBar* ToolBarNetworkManager = nullptr;
    // The drop-down of "Perform selected operations": what the batch runs.
    QMenu* PerformPopupMenu = nullptr;
    // "Perform selected operations" where the toolbar has no room for it: in the overflow (») menu
    // a submenu with the command itself and the choices of PerformPopupMenu.
    QMenu* PerformOverflowMenu = nullptr;
    QLabel* Label58 = nullptr;
    TCoordinatorAddressEdit* EditMapNAdr = nullptr;
    QLabel* TextMIDC = nullptr;
    QLabel* Label56 = nullptr;
    QLabel* MapFileName = nullptr;
    QTabWidget* NetworkManagerPager = nullptr;
    QWidget* NetworkManagerPageControl = nullptr;
    QWidget* NetworkManagerPageMap = nullptr;
    QWidget* NetworkManagerPageTable = nullptr;
    QScrollArea* ElScrollBox1 = nullptr;
    TNetworkControlPage* ControlPage = nullptr;
    TPagePlace* ElPanel28 = nullptr;
    QWidget* ElPanel29 = nullptr;
    // The selective FRC row of ElPanel29, laid out on every resize and shown only while selecting.
    QWidget* FSelectionRow = nullptr;
    // The groups of ElPanel29's first row (statistics, the value shown, Selective FRC), in order.
    QList<QWidget*> FMapTopGroups;
    QLineEdit* EditZones = nullptr;
    QLineEdit* EditNodes = nullptr;
    QLineEdit* EditDiscoveredNodes = nullptr;
    QComboBox* ViewComboBoxValue = nullptr;
    QCheckBox* CheckBoxSelectFRC = nullptr;
    QLineEdit* EditFRCSelect = nullptr;
    QComboBox* EditFRCSelectInterval = nullptr;
    QWidget* PanelImageMap = nullptr;
    QWidget* ImageMap = nullptr; // the map view
    TNetworkMapView* MapView = nullptr;
    QWidget* PanelNetworkManager = nullptr;
    QTableView* GridMeshMap = nullptr;
    TNetworkTableModel* TableModel = nullptr;
    // The map view's picture size (until the map view draws it).
    QSize MapSize;

    // Wide enough for the Control page's widest first page (the bonding buttons) and its scroll bar.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddAction(const char* name, const QString& caption, const QString& hint,
                       const QString& shortcut);
    void BuildToolBar();
    void ShowPerformChecks();
    // Puts PerformOverflowMenu in place of the plain Perform item of the toolbar's overflow menu.
    void OfferPerformInOverflow(QMenu* overflow);
    void BuildMapPage();
    void BuildTablePage();
    void PageChanged();
    void ApplyTableSpans();
    void SetMapFileLabel(const QString& path);
    bool PageChangeRefused() const;

    void InstallControlPageFocus();
    // The controls of the Control page whose clicks focus the scroll box: those given and the labels
    // and group boxes under root.
    void InstallPassiveControls(QList<QWidget*> passive, QWidget* root);
    static void TakeFocus(QWidget* widget);

    QHash<QString, QAction*> FActions;
    // The Control page's controls that share the click handler.
    QSet<QObject*> FPassiveControls;
    bool FBusy = false;
    bool FSelectingText = false;
    bool FFitPending = false;
    // The control whose command disabled it while it had the focus, and where the focus waits.
    QPointer<QWidget> FParkedFocus, FFocusPlace;
    void ParkFocusOf(const QString& action);
    void RestoreParkedFocus();
    // The map panel shows the focus colour (the map was clicked or took the focus).
    bool FMapPanelFocused = false;
    void TintMapPanel(bool focused);
    // The Map View page's top rows' texts, kept while the rows are not made.
    struct TMapTop {
        QString Zones, Nodes, Discovered;
        QString SelectionText, SelectionHint;
        QString SelectionCount = QStringLiteral("0");
        QStringList History{QStringLiteral("1, 5, 9"), QStringLiteral("<1,2>, <5,9>, 31,32")};
    } FMapTop;
};
