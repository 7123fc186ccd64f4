#include "ide/programming/ui/programmingui.h"

#include "common/instancetable.h"
#include "common/usbdeviceinfo.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "ide/programming/programmingoptions.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/projecttreepane.h"
#include "state/project.h"
#include "tools/gwtool/ui/formlogin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TProgrammingUi::TProgrammingUi(const TParts& parts, QObject* parent) : QObject(parent), FParts(parts) {
    FCommands = std::make_unique<TProgrammingCommands>(*parts.Device, *parts.Commands, *this);
    TProgrammingCommands& c = *FCommands;
    using P = TProgrammingCommands;
    Connect("ActionUpload", [&c] { c.ActionUploadExecute(); });
    Connect("ActionUploadF", [&c] { c.UploadMemoryExecute(P::umFlash); });
    Connect("ActionUploadE", [&c] { c.UploadMemoryExecute(P::umEeprom); });
    Connect("ActionUploadEE", [&c] { c.UploadMemoryExecute(P::umExtEeprom); });
    Connect("ActionUploadFE", [&c] { c.UploadMemoryExecute(P::umFlashEeprom); });
    Connect("ActionUploadP", [&c] { c.ActionUploadPExecute(); });
    Connect("ActionErase", [&c] { c.ActionEraseExecute(); });
    Connect("ActionEraseFlash", [&c] { c.EraseAreaExecute(P::eaFlash); });
    Connect("ActionEraseLicFlash", [&c] { c.EraseAreaExecute(P::eaFlashLic); });
    Connect("ActionEraseEeprom", [&c] { c.EraseAreaExecute(P::eaEeprom); });
    Connect("ActionEraseEepromEx", [&c] { c.EraseAreaExecute(P::eaExtEeprom); });
    Connect("ActionEraseAppInfo", [&c] { c.EraseAreaExecute(P::eaAppInfo); });
    Connect("ActionEnterProg", [&c] { c.ActionEnterProgExecute(); });
    Connect("ActionProjectPopupUploadHEX", [&c] { c.ActionProjectPopupUploadHEXExecute(); });
    Connect("ActionProjectPopupUploadXML", [&c] { c.ActionProjectPopupUploadXMLExecute(); });
    // The plug-in of the tree node the popup was opened on.
    Connect("ActionProjectPopupUploadPlugin", [this, &c] {
        TTreeNode* node = FParts.Tree ? FParts.Tree->Model.FTreeItem : nullptr;
        if (node && node->Parent && FParts.Tree->Model.TopIndexOf(node) == TProjectTree::PluginRoot &&
            !node->IsFolder())
            c.ActionProjectPopupUploadPluginExecute(node->Tag);
    });
    if (FParts.Tree) {
        FParts.Tree->UploadCommand = [this](int section) -> QAction* {
            const char* name = section == TProjectTree::HexRoot      ? "ActionProjectPopupUploadHEX"
                               : section == TProjectTree::PluginRoot ? "ActionProjectPopupUploadPlugin"
                               : section == TProjectTree::ConfigRoot ? "ActionProjectPopupUploadXML"
                                                                     : nullptr;
            return name ? FParts.Actions->Action(QString::fromLatin1(name)) : nullptr;
        };
        FParts.Tree->DeviceReady = [this] { return DeviceReady(); };
        FParts.Tree->UploadEnabled = [this] {
            return FParts.Actions->Action(QStringLiteral("ActionUpload"))->isEnabled();
        };
        FParts.Tree->Lists.OnHexImageUsed = [this] {
            FParts.Actions->Action(QStringLiteral("ActionProjectPopupUploadHEX"))->setEnabled(DeviceReady());
        };
        // Every refresh of the tree from the project: the menu's and the page's twins of its Auto
        // Upload and RF Programming items follow it.
        connect(FParts.Tree, &TProjectTreePane::ProgrammingItemsChanged, this,
                &TProgrammingUi::UpdateProgrammingItems);
    }

    // Auto Upload follows the action's check mark unless a device operation runs.
    if (QAction* a = parts.Actions->Action(QStringLiteral("ActionAutoProg"))) {
        parts.Actions->SetLive(a->objectName());
        connect(a, &QAction::triggered, this, [this, a](bool checked) {
            if (!CurrentProject || FParts.Device->Manual()) {
                a->setChecked(CurrentProject && CurrentProject->FAutoUpload);
                return;
            }
            if (SetProjectFlag(*CurrentProject, &CurrentProject->FAutoUpload, checked))
                ProjectTreeChanged();
        });
    }
    AddMaskItems(parts.Actions->Menu(QStringLiteral("UploadM")), false);
    AddMaskItems(parts.Actions->Menu(QStringLiteral("EraseM")), true);
    MakeUploadPopup();
    MakeErasePopup();

    if (parts.PropertiesHost) {
        // The properties scroll: the page never makes the window taller.
        auto* scroll = new QScrollArea(parts.PropertiesHost);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        FPage = new TProgrammingPage;
        scroll->setWidget(FPage);
        if (!parts.PropertiesHost->layout())
            new QVBoxLayout(parts.PropertiesHost);
        parts.PropertiesHost->layout()->setContentsMargins(0, 0, 0, 0);
        parts.PropertiesHost->layout()->addWidget(scroll);
        FPage->DeviceReady = [this] { return DeviceReady(); };
        FPage->AutoUploadChanged = [this] {
            AutoUploadChanged();
            ProjectTreeChanged();
        };
        // The tree switches the automatic upload off while the RF programmer is active.
        FPage->RFProgrammingChanged = [this] {
            ProjectTreeChanged();
            AutoUploadChanged();
        };
        FPage->VerificationChanged = [this](const QString& title, bool image) {
            FParts.Status->SetHintTitle(11, title);
            FParts.Status->SetImage(11, image ? 13 : -1);
        };
    }

    // Cancel of a running operation: the same break as the Alt+X key.
    FCancel = new QToolButton;
    FCancel->setObjectName(QStringLiteral("ButtonCancelOperation"));
    FCancel->setText(QStringLiteral("Cancel"));
    FCancel->setAutoRaise(true);
    FCancel->hide();
    connect(FCancel, &QToolButton::clicked, this, [this] { FParts.Device->BreakUpload(); });
    parts.Window->statusBar()->addPermanentWidget(FCancel);
}

TProgrammingUi::~TProgrammingUi() = default;

void TProgrammingUi::Connect(const char* name, std::function<void()> run) {
    QAction* a = FParts.Actions->Action(QString::fromLatin1(name));
    if (!a)
        return;
    FParts.Actions->SetLive(a->objectName());
    connect(a, &QAction::triggered, this, [run = std::move(run)] {
        if (CurrentProject)
            run();
    });
}

// The check items of the Upload (tags 1, 2, 5, 3, 4) and Erase (tags 1, 2, 3, 5, 4) submenus.
void TProgrammingUi::AddMaskItems(QMenu* menu, bool erase) {
    if (!menu)
        return;
    static const struct {
        const char* Caption;
        int Tag;
    } uploadItems[] = {{"Upload Flash from HEX", 1},
                       {"Upload Internal EEPROM from HEX", 2},
                       {"Upload External EEPROM from HEX", 5},
                       {"Upload Plug-ins", 3},
                       {"Upload TR Configuration", 4}},
      eraseItems[] = {{"Erase Flash", 1},
                      {"Erase Extended Flash", 2},
                      {"Erase Internal EEPROM", 3},
                      {"Erase External EEPROM", 5},
                      {"Erase Application Info", 4}};
    for (const auto& item : erase ? eraseItems : uploadItems) {
        QAction* a = menu->addAction(QString::fromLatin1(item.Caption));
        a->setObjectName((erase ? QStringLiteral("EraseM") : QStringLiteral("UploadM")) +
                         QString::number(item.Tag));
        a->setCheckable(true);
        a->setData(item.Tag);
        // The configuration item follows the device rules by its name.
        if (!erase && item.Tag == 4 && FParts.Actions)
            FParts.Actions->Register(a);
        connect(a, &QAction::triggered, this, [this, erase, tag = item.Tag](bool checked) {
            if (!CurrentProject)
                return;
            TProject& p = *CurrentProject;
            bool* field = erase ? EraseMaskField(p.EraseMask, tag) : UploadMenuField(p.ProgMask, tag);
            if (SetProjectFlag(p, field, checked) && !erase)
                ProjectTreeChanged();
        });
    }
    connect(menu, &QMenu::aboutToShow, this, [menu, erase] {
        if (!CurrentProject)
            return;
        TProject& p = *CurrentProject;
        for (QAction* a : menu->actions()) {
            if (!a->isCheckable())
                continue;
            const int tag = a->data().toInt();
            bool* field = erase ? EraseMaskField(p.EraseMask, tag) : UploadMenuField(p.ProgMask, tag);
            const bool external = tag == 5;
            const bool enabled = external             ? HasExternalEeprom(p.FModuleOS)
                                 : erase && tag == 2  ? HasExtendedFlash(p.FModuleType)
                                 : !erase && tag == 4 ? HasTRConfiguration(p.FModuleType, p.FModuleOS)
                                                      : true;
            a->setEnabled(enabled);
            a->setChecked(field && *field && enabled);
        }
    });
}

namespace {

// The upload popup stays open while its items are clicked: several selections in one go.
class TStickyMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (QAction* a = activeAction(); a && a->isEnabled() && a->isCheckable()) {
            a->trigger();
            return;
        }
        QMenu::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool pick =
            event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
        if (QAction* a = activeAction(); pick && a && a->isEnabled() && a->isCheckable()) {
            a->trigger();
            return;
        }
        QMenu::keyPressEvent(event);
    }
};

} // namespace

// A toolbar button's drop-down of check items (a null caption is a separator); field gives an item's
// project flag by its tag, enabled whether the item is usable now. A disabled item shows unchecked
// and leaves its flag alone.
QMenu* TProgrammingUi::MakeStickyPopup(const QString& name, std::initializer_list<TPopupItem> items,
                                       std::function<bool*(TProject&, int)> field,
                                       std::function<bool(const TProject&, int)> enabled, bool treeFollows) {
    auto* popup = new TStickyMenu(FParts.Window);
    popup->setObjectName(name);
    for (const TPopupItem& item : items) {
        if (!item.Caption) {
            popup->addSeparator();
            continue;
        }
        QAction* a = popup->addAction(QString::fromLatin1(item.Caption));
        a->setObjectName(name + QString::number(item.Tag));
        a->setCheckable(true);
        a->setData(item.Tag);
        connect(a, &QAction::triggered, this, [this, field, treeFollows, tag = item.Tag](bool checked) {
            if (CurrentProject && SetProjectFlag(*CurrentProject, field(*CurrentProject, tag), checked) &&
                treeFollows)
                ProjectTreeChanged();
        });
    }
    connect(popup, &QMenu::aboutToShow, this, [popup, field, enabled] {
        if (!CurrentProject)
            return;
        TProject& p = *CurrentProject;
        for (QAction* a : popup->actions()) {
            if (!a->isCheckable())
                continue;
            const int tag = a->data().toInt();
            const bool on = enabled(p, tag);
            const bool* flag = field(p, tag);
            a->setEnabled(on);
            a->setChecked(on && flag && *flag);
        }
    });
    return popup;
}

// The Upload toolbar button's drop-down: the upload selection by the popup's tags (0 Flash, 1
// internal EEPROM, 4 external EEPROM, 2 plug-ins, 3 TR configuration).
void TProgrammingUi::MakeUploadPopup() {
    FUploadPopup = MakeStickyPopup(
        QStringLiteral("ProgPopupMenu"),
        {{"Upload Flash from HEX", 0},
         {"Upload Internal EEPROM from HEX", 1},
         {"Upload External EEPROM from HEX", 4},
         {nullptr, -1},
         {"Upload Plug-ins", 2},
         {"Upload TR Configuration", 3}},
        [](TProject& p, int tag) { return UploadPopupField(p.ProgMask, tag); },
        [this](const TProject& p, int tag) {
            // The TR configuration follows the configuration command, whose rules know the device.
            const QAction* config = FParts.Actions->Action(QStringLiteral("ActionConfiguration"));
            return tag == 3   ? config && config->isEnabled()
                   : tag == 4 ? HasExternalEeprom(p.FModuleOS)
                              : true;
        },
        true);
}

// The Erase toolbar button's drop-down: the erase selection by the Erase submenu's tags (1 Flash,
// 2 extended Flash, 3 internal EEPROM, 5 external EEPROM, 4 application info).
void TProgrammingUi::MakeErasePopup() {
    FErasePopup = MakeStickyPopup(
        QStringLiteral("ErasePopupMenu"),
        {{"Erase Flash", 1},
         {"Erase Extended Flash", 2},
         {"Erase Internal EEPROM", 3},
         {"Erase External EEPROM", 5},
         {"Erase Application Info", 4}},
        [](TProject& p, int tag) { return EraseMaskField(p.EraseMask, tag); },
        [](const TProject& p, int tag) {
            return tag == 2   ? HasExtendedFlash(p.FModuleType)
                   : tag == 5 ? HasExternalEeprom(p.FModuleOS)
                              : true;
        },
        false);
}

void TProgrammingUi::ApplyStates(const QHash<QString, bool>& enabled, const QHash<QString, bool>& checked) {
    for (const char* name : {"UploadM", "EraseM"}) {
        QMenu* menu = FParts.Actions->Menu(QString::fromLatin1(name));
        if (!menu)
            continue;
        for (QAction* a : menu->actions()) {
            if (const auto e = enabled.constFind(a->objectName()); e != enabled.cend())
                a->setEnabled(*e);
            if (const auto c = checked.constFind(a->objectName()); c != checked.cend())
                a->setChecked(*c);
        }
    }
    if (FPage)
        FPage->ApplyStates(enabled, checked);
}

QSet<QString> TProgrammingUi::ControlNames() const {
    QSet<QString> names;
    for (const char* menuName : {"UploadM", "EraseM"})
        if (const QMenu* menu = FParts.Actions->Menu(QString::fromLatin1(menuName)))
            for (const QAction* a : menu->actions())
                names.insert(a->objectName());
    if (FPage)
        for (const QCheckBox* box : FPage->findChildren<QCheckBox*>())
            names.insert(box->objectName());
    return names;
}

void TProgrammingUi::SetFormEnabled(bool enabled) {
    // Everything but the status bar: its Cancel and progress stay reachable during a run.
    QMainWindow& w = *FParts.Window;
    // A disabled widget loses the keyboard and an enabled one does not take it back: the widget
    // the user typed in before the run (the source editor, say) gets it again when the run ends.
    // The window's own focus widget: a run started from another window (the TR configuration
    // editor) greys this one out behind it, and the keyboard comes back here once that one closes.
    if (!enabled) {
        if (QWidget* focus = w.focusWidget())
            FFocusBeforeRun = focus;
    }
    w.menuBar()->setEnabled(enabled);
    if (w.centralWidget())
        w.centralWidget()->setEnabled(enabled);
    for (QToolBar* t : w.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        t->setEnabled(enabled);
    for (QDockWidget* d : w.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        d->setEnabled(enabled);
    FCancel->setVisible(!enabled);
    if (enabled) {
        // In a window that is not active this only marks the widget to have the keyboard once the
        // window is active again.
        if (FFocusBeforeRun && FFocusBeforeRun->isVisible() && FFocusBeforeRun->isEnabled() &&
            w.focusWidget() != FFocusBeforeRun)
            FFocusBeforeRun->setFocus(Qt::OtherFocusReason);
        FFocusBeforeRun = nullptr;
    }
}

void TProgrammingUi::SetStatusImage(int image) {
    FParts.Status->SetImage(0, image);
}

void TProgrammingUi::SetBusyCursor(bool busy) {
    if (busy) {
        ++FBusy;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (FBusy > 0) {
            --FBusy;
            QApplication::restoreOverrideCursor();
        }
    }
}

void TProgrammingUi::SetActionEnabled(const QString& name, bool enabled) {
    FParts.Actions->ApplyAvailability({{name, enabled}});
}

bool TProgrammingUi::DeviceReady() const {
    return FParts.DeviceReady && FParts.DeviceReady();
}

void TProgrammingUi::ProgressBar(int maximum) {
    FParts.Hosts->ProgressRange(0, maximum);
}

void TProgrammingUi::ProgressText(const QString& html) {
    // An operation that ends by clearing the panel leaves what the device said meanwhile (gone).
    if (FParts.Status->ProgressDone() && html.isEmpty())
        return;
    FParts.Status->SetText(6, html);
}

void TProgrammingUi::ProgressDone() {
    FParts.Status->ProgressDone();
}

void TProgrammingUi::ProcessMessages() {
    QCoreApplication::processEvents();
}

bool TProgrammingUi::ShowModuleInfo(bool show) {
    if (!show)
        ClearModuleInfo();
    FParts.Hosts->ShowModuleInfo();
    return show && !ModuleInfo.ID.isEmpty();
}

void TProgrammingUi::CheckModeChanged() {
    FParts.Hosts->FollowProjectCheckMode();
    if (FParts.CheckModeChanged)
        FParts.CheckModeChanged();
}

void TProgrammingUi::UpdateDeviceStatus() {
    if (FParts.UpdateDeviceStatus)
        FParts.UpdateDeviceStatus();
}

void TProgrammingUi::MarkTreeFile(TFileType list, int index, bool exists) {
    TProjectTreePane* tree = FParts.Tree;
    if (!tree)
        return;
    const int top = list == orvaFile ? TProjectTree::PluginRoot : TProjectTree::HexRoot;
    if (TTreeNode* node = TProjectTree::FindTreeItemByTag(tree->Model.Top(top), index)) {
        tree->Lists.MarkMissing(node, !exists);
        tree->Redraw();
    }
}

void TProgrammingUi::ProjectTreeChanged() {
    if (FParts.Tree)
        FParts.Tree->ReloadFromProject();
}

void TProgrammingUi::UpdateProgrammingItems() {
    if (!CurrentProject)
        return;
    const TProject& p = *CurrentProject;
    TMainActions& a = *FParts.Actions;
    // While the RF programmer is active the module is programmed through it: no automatic upload
    // and no programming mode of the attached module; its own mode ends by End RF Programming.
    if (p.RFProgrammer.Active) {
        a.ApplyAvailability(
            {{QStringLiteral("ActionAutoProg"), false},
             {QStringLiteral("ActionEnterProg"), false},
             {QStringLiteral("ActionEndProg"), InstanceDevice && InstanceDevice->ModuleStatus == 129}});
    } else {
        if (!p.RAKT.Active)
            a.ApplyAvailability({{QStringLiteral("ActionAutoProg"), true}});
        a.ApplyAvailability(
            {{QStringLiteral("ActionEnterProg"), DeviceReady()}, {QStringLiteral("ActionEndProg"), false}});
    }
    if (QAction* autoProg = a.Action(QStringLiteral("ActionAutoProg")))
        autoProg->setChecked(p.FAutoUpload);
    if (QAction* rf = a.Action(QStringLiteral("ActionRFProg")))
        rf->setChecked(p.RFProgrammer.Active);
    if (FPage) {
        FPage->CheckDeviceAutoProg->setEnabled(!p.RFProgrammer.Active);
        FPage->Refresh();
    }
}

void TProgrammingUi::AutoUploadChanged() {
    if (QAction* a = FParts.Actions->Action(QStringLiteral("ActionAutoProg")))
        a->setChecked(CurrentProject && CurrentProject->FAutoUpload);
    if (FPage)
        FPage->Refresh();
}

bool TProgrammingUi::AskConfigPassword(const QByteArray& archive, QString& password, QByteArray& unpacked) {
    return AskArchivePassword(archive, password, unpacked);
}

bool TProgrammingUi::AskArchivePassword(const QByteArray& archive, QString& password, QByteArray& unpacked) {
    TFormLogin login;
    login.SetPageCfgPassword(nullptr, archive);
    if (login.exec() != 1)
        return false;
    password = login.EditPasswordCfg2->text();
    unpacked = login.TargetStream;
    login.TargetStream.fill('\0');
    return true;
}

void TProgrammingUi::ShowVerificationPanel() {
    if (!CurrentProject)
        return;
    bool image = false;
    VerificationHintTitle(*CurrentProject, &image);
    // The load words the off state correctly, unlike the page's check boxes.
    FParts.Status->SetHintTitle(11, image ? QStringLiteral("Upload Verification enabled")
                                          : QStringLiteral("Upload Verification disabled"));
    FParts.Status->SetImage(11, image ? 13 : -1);
}
