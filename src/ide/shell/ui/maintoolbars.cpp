#include "ide/shell/ui/maintoolbars.h"

#include "common/namedlookup.h"
#include "common/ui/smallicon.h"
#include "ide/shell/toolbarseparators.h"
#include "ide/shell/ui/mainactions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

namespace {

struct TButton {
    const char* Name;
    const char* Action; // a main command, or "" for a button whose command has no code yet
    const char* Caption;
    QStyle::StandardPixmap Icon;
    bool Shown;
};

struct TBar {
    int Tag;
    const char* Name;
    const char* Caption;
    Qt::ToolBarArea Area;
    bool Shown;
    std::vector<TButton> Buttons; // a Name starting with "-" is a separator
};

const std::vector<TBar>& Bars() {
    using S = QStyle;
    static const std::vector<TBar> bars{
        {5,
         "ToolBarFile",
         "File",
         Qt::TopToolBarArea,
         true,
         {{"FileToolButton1", "ActionNewProject", "", S::SP_FileIcon, true},
          {"FileToolButton2", "ActionOpenProject", "", S::SP_DialogOpenButton, true},
          {"FileToolButton3", "ActionSaveProject", "", S::SP_DialogSaveButton, true},
          {"FileToolButton4", "ActionCloseProject", "", S::SP_DialogCloseButton, false},
          {"-FileSeparator1", "", "", S::SP_CustomBase, true},
          {"FileToolButton5", "ActionArchive", "", S::SP_DriveHDIcon, false},
          {"-FileSeparator2", "", "", S::SP_CustomBase, true},
          {"FileToolButton6", "ActionImportMacros", "", S::SP_ArrowDown, false},
          {"FileToolButton7", "ActionExportMacros", "", S::SP_ArrowUp, false}}},
        {1,
         "ToolBarProject",
         "Project",
         Qt::TopToolBarArea,
         true,
         {{"ProjectToolButton1", "ActionAddNewItem", "", S::SP_FileDialogNewFolder, true},
          {"ProjectToolButton2", "ActionAddExistingItem", "", S::SP_FileDialogStart, true},
          {"ProjectToolButton3", "ActionProperties", "", S::SP_FileDialogDetailedView, true},
          {"ProjectToolButton4", "", "Remove", S::SP_TrashIcon, false},
          {"ProjectToolButton5", "", "Rename", S::SP_FileDialogListView, false},
          {"-ProjectSeparator1", "", "", S::SP_CustomBase, true},
          {"ProjectToolButton6", "ActionBuildTarget", "", S::SP_BrowserReload, true},
          {"ProjectToolButton7", "ActionBuildUpload", "", S::SP_MediaSeekForward, true},
          {"ProjectToolButton8", "", "Build All", S::SP_BrowserReload, false},
          {"ProjectToolButton9", "", "Stop Build", S::SP_BrowserStop, false},
          {"-ProjectSeparator2", "", "", S::SP_CustomBase, true},
          {"ProjectToolButton10", "", "Open Source", S::SP_FileIcon, false},
          {"ProjectToolButton11", "", "Open Listing", S::SP_FileIcon, false}}},
        {6,
         "ToolBarProgram",
         "Programming",
         Qt::TopToolBarArea,
         true,
         {{"ProgramToolButton1", "ActionUpload", "", S::SP_ArrowUp, true},
          {"-ProgramSeparator1", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton2", "ActionModuleInfo", "", S::SP_MessageBoxInformation, true},
          {"ProgramToolButton3", "", "Reset Module", S::SP_BrowserReload, false},
          {"ProgramToolButton10", "ActionErase", "", S::SP_DialogDiscardButton, false},
          {"ProgramToolButton4", "ActionUploadF", "", S::SP_ArrowUp, false},
          {"-ProgramSeparator2", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton5", "ActionConfiguration", "", S::SP_FileDialogContentsView, false},
          {"-ProgramSeparator3", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton6", "ActionRFProg", "", S::SP_DriveNetIcon, false},
          {"-ProgramSeparator4", "", "", S::SP_CustomBase, true},
          {"ProgramToolButton7", "", "Break", S::SP_MediaStop, false},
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
          {"DeviceToolButton6", "", "Device Info", S::SP_MessageBoxInformation, false},
          {"DeviceToolButton7", "", "Reset Device", S::SP_BrowserReload, false},
          {"DeviceToolButton8", "", "Indicate", S::SP_DialogApplyButton, false}}},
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
         {{"DebugToolButton1", "ActionStartDebug", "", S::SP_MediaSkipForward, true},
          {"DebugToolButton2", "ActionAutoSkipOutBreak", "", S::SP_MediaSeekForward, true},
          {"DebugToolButton3", "ActionAutoSkipBreak", "", S::SP_MediaPlay, true}}},
        {7,
         "ToolBarTools",
         "Tools",
         Qt::LeftToolBarArea,
         false,
         {{"ToolsToolButton1", "ActionOptions", "", S::SP_FileDialogDetailedView, true},
          {"ToolsToolButton10", "", "Terminal", S::SP_ComputerIcon, false},
          {"-ToolsSeparator1", "", "", S::SP_CustomBase, true},
          {"ToolsToolButton2", "ActionShowCloneMID", "", S::SP_FileDialogNewFolder, true},
          {"ToolsToolButton3", "ActionShowUpgradeOS", "", S::SP_ArrowUp, true},
          {"ToolsToolButton8", "ActionShowGWTool", "", S::SP_DriveNetIcon, true},
          {"ToolsToolButton9", "", "Configuration", S::SP_FileDialogContentsView, false},
          {"-ToolsSeparator2", "", "", S::SP_CustomBase, true},
          {"ToolsToolButton4", "", "Network Manager", S::SP_DriveNetIcon, false},
          {"ToolsToolButton5", "", "Scanner", S::SP_DriveNetIcon, false},
          {"ToolsToolButton6", "ActionShowKSM", "", S::SP_DriveNetIcon, true},
          {"ToolsToolButton7", "", "RF Programmer", S::SP_DriveNetIcon, false},
          {"ToolsToolButton11", "", "Debugger", S::SP_MediaPlay, false},
          {"ToolsToolButton12", "", "Watches", S::SP_FileDialogInfoView, false}}},
    };
    return bars;
}

} // namespace

TMainToolBars::TMainToolBars(QMainWindow& window, TMainActions& actions, QComboBox* layoutCombo)
    : QObject(&window), FWindow(window) {
    QStyle* style = QApplication::style();
    QMenu* viewMenu = actions.Menu(QStringLiteral("ToolBar1"));
    for (const TBar& bar : Bars()) {
        auto* tb = new QToolBar(QString::fromLatin1(bar.Caption), &window);
        tb->setObjectName(QString::fromLatin1(bar.Name));
        tb->setIconSize(QSize(16, 16));
        window.addToolBar(bar.Area, tb);
        if (bar.Tag == 4 && layoutCombo)
            tb->addWidget(layoutCombo);
        for (const TButton& b : bar.Buttons) {
            QAction* a = nullptr;
            if (b.Name[0] == '-') {
                a = tb->addSeparator();
                a->setObjectName(QString::fromLatin1(b.Name + 1));
            } else {
                QAction* main = *b.Action ? actions.Action(QString::fromLatin1(b.Action)) : nullptr;
                a = new QAction(main ? main->text() : QString::fromLatin1(b.Caption), tb);
                a->setObjectName(QString::fromLatin1(b.Name));
                a->setIcon(SmallStandardIcon(style, b.Icon));
                a->setToolTip(a->text().remove(QStringLiteral(" ...")));
                if (main) {
                    a->setEnabled(main->isEnabled());
                    connect(main, &QAction::changed, a, [a, main] { a->setEnabled(main->isEnabled()); });
                    connect(a, &QAction::triggered, main, &QAction::trigger);
                } else {
                    a->setEnabled(false);
                }
                a->setVisible(b.Shown);
                tb->addAction(a);
            }
        }
        FBars[size_t(bar.Tag - 1)] = tb;
        FWanted[size_t(bar.Tag - 1)] = bar.Shown;
        tb->setVisible(bar.Shown);
        QAction* toggle = tb->toggleViewAction();
        toggle->setText(QString::fromLatin1(bar.Caption));
        viewMenu->addAction(toggle);
        connect(tb, &QToolBar::topLevelChanged, this, [this, tag = bar.Tag](bool floating) {
            if (!floating)
                UpdateSeparators(tag);
        });
        UpdateSeparators(bar.Tag);
    }
}

QAction* TMainToolBars::Item(const QString& name) const {
    for (QToolBar* tb : FBars)
        for (QAction* a : tb ? tb->actions() : QList<QAction*>())
            if (a->objectName() == name)
                return a;
    ReportUnknownName("Toolbar item", name);
    return nullptr;
}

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
            const QAction* a = Item(button);
            return a && a->isVisible();
        }));
    }
}

void TMainToolBars::SetShown(bool shown) {
    for (size_t i = 0; i < FBars.size(); ++i)
        FBars[i]->setVisible(shown && FWanted[i]);
}
