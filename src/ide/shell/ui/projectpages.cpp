#include "ide/shell/ui/projectpages.h"

#include "common/messagesink.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/smallicon.h"
#include "device/myusbdevice.h"
#include "ide/shell/deviceactions.h"
#include "ide/shell/projectproperties.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/maintoolbars.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/questionturns.h"
#include "network/kroversion.h"
#include "platform/desktopshortcut.h"
#include "platform/shellhelpers.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QHash>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFileDialog>
#include <QGroupBox>
#include <QMouseEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

constexpr char kPropertiesPageProperty[] = "propertiesPage";

} // namespace

TProjectPages::TProjectPages(TFormMain& window) : QObject(&window), FWindow(window) {
    TProjectPropertiesPage::THost host;
    host.Tree = [this]() -> TProjectTree* {
        return FWindow.ProjectTree ? &FWindow.ProjectTree->Model : nullptr;
    };
    host.TreeChanged = [this] {
        // The refresh redraws the pane through the tree's change signal.
        if (FWindow.ProjectTree && CurrentProject && !CurrentProject->FName.isEmpty())
            FWindow.ProjectTree->Lists.UpdateProjetTree();
    };
    host.SetupDebugBuffers = [this] {
        // The buffers' placement, the register lists and the watches' bindings follow the module
        // type and OS: they are set up again for the new ones.
        if (FWindow.Debugger)
            FWindow.Debugger->ClearDebugData();
    };
    host.ModuleChanged = [this] {
        if (TMainTerminal* terminal = TMainTerminal::Of(&FWindow))
            terminal->ModuleChanged();
        // Only the commands that follow the module change; the device's own state stays as it is.
        FWindow.ApplyDeviceRules(ModuleActions(FWindow.FDeviceReady, FWindow.DeviceFacts()));
    };
    host.ShowBuildPage = [this] { ShowProjectProperties(ppBuild, true); };
    host.AskInTurn = [this](std::function<void()> ask) { FWindow.Questions->Ask(std::move(ask)); };
    host.OpenUrl = [](const QString& url) { ShellOpen(url); };
    host.KROVersionChange = [](int index) { KROVersionChange(index); };
    host.Build.GetOpenFileName = [this](const QString& title, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(&FWindow, title, folder, filter);
    };
    host.Build.Manual = [this] { return FWindow.USBDevice() && FWindow.USBDevice()->Manual(); };
    host.Build.OpenUrl = host.OpenUrl;
    host.Build.ProgramDir = QCoreApplication::applicationDirPath();
    host.Build.CompilerGuide = FWindow.Actions->Action(QStringLiteral("ActionCompilerPdf"));
    // The protocol version box's "Get" reads the version from the module at the programmer.
    QAction* get = FWindow.Actions->Action(QStringLiteral("ComboBoxKROVersionButton"));
    host.KROVersionGet = get;
    Properties = new TProjectPropertiesPage(*CurrentProject, SetupIDE, host);

    // The properties page takes the place the Documents window keeps for it.
    QTabWidget* documents = FWindow.Docks->WinDocument;
    for (int i = 0; i < documents->count(); ++i) {
        if (documents->widget(i)->objectName() != QLatin1String("ElScrollBox4") ||
            documents->widget(i) == Properties)
            continue;
        QWidget* placeholder = documents->widget(i);
        const bool visible = documents->isTabVisible(i);
        documents->removeTab(i);
        delete placeholder;
        documents->insertTab(i, Properties, QStringLiteral("Project Properties"));
        documents->setTabVisible(i, visible);
        break;
    }
    if (documents->indexOf(Properties) < 0)
        documents->addTab(Properties, QStringLiteral("Project Properties"));
    documents->setTabIcon(documents->indexOf(Properties),
                          SmallStandardIcon(documents->style(), QStyle::SP_FileDialogDetailedView));

    // While a text box of the build settings has the focus, Del edits its text and removes no
    // project item or watch.
    connect(Properties->BuildPage, &TBuildSettingsPage::TextBoxFocus, this, [](bool in) {
        if (in)
            TakeDeleteShortcut();
        else
            RestoreDeleteShortcut();
    });

    if (get) {
        get->setEnabled(false);
        FWindow.Actions->SetLive(get->objectName());
        connect(get, &QAction::triggered, this, [] { GetKROVersion(); });
    }

    // The tree's project and module nodes open the page; its protocol node switches the protocol.
    if (TProjectTreePane* tree = FWindow.ProjectTree) {
        tree->OnShowProperties = [this](int page, bool scrollTop) { ShowProjectProperties(page, scrollTop); };
        tree->OnKroCheck = [this](bool on) { Properties->SetKROChecked(on); };
    }

    TMainActions& actions = *FWindow.Actions;
    // Properties ... of the menu, the toolbar and the tree's popup; it waits while a device
    // operation runs. From the tree the page opens on " File"; elsewhere on whatever page was last
    // shown.
    const auto properties = [this](bool fromTree) {
        if (FWindow.USBDevice() && FWindow.USBDevice()->Manual())
            return;
        ShowProjectProperties(fromTree ? ppFile : ppKeep, true);
        Properties->setFocus();
    };
    if (QAction* a = actions.Action(QStringLiteral("ActionProperties")))
        connect(a, &QAction::triggered, this, [this, properties] {
            properties(FWindow.ProjectTree && FWindow.ProjectTree->hasFocus());
        });
    if (FWindow.ProjectTree)
        FWindow.ProjectTree->OnProjectProperties = [properties] { properties(true); };
    if (QAction* a = actions.Action(QStringLiteral("ActionProjectShortcut"))) {
        a->setText(QStringLiteral("Create Desktop Shortcut"));
        connect(a, &QAction::triggered, this, [this] {
            if (!(FWindow.USBDevice() && FWindow.USBDevice()->Manual()))
                ActionProjectShortcutExecute();
        });
    }
    // The build connects its request for the page it stopped on.
    HookToolButton("ProjectToolButton6", ppBuild);
    HookToolButton("ProjectToolButton7", ppBuild);
    HookToolButton("DebugToolButton1", ppDebug);
    HookToolButton("DebugToolButton2", ppDebug);
    HookToolButton("DebugToolButton3", ppDebug);
}

void TProjectPages::HookToolButton(const char* name, int page) {
    QAction* item = FWindow.ToolBars ? FWindow.ToolBars->Item(QString::fromLatin1(name)) : nullptr;
    if (!item)
        return;
    for (QToolBar* bar : FWindow.findChildren<QToolBar*>())
        if (QWidget* button = bar->widgetForAction(item)) {
            button->setProperty(kPropertiesPageProperty, page);
            button->installEventFilter(this);
        }
}

bool TProjectPages::eventFilter(QObject* watched, QEvent* event) {
    const int page = watched->property(kPropertiesPageProperty).toInt();
    if (page > 0) {
        if (event->type() == QEvent::MouseButtonPress) {
            const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
            if (b == Qt::RightButton || b == Qt::MiddleButton) {
                ShowProjectProperties(page, true);
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu || event->type() == QEvent::MouseButtonRelease) {
            // The right press opened the page; the toolbar's own menu and the button's action stay out.
            if (event->type() == QEvent::ContextMenu ||
                static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TProjectPages::ShowProjectProperties(int page, bool scrollTop) {
    QTabWidget* documents = FWindow.Docks->WinDocument;
    // The sub-page is chosen before the page shows, so that only that sub-page is made.
    if (page > 0 && page <= Properties->ProjectPropertiesPager->count())
        Properties->ProjectPropertiesPager->setCurrentIndex(page - 1);
    documents->show();
    const int tab = documents->indexOf(Properties);
    documents->setTabVisible(tab, true);
    documents->setCurrentIndex(tab);
    Properties->ShowPage(page, scrollTop);
}

void TProjectPages::UpdateBuildActions() {
    const bool hasSources =
        CurrentProject && !CurrentProject->FName.isEmpty() && !CurrentProject->SourceFile.empty();
    const TBuildActionStates s = BuildActionStates(hasSources, FWindow.FDeviceReady);
    // Every action of these names (the menus' and the popups' copies) follows; the window's objects
    // are walked once for all of them.
    const QHash<QString, bool> states{{QStringLiteral("ActionBuildTarget"), s.Build},
                                      {QStringLiteral("ActionCleanTarget"), s.CleanTarget},
                                      {QStringLiteral("ActionBuildUpload"), s.BuildUpload},
                                      {QStringLiteral("ActionProjectPopupBuildUpload"), s.BuildUpload}};
    for (QAction* a : FWindow.findChildren<QAction*>())
        if (const auto it = states.constFind(a->objectName()); it != states.cend())
            a->setEnabled(*it);
}

void TProjectPages::SetShowHints(bool value) {
    // Every window's hints follow the one setting as they are about to show; the tree's fixed nodes
    // carry theirs only while it is on.
    SetupIDE.ShowHint = value;
    if (FWindow.ProjectTree) {
        SetTreeHints(FWindow.ProjectTree->Model, value);
        FWindow.ProjectTree->Redraw();
    }
}

bool TProjectPages::ActionProjectShortcutExecute(const QString& desktopDir) {
    if (!CurrentProject || CurrentProject->FName.isEmpty())
        return false;
    const QString file = CurrentProject->FFileName;
    const QString folder = desktopDir.isEmpty() ? DesktopFolder() : desktopDir;
    if (CreateDesktopShortcut(folder, QCoreApplication::applicationFilePath(), {file},
                              QStringLiteral("Launch ORVA IDE project. ") + file, CurrentProject->FName, 1))
        return true;
    // Without a desktop folder (a session without a desktop) or one that cannot be written to.
    const QString shown =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : folder;
    const QString why = QFileInfo(folder).isDir() ? QStringLiteral("\" cannot be written to.")
                                                  : QStringLiteral("\" does not exist.");
    InfoShow(0, mtError,
             QStringLiteral("Cannot create the desktop shortcut.\rThe desktop folder \"") +
                 QDir::toNativeSeparators(shown) + why,
             cbOK, 380, 2);
    return false;
}
