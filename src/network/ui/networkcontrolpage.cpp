/*
 * Builds the network manager's tabbed control page and keeps its controls and the current project
 * in step. User edits go through signal handlers into CurrentProject->ORVNETMap and on to
 * Modified; the other way, SetViewNetworkProperties and ShowParams fill the controls while
 * FShowing keeps those handlers from writing back. Buttons are registered in FCommands under
 * action names, through which SetCommandEnabled and CommandEnabled work. The ORVNET and Backup
 * pages are built in the constructor, while the KRO Params, Upload and TR Config pages wait until
 * they are first shown or needed, so their command states are kept aside until then.
 */
#include "network/ui/networkcontrolpage.h"

#include "common/ui/deleteshortcut.h"
#include "common/ui/edithelpers.h"
#include "common/ui/pageplace.h"
#include "logs/outputlogs.h"
#include "network/bonding.h"
#include "network/coordinatorrestore.h"
#include "network/meshkro.h"
#include "network/networkbackup.h"
#include "network/networkdevice.h"
#include "network/networkhost.h"
#include "network/networksettings.h"
#include "network/nodecommands.h"
#include "network/peripheraltexts.h"
#include "network/prebonding.h"
#include "network/ui/maskcombobox.h"
#include "network/ui/networkconfigpage.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networkuploadpage.h"
#include "network/ui/nodegridview.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {

template <typename T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The range is set at creation because a QSpinBox otherwise stops at 99, below the node address
// limit of 239. It also fixes the starting value: with a minimum of 1 the box starts at 1, not 0.
QSpinBox* Spin(const char* name, int minimum, int maximum) {
    auto* s = Named(new QSpinBox, name);
    s->setRange(minimum, maximum);
    return s;
}

} // namespace

// The order matters. The tabs are added first, so their indexes are fixed: ORVNET 0, KRO Params 1,
// Backup 2, Upload 3, TR Config 4, ORVNET Test 5. The build methods fill the widgets made here,
// and the number fields must exist before the Delete guard is put on them.
TNetworkControlPage::TNetworkControlPage(TNetworkManager& manager)
    : QObject(&manager), FManager(manager),
      // The Params page's commands the rules switch by name.
      FUnmadeParams({"ActionSetKROHops", "ActionSetKROParams", "ActionSetFRCParams", "ActionGetKROParams",
                     "ActionGetKROHops", "ActionGetFRCParams"}) {
    ControlNetworkManagerPager = Named(new QTabWidget, "ControlNetworkManagerPager");
    ControlNetworkManagerPager->setTabPosition(QTabWidget::West);
    const auto page = [this](const char* name, const char* caption) {
        auto* w = Named(new QWidget, name);
        ControlNetworkManagerPager->addTab(w, QString::fromLatin1(caption));
        return w;
    };
    ControlPageORVNET = page("ControlPageORVNET", " ORVNET");
    // The Params page is made when it is first shown or first needed.
    auto* paramsPlace = Named(new TPagePlace([this] { MakeParamsPage(); }), "ControlPageParams");
    ControlNetworkManagerPager->addTab(paramsPlace, QStringLiteral(" KRO Params"));
    ControlPageParams = paramsPlace;
    ControlPageBackup = page("ControlPageBackup", " Backup");
    // The Upload page is made when it is first shown or first needed.
    auto* uploadPlace = Named(new TPagePlace([this] { UploadPage->Make(); }), "ControlPageUpload");
    ControlNetworkManagerPager->addTab(uploadPlace, QStringLiteral(" Upload"));
    ControlPageUpload = uploadPlace;
    // The lambda looks up ConfigPage when it runs, not now, so the place can be made before the
    // page object that needs it; Upload works the same way.
    auto* configPlace = Named(new TPagePlace([this] { ConfigPage->Make(); }), "ControlPageConfig");
    ControlNetworkManagerPager->addTab(configPlace, QStringLiteral(" TR Config"));
    ControlPageConfig = configPlace;
    ControlPageTest = page("ControlPageTest", " ORVNET Test");
    // Index 5 is the ORVNET Test tab: it stays in the pager, so the widget exists, but the user
    // does not see it. A tab added in front of it would shift this number.
    ControlNetworkManagerPager->setTabVisible(5, false);
    UploadPage = new TNetworkUploadPage(uploadPlace);
    BuildORVNETPage();
    BuildBackupPage();
    ConfigPage = new TNetworkConfigPage(configPlace, FCommands, this);
    ControlNetworkManagerPager->resize(686, 678);
    // Delete edits these numbers while they have the focus.
    for (QSpinBox* field : {EditBondAddr, SpinEditTXPower, SpinEditMaxZone, EditBackupAddr})
        GuardDeleteShortcut(field);
}

// Later calls return at once. The controls are filled by ShowParams only after BuildParamsPage
// made them, and the command states collected before that are handed over once the buttons stand
// in FCommands. The hop fields get their Delete guard here, because they do not exist yet when the
// constructor guards the others.
void TNetworkControlPage::MakeParamsPage() {
    if (ParamsMade())
        return;
    auto* page = new QWidget;
    ControlPageParams->layout()->addWidget(page);
    BuildParamsPage(page);
    for (QSpinBox* field : {SpinEditTXHops, SpinEditRXHops})
        GuardDeleteShortcut(field);
    ShowParams();
    // The rules' word on the page's commands stands.
    FUnmadeParams.HandTo(FCommands);
    if (OnPageMade)
        OnPageMade(page);
}

// Builds the three groups of the page and registers their commands. The handlers that write to the
// project are connected last, so that filling the mask list or setting ranges does not reach it.
void TNetworkControlPage::BuildORVNETPage() {
    auto* grid = new QGridLayout(ControlPageORVNET);
    auto* bonding = Named(new QGroupBox(QStringLiteral(" Bonding ")), "GroupBoxBonding");
    auto* b = new QGridLayout(bonding);
    ToolButtonLocal = Named(new QToolButton, "ToolButtonLocal");
    ToolButtonLocal->setText(QStringLiteral("Local"));
    ToolButtonRemote = Named(new QToolButton, "ToolButtonRemote");
    ToolButtonRemote->setText(QStringLiteral("Remote"));
    for (QToolButton* t : {ToolButtonLocal, ToolButtonRemote})
        t->setCheckable(true);
    // In the button group checking one button unchecks the other, so a handler on ToolButtonRemote
    // alone hears both changes.
    auto* mode = new QButtonGroup(this);
    mode->addButton(ToolButtonLocal);
    mode->addButton(ToolButtonRemote);
    LabelBondAddr = new QLabel(QStringLiteral("Address:"));
    EditBondAddr = Spin("EditBondAddr", 1, 239);
    CheckBoxAutoAddr = Named(new QCheckBox(QStringLiteral(" Auto address")), "CheckBoxAutoAddr");
    CheckBoxUnbondCN = Named(new QCheckBox(QStringLiteral(" Only in Coordinator ")), "CheckBoxUnbondCN");
    CheckBoxAutoAddr->setToolTip(QStringLiteral("Assigns the first free address. "));
    CheckBoxUnbondCN->setToolTip(QStringLiteral("Unbonds the Node only on Coordinator side"));
    ComboBoxMask = Named(new TMaskComboBox, "ComboBoxMask");
    // The pre-bonding mask is usable as the device and the remote bonding allow.
    FCommands.insert(QStringLiteral("ComboBoxMask"), ComboBoxMask);
    // The project stores the position in this list, not the number shown: choosing "07 | 00000111"
    // stores 2. Reordering the entries would change the meaning of stored values.
    ComboBoxMask->addItems({"00 | 00000000", "03 | 00000011", "07 | 00000111", "0E | 00001111",
                            "1F | 00011111", "3F | 00111111", "7F | 01111111", "FF | 11111111"});
    b->addWidget(ToolButtonLocal, 0, 0);
    b->addWidget(ToolButtonRemote, 0, 1);
    b->addWidget(LabelBondAddr, 1, 0);
    b->addWidget(EditBondAddr, 1, 1);
    b->addWidget(CheckBoxAutoAddr, 1, 2);
    LabelMask = Named(new QLabel(QStringLiteral("Mask:")), "LabelMask");
    FCommands.insert(QStringLiteral("LabelMask"), LabelMask);
    b->addWidget(LabelMask, 2, 0);
    b->addWidget(ComboBoxMask, 2, 1);
    b->addWidget(CheckBoxUnbondCN, 3, 0, 1, 3);
    ToolButtonBonding = Named(new QPushButton(QStringLiteral("Bond Node")), "ToolButtonBonding");
    ButtonRebond = Named(new QPushButton(QStringLiteral("Rebond Node")), "ButtonRebond");
    ButtonUnbond = Named(new QPushButton(QStringLiteral("Unbond Node")), "ButtonUnbond");
    ButtonClearAllBonds = Named(new QPushButton(QStringLiteral("Clear All Bonds")), "ButtonClearAllBonds");
    Button9 = Named(new QPushButton(QStringLiteral("Enable Prebonding")), "Button9");
    Button10 = Named(new QPushButton(QStringLiteral("Disable Prebonding")), "Button10");
    for (QPushButton* prebond : {Button9, Button10})
        prebond->setToolTip(QStringLiteral("Sent as a broadcast"));
    b->addWidget(ToolButtonBonding, 0, 3);
    b->addWidget(ButtonRebond, 1, 3);
    b->addWidget(ButtonUnbond, 2, 3);
    b->addWidget(ButtonClearAllBonds, 3, 3);
    b->addWidget(Button9, 0, 4);
    b->addWidget(Button10, 1, 4);
    // The buttons are the window's bonding commands: the device and network rules enable them by
    // the commands' names.
    const struct {
        QPushButton* Button;
        const char* Action;
        bool (*Run)();
    } bondCommands[] = {{ToolButtonBonding, "ActionBondNode", &BondNode},
                        {ButtonRebond, "ActionRebondNode", &RebondNode},
                        {ButtonUnbond, "ActionRemoveBond", &UnbondNode},
                        {ButtonClearAllBonds, "ActionClearAllBonds", &ClearAllBonds},
                        {Button9, "ActionPrebondEnable", &EnablePrebonding},
                        {Button10, "ActionPrebondDisable", &DisablePrebonding}};
    // run is copied into the lambda because the table goes away when this method ends. SingleNode
    // is cleared before the command runs, and the window's actions are refreshed whatever the
    // command returns.
    for (const auto& c : bondCommands) {
        FCommands.insert(QString::fromLatin1(c.Action), c.Button);
        connect(c.Button, &QPushButton::clicked, this, [run = c.Run] {
            MeshKRO.SingleNode = false;
            run();
            NetworkHost().UpdateNetworkActions(true);
        });
    }
    grid->addWidget(bonding, 0, 0);

    auto* discovery = Named(new QGroupBox(QStringLiteral(" Discovery ")), "GroupBoxDiscovery");
    auto* d = new QGridLayout(discovery);
    SpinEditTXPower = Spin("SpinEditTXPower", 0, 7);
    LabelDiscovery = Named(new QLabel(QStringLiteral("Max. zones")), "LabelDiscovery");
    SpinEditMaxZone = Spin("SpinEditMaxZone", 0, 239);
    ButtonDiscovery = Named(new QPushButton(QStringLiteral("Discovery")), "ButtonDiscovery");
    ButtonDiscovery->setEnabled(false);
    FCommands.insert(QStringLiteral("ActionDiscovery"), ButtonDiscovery);
    d->addWidget(new QLabel(QStringLiteral("TX power:")), 0, 0);
    d->addWidget(SpinEditTXPower, 0, 1);
    d->addWidget(LabelDiscovery, 0, 2);
    d->addWidget(SpinEditMaxZone, 0, 3);
    d->addWidget(ButtonDiscovery, 0, 4);
    grid->addWidget(discovery, 1, 0);

    GroupBoxNodeInfo = Named(new QGroupBox(QStringLiteral("Nodes Info")), "GroupBoxNodeInfo");
    auto* nodes = GroupBoxNodeInfo;
    auto* n = new QGridLayout(nodes);
    EditBonded = Named(new QLineEdit, "EditBonded");
    EditDiscovered = Named(new QLineEdit, "EditDiscovered");
    for (QLineEdit* e : {EditBonded, EditDiscovered}) {
        e->setReadOnly(true);
        e->setFixedWidth(40);
    }
    // The addresses behind the counts, as runs.
    EditBondedInterval = Named(new QLineEdit, "EditBondedInterval");
    EditDiscoveredInterval = Named(new QLineEdit, "EditDiscoveredInterval");
    for (QLineEdit* e : {EditBondedInterval, EditDiscoveredInterval})
        e->setReadOnly(true);
    NodeToolButton1 = Named(new QToolButton, "NodeToolButton1");
    NodeToolButton1->setText(QStringLiteral("HEX"));
    NodeToolButton2 = Named(new QToolButton, "NodeToolButton2");
    NodeToolButton2->setText(QStringLiteral("DEC"));
    auto* base = new QButtonGroup(this);
    for (QToolButton* t : {NodeToolButton1, NodeToolButton2}) {
        t->setCheckable(true);
        base->addButton(t);
    }
    n->addWidget(new QLabel(QStringLiteral("Bonded:")), 0, 0);
    n->addWidget(EditBonded, 0, 1);
    n->addWidget(EditBondedInterval, 0, 2, 1, 2);
    n->addWidget(NodeToolButton1, 0, 4);
    n->addWidget(NodeToolButton2, 0, 5);
    n->addWidget(new QLabel(QStringLiteral("Discovered:")), 1, 0);
    n->addWidget(EditDiscovered, 1, 1);
    n->addWidget(EditDiscoveredInterval, 1, 2, 1, 2);
    // "Update" reads the bonded and discovered flags anew.
    Button24 = Named(new QPushButton(QStringLiteral("Update")), "Button24");
    n->addWidget(Button24, 1, 4, 1, 2);
    FCommands.insert(QStringLiteral("ActionGetNodesInfo"), Button24);
    connect(Button24, &QPushButton::clicked, this, [] {
        GetNodesInfo();
        NetworkHost().UpdateNetworkActions(true);
    });
    PaintBoxNodes = new TNodeGridView;
    // A pick sets the address in MeshKRO as it is, while the spin box takes it only within 1 to
    // 239: for 0 it shows 1. Setting the box raises valueChanged, so a pick can also change the
    // project's bonding address and mark the project modified.
    connect(PaintBoxNodes, &TNodeGridView::addressPicked, this, [this](int address) {
        MeshKRO.NodeAddress = address;
        EditBondAddr->setValue(std::clamp(address, 1, 239));
    });
    n->addWidget(PaintBoxNodes, 2, 0, 1, 6, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(nodes, 2, 0);
    grid->setRowStretch(3, 1);

    // valueChanged is raised by setValue as well, so without the FShowing test showing a project
    // would count as editing it. The comparison also leaves the project unmodified when the value
    // is the same. The handlers below follow much the same pattern.
    connect(SpinEditTXPower, &QSpinBox::valueChanged, this, [this](int v) {
        if (CurrentProject && !FShowing && CurrentProject->ORVNETMap.TXPower != v) {
            CurrentProject->ORVNETMap.TXPower = uint8_t(v);
            Modified();
        }
    });
    connect(SpinEditMaxZone, &QSpinBox::valueChanged, this, [this](int v) {
        if (CurrentProject && !FShowing && CurrentProject->ORVNETMap.MaxZone != v) {
            CurrentProject->ORVNETMap.MaxZone = uint8_t(v);
            Modified();
        }
    });
    // An empty selection gives the index -1, which would become 255 in the uint8_t; the test for v
    // >= 0 keeps it out.
    connect(ComboBoxMask, &QComboBox::currentIndexChanged, this, [this](int v) {
        if (CurrentProject && !FShowing && v >= 0 && CurrentProject->ORVNETMap.Mask != v) {
            CurrentProject->ORVNETMap.Mask = uint8_t(v);
            Modified();
        }
    });
    connect(CheckBoxUnbondCN, &QCheckBox::toggled, this, [this](bool on) {
        if (CurrentProject && !FShowing) {
            CurrentProject->ORVNETMap.UnbondOnlyC = on;
            Modified();
        }
    });
    // The address field is switched even while a project is being shown, as this is display and
    // not an edit; only the write to the project waits for FShowing.
    connect(CheckBoxAutoAddr, &QCheckBox::toggled, this, [this](bool on) {
        EditBondAddr->setEnabled(!on);
        LabelBondAddr->setEnabled(!on);
        if (CurrentProject && !FShowing) {
            CurrentProject->ORVNETMap.AutoAddr = on;
            Modified();
        }
    });
    connect(EditBondAddr, &QSpinBox::valueChanged, this, [this](int v) {
        if (CurrentProject && !FShowing && CurrentProject->ORVNETMap.Address != v) {
            CurrentProject->ORVNETMap.Address = v;
            Modified();
        }
    });
    // Runs its second half also while a project is shown, so the prebonding controls follow the
    // mode then too. They are in FCommands as well, so a later SetCommandEnabled can overrule what
    // is set here.
    connect(ToolButtonRemote, &QToolButton::toggled, this, [this](bool on) {
        if (CurrentProject && !FShowing && CurrentProject->ORVNETMap.RemoteBond != on) {
            CurrentProject->ORVNETMap.RemoteBond = on;
            Modified();
        }
        // The mask and the prebonding commands belong to remote bonding, and only while bonding
        // itself can run.
        const bool prebond = on && FManager.ConnectionUp() && ToolButtonBonding->isEnabled();
        for (QWidget* w : {static_cast<QWidget*>(LabelMask), static_cast<QWidget*>(ComboBoxMask),
                           static_cast<QWidget*>(Button9), static_cast<QWidget*>(Button10)})
            w->setEnabled(prebond);
    });
    connect(NodeToolButton1, &QToolButton::toggled, this, [this](bool on) {
        if (CurrentProject && !FShowing && CurrentProject->ORVNETMap.NodeInfoHex_DEC != on) {
            CurrentProject->ORVNETMap.NodeInfoHex_DEC = on;
            Modified();
            DrawNodeGrid();
        }
    });
}

// Makes the controls and registers the commands under the names listed for FUnmadeParams in the
// constructor; the two lists have to agree, or a state kept before the page was made has no button
// to go to.
void TNetworkControlPage::BuildParamsPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    auto* params = Named(new QGroupBox(QStringLiteral(" KRO Params ")), "GroupBoxParams");
    auto* p = new QGridLayout(params);
    ComboBoxKROValue = Named(new QComboBox, "ComboBoxKROValue");
    ComboBoxKROValue->addItems({"RSSI", "Supply Voltage", "System", "User"});
    CheckBoxIndicateLED =
        Named(new QCheckBox(QStringLiteral("  Indicate traffic via LEDs  ")), "CheckBoxIndicateLED");
    CheckBoxLongTimeslot =
        Named(new QCheckBox(QStringLiteral("  Use long \"visible\" timeslot  ")), "CheckBoxLongTimeslot");
    ButtonSetParams = Named(new QPushButton(QStringLiteral("Set")), "ButtonSetParams");
    p->addWidget(ComboBoxKROValue, 0, 0);
    p->addWidget(CheckBoxIndicateLED, 1, 0);
    p->addWidget(CheckBoxLongTimeslot, 2, 0);
    p->addWidget(ButtonSetParams, 0, 1);
    grid->addWidget(params, 0, 0);

    auto* hops = Named(new QGroupBox(QStringLiteral(" KRO Hops ")), "GroupBoxHops");
    auto* h = new QGridLayout(hops);
    SpinEditTXHops = Spin("SpinEditTXHops", 1, 254);
    SpinEditRXHops = Spin("SpinEditRXHops", 1, 254);
    CheckBoxTXDRM = Named(new QCheckBox(QStringLiteral("Optimize DRM")), "CheckBoxTXDRM");
    CheckBoxTXDOM = Named(new QCheckBox(QStringLiteral("Optimize DOM")), "CheckBoxTXDOM");
    CheckBoxRXDOM = Named(new QCheckBox(QStringLiteral("Optimize DOM")), "CheckBoxRXDOM");
    ButtonSetHops = Named(new QPushButton(QStringLiteral("Set")), "ButtonSetHops");
    h->addWidget(new QLabel(QStringLiteral("Request:")), 0, 0);
    h->addWidget(SpinEditTXHops, 0, 1);
    h->addWidget(CheckBoxTXDOM, 0, 2);
    h->addWidget(CheckBoxTXDRM, 0, 3);
    h->addWidget(new QLabel(QStringLiteral("Response:")), 1, 0);
    h->addWidget(SpinEditRXHops, 1, 1);
    h->addWidget(CheckBoxRXDOM, 1, 2);
    h->addWidget(ButtonSetHops, 0, 4);
    grid->addWidget(hops, 1, 0);

    auto* frc = Named(new QGroupBox(QStringLiteral(" FRC Params ")), "GroupBoxFRC");
    auto* f = new QGridLayout(frc);
    ComboBoxKROFRCTime = Named(new QComboBox, "ComboBoxKROFRCTime");
    // The position of an entry times 16 is the stored FRCTime, so 640 ms at position 2 is stored
    // as 32, and ShowParams gets back to 2 with a shift by four bits.
    ComboBoxKROFRCTime->addItems(
        {"40 ms", "320 ms", "640 ms", "1280 ms", "2560 ms", "5120 ms", "10240 ms", "20480 ms"});
    ButtonSetFRC = Named(new QPushButton(QStringLiteral("Set")), "ButtonSetFRC");
    f->addWidget(new QLabel(QStringLiteral("Response time:")), 0, 0);
    f->addWidget(ComboBoxKROFRCTime, 0, 1);
    f->addWidget(ButtonSetFRC, 0, 2);
    grid->addWidget(frc, 2, 0);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);

    FCommands.insert(QStringLiteral("ActionSetKROHops"), ButtonSetHops);
    FCommands.insert(QStringLiteral("ActionSetKROParams"), ButtonSetParams);
    FCommands.insert(QStringLiteral("ActionSetFRCParams"), ButtonSetFRC);
    // "Get" reads the coordinator's value into the project; the page shows it.
    ButtonGetKROParams = Named(new QPushButton(QStringLiteral("Get")), "ButtonGetKROParams");
    ButtonGetKROHops = Named(new QPushButton(QStringLiteral("Get")), "ButtonGetKROHops");
    Button17 = Named(new QPushButton(QStringLiteral("Get")), "Button17");
    p->addWidget(ButtonGetKROParams, 1, 1);
    h->addWidget(ButtonGetKROHops, 1, 4);
    f->addWidget(Button17, 0, 3);
    FCommands.insert(QStringLiteral("ActionGetKROParams"), ButtonGetKROParams);
    FCommands.insert(QStringLiteral("ActionGetKROHops"), ButtonGetKROHops);
    FCommands.insert(QStringLiteral("ActionGetFRCParams"), Button17);
    // The getters must share one signature, as the braced list needs pairs of one type. The page
    // is shown again only when the getter returns true; SetViewNetworkProperties refreshes the
    // ORVNET page too and resets the service security.
    for (const auto& [button, get] :
         {std::pair{ButtonGetKROParams, &GetKROParams}, std::pair{ButtonGetKROHops, &GetKROHops},
          std::pair{Button17, &GetFRCParams}})
        connect(button, &QPushButton::clicked, this, [this, get] {
            if (get())
                SetViewNetworkProperties();
        });
    connect(ButtonSetHops, &QPushButton::clicked, this, [] { SetKROHops(); });
    connect(ButtonSetParams, &QPushButton::clicked, this, [] { SetKROParams(); });
    connect(ButtonSetFRC, &QPushButton::clicked, this, [] { SetFRCParams(); });

    connect(ComboBoxKROValue, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (CurrentProject && !FShowing && i >= 0 && CurrentProject->ORVNETMap.KROParams.KROValue != i) {
            CurrentProject->ORVNETMap.KROParams.KROValue = uint8_t(i);
            Modified();
        }
    });
    // clicked comes from the user and not from setChecked, so this handler needs no FShowing test.
    connect(CheckBoxIndicateLED, &QCheckBox::clicked, this, [this](bool on) {
        if (CurrentProject) {
            CurrentProject->ORVNETMap.KROParams.IndicateLED = on;
            Modified();
        }
    });
    connect(CheckBoxLongTimeslot, &QCheckBox::clicked, this, [this](bool on) {
        if (CurrentProject) {
            CurrentProject->ORVNETMap.KROParams.LongTimeslot = on;
            Modified();
        }
    });
    connect(ComboBoxKROFRCTime, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (CurrentProject && !FShowing && i >= 0 && CurrentProject->ORVNETMap.KROParams.FRCTime != i * 16) {
            CurrentProject->ORVNETMap.KROParams.FRCTime = uint8_t(i * 16);
            Modified();
        }
    });
    // The hop value is compared in the narrowed form in which it is stored, so both sides of the
    // test are alike. ApplyHops blocks this signal, so changes made through the check boxes are
    // stored by HopCheckClicked instead.
    connect(SpinEditTXHops, &QSpinBox::valueChanged, this, [this](int v) {
        if (CurrentProject && !FShowing && CurrentProject->ORVNETMap.KROParams.HopsTX != uint8_t(v)) {
            CurrentProject->ORVNETMap.KROParams.HopsTX = uint8_t(v);
            Modified();
        }
    });
    connect(SpinEditRXHops, &QSpinBox::valueChanged, this, [this](int v) {
        if (CurrentProject && !FShowing && CurrentProject->ORVNETMap.KROParams.HopsRX != uint8_t(v)) {
            CurrentProject->ORVNETMap.KROParams.HopsRX = uint8_t(v);
            Modified();
        }
    });
    // The numbers tell HopCheckClicked which box was clicked: 0 and 1 belong to the request field,
    // 3 to the response field, which has just the one check box.
    connect(CheckBoxTXDRM, &QCheckBox::clicked, this, [this] { HopCheckClicked(0); });
    connect(CheckBoxTXDOM, &QCheckBox::clicked, this, [this] { HopCheckClicked(1); });
    connect(CheckBoxRXDOM, &QCheckBox::clicked, this, [this] { HopCheckClicked(3); });
}

// Builds the backup choice and the coordinator's restore. RadioButtonBackupC is checked before the
// signals are connected, so RadioButtonBackupClick is called once by hand to close the address
// field.
void TNetworkControlPage::BuildBackupPage() {
    auto* grid = new QGridLayout(ControlPageBackup);
    auto* box = Named(new QGroupBox(QStringLiteral(" Backup ")), "GroupBoxBackup");
    auto* b = new QGridLayout(box);
    RadioButtonBackupC = Named(new QRadioButton(QStringLiteral(" Coordinator  ")), "RadioButtonBackupC");
    RadioButtonBackupN = Named(new QRadioButton(QStringLiteral(" Node ")), "RadioButtonBackupN");
    RadioButtonBackupAll =
        Named(new QRadioButton(QStringLiteral(" Whole Network  ")), "RadioButtonBackupAll");
    RadioButtonBackupC->setChecked(true);
    LabelBackupAddr = Named(new QLabel(QStringLiteral("Address:")), "LabelBackupAddr");
    EditBackupAddr = Spin("EditBackupAddr", 1, 239);
    ButtonBackup = Named(new QPushButton(QStringLiteral("Backup")), "ButtonBackup");
    auto* restoreBox = Named(new QGroupBox(QStringLiteral(" Coordinator ")), "GroupBoxRestoreC");
    auto* r = new QGridLayout(restoreBox);
    Button22 = Named(new QPushButton(QStringLiteral("Restore")), "Button22");
    r->addWidget(Button22, 0, 0);
    b->addWidget(RadioButtonBackupC, 0, 0);
    b->addWidget(RadioButtonBackupN, 1, 0);
    b->addWidget(RadioButtonBackupAll, 2, 0);
    b->addWidget(LabelBackupAddr, 1, 1);
    b->addWidget(EditBackupAddr, 1, 2);
    b->addWidget(ButtonBackup, 0, 3);
    grid->addWidget(box, 0, 0);
    grid->addWidget(restoreBox, 1, 0);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    FCommands.insert(QStringLiteral("ButtonBackup"), ButtonBackup);
    FCommands.insert(QStringLiteral("ActionRestoreC"), Button22);
    // Only the node backup takes the address.
    for (QRadioButton* choice : {RadioButtonBackupC, RadioButtonBackupN, RadioButtonBackupAll})
        connect(choice, &QRadioButton::toggled, this, [this] { RadioButtonBackupClick(); });
    RadioButtonBackupClick();
    // The button goes off before RunBackup so that it cannot be clicked again while the backup
    // runs. It is registered in FCommands, so the rules can turn it on again afterwards.
    connect(ButtonBackup, &QPushButton::clicked, this, [this] {
        ButtonBackup->setEnabled(false);
        RunBackup(BackupChoice(), EditBackupAddr->value());
        NetworkHost().UpdateNetworkActions(true);
    });
    connect(Button22, &QPushButton::clicked, this, [] {
        RestoreCoordinator();
        NetworkHost().UpdateNetworkActions(true);
    });
}

TBackupKind TNetworkControlPage::BackupChoice() const {
    if (RadioButtonBackupN->isChecked())
        return TBackupKind::Node;
    if (RadioButtonBackupAll->isChecked())
        return TBackupKind::WholeNetwork;
    return TBackupKind::Coordinator;
}

void TNetworkControlPage::RadioButtonBackupClick() {
    const bool node = RadioButtonBackupN->isChecked();
    EditBackupAddr->setEnabled(node);
    LabelBackupAddr->setEnabled(node);
}

void TNetworkControlPage::Modified() {
    if (CurrentProject)
        CurrentProject->Modifi();
}

// The range is set before the value, because setValue cuts a value to the range in force: with a
// range still ending at 10, a value of 20 would become 10. The blocker holds back valueChanged,
// which setRange can raise by itself when it has to move the old value inside the new limits.
void TNetworkControlPage::ApplyHops(QSpinBox* field, const THopsView& view) {
    const QSignalBlocker block(field);
    field->setRange(view.Minimum, view.Maximum);
    field->setValue(view.Value);
    field->setEnabled(view.Enabled);
}

// Hands the field's present range and value with the check boxes to HopsAfterCheck and shows what
// comes back. Tags 0 and 1 work on the request field, a higher tag on the response field.
void TNetworkControlPage::HopCheckClicked(int tag) {
    MakeParamsPage();
    if (tag <= 1) {
        THopsView field;
        field.Minimum = SpinEditTXHops->minimum();
        field.Maximum = SpinEditTXHops->maximum();
        field.Value = SpinEditTXHops->value();
        const THopsView v =
            HopsAfterCheck(tag, CheckBoxTXDRM->isChecked(), CheckBoxTXDOM->isChecked(), field);
        // Both boxes are set from the result, since a click on one may change the other.
        SetCheckBoxChecked(CheckBoxTXDRM, v.DRM);
        SetCheckBoxChecked(CheckBoxTXDOM, v.DOM);
        ApplyHops(SpinEditTXHops, v);
    } else {
        THopsView field;
        field.Minimum = SpinEditRXHops->minimum();
        field.Maximum = SpinEditRXHops->maximum();
        field.Value = SpinEditRXHops->value();
        const THopsView v = HopsAfterCheck(tag, false, CheckBoxRXDOM->isChecked(), field);
        ApplyHops(SpinEditRXHops, v);
    }
    // ApplyHops kept valueChanged silent, so the new hop values are stored here. Both fields are
    // written whichever was clicked; the untouched one writes the value it already shows.
    if (CurrentProject) {
        CurrentProject->ORVNETMap.KROParams.HopsTX = uint8_t(SpinEditTXHops->value());
        CurrentProject->ORVNETMap.KROParams.HopsRX = uint8_t(SpinEditRXHops->value());
        Modified();
    }
}

// Shows the project on the ORVNET page and, if made, the Params page, then draws the node grid and
// resets the service security. It does nothing without a project.
void TNetworkControlPage::SetViewNetworkProperties() {
    if (!CurrentProject)
        return;
    // The table's first column is always shown.
    CurrentProject->ORVNETMap.ViewDataTab[0].Visible = true;
    // ShowParams clears FShowing when it ends, so it has to run before the flag is set here;
    // called further down it would lift the guard while controls are still being filled.
    ShowParams();
    FShowing = true;
    const TORVNETMap& m = CurrentProject->ORVNETMap;
    SpinEditTXPower->setValue(m.TXPower);
    SpinEditMaxZone->setValue(m.MaxZone);
    (m.RemoteBond ? ToolButtonRemote : ToolButtonLocal)->setChecked(true);
    // The list ends at position 7, so a larger stored mask shows the last entry; FShowing keeps
    // this from being written back to the project.
    ComboBoxMask->setCurrentIndex(std::min<int>(m.Mask, 7));
    EditBondAddr->setValue(std::clamp<int>(m.Address, 1, 239));
    CheckBoxAutoAddr->setChecked(m.AutoAddr);
    // Needed besides the check box's own handler, which stays silent when setChecked changes
    // nothing.
    EditBondAddr->setEnabled(!m.AutoAddr);
    LabelBondAddr->setEnabled(!m.AutoAddr);
    CheckBoxUnbondCN->setChecked(m.UnbondOnlyC);
    (m.NodeInfoHex_DEC ? NodeToolButton1 : NodeToolButton2)->setChecked(true);
    // KROVersionID serves as the index here: 0 and 1 choose a caption, and other values leave the
    // label as it is.
    SetDiscoveryLimitLabel(CurrentProject->Terminal.KROVersionID);
    FShowing = false;
    DrawNodeGrid();
    // The service mode starts again with no vendor id and the default user security code.
    NetworkDevice().ResetServiceSecurity();
    if (FManager.OnServiceSecurityReset)
        FManager.OnServiceSecurityReset();
}

// Fills the controls from the project's stored values, held to what the lists offer. The request
// and response hops are taken apart by RequestHopsView and ResponseHopsView, which also give the
// range and enabled state that ApplyHops sets.
void TNetworkControlPage::ShowParams() {
    // A page not made yet shows the project's values when it is made.
    if (!CurrentProject || !ParamsMade())
        return;
    FShowing = true;
    const TORVNETMap& m = CurrentProject->ORVNETMap;
    // The mask with 3 keeps the index within the four entries: 6 gives 2, the entry System.
    ComboBoxKROValue->setCurrentIndex(m.KROParams.KROValue & 3);
    // The upper four bits are the list position: 32 gives 2, or 640 ms. From 128 on the shift
    // gives 8 or more, which is held at the last entry.
    ComboBoxKROFRCTime->setCurrentIndex(std::min(7, m.KROParams.FRCTime >> 4));
    SetCheckBoxChecked(CheckBoxIndicateLED, m.KROParams.IndicateLED);
    SetCheckBoxChecked(CheckBoxLongTimeslot, m.KROParams.LongTimeslot);
    const THopsView tx = RequestHopsView(m.KROParams.HopsTX);
    SetCheckBoxChecked(CheckBoxTXDRM, tx.DRM);
    SetCheckBoxChecked(CheckBoxTXDOM, tx.DOM);
    ApplyHops(SpinEditTXHops, tx);
    const THopsView rx = ResponseHopsView(m.KROParams.HopsRX);
    SetCheckBoxChecked(CheckBoxRXDOM, rx.DOM);
    ApplyHops(SpinEditRXHops, rx);
    FShowing = false;
}

void TNetworkControlPage::SetDiscoveryLimitLabel(int index) {
    if (index == 0)
        LabelDiscovery->setText(QStringLiteral("Max. zones"));
    else if (index == 1)
        LabelDiscovery->setText(QStringLiteral("Max. Node address"));
}

// Looks for the widget first and then for the places that keep states of commands without one: the
// upload source, the Params page's names, and last the TR Config page's. A built page's widgets
// are in FCommands, so they win over the kept states.
void TNetworkControlPage::SetCommandEnabled(const QString& action, bool enabled) {
    if (QWidget* w = FCommands.value(action))
        w->setEnabled(enabled);
    else if (action == QLatin1String(kUploadSourceCommand))
        UploadPage->SetSourceEnabled(enabled);
    else if (!FUnmadeParams.Set(action, enabled))
        ConfigPage->Unmade.Set(action, enabled);
}

bool TNetworkControlPage::HasCommand(const QString& action) const {
    return FCommands.contains(action) || action == QLatin1String(kUploadSourceCommand) ||
           FUnmadeParams.Has(action) || ConfigPage->Unmade.Has(action);
}

// For a widget, isEnabled is also false while a parent is disabled, so this tells whether the
// command can be used and not just what SetCommandEnabled last set.
bool TNetworkControlPage::CommandEnabled(const QString& action) const {
    if (const QWidget* w = FCommands.value(action))
        return w->isEnabled();
    if (action == QLatin1String(kUploadSourceCommand))
        return UploadPage->SourceEnabled();
    if (FUnmadeParams.Has(action))
        return FUnmadeParams.Enabled(action);
    return ConfigPage->Unmade.Enabled(action);
}

// isHidden asks about the panel itself; isVisible would also be false whenever another tab is in
// front. A null panel counts as not visible.
bool TNetworkControlPage::UploadSourceVisible() const {
    return UploadPage->AdvPanelFrom && !UploadPage->AdvPanelFrom->isHidden();
}

// Works without a project too: the grid then takes the decimal layout. The texts and hints come
// ready from NodeGridFields, and the layout is set before Redraw so that the drawing uses it.
void TNetworkControlPage::DrawNodeGrid() {
    const TNodeGridFields f = NodeGridFields();
    EditBonded->setText(f.Bonded);
    EditBondedInterval->setText(f.BondedInterval);
    EditBondedInterval->setToolTip(f.BondedHint);
    EditDiscovered->setText(f.Discovered);
    EditDiscoveredInterval->setText(f.DiscoveredInterval);
    EditDiscoveredInterval->setToolTip(f.DiscoveredHint);
    // The group grows and shrinks with the grid's layout through its own layout.
    PaintBoxNodes->SetHexLayout(CurrentProject && CurrentProject->ORVNETMap.NodeInfoHex_DEC);
    PaintBoxNodes->Redraw();
}
