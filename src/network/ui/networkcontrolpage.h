#pragma once

#include "common/ui/unmadecommands.h"
#include "network/networkbackup.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class TNetworkConfigPage;
class TNetworkManager;
class TNodeGridView;
class TNetworkUploadPage;
struct THopsView;

// The network manager's Control page: the inner pager with the network settings of the project
// (discovery and bonding choices, protocol parameters, hops, FRC time) and their commands. The
// operation pages (backup, upload, TR configuration) are filled by their operations.
class TNetworkControlPage : public QObject {
    Q_OBJECT
public:
    explicit TNetworkControlPage(TNetworkManager& manager);

    // Shows the project's settings in the controls.
    void SetViewNetworkProperties();
    // The KRO Params page is made when it is first shown or first needed; until then the project
    // holds what it shows and the rules' states of its commands are kept for it.
    void MakeParamsPage();
    bool ParamsMade() const { return SpinEditTXHops; }
    // Told once for each page made after the start, with the widget holding it.
    std::function<void(QWidget* page)> OnPageMade;
    // The discovery limit's label and places for a protocol version index.
    void SetDiscoveryLimitLabel(int index);
    // Enables a command of this page by its action name (unknown names are ignored).
    void SetCommandEnabled(const QString& action, bool enabled);
    // The page has a command or control of that name.
    bool HasCommand(const QString& action) const;
    // The control that runs a command of that name, when the page has one.
    QWidget* CommandControl(const QString& action) const { return FCommands.value(action); }
    bool CommandEnabled(const QString& action) const;
    // The Upload page's source group, which the rules switch by this name whether the page is made
    // or not.
    static constexpr const char* kUploadSourceCommand = "GroupBoxSource";
    // The upload source panel decides the height of the Upload page.
    bool UploadSourceVisible() const;
    // The address grid of the bonded and discovered nodes.
    void DrawNodeGrid();

    QTabWidget* ControlNetworkManagerPager = nullptr;
    QWidget *ControlPageORVNET = nullptr, *ControlPageParams = nullptr, *ControlPageBackup = nullptr,
            *ControlPageUpload = nullptr, *ControlPageConfig = nullptr, *ControlPageTest = nullptr;
    TNetworkUploadPage* UploadPage = nullptr;
    QSpinBox* SpinEditTXPower = nullptr;
    QLabel* LabelDiscovery = nullptr;
    QSpinBox* SpinEditMaxZone = nullptr;
    QPushButton* ButtonDiscovery = nullptr;
    QComboBox* ComboBoxMask = nullptr;
    QLineEdit* EditBonded = nullptr;
    QLineEdit* EditDiscovered = nullptr;
    QLineEdit* EditBondedInterval = nullptr;
    QLineEdit* EditDiscoveredInterval = nullptr;
    QGroupBox* GroupBoxNodeInfo = nullptr;
    QSpinBox* EditBondAddr = nullptr;
    QLabel* LabelBondAddr = nullptr;
    QCheckBox* CheckBoxAutoAddr = nullptr;
    QCheckBox* CheckBoxUnbondCN = nullptr;
    QPushButton* ToolButtonBonding = nullptr;
    QPushButton* ButtonRebond = nullptr;
    QPushButton* ButtonUnbond = nullptr;
    QPushButton* ButtonClearAllBonds = nullptr;
    // Prebonding on and off in every reachable device.
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;
    QLabel* LabelMask = nullptr;
    // Get Nodes Info.
    QPushButton* Button24 = nullptr;
    QToolButton* ToolButtonLocal = nullptr;
    QToolButton* ToolButtonRemote = nullptr;
    QToolButton* NodeToolButton1 = nullptr;
    QToolButton* NodeToolButton2 = nullptr;
    QComboBox* ComboBoxKROValue = nullptr;
    QCheckBox* CheckBoxIndicateLED = nullptr;
    QCheckBox* CheckBoxLongTimeslot = nullptr;
    QComboBox* ComboBoxKROFRCTime = nullptr;
    QSpinBox* SpinEditTXHops = nullptr;
    QSpinBox* SpinEditRXHops = nullptr;
    QCheckBox* CheckBoxTXDRM = nullptr;
    QCheckBox* CheckBoxTXDOM = nullptr;
    QCheckBox* CheckBoxRXDOM = nullptr;
    QPushButton* ButtonSetHops = nullptr;
    QPushButton* ButtonSetParams = nullptr;
    QPushButton* ButtonSetFRC = nullptr;
    QPushButton* ButtonGetKROHops = nullptr;
    QPushButton* ButtonGetKROParams = nullptr;
    QPushButton* Button17 = nullptr;
    // The Backup page: what is backed up, the node's address, and the commands.
    QRadioButton* RadioButtonBackupC = nullptr;
    QRadioButton* RadioButtonBackupN = nullptr;
    QRadioButton* RadioButtonBackupAll = nullptr;
    QLabel* LabelBackupAddr = nullptr;
    QSpinBox* EditBackupAddr = nullptr;
    QPushButton* ButtonBackup = nullptr;
    QPushButton* Button22 = nullptr; // Restore of the coordinator
    TNodeGridView* PaintBoxNodes = nullptr;
    TNetworkConfigPage* ConfigPage = nullptr;

    // The backup the page's radio buttons choose; a choice enables the address only for a node.
    TBackupKind BackupChoice() const;
    void RadioButtonBackupClick();
    // Hop check box clicks by their tag (0 request DRM, 1 request DOM, 3 response DOM).
    void HopCheckClicked(int tag);

private:
    void BuildORVNETPage();
    void BuildParamsPage(QWidget* page);
    void ShowParams();
    void BuildBackupPage();
    void Modified();
    void ApplyHops(QSpinBox* field, const THopsView& view);
    TNetworkManager& FManager;
    QHash<QString, QWidget*> FCommands;
    TUnmadeCommands FUnmadeParams;
    bool FShowing = false;
};
