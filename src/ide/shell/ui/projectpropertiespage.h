#pragma once

#include "ide/build/ui/buildsettingspage.h"

#include <QScrollArea>

#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class TProject;
class TPagePlace;
class TProjectTree;
struct TSetupIDE;

// The Documents window's Project Properties page: a scroll box holding the pager with the pages
// " File", " TR Module", " Build", " Debug" and "Programming". It shows the open project's values
// and writes every change into the project at once.
// The " File", " TR Module" and " Build" pages are made when first shown or needed (Make); until then
// what is written to them goes to the project alone, and they show the project when made.
class TProjectPropertiesPage : public QScrollArea {
    Q_OBJECT
public:
    struct THost {
        std::function<TProjectTree*()> Tree;
        // The tree shows the project's module, protocol and files again.
        std::function<void()> TreeChanged;
        // What depends on the module type and OS besides this page (the terminal's data field, the
        // device commands).
        std::function<void()> ModuleChanged;
        // The debugger's buffers set up for another module type or OS. Showing a project leaves
        // this to the project's load, which sets the debugger up for the whole project once.
        std::function<void()> SetupDebugBuffers;
        // The compiler path was refused: show the " Build" page at its top.
        std::function<void()> ShowBuildPage;
        // Runs a question of the page's own when its turn comes (none: at once).
        std::function<void(std::function<void()>)> AskInTurn;
        std::function<void(const QString&)> OpenUrl;
        // The user chose an entry of the protocol version list.
        std::function<void(int index)> KROVersionChange;
        // The version box's "Get" command (the button's action), switched with the protocol.
        QAction* KROVersionGet = nullptr;
        TBuildSettingsPage::THost Build;
    };
    TProjectPropertiesPage(TProject& project, TSetupIDE& setup, THost host, QWidget* parent = nullptr);

    // Makes the pages that are not made yet.
    void Make();
    bool FileMade() const;
    bool ModuleMade() const;

    QTabWidget* ProjectPropertiesPager = nullptr;
    TBuildSettingsPage* BuildPage = nullptr;

    // " File"
    QLabel* LabelPrjName = nullptr;
    QLabel* LabelPrjPath = nullptr;
    QLabel* LabelPrjCreated = nullptr;
    QLabel* LabelPrjModified = nullptr;
    QLabel* LabelPrjSize = nullptr;
    QPlainTextEdit* MemoPrjDescription = nullptr;
    QToolButton* ToolDeckription = nullptr;
    // " TR Module"
    QComboBox* ComboBoxDevice = nullptr;
    QComboBox* ComboBoxDeviceOS = nullptr;
    QComboBox* ComboBoxDeviceMCU = nullptr;
    QToolButton* ButtonWebModuleInfo = nullptr;
    QToolButton* ButtonWebOSInfo = nullptr;
    QToolButton* ButtonWebMCUInfo = nullptr;
    QToolButton* ButtonWebKRO = nullptr;
    QGroupBox* GroupBoxKROVersion = nullptr;
    QLabel* ElLabel13 = nullptr;
    QComboBox* ComboBoxKROVersion = nullptr;
    // The version box's "Get": the protocol version read from the module.
    QToolButton* ButtonKROVersionGet = nullptr;

    // Holds the programming options on the "Programming" page.
    QWidget* ProgrammingHost = nullptr;
    // The " Debug" page, which takes the debugger's options.
    QWidget* DebugHost = nullptr;
    // The programming options' own pre-upload group gives way to the one here, which also holds the
    // command; group then names this one.
    void TakePreUploadGroup(QGroupBox*& group);

    // Activates sub-page Page (1 to 5; 0 keeps the current one) and scrolls to the top or bottom.
    void ShowPage(int page, bool scrollTop);

    // Shows the project's values on every page; asks about a compiler path that names no file.
    void SetViewProjectProperties();
    // Fills the OS box for a module type and sets the project's largest OS row.
    void ComBoxAdd(int moduleType);
    // With Update selects ModuleType and ModuleOS in the boxes first; then refreshes what depends on
    // the module and marks the project modified.
    void SetModuleAndOS(int moduleType, int moduleOS, bool update);
    // A change of the module box (device true) or of the OS box.
    void ComboBoxDeviceChange(bool device);
    // The web-information buttons by tag.
    void ButtonWebClick(int tag);
    // The KRO group's check box.
    void GroupBoxKROVersionCheckBoxClick(bool on);
    // The project switched to another protocol version: the version box shows the entry.
    void ShowKROVersion(int index);
    // The protocol was switched on elsewhere (the project tree's protocol item was checked): the
    // group's check box follows, as its click would.
    void ShowKROChecked(bool on);
    // The group's check box set to On as if clicked (the project tree's protocol item).
    void SetKROChecked(bool on);
    void ToolDeckriptionClick();
    // The " File" page, when made, shows the project file's name, folder, times and size as they
    // are on disk now (after a save, or when the page shows again).
    void RefreshFileFacts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FilePage();
    QWidget* ModulePage();
    void ShowFileFacts();
    // The made pages show the project's values; the project is not marked modified.
    void ShowFile();
    void ShowModule();
    void ShowMCU();
    // Asks about a compiler path that names no file; the Build page shows the path.
    void CheckCompilerPath();
    // The OS box's row, made or not.
    int OSIndex() const;
    TPagePlace* FFilePlace = nullptr;
    TPagePlace* FModulePlace = nullptr;
    TProject& FProject;
    TSetupIDE& FSetup;
    THost FHost;
    bool FShowing = false;
    // SetViewProjectProperties shows the module a load has just read; nothing of it changed.
    bool FShowingProject = false;
};
