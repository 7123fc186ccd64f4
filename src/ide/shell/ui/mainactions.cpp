/*
 * Builds the main window's menu bar and its commands, and keeps both in name tables so that other
 * code can reach a command or menu by its object name. The constructor creates them through Add
 * and AddMenu with a starting enabled state. Afterwards that state changes along two paths:
 * SetProjectOpened switches a fixed set of commands and menus with the project, and
 * ApplyAvailability takes wished states by name. The second path also consults FLive, the names
 * passed to Register, and keeps a command off until its name is there. Both write the same enabled
 * flag, so where they overlap the later call decides.
 */
#include "ide/shell/ui/mainactions.h"

#include "common/namedlookup.h"
#include "ide/shell/dockwindows.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// Commands switched off without a project and on with one (the others of the no-project list are
// switched by their own subsystems).
const char* const kProjectCommands[] = {
    "ActionProjectSaveAs", "ActionProjectClose",    "ActionArchive",      "ActionProjectShortcut",
    "ActionAddNewItem",    "ActionAddExistingItem", "ActionDesktopSave",  "ActionExportMacros",
    "ActionImportMacros",  "ActionProperties",      "ActionDeviceManager"};
// View commands of the no-project list.
const int kProjectViewTags[] = {15, 13, 12, 11, 10, 16, 21, 22, 9};
// Menus of the no-project list.
const char* const kProjectMenus[] = {"MDebug",  "MProgramming", "MDevice",  "Edit1",
                                     "MWindow", "MRAKT",        "MDesktop", "ToolBar1"};

} // namespace

// The window is the QObject parent of this object and of the actions, so they live as long as the
// window does. The order of the calls below is the order on screen, for the menus in the bar and
// the items in each menu. The menus themselves are left enabled here; the first SetProjectOpened
// call greys the project-bound ones, so the start-up state is complete only after it.
TMainActions::TMainActions(QMainWindow& window) : QObject(&window), FWindow(window) {
    QMenu* file = AddMenu("MFile", QStringLiteral("&File"));
    Add(file, "ActionProjectNew", QStringLiteral("New Project"), QStringLiteral("Ctrl+Shift+N"), true);
    Add(file, "ActionProjectOpen", QStringLiteral("Open Project ..."), QStringLiteral("Ctrl+Shift+O"), true);
    // Starts disabled, and SetProjectOpened disables it again on each call, even with a project
    // open. Whatever notices a change to the project has to enable it.
    Add(file, "ActionProjectSave", QStringLiteral("Save Project"), QStringLiteral("Ctrl+Shift+S"), false);
    Add(file, "ActionProjectSaveAs", QStringLiteral("Save Project As ..."), QString(), false);
    Add(file, "ActionProjectClose", QStringLiteral("Close Project"), QStringLiteral("Ctrl+Shift+C"), false);
    file->addSeparator();
    // The source in the editor; enabled while it holds edits.
    Add(file, "ActionSave", QStringLiteral("Save"), QStringLiteral("Ctrl+S"), false);
    file->addSeparator();
    Add(file, "ActionArchive", QStringLiteral("Project to Archive ..."), QString(), false);
    Add(file, "ActionProjectShortcut", QStringLiteral("Create Desktop Shortcut"), QString(), false);
    file->addSeparator();
    Add(file, "ActionImportMacros", QStringLiteral("Import Macros ..."), QString(), false);
    Add(file, "ActionExportMacros", QStringLiteral("Export Macros ..."), QString(), false);
    file->addSeparator();
    // Entered in FMenus by hand because AddMenu would put it in the menu bar instead of under
    // File. The submenu starts empty; Menu("MRecent") gives the place to add entries to.
    FMenus.insert(QStringLiteral("MRecent"), file->addMenu(QStringLiteral("Recent Projects")));
    FMenus.value(QStringLiteral("MRecent"))->setObjectName(QStringLiteral("MRecent"));
    file->addSeparator();
    Add(file, "ActionExit", QStringLiteral("Exit"), QStringLiteral("Alt+F4"), true);

    QMenu* edit = AddMenu("Edit1", QStringLiteral("&Edit"));
    // Undo and Redo are not among the commands SetProjectOpened switches. Opening a project makes
    // the Edit menu reachable but leaves these two disabled until something else enables them.
    Add(edit, "ActionUndo", QStringLiteral("Undo"), QString(), false);
    Add(edit, "ActionRedo", QStringLiteral("Redo"), QString(), false);
    edit->addSeparator();
    Add(edit, "ActionPopupClear", QStringLiteral("Clear"), QStringLiteral("Ctrl+D"), true);
    // Cut, Copy and Paste are created enabled, but the first SetProjectOpened call switches them
    // off, whether a project is open or not. Clear and Select All keep their enabled state through
    // that call.
    Add(edit, "ActionPopupCut", QStringLiteral("Cut"), QStringLiteral("Ctrl+X"), true);
    Add(edit, "ActionPopupCopy", QStringLiteral("Copy"), QStringLiteral("Ctrl+C"), true);
    Add(edit, "ActionPopupPaste", QStringLiteral("Paste"), QStringLiteral("Ctrl+V"), true);
    edit->addSeparator();
    Add(edit, "ActionPopupSelectAll", QStringLiteral("Select All"), QStringLiteral("Ctrl+A"), true);
    edit->addSeparator();
    Add(edit, "ActionClearAll", QStringLiteral("Clear All"), QStringLiteral("Ctrl+Alt+D"), true);
    edit->addSeparator();
    // The source editor's bookmarks.
    Add(edit, "ActionBookmarkToggle", QStringLiteral("Toggle Bookmark"), QString(), false);
    Add(edit, "ActionBookmarkNext", QStringLiteral("Next Bookmark"), QString(), false);
    Add(edit, "ActionBookmarkPrevious", QStringLiteral("Previous Bookmark"), QString(), false);
    Add(edit, "ActionBookmarkClear", QStringLiteral("Clear Bookmarks"), QString(), false);
    edit->addSeparator();
    Add(edit, "ActionFind", QStringLiteral("Find ..."), QString(), false);
    Add(edit, "ActionReplace", QStringLiteral("Replace ..."), QString(), false);
    Add(edit, "ActionIncrementalFind", QStringLiteral("Inkremental Find"), QString(), false);
    // Commands of the context menus only.
    Add(nullptr, "ActionPopupClearHistory", QStringLiteral("Clear History"), QString(), true);
    // Context-menu commands pass a null menu, so Add attaches them to the window itself. They
    // appear in no menu of the bar, and a context menu gets them by name through Action.
    Add(nullptr, "ActionPopupSave", QStringLiteral("Save as"), QString(), true);
    Add(nullptr, "ActionPopupPrint", QStringLiteral("Print"), QString(), false);
    Add(nullptr, "ActionPopupInspect", QStringLiteral("Packet Inspector ..."), QString(), true);
    Add(nullptr, "ActionPopupResent", QStringLiteral("Resend"), QString(), false);
    Add(nullptr, "ActionPopupCopyToTerminal", QStringLiteral("Copy to Terminal"), QString(), false);
    Add(nullptr, "ActionSendPacket", QStringLiteral("Send Packet from KRO Test Terminal"), QString(), false);
    Add(nullptr, "ActionPopupCopyToHistory", QStringLiteral("Copy to MID History "), QString(), false);
    // The MID list's commands in the log menu, and the service mode's MID scan.
    Add(nullptr, "PopupKSMConnect", QStringLiteral("Connect"), QString(), false);
    Add(nullptr, "ActionPopupClearCount", QStringLiteral("Clear Count"), QString(), false);
    Add(nullptr, "ActionPopupRestoreCount", QStringLiteral("Restore Count"), QString(), false);
    Add(nullptr, "ActionKSMScanner", QStringLiteral("Scan MID"), QString(), false);
    // Shares its caption with the Window menu's ActionCloseWindow. Captions need not be unique,
    // since lookups go by object name only.
    Add(nullptr, "ActionWinClose", QStringLiteral("Close"), QString(), true);

    QMenu* view = AddMenu("MView", QStringLiteral("&View"));
    // A submenu of View that is still switched on its own: SetProjectOpened finds it by this name
    // and greys it without a project, while the View menu stays usable.
    FMenus.insert(QStringLiteral("ToolBar1"), view->addMenu(QStringLiteral("Toolbar")));
    FMenus.value(QStringLiteral("ToolBar1"))->setObjectName(QStringLiteral("ToolBar1"));
    view->addSeparator();
    // One View command per dock window, by its tag; windows whose subsystem has no code yet are
    // disabled.
    static const int order[] = {15, 13, 12, 11, 10, 16, 21, 22, 9, 1, 2, 4, 5, 3, 17, 18, 19, 20, 14};
    // The first nine tags, 15 to 9, are the ones in kProjectViewTags and follow the project. The
    // other ten, from 1 on, are left alone by SetProjectOpened. A window added to one list
    // therefore needs a decision about the other.
    for (const int tag : order) {
        // The result is used as an array index without a check, so each tag in the list above must
        // be one that DockByViewTag knows.
        const int dock = DockByViewTag(tag);
        // The first three characters of the dock's name are dropped and the rest follows
        // "ActionView". SetProjectOpened relies on that prefix, so it has to stay the same in both
        // places.
        const QString name =
            QStringLiteral("ActionView") + QString::fromLatin1(DockWindows[size_t(dock)].Name).mid(3);
        // The temporary byte array lives until the end of this full expression, and Add copies the
        // name into a QString before returning, so the pointer stays valid for as long as it is
        // needed.
        QAction* a = Add(view, name.toLatin1().constData(),
                         QString::fromLatin1(DockWindows[size_t(dock)].Caption), QString(), true);
        // The tag stored here is what SetProjectOpened compares to find the command of a dock
        // window; without it the command would no longer follow the project.
        a->setData(tag);
    }

    QMenu* project = AddMenu("MProject", QStringLiteral("&Project"));
    // The two Add commands are in kProjectCommands and come on with the project. The Project menu
    // itself is not in kProjectMenus, so it can be opened without a project and then shows its
    // commands greyed.
    Add(project, "ActionAddNewItem", QStringLiteral("Add New Item ..."), QString(), false);
    Add(project, "ActionAddExistingItem", QStringLiteral("Add Existing Item ..."), QString(), false);
    project->addSeparator();
    // The build commands are not in kProjectCommands, so opening a project does not enable them.
    // They stay off until ApplyAvailability or another user of the action turns them on.
    Add(project, "ActionBuildTarget", QStringLiteral("Build Target"), QStringLiteral("F10"), false);
    Add(project, "ActionBuildUpload", QStringLiteral("Build Target + Upload"), QStringLiteral("Shift+F10"),
        false);
    Add(project, "ActionCleanTarget", QStringLiteral("Clean Target"), QStringLiteral("Ctrl+F10"), false);
    project->addSeparator();
    Add(project, "ActionRemoveItem", QStringLiteral("Remove Item"), QString(), false);
    Add(project, "ActionProjectRemoveMissing", QStringLiteral("Remove Missing Files"),
        QStringLiteral("Shift+Del"), false);
    Add(project, "ActionFileInfo", QStringLiteral("File Properties"), QStringLiteral("Ctrl+I"), false);
    project->addSeparator();
    Add(project, "ActionProperties", QStringLiteral("Properties ..."), QStringLiteral("Shift+Ctrl+I"), false);

    // The ampersand marks the Alt key letter. Project already takes P, so this menu uses r; the
    // letters of the menus in the bar are all different, and a new menu should keep that.
    QMenu* prog = AddMenu("MProgramming", QStringLiteral("P&rogramming"));
    Add(prog, "ActionUpload", QStringLiteral("Upload Selected Items"), QStringLiteral("Ctrl+U"), false);
    // The upload and erase selections are check items that the programming commands add.
    FMenus.insert(QStringLiteral("UploadM"), prog->addMenu(QStringLiteral("Upload")));
    Add(prog, "ActionUploadF", QStringLiteral("Upload Flash from HEX"), QString(), false);
    Add(prog, "ActionUploadE", QStringLiteral("Upload Internal EEPROM from HEX"), QString(), false);
    Add(prog, "ActionUploadEE", QStringLiteral("Upload External EEPROM from HEX"), QString(), false);
    Add(prog, "ActionUploadFE", QStringLiteral("Upload Flash + Internal EEPROM from HEX"), QString(), false);
    Add(prog, "ActionUploadP", QStringLiteral("Upload Plug-ins"), QString(), false);
    // Add returns the new action, so properties it has no parameter for, such as a check mark or a
    // tool tip, are set on the result.
    Add(prog, "ActionAutoProg", QStringLiteral("Auto Upload"), QString(), true)->setCheckable(true);
    prog->addSeparator();
    // This submenu is known only by its key in FMenus, as no object name is set on it. Code has to
    // get it through Menu("EraseM") and not by searching the window's children.
    QMenu* erase = prog->addMenu(QStringLiteral("Erase"));
    FMenus.insert(QStringLiteral("EraseM"), erase);
    Add(erase, "ActionErase", QStringLiteral("Erase"), QStringLiteral("Ctrl+F5"), false);
    // Qt hides a separator at the end of a menu by default, so this one shows up only once items
    // are added below it.
    erase->addSeparator();
    // These erase commands go into the Programming menu itself, below the Erase submenu, and not
    // into the submenu.
    Add(prog, "ActionEraseFlash", QStringLiteral("Erase Flash"), QStringLiteral("Ctrl+Shift+F"), false);
    Add(prog, "ActionEraseLicFlash", QStringLiteral("Erase Extended Flash"), QStringLiteral("Ctrl+Shift+L"),
        false);
    Add(prog, "ActionEraseEeprom", QStringLiteral("Erase Internal EEPROM"), QStringLiteral("Ctrl+Shift+E"),
        false);
    Add(prog, "ActionEraseEepromEx", QStringLiteral("Erase External EEPROM"), QString(), false);
    Add(prog, "ActionEraseAppInfo", QStringLiteral("Erase Application Info"), QStringLiteral("Ctrl+Shift+A"),
        false);
    prog->addSeparator();
    Add(prog, "ActionEnterProg", QStringLiteral("Enter Programming Mode"), QStringLiteral("F6"), false);
    Add(prog, "ActionConfiguration", QStringLiteral("TR Configuration"), QStringLiteral("Ctrl+G"), false);
    // The project tree's Upload of one file.
    Add(nullptr, "ActionProjectPopupUploadHEX", QStringLiteral("Upload"), QStringLiteral("Shift+F5"), false);
    // Three commands are captioned Upload, one for each kind of file. The object name alone tells
    // them apart, so a context menu has to pick the right one by name.
    Add(nullptr, "ActionProjectPopupUploadPlugin", QStringLiteral("Upload"), QString(), false);
    Add(nullptr, "ActionProjectPopupUploadXML", QStringLiteral("Upload"), QStringLiteral("Shift+Ctrl+G"),
        false);
    // The protocol version box's "Get" on the project properties.
    Add(nullptr, "ComboBoxKROVersionButton", QStringLiteral("Get"), QString(), false)
        ->setToolTip(QStringLiteral("Get KRO version from TR module"));
    Add(prog, "ActionModuleInfo", QStringLiteral("Show TR Module Info"), QString(), false);
    Add(prog, "ActionRFProg", QStringLiteral("RF Programming"), QString(), false)->setCheckable(true);
    Add(prog, "ActionEndProg", QStringLiteral("End RF Programming Mode"), QString(), false);

    QMenu* device = AddMenu("MDevice", QStringLiteral("&Device"));
    Add(device, "ActionCheck", QStringLiteral("Indicate USB Device"), QString(), false);
    Add(device, "ActionCheckMode", QStringLiteral("Check Mode"), QString(), false)->setCheckable(true);
    Add(device, "ActionSSpin", QStringLiteral("SS Pin Activation"), QString(), false);
    Add(device, "ActionReset", QStringLiteral("TR Module Reset"), QString(), false);
    Add(device, "ActionDeviceInfo", QStringLiteral("Show USB Device Info"), QString(), false);
    device->addSeparator();
    Add(device, "ActionReleaseUSB", QStringLiteral("Release USB Device"), QString(), false);
    // Listed in kProjectCommands, so it follows the project, unlike ActionReleaseUSB above, which
    // also depends on the device lock.
    Add(device, "ActionDeviceManager", QStringLiteral("ORVA Device Manager"), QString(), false);
    device->addSeparator();
    Add(device, "ActionCDCORVA", QStringLiteral("Switch to CDC ORVA mode"), QString(), false);
    Add(device, "ActionCDCSPI", QStringLiteral("Switch to CDC SPI mode"), QString(), false);
    Add(device, "ActionCDCUART", QStringLiteral("Switch to CDC UART mode"), QString(), false);
    // The only command of this menu created enabled. It still cannot be reached from the menu
    // without a project, because SetProjectOpened then disables the Device menu as a whole.
    Add(device, "ActionCDCOff", QStringLiteral("Switch to Custom Device mode"), QString(), true)
        ->setToolTip(QStringLiteral("Switch USB device to Custom Device mode"));

    QMenu* debug = AddMenu("MDebug", QStringLiteral("De&bug"));
    Add(debug, "ActionStartDebug", QStringLiteral("Skip Breakpoint"), QStringLiteral("F7"), false);
    Add(debug, "ActionAutoSkipOutBreak", QStringLiteral("Auto Skip Breakpoint Without Data Reading"),
        QStringLiteral("Ctrl+F7"), false)
        ->setCheckable(true);
    Add(debug, "ActionAutoSkipBreak", QStringLiteral("Auto Skip Breakpoint With Data Reading"),
        QStringLiteral("Shift+F7"), false)
        ->setCheckable(true);
    Add(debug, "ActionAutoSkipStop", QStringLiteral("Stop Auto Skip"), QStringLiteral("F8"), false);

    QMenu* tools = AddMenu("MTools", QStringLiteral("&Tools"));
    // Tools is not in kProjectMenus, so Options stays reachable with no project open.
    Add(tools, "ActionOptions", QStringLiteral("Options ..."), QString(), true);
    tools->addSeparator();
    Add(tools, "ActionShowCloneMID", QStringLiteral("Clone MID Wizard"), QStringLiteral("Ctrl+Alt+M"), false);
    Add(tools, "ActionShowUpgradeOS", QStringLiteral("Change ORVA OS Wizard"), QString(), false);
    Add(tools, "ActionShowGWTool", QStringLiteral("GW Tool"), QStringLiteral("Ctrl+Alt+G"), false);

    QMenu* rakt = AddMenu("MRAKT", QStringLiteral("RAKT &Service Tool"));
    // The three tool pages are created enabled and are held back by their menu: MRAKT is in
    // kProjectMenus and is greyed while no project is open.
    Add(rakt, "ActionShowRAKTControl", QStringLiteral("Control"), QString(), true)
        ->setToolTip(QStringLiteral("RAKT Control"));
    Add(rakt, "ActionShowKSM", QStringLiteral("KRO Service Mode"), QString(), true);
    Add(rakt, "ActionShowRFScanner", QStringLiteral("RF Scanner"), QString(), true);
    // The service-mode session's commands, on the service-mode page of the tool's panel.
    Add(nullptr, "ActionKSMConnect", QStringLiteral("Connect"), QString(), false);
    Add(nullptr, "ActionKSMDisconnect", QStringLiteral("Disconnect"), QString(), false);
    // The operations on the module of a session (the page's "KSM" group).
    Add(nullptr, "ActionKSMBackup", QStringLiteral("Backup"), QString(), false)
        ->setToolTip(QStringLiteral("Backup networking data"));
    Add(nullptr, "ActionKSMRestore", QStringLiteral("Restore"), QString(), false)
        ->setToolTip(QStringLiteral("Restore networking data"));
    Add(nullptr, "ActionKSMBond", QStringLiteral("Bond"), QString(), false);
    Add(nullptr, "ActionKSMUnbond", QStringLiteral("Unbond"), QString(), false);
    Add(nullptr, "ActionKSMRemoveAdr", QStringLiteral("Remove Address"), QString(), false);
    Add(nullptr, "ActionKSMReset", QStringLiteral("Reset"), QString(), false);
    Add(nullptr, "ActionKSMRFPGM", QStringLiteral("RFPGM"), QString(), false);
    Add(nullptr, "ActionKSMCnfg", QStringLiteral("Configure TR"), QString(), false);
    Add(nullptr, "ActionKSMIndicate", QStringLiteral("Indicate KRO Device"), QString(), false);
    Add(nullptr, "ActionKSMSetMID", QStringLiteral("Clone MID"), QString(), false);
    rakt->addSeparator();
    Add(rakt, "ActionRAKTcreate", QStringLiteral("Create RAKT"), QString(), false);
    Add(rakt, "ActionRAKTremove", QStringLiteral("Remove RAKT"), QString(), false);
    rakt->addSeparator();
    // The RF scanner's toolbar commands (on its page of the tool's panel).
    const auto scanner = [this](const char* name, const char* caption, const char* hint, bool checkable) {
        // Scanner commands start disabled, have no shortcut and sit in no menu. The hint is set
        // separately because Qt would otherwise derive the tool tip from the caption.
        QAction* a = Add(nullptr, name, QString::fromLatin1(caption), QString(), false);
        a->setToolTip(QString::fromLatin1(hint));
        a->setCheckable(checkable);
    };
    scanner("ActionScannerRunStop", "Run/Stop", "Run / Stop", true);
    scanner("ActionScannerClear", "Clear", "Clear Graph", false);
    scanner("ActionScannerClearMAX", "Clear MAX", "Clear maximal RSSI values", false);
    scanner("ActionScannerClearMIN", "Clear MIN", "Clear minimal RSSI values", false);
    scanner("ActionScannerExport", "Export", "Export", false);
    scanner("ActionScannerFilter", "Filter On/Off", "Toggle RSSI Notification", true);
    scanner("ActionScannerFit", "Fit", "Fit Graph", false);
    scanner("ActionScannerFreeze", "Freeze", "Freeze graph", true);
    scanner("ActionScannerScreenshot", "Screenshot", "Copy Graph to clipboard", false);
    scanner("ActionScannerSetChannel", "Set", "Set", false);
    scanner("ActionScannerSound", "Sound On/Off", "Toggle Sound", true);
    // The keys in these two hints are text only: the lambda passes Add an empty shortcut, so
    // pressing them does not trigger the actions through Qt's shortcut handling.
    scanner("ActionScannerZoomIn", "ZoomIn", "Zoom In (Ctrl+plus)", false);
    scanner("ActionScannerZoomOut", "Zoom Out", "Zoom Out (Ctrl+minus)", false);
    QMenu* rfProgrammer = rakt->addMenu(QStringLiteral("RF Programmer"));
    // The object name has to be set before the next line, which uses it as the key in FMenus.
    rfProgrammer->setObjectName(QStringLiteral("MRFProgrammer"));
    FMenus.insert(rfProgrammer->objectName(), rfProgrammer);
    Add(rfProgrammer, "ActionRAKTCreateRFProgrammer", QStringLiteral("Create RAKT RF Programmer"), QString(),
        false);
    rfProgrammer->addSeparator();
    Add(rfProgrammer, "ActionRFProgrammerCreateLT", QStringLiteral("Create RF Programmer Lite"), QString(),
        false)
        ->setToolTip(QStringLiteral("Upload RF Programmer Lite plug-in into TR module"));
    Add(rfProgrammer, "ActionRFProgrammerCreateSD", QStringLiteral("Create RF Programmer Standard"),
        QString(), false)
        ->setToolTip(QStringLiteral("Upload RF Programmer Standard plug-in into TR module"));
    Add(rfProgrammer, "ActionRFProgrammerRemove", QStringLiteral("Remove RF Programmer"), QString(), false)
        ->setToolTip(QStringLiteral("Remove RF Programmer plug-in from TR module"));

    QMenu* windows = AddMenu("MWindow", QStringLiteral("&Window"));
    Add(windows, "ActionCloseWindow", QStringLiteral("Close"), QStringLiteral("Alt+F3"), true);
    Add(windows, "ActionCloseAll", QStringLiteral("Close All"), QString(), true);
    Add(windows, "ActionRestoreDesktop", QStringLiteral("Restore Windows"), QStringLiteral("Ctrl+F3"), true);

    QMenu* desktop = AddMenu("MDesktop", QStringLiteral("Des&ktop"));
    // Follows the project through kProjectCommands. Delete and Restore are created enabled, but
    // the whole Desktop menu is greyed without a project.
    Add(desktop, "ActionDesktopSave", QStringLiteral("Save Desktop ..."), QString(), false);
    Add(desktop, "ActionDesktopDelete", QStringLiteral("Delete ..."), QString(), true);
    Add(desktop, "ActionDesktopRestore", QStringLiteral("Restore Default Desktops"), QString(), true);
    desktop->addSeparator();

    QMenu* help = AddMenu("MHelp", QStringLiteral("&Help"));
    // The Help commands start enabled and SetProjectOpened touches neither them nor their menu, so
    // help works with no project open.
    Add(help, "ActionHelpIDE", QStringLiteral("Help ORVA IDE"), QStringLiteral("F1"), true);
    Add(help, "ActionHelpIndex", QStringLiteral("Index"), QString(), true);
    Add(help, "ActionHelpSearch", QStringLiteral("Search"), QString(), true);
    Add(help, "ActionHelpContext", QStringLiteral("What is this"), QStringLiteral("Ctrl+F1"), true);
    Add(help, "ActionHelpTip", QStringLiteral("Tips and Tricks"), QString(), true);
    Add(help, "ActionHotKeys", QStringLiteral("Hot Keys"), QString(), true);
    help->addSeparator();
    Add(help, "ActionRelaseNote", QStringLiteral("Release Notes"), QString(), true);
    Add(help, "ActionCompilerLicence", QStringLiteral("Compiler Licence"), QString(), true);
    Add(help, "ActionCompilerPdf", QStringLiteral("Compiler User\u00B4s Guide"), QString(), true);
    help->addSeparator();
    Add(help, "ActionWebHome", QStringLiteral("ORVA HomePage"), QString(), true);
    Add(help, "ActionWebNews", QStringLiteral("ORVA News"), QString(), true);
    Add(help, "ActionWebFAQ", QStringLiteral("ORVA FAQ"), QString(), true);
    Add(help, "ActionWebSupport", QStringLiteral("ORVA Support"), QString(), true);
    help->addSeparator();
    Add(help, "ActionCheckUpdate", QStringLiteral("Check for Update"), QString(), true);
    Add(help, "ActionAbout", QStringLiteral("About"), QString(), true);
}

// Creates one command and files it under its object name. A name used twice replaces the earlier
// entry in FActions, while the earlier action stays in its menu, out of reach of the lookups.
// Within the window a key sequence should also belong to one enabled action only: Qt treats a
// shared one as ambiguous and triggers neither.
QAction* TMainActions::Add(QMenu* menu, const char* name, const QString& caption, const QString& shortcut,
                           bool enabled) {
    auto* a = new QAction(caption, &FWindow);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    a->setEnabled(enabled);
    // Adding an action to a menu does not give the menu ownership; the window stays the parent.
    // Without a menu the action is added to the window, because Qt fires a shortcut only for an
    // action attached to some widget. Shift+F5 of ActionProjectPopupUploadHEX depends on this.
    if (menu)
        menu->addAction(a);
    else
        FWindow.addAction(a);
    FActions.insert(a->objectName(), a);
    return a;
}

// Appends a top-level menu to the bar, which QMainWindow creates on first use. Submenus are not
// made here; the constructor files them in FMenus itself.
QMenu* TMainActions::AddMenu(const char* name, const QString& caption) {
    QMenu* menu = FWindow.menuBar()->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    FMenus.insert(menu->objectName(), menu);
    return menu;
}

// An unknown name is passed to ReportUnknownName and then comes back as nullptr, so callers with
// names that may be missing must test the result. Use Has to ask without a report.
QAction* TMainActions::Action(const QString& name) const {
    QAction* a = FActions.value(name);
    if (!a)
        ReportUnknownName("Action", name);
    return a;
}

QMenu* TMainActions::Menu(const QString& name) const {
    QMenu* m = FMenus.value(name);
    if (!m)
        ReportUnknownName("Menu", name);
    return m;
}

// Marks a command as one ApplyAvailability may enable. The action needs its final object name
// before the call, since that is the key in both containers. If another action already has the
// name, later lookups return the one given here; passing an action made by Add only adds the mark.
// Ownership does not change.
void TMainActions::Register(QAction* action) {
    FActions.insert(action->objectName(), action);
    FLive.insert(action->objectName());
}

bool TMainActions::Has(const QString& name) const {
    return FActions.contains(name);
}

// Sets the project-bound state for opening (true) and closing (false). It does not consult FLive,
// so the commands it lists are enabled with the project whether they were registered or not.
void TMainActions::SetProjectOpened(bool opened, bool lockedToDevice, bool /*debugMode*/) {
    for (const char* name : kProjectCommands)
        if (QAction* a = Action(QString::fromLatin1(name)))
            a->setEnabled(opened);
    // Dock commands are found by their tag, not by name. The prefix test is needed because another
    // action may carry the same number as its data; an action with no data reads as 0, which is
    // not a listed tag. The as_const keeps the loop from detaching, and so copying, a shared
    // container.
    for (const int tag : kProjectViewTags)
        for (QAction* a : std::as_const(FActions))
            if (a->data().toInt() == tag && a->objectName().startsWith(QLatin1String("ActionView")))
                a->setEnabled(opened);
    // Greying the menu's own action closes the whole menu but leaves the enabled flags of its
    // commands as they were, so they show their own states again when the menu comes back.
    for (const char* name : kProjectMenus)
        if (QMenu* m = Menu(QString::fromLatin1(name)))
            m->menuAction()->setEnabled(opened);
    // Save, Copy, Paste and Cut wait for a change or a selection.
    for (const char* name : {"ActionProjectSave", "ActionPopupCopy",
                             "ActionPopupPaste", "ActionPopupCut"})
        Action(QString::fromLatin1(name))->setEnabled(false);
    // With a project open and the device not locked the result is true; with the lock set, or no
    // project, it is false. As in the loop above, the result of Action is used untested, so these
    // names must stay among those the constructor creates.
    Action(QStringLiteral("ActionReleaseUSB"))->setEnabled(opened && !lockedToDevice);
}

// Applies wished states by name; commands not named in the hash keep theirs, and an unknown name
// is reported and skipped. A wish of true counts only for a registered command: ActionUpload
// wished true but not registered gives true && false, so it is disabled. Registering later does
// not enable it by itself; this has to be called again.
void TMainActions::ApplyAvailability(const QHash<QString, bool>& enabled) {
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
        if (QAction* a = Action(it.key()))
            a->setEnabled(it.value() && FLive.contains(it.key()));
}
