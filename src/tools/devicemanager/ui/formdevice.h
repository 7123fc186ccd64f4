#pragma once

#include "common/cfgfirm.h"
#include "common/deviceinterface.h"
#include "tools/devicemanager/quickaccess.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCloud;
class TCOM;
class TDeviceConnection;
class TFirmwareUpdate;
class QProgressBar;
class TmyUSBDevice;
class TUDP;
struct TDevicePanelText;
struct TDeviceRow;
struct TModuleInfo;
struct TTransportLists;
struct TUSBDeviceInfo;

// What the device manager window needs of the program around it.
struct TDeviceManagerServices {
    TDeviceConnection* Connection = nullptr;
    TQuickAccess* Quick = nullptr;
    TCOM* COM = nullptr;
    TUDP* UDP = nullptr;
    TCloud* Cloud = nullptr;
    QMap<int32_t, TUSBDeviceInfo>* USB = nullptr;
    TTransportLists* Lists = nullptr;
    TmyUSBDevice* Device = nullptr;
    // Panel 0 of the status bar shows the device in use; panel 2's hint title names the cloud account.
    std::function<void(const TDevicePanelText&)> ShowDevicePanel;
    // Panel 6 of the status bar, the device status; the dark look marks a device that is not there.
    std::function<void(bool dark, const QString& text)> ShowDeviceStatus;
    std::function<void(const QString&)> SetInterfaceHint;
    // The project's Check Mode flag and the switch of Check Mode itself.
    std::function<bool()> ProjectCheckMode;
    std::function<void(bool)> SetProjectCheckMode;
    std::function<void(bool)> SetCheckMode;
    std::function<bool()> ServiceToolActive;
    // The RF programmer version of the active service tool (newer ones report the original OS).
    std::function<int()> ServiceToolProgrammerVersion;
    // The main window's class switch commands (0 CDC ORVA, 1 CDC SPI, 2 CDC UART).
    std::function<void(int)> SwitchCDC;
    // The firmware update: the shipped firmware files' folder, the open dialog (a test answers it),
    // the listing of the attached devices into the instance table, the main window's device-change
    // count and flags, and the device-list rescan through the leading instance.
    QString FirmwareFolder;
    std::function<QString(const QString& folder, const QString& filter, const QString& title)> AskOpenFile;
    std::function<void()> EnumerateUSB;
    std::function<void()> ForceDeviceRecount;
    std::function<bool()> DeviceChangePending;
    std::function<void()> ClearDeviceChangePending;
    std::function<void(int code, int param)> Broadcast;
    std::function<bool()> USBListReady;
    std::function<void()> ClearUSBListReady;
    // Export of the four device tables to a file the user names.
    std::function<void()> Export;
    // Indicate of a USB device: through the device thread for the device in use, else directly.
    std::function<void(int32_t key, bool inUse)> IndicateUSB;
    // The SPI speed of a USB device: through the device thread for the device in use, else directly.
    std::function<void(int32_t key, bool inUse, bool fast)> SetSPIMode;
    // Desktop launchers: the program's own file.
    QString ProgramFile;
    // The pictures of user-defined gateways: the "User" folder beside the program.
    QString UserPictureFolder;
    // The module of the module information window and "Set to Project".
    std::function<const TModuleInfo*()> ModuleInfo;
    std::function<void(int moduleType, int osIndex)> SetModuleAndOS;
    // A programmer firmware update runs: the window may not close.
    std::function<bool()> FirmwareUpdateRunning;
};

// The device manager: the tree of every USB device, cloud account and gateway, UDP gateway and COM
// device, an editor page for the selected node, and the commands that connect, lock, add, edit,
// export and delete devices. The same window shows the USB device and module information.
class TFormDevice : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgPreferences, pgDeviceUSB, pgDeviceCLOUD, pgDeviceFirmware, pgCloud, pgUDP, pgDeviceUDP, pgDeviceCOM };

    TFormDevice(const TDeviceManagerServices& services, QWidget* parent = nullptr);
    ~TFormDevice() override;

    int ShowDeviceManager();
    // The firmware page and its commands.
    void ActionDeviceFirmwareExecute();
    void ActionDeviceUpdateExecute();
    void SetUpdateStep(int step, int image, bool active);
    int ShowUSBDeviceInfo();
    int ShowModuleInfo();
    // Prepares the window as the device manager without showing it (ShowDeviceManager's first part).
    void PrepareDeviceManager();
    void PrepareUSBDeviceInfo();
    void PrepareModuleInfo();

    void AddDeviceTree();
    void RefreshDevice(TDeviceInterface iface, int32_t account, int32_t key);
    void SetCheckModeOnClose(bool enabled) { FCheckModeOnClose = enabled; }
    bool CheckModeOnClose() const { return FCheckModeOnClose; }
    // The selected device's page in the notebook "Devices" is shown again (information windows).
    QString NotebookPage() const;
    QString DevicePage() const;

    // An action or control of the window by its name; null when none is registered under it.
    QAction* Action(const QString& name) const;
    QWidget* Control(const QString& name) const;
    QTreeWidget* Tree() const { return TreeDevice; }
    // The tree item of a device row (null when absent).
    QTreeWidgetItem* DeviceItem(TDeviceInterface iface, int32_t account, int32_t key) const;
    void SelectItem(QTreeWidgetItem* item);

    TDeviceInterface FSelectInterface = iNone;
    int32_t FSelectKey = -1;
    int32_t FSelectCloudKey = -1;
    int FSelectUSBGroup = -1;
    bool FTreeRebuild = false;
    bool FModuleInfoMode = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateDevicesPage();
    void CreateInfoPage();
    QWidget* CreateUSBPage();
    QGridLayout* FUSBButtons = nullptr;
    QWidget* CreateCloudGWPage();
    QWidget* CreateCloudPage();
    QWidget* CreateUDPAddPage();
    QWidget* CreateUDPPage();
    QWidget* CreateCOMPage();
    QWidget* QuickButtonsRow(const QString& prefix);
    // The head of a device page: picture, type caption and, with a link name, the product page link.
    QHBoxLayout* PageHead(QWidget* page, const QString& picture, const QString& caption, const QString& link,
                          const std::function<void()>& openLink);
    void WatchAlias(QWidget* editor, const std::function<void()>& exit);
    QAction* AddAction(const QString& name, const QString& caption, const QString& shortcut,
                       const std::function<void()>& handler);
    template <typename T> T* Named(T* widget, const QString& name) {
        widget->setObjectName(name);
        FControls.insert(name, widget);
        return widget;
    }

    // Tree
    void FillRow(QTreeWidgetItem* item, const TDeviceRow& row);
    void TreeDeviceChanging(QTreeWidgetItem* item);
    void TreeDeviceItemChecked(QTreeWidgetItem* item);
    void TreeDeviceKeyDown(QKeyEvent* key, bool& handled);
    void TreeDeviceMouseUp(const QPoint& pos);
    void TreeDeviceContextPopup(const QPoint& pos);
    // A single USB device record can go when it is not plugged in and not the one this instance uses.
    bool CanDeleteUSBDevice(int32_t key) const;
    QString TreeDeviceLineHint(QTreeWidgetItem* item, int x) const;
    int GroupOf(QTreeWidgetItem* item) const;
    int LevelOf(QTreeWidgetItem* item) const;
    bool IsUSBRow(QTreeWidgetItem* item) const;
    bool IsGatewayRow(QTreeWidgetItem* item) const;
    bool IsUDPOrCOMRow(QTreeWidgetItem* item) const;
    void ExpandAll();
    void CollapseAll();
    void SetGroupActions(int group, bool canDelete);
    void ShowPage(TPage page);
    // Shows one page of the window; the window's size then follows that page alone.
    void ShowNotebookPage(const QString& name);
    void SetDeviceActionsVisible(bool connect, bool lock, bool usbTools, bool aliasQuick);

    // Pages
    void ShowUSBPage(int32_t key);
    void UpdateUSBActions(int32_t key);
    // Arranges the USB page's buttons beside the SPI Speed group, or in rows without it.
    void SetUSBPageLayout(bool fastSPI);
    void ShowCloudPage(int32_t account);
    void ShowCloudLoginEditors(bool editable);
    void ShowCloudGWPage(int32_t account, int32_t key);
    void ShowUDPPage(int32_t key);
    void ShowCOMPage(int32_t key);
    void ShowQuickButtons(uint8_t quick);
    void USBEditAliasExit();
    void CloudEditGWAliasExit();
    void CloudEditGWPwdExit();
    bool FirmwareResultShown() const;
    void TakeCloudGWPassword(const QString& text, bool check);
    void EditCloudAliasExit();
    void EditCloudPasswordExit();
    void UDPEditGWAliasExit();
    void COMEditAliasExit();
    void ShowUsedDevicePanel(TDeviceInterface iface);
    void ShowUsedDeviceStatus(TDeviceInterface iface);

    // Firmware page
    QWidget* CreateFirmwarePage();
    void ComboBoxVersionChange();
    void ButtonBrowseClick();
    void ButtonInfoClick();
    void ButtonUploadClick();
    void ButtonBackClick();
    const TCfgFirm* ChosenFirmware() const;

    // Commands
    void ActionDeviceConnectExecute();
    void ActionDeviceDisconnectExecute();
    void ActionDeviceQuickExecute(int slot);
    void ActionDeviceDeleteQuickExecute();
    void ActionDeviceDeleteAliasExecute();
    void ActionDeviceDeleteDeviceExecute();
    void ActionDeviceExportExecute();
    void ActionDeviceShortcutExecute();
    void ActionDeviceUSBIndicateExecute();
    void ActionDeviceEditExecute(const QString& command);
    void CreateEditPopup();
    // The history drop-downs and the transports' streams that keep their entries.
    std::array<std::pair<const char*, QByteArray*>, 4> HistoryStreams() const;
    void DeviceEditPopupMenuPopup(QWidget* control, int kind, const QPoint& global);
    void ActionCloudMAddExecute();
    void ActionCloudAddExecute();
    void ActionCloudListGWExecute();
    void ActionCloudUpdateGWExecute();
    void UpdateRecordsDownload();
    void EditCloudChange();
    void ActionUDPAddExecute();
    void RadioButtonUDPClick();
    void ActionUDPAddGWExecute();
    void ActionUDPSearchExecute();
    void ListUDPSearchSelected();
    void ListUDPSearchDblClick();
    // What a row of the search list keeps besides its three columns (IP address, host name, type).
    enum TSearchRowData { SearchCopyText = Qt::UserRole, SearchGrey, SearchMAC };
    void ActionUDPUpdateGWExecute();
    void ActionUDPResetExecute();
    void ActionCOMAddExecute();
    void COMEditPortChange();
    // Lists the computer's serial ports again in the COM page's port box, keeping its text.
    void COMEditPortAltButtonClick();
    void COMEditProtocolChange();
    void COMLineChange();
    void ActionCOMDefaultExecute();
    void ActionCOMIndicateExecute();
    void ActionCOMResetExecute();
    void ActionCOMUpdateExecute();
    void ButtonCopyClick();
    void ButtonSetProjectClick();
    void RadioButtonSpeedClick();
    void OpenLink(const QString& address);
    TDeviceTables Tables() const;
    TDeviceRef Selection() const;

    TDeviceManagerServices FS;
    bool FCheckModeOnClose = false;
    bool FAliasEdit = false;
    bool FGWPwdEdit = false;
    bool FCloudAliasEdit = false;
    bool FCloudPwdEdit = false;
    bool FSearchFill = false;
    bool FShiftClick = false;
    bool FFilling = false;
    QMap<QString, QAction*> FActions;
    QMap<QString, QWidget*> FControls;

    QStackedWidget* Notebook1 = nullptr;
    QStackedWidget* DeviceAction = nullptr;
    QToolBar* ToolBar = nullptr;
    QTreeWidget* TreeDevice = nullptr;
    QMenu* DeviceEditPopupMenu = nullptr;
    QPointer<QWidget> FEditPopupControl; // the control the edit popup is open over
    QTreeWidgetItem* FRoot = nullptr;
    QTreeWidgetItem* FGroups[4] = {};
    QTreeWidgetItem* FFamilies[5] = {};
    QList<QPushButton*> FQuickButtons[3];
    // The Path and Username captions of the account page: each focuses the field the page shows.
    QLabel* FCloudCaptions[2] = {};
    // Information page
    QLabel* FInfoCaptions[7] = {};
    QLineEdit* FInfoValues[7] = {};
    QLabel* DevImage = nullptr;
    QPushButton* ButtonSetProject = nullptr;
    QPushButton* ButtonCopy = nullptr;
    // Firmware page
    const QList<TCfgFirm>* FFirmwareList = nullptr;
    uint16_t FFirmwareDeviceType = 0;
    QString FCurrentVersion;
    QString FNewVersion;
    TFirmwareUpdate* FUpdate = nullptr;
    QStackedWidget* Notebook2 = nullptr;
    QComboBox* ComboBoxVersion = nullptr;
    QLabel* FStepImages[4] = {};
    QLabel* FStepLabels[4] = {};
    QProgressBar* ProgressBarInfo = nullptr;
    QPushButton* ButtonBack = nullptr;
    QPushButton* ButtonClose = nullptr;
};

// The device manager window while it exists, else null.
extern TFormDevice* FormDevice;
