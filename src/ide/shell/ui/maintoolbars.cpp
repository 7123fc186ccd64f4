/*
 * Builds the main window's toolbars from one static table and keeps them in step with the
 * commands, the menus and the docking state. The constructor turns each table row into a toolbar
 * whose buttons mirror main commands, then adds a menu to pick the buttons and fills the two menus
 * that list the toolbars. A toolbar is known by its tag, which minus one indexes both the toolbars
 * and their wanted states. Button changes and docking end in UpdateSeparators, which shows or
 * hides separators by rule. Showing and hiding from the menus goes through SetWanted, so that
 * SetShown can hide the whole set and later restore the same choice.
 */
#include "ide/shell/ui/maintoolbars.h"

#include "common/namedlookup.h"
#include "common/ui/smallicon.h"
#include "ide/shell/toolbarseparators.h"
#include "ide/shell/ui/mainactions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

// One button or separator of the table. A separator uses its Name alone: its other fields are
// filler that the constructor does not read.
struct TButton {
    const char* Name;
    const char* Action; // a main command, or "" for a button whose command has no code yet
    // Used only when no main command is found; otherwise the button takes the command's text.
    const char* Caption;
    QStyle::StandardPixmap Icon;
    // The visibility at start. The toolbar's option menu can change it later.
    bool Shown;
    const char* Hint = ""; // the button's own hint, where it says more than its command's caption
};

// One toolbar of the table, with its buttons in the order they appear on it.
struct TBar {
    // Unique, from 1 up: it is used as index Tag - 1, so File with tag 5 sits in slot 4 although
    // it comes first in the table.
    int Tag;
    const char* Name;
    const char* Caption;
    Qt::ToolBarArea Area;
    bool Shown;
    std::vector<TButton> Buttons; // a Name starting with "-" is a separator
};

// The table is built on the first call and kept, so the reference stays valid. Row order is the
// order in which the toolbars are added to their areas; it is independent of the tags and of
// kMenuOrder. Button and separator names must match those in the separator rules, and must be
// unique over all toolbars because Item searches them all.
const std::vector<TBar>& Bars() {
    using S = QStyle;
    static const std::vector<TBar> bars{
        {5,
         "ToolBarFile",
         "File",
         Qt::TopToolBarArea,
         true,
         {{"FileToolButton1", "ActionProjectNew", "", S::SP_FileIcon, true},
          {"FileToolButton2", "ActionProjectOpen", "", S::SP_DialogOpenButton, true},
          {"FileToolButton3", "ActionProjectSave", "", S::SP_DialogSaveButton, true},
          {"FileToolButton4", "ActionProjectClose", "", S::SP_DialogCloseButton, false},
          {"-FileSeparator1", "", "", S::SP_CustomBase, true},
          {"FileToolButton5", "ActionArchive", "", S::SP_DriveHDIcon, false},
          {"-FileSeparator2", "", "", S::SP_CustomBase, true},
          {"FileToolButton6", "ActionImportMacros", "", S::SP_ArrowDown, false, "Import Terminal macros"},
          {"FileToolButton7", "ActionExportMacros", "", S::SP_ArrowUp, false, "Export Terminal macros"}}},
        {1,
         "ToolBarProject",
         "Project",
         Qt::TopToolBarArea,
         true,
         {{"ProjectToolButton1", "ActionAddNewItem", "", S::SP_FileDialogNewFolder, true},
          {"ProjectToolButton2", "ActionAddExistingItem", "", S::SP_FileDialogStart, true},
          {"ProjectToolButton3", "ActionProperties", "", S::SP_FileDialogDetailedView, true},
          {"ProjectToolButton4", "ActionRemoveItem", "", S::SP_TrashIcon, false},
          {"ProjectToolButton5", "ActionProjectRemoveMissing", "", S::SP_FileDialogListView, false},
          {"-ProjectSeparator1", "", "", S::SP_CustomBase, true},
          {"ProjectToolButton6", "ActionBuildTarget", "", S::SP_BrowserReload, true,
           "Build select source file"},
          {"ProjectToolButton7", "ActionBuildUpload", "", S::SP_MediaSeekForward, true,
           "Build and upload selected source file"},
          {"ProjectToolButton8", "ActionCleanTarget", "", S::SP_DialogResetButton, false},
          {"ProjectToolButton9", "ActionFileInfo", "", S::SP_FileDialogInfoView, false},
          {"-ProjectSeparator2", "", "", S::SP_CustomBase, true},
          {"ProjectToolButton10", "ActionProjectShortcut", "", S::SP_DesktopIcon, false},
          {"ProjectToolButton11", "ActionProjectSaveAs", "", S::SP_DialogSaveButton, false}}},
        {6,
         "ToolBarProgram",
         "Programming",
         Qt::TopToolBarArea,
         true,
         {{"ProgramToolButton1", "ActionUpload", "", S::SP_ArrowUp, true},
          {"-ProgramSeparator1", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton2", "ActionModuleInfo", "", S::SP_MessageBoxInformation, true},
          {"ProgramToolButton3", "ActionReset", "", S::SP_BrowserReload, false},
          {"ProgramToolButton10", "ActionErase", "", S::SP_DialogDiscardButton, false},
          {"ProgramToolButton4", "ActionUploadF", "", S::SP_ArrowUp, false},
          {"-ProgramSeparator2", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton5", "ActionConfiguration", "", S::SP_FileDialogContentsView, false},
          {"-ProgramSeparator3", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton6", "ActionRFProg", "", S::SP_DriveNetIcon, false},
          {"-ProgramSeparator4", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton7", "ActionUploadFE", "", S::SP_ArrowUp, false},
          {"ProgramToolButton8", "ActionUploadE", "", S::SP_ArrowUp, false},
          {"ProgramToolButton9", "ActionUploadEE", "", S::SP_ArrowUp, false}}},
        {3,
         "ToolBarDevice",
         "USB Device",
         Qt::TopToolBarArea,
         true,
         {{"DeviceToolButton1", "ActionDeviceManager", "", S::SP_ComputerIcon, true},
          {"DeviceToolButton2", "ActionReleaseUSB", "", S::SP_DialogNoButton, true},
          {"-DeviceSeparator1", "", "", S::SP_CustomBase, true},
          {"DeviceToolButton3", "ActionCDCORVA", "", S::SP_DriveCDIcon, false},
          {"DeviceToolButton4", "ActionCDCSPI", "", S::SP_DriveCDIcon, false},
          {"DeviceToolButton5", "ActionCDCUART", "", S::SP_DriveCDIcon, false},
          {"DeviceToolButtonCDCOff", "ActionCDCOff", "", S::SP_DriveCDIcon, false},
          {"-DeviceSeparator2", "", "", S::SP_CustomBase, true},
          {"DeviceToolButton6", "ActionDeviceInfo", "", S::SP_MessageBoxInformation, false},
          {"DeviceToolButton7", "ActionSSpin", "", S::SP_BrowserReload, false},
          {"DeviceToolButton8", "ActionCheck", "", S::SP_DialogApplyButton, false}}},
        {4,
         "ToolBarDesktop",
         "Desktop",
         Qt::TopToolBarArea,
         true,
         {{"DesktopToolButton1", "ActionDesktopSave", "", S::SP_DialogSaveButton, true},
          {"DesktopToolButton2", "ActionDesktopDelete", "", S::SP_DialogDiscardButton, true},
          {"-DesktopSeparator1", "", "", S::SP_CustomBase, true},
          {"DesktopToolButton3", "ActionHelpContext", "", S::SP_TitleBarContextHelpButton, true}}},
        {2,
         "ToolBarDebug",
         "Debug",
         Qt::TopToolBarArea,
         false,
         {{"DebugToolButton1", "ActionReset", "", S::SP_BrowserReload, true},
          {"DebugToolButton2", "ActionAutoSkipStop", "", S::SP_MediaStop, true},
          {"DebugToolButton3", "ActionStartDebug", "", S::SP_MediaSkipForward, true}}},
        {7,
         "ToolBarTools",
         "Tools",
         Qt::LeftToolBarArea,
         false,
         {{"ToolsToolButton1", "ActionOptions", "", S::SP_FileDialogDetailedView, true},
          {"ToolsToolButton10", "ActionViewTerminal", "", S::SP_ComputerIcon, false},
          {"-ToolsSeparator1", "", "", S::SP_CustomBase, true},
          {"ToolsToolButton2", "ActionShowCloneMID", "", S::SP_FileDialogNewFolder, true},
          {"ToolsToolButton3", "ActionShowUpgradeOS", "", S::SP_ArrowUp, true},
          {"ToolsToolButton8", "ActionShowGWTool", "", S::SP_DriveNetIcon, true},
          {"ToolsToolButton9", "ActionConfiguration", "", S::SP_FileDialogContentsView, false},
          {"-ToolsSeparator2", "", "", S::SP_CustomBase, true},
          {"ToolsToolButton4", "ActionViewNetworkMap", "", S::SP_DriveNetIcon, false},
          {"ToolsToolButton5", "ActionShowRFScanner", "", S::SP_DriveNetIcon, false},
          {"ToolsToolButton6", "ActionShowKSM", "", S::SP_DriveNetIcon, true},
          {"ToolsToolButton7", "ActionShowRAKTControl", "", S::SP_DriveNetIcon, false},
          {"ToolsToolButton11", "ActionViewBreakPoints", "", S::SP_MediaPlay, false},
          {"ToolsToolButton12", "ActionViewWatch", "", S::SP_FileDialogInfoView, false}}},
    };
    return bars;
}

} // namespace

// Needs the main commands and their menus to exist already, since buttons are bound to them by
// name here. layoutCombo may be null; the Desktop toolbar then has just its buttons.
TMainToolBars::TMainToolBars(QMainWindow& window, TMainActions& actions, QComboBox* layoutCombo)
    : QObject(&window), FWindow(window) {
    QStyle* style = QApplication::style();
    for (const TBar& bar : Bars()) {
        auto* tb = new QToolBar(QString::fromLatin1(bar.Caption), &window);
        tb->setObjectName(QString::fromLatin1(bar.Name));
        tb->setIconSize(QSize(16, 16));
        window.addToolBar(bar.Area, tb);
        // Added before the buttons, so the combo box stands first on the Desktop toolbar.
        if (bar.Tag == 4 && layoutCombo)
            tb->addWidget(layoutCombo);
        // The option menu lists the toolbar's buttons; a ticked one is shown.
        auto* options = new QMenu(tb);
        options->setObjectName(QString::fromLatin1(bar.Name) + QStringLiteral("Options"));
        for (const TButton& b : bar.Buttons) {
            QAction* a = nullptr;
            // The dash only marks the row: "-FileSeparator1" becomes a separator named
            // "FileSeparator1", the name UpdateSeparators looks for.
            if (b.Name[0] == '-') {
                a = tb->addSeparator();
                a->setObjectName(QString::fromLatin1(b.Name + 1));
            } else {
                // A button gets its own action instead of sharing the command's, so that it can be
                // hidden on this toolbar while the command stays in the menus, and one command can
                // serve two toolbars, as ActionReset does on Programming and Debug.
                QAction* main = *b.Action ? actions.Action(QString::fromLatin1(b.Action)) : nullptr;
                a = new QAction(main ? main->text() : QString::fromLatin1(b.Caption), tb);
                a->setObjectName(QString::fromLatin1(b.Name));
                a->setIcon(SmallStandardIcon(style, b.Icon));
                const QString hint = QString::fromLatin1(b.Hint);
                // Without a hint of its own the button shows its caption, less the " ..." of
                // commands that open a dialog: "Name ..." gives "Name".
                a->setToolTip(hint.isEmpty() ? a->text().remove(QStringLiteral(" ...")) : hint);
                if (main) {
                    a->setEnabled(main->isEnabled());
                    // The button follows its command, whose caption may change after it was made.
                    connect(main, &QAction::changed, a, [a, main, hint] {
                        a->setEnabled(main->isEnabled());
                        // The signal comes for any change of the command, so the text and tooltip
                        // are set only when the caption differs. Visibility is not copied, because
                        // it belongs to the option menu.
                        if (a->text() != main->text()) {
                            a->setText(main->text());
                            a->setToolTip(hint.isEmpty() ? main->text().remove(QStringLiteral(" ..."))
                                                         : hint);
                        }
                    });
                    // Runs the command itself, so whatever is connected to it reacts the same as
                    // to a menu choice.
                    connect(a, &QAction::triggered, main, &QAction::trigger);
                } else {
                    // With no command to run, the button stays greyed.
                    a->setEnabled(false);
                }
                a->setVisible(b.Shown);
                tb->addAction(a);
                QAction* item = options->addAction(a->icon(), a->text().remove(QStringLiteral(" ...")));
                item->setObjectName(QString::fromLatin1(b.Name) + QStringLiteral("Option"));
                // Carries a changed caption on to the option menu: the command updates the button,
                // and the button updates this item.
                connect(a, &QAction::changed, item,
                        [a, item] { item->setText(a->text().remove(QStringLiteral(" ..."))); });
                item->setCheckable(true);
                // The flag is the tick after the click has toggled it, so it is the wanted
                // visibility as long as the tick was right when the menu opened. A separator may
                // lose or regain its neighbours, hence the update.
                connect(item, &QAction::triggered, this, [this, a, tag = bar.Tag](bool shown) {
                    a->setVisible(shown);
                    UpdateSeparators(tag);
                });
            }
        }
        // Ticks are set afresh at each opening, matched by name: "FileToolButton1Option" belongs
        // to "FileToolButton1". Separators and embedded widgets have no item here and match
        // nothing.
        connect(options, &QMenu::aboutToShow, options, [options, tb] {
            for (QAction* item : options->actions())
                for (QAction* a : tb->actions())
                    if (item->objectName() == a->objectName() + QStringLiteral("Option"))
                        item->setChecked(a->isVisible());
        });
        // Added after the buttons, so the narrow arrow ends the toolbar. InstantPopup opens the
        // menu on a press, as the button has no action of its own.
        auto* optionButton = new QToolButton(tb);
        optionButton->setObjectName(QString::fromLatin1(bar.Name) + QStringLiteral("OptionButton"));
        optionButton->setAutoRaise(true);
        optionButton->setArrowType(Qt::DownArrow);
        optionButton->setToolTip(QStringLiteral("Add or Remove Buttons"));
        optionButton->setMenu(options);
        optionButton->setPopupMode(QToolButton::InstantPopup);
        optionButton->setMaximumWidth(14);
        tb->addWidget(optionButton);

        // Without this policy a right click would reach the main window, which shows its own
        // toolbar popup instead of this one.
        tb->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tb, &QWidget::customContextMenuRequested, this,
                [this, tb](const QPoint& pos) { ToolBarPopupMenuPopup(tb, tb->mapToGlobal(pos)); });
        // The toolbar must be in its slot before UpdateSeparators below, which finds the toolbar
        // and its buttons through it.
        FBars[size_t(bar.Tag - 1)] = tb;
        FWanted[size_t(bar.Tag - 1)] = bar.Shown;
        tb->setVisible(bar.Shown);
        connect(tb, &QToolBar::topLevelChanged, this, [this, tag = bar.Tag](bool floating) {
            if (floating)
                ToolBarUnDocked(tag);
            else
                ToolBarDocked(tag);
        });
        // Comes after all buttons have their starting visibility, on which the separator rules
        // depend.
        UpdateSeparators(bar.Tag);
    }
    if (QToolBar* desktop = ToolBar(4))
        desktop->installEventFilter(this);

    // The View menu's Toolbar submenu and the toolbar areas' popup list the toolbars in one order.
    FViewMenu = actions.Menu(QStringLiteral("ToolBar1"));
    FPopupMenu = new QMenu(&window);
    FPopupMenu->setObjectName(QStringLiteral("ToolBarPopupMenu"));
    for (QMenu* menu : {FViewMenu, FPopupMenu}) {
        for (int i = 0; i < int(kMenuOrder.size()); ++i) {
            const int tag = kMenuOrder[size_t(i)];
            QAction* item = menu->addAction(ToolBar(tag)->windowTitle());
            item->setObjectName(menu == FPopupMenu ? QStringLiteral("ToolBarPopupItem%1").arg(i)
                                                   : QStringLiteral("ToolBarMenuItem%1").arg(i));
            // The position in kMenuOrder, not the tag: TickShown turns it back into a tag, so
            // position 0 means tag 5, File.
            item->setData(i);
            item->setCheckable(true);
            if (menu == FPopupMenu)
                connect(item, &QAction::triggered, this, [this, tag] { ToolBarPopupMenuClick(tag); });
            else
                connect(item, &QAction::triggered, this, [this, tag] { MenuToolBarClick(tag); });
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { TickShown(*menu); });
    }
}

// Toolbar tags in menu order: File, Project, Programming, USB Device, Debug, Tools, Desktop. Each
// tag must belong to a toolbar in the table.
const std::array<int, 7> TMainToolBars::kMenuOrder{5, 1, 6, 3, 2, 7, 4};

// Ticks the toolbars that are on screen now. Items without data were not made by the constructor's
// loop and are left alone.
void TMainToolBars::TickShown(QMenu& menu) {
    for (QAction* item : menu.actions())
        if (item->data().isValid())
            item->setChecked(ToolBar(kMenuOrder[size_t(item->data().toInt())])->isVisible());
}

// Records the choice as well as applying it; a toolbar shown by setVisible alone would be lost at
// the next SetShown.
void TMainToolBars::SetWanted(int tag, bool shown) {
    FWanted[size_t(tag - 1)] = shown;
    ToolBar(tag)->setVisible(shown);
}

// Goes by what is on screen, not by the item's tick.
void TMainToolBars::MenuToolBarClick(int tag) {
    SetWanted(tag, !ToolBar(tag)->isVisible());
}

// Remembers where the popup was asked for, since popup() returns at once and the choice comes
// later. The side is 2 for a toolbar docked in the top area, and 1 for a floating one, another
// area or no toolbar.
void TMainToolBars::ToolBarPopupMenuPopup(QToolBar* openedOn, const QPoint& globalPos) {
    FToolBarDockSide =
        openedOn && FWindow.toolBarArea(openedOn) == Qt::TopToolBarArea && !openedOn->isFloating() ? 2 : 1;
    FPopupMenu->popup(globalPos);
}

// Toggles a toolbar and, when showing it, puts it in the area the popup was opened on. Tools,
// which starts on the left, goes to the top when asked for from there; File goes to the left when
// asked for from a floating toolbar. Hiding leaves the place as it is.
void TMainToolBars::ToolBarPopupMenuClick(int tag) {
    QToolBar* tb = ToolBar(tag);
    const bool show = !tb->isVisible();
    if (show) {
        // The Debug and Desktop toolbars belong to the top area whichever area asked for them.
        const bool top = FToolBarDockSide == 2 || tag == 2 || tag == 4;
        const Qt::ToolBarArea area = top ? Qt::TopToolBarArea : Qt::LeftToolBarArea;
        // A toolbar already docked in that area is not added again, as that would move it to the
        // end of the area.
        if (tb->isFloating() || FWindow.toolBarArea(tb) != area)
            FWindow.addToolBar(area, tb);
    }
    SetWanted(tag, show);
}

// Undoes ToolBarUnDocked: all separators come back first, then the rules hide those not needed. A
// separator without a rule stays visible.
void TMainToolBars::ToolBarDocked(int tag) {
    QToolBar* tb = ToolBar(tag);
    for (QAction* a : tb->actions())
        if (a->isSeparator())
            a->setVisible(true);
    UpdateSeparators(tag);
}

// A floating toolbar shows no separators. UpdateSeparators leaves it alone meanwhile, so picking
// buttons does not bring them back.
void TMainToolBars::ToolBarUnDocked(int tag) {
    for (QAction* a : ToolBar(tag)->actions())
        if (a->isSeparator())
            a->setVisible(false);
}

bool TMainToolBars::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the Desktop toolbar brings it back to the top area.
    if (event->type() == QEvent::MouseButtonDblClick && watched == ToolBar(4)) {
        QToolBar* tb = ToolBar(4);
        if (tb->isFloating() || FWindow.toolBarArea(tb) != Qt::TopToolBarArea)
            FWindow.addToolBar(Qt::TopToolBarArea, tb);
        // The event is used up here, so the toolbar's own double-click handling does not run.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Finds a button or separator by object name on whichever toolbar holds it. An unknown name is
// reported and gives nullptr, which callers must check.
QAction* TMainToolBars::Item(const QString& name) const {
    // Slots may still be empty: the constructor calls this through UpdateSeparators before the
    // later toolbars exist.
    for (QToolBar* tb : FBars)
        for (QAction* a : tb ? tb->actions() : QList<QAction*>())
            if (a->objectName() == name)
                return a;
    ReportUnknownName("Toolbar item", name);
    return nullptr;
}

// Applies the separator rules to one docked toolbar. Call it after any change in the visibility of
// its buttons.
void TMainToolBars::UpdateSeparators(int tag) {
    QToolBar* tb = ToolBar(tag);
    if (!tb || tb->isFloating())
        return;
    for (const TToolBarSeparator& rule : ToolBarSeparators()) {
        if (rule.Toolbar != tb->objectName())
            continue;
        QAction* sep = Item(rule.Separator);
        if (!sep)
            continue;
        sep->setVisible(SeparatorVisible(rule, [this](const QString& button) {
            // This is the action's own visibility, which holds even while the toolbar itself is
            // hidden. An unknown button counts as not shown.
            const QAction* a = Item(button);
            return a && a->isVisible();
        }));
    }
}

// Hides all toolbars or brings back the wanted ones. FWanted is only read here, so hiding and
// showing again returns the same set. Each slot must hold a toolbar by now.
void TMainToolBars::SetShown(bool shown) {
    for (size_t i = 0; i < FBars.size(); ++i)
        FBars[i]->setVisible(shown && FWanted[i]);
}
