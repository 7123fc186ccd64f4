#pragma once

#include "common/config.h"
#include "tools/trconfig/configtransferhost.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QWidget;
class TConfigRuleMarks;

// What the editor needs of the program around it, set by the opener.
struct TConfigEditorHost {
    // The main window's device-ready state (Download and Upload follow it for a project file).
    std::function<bool()> DeviceReady;
    // The device interface is UDP or the service mode is on (Download stays possible), or a serial
    // kit whose port is open.
    std::function<bool()> TransferPossible;
    // The login dialog's password pages: a new password for protection (false on Cancel).
    std::function<bool(QWidget* editor, QString& password)> AskNewPassword;
    // The project's tree after a configuration file was added or changed.
    std::function<void()> ProjectTreeChanged;
    // File dialogs; an empty name when cancelled.
    std::function<QString(const QString& folder, const QString& filter, const QString& title)> AskSaveFile;
    std::function<QString(const QString& folder, const QString& filter, const QString& title)> AskOpenFile;
    // The main window's status texts of an earlier device step are cleared when the editor opens
    // (status panel and the device's module status), and the panel, which a network download may
    // have left counting, shows text again once the pages are built.
    std::function<void()> ClearStatusTexts;
    std::function<void()> StatusPanelText;
};

// The file name of the configuration being edited, "none" without a file; lives for the session.
QString& CnfgFileTitle();

// The modal TR configuration editor: pages built at run time from the definition in
// SetupIDE.Config, one control per element, plus the fixed "Change Log" and "Data" pages.
class TFormConfiguration : public QDialog, public TConfigTransferHost {
    Q_OBJECT
public:
    // The editing context the opener has prepared: moduleImages when KSMDataF/KSMDataE hold the
    // configuration read from a module in service mode or from a network node (MeshKRO.ConfigLoaded
    // tells the two apart); otherwise a file or a new configuration.
    TFormConfiguration(QWidget* parent, const TConfigEditorHost& host, bool moduleImages);
    ~TFormConfiguration() override;

    // The one open editor, or nullptr.
    static TFormConfiguration* Instance();

    // ---- Pages
    void BuildConfigPages(bool first);
    void FitToPages(bool first);
    void ShowElementValues(bool includeSecurity);
    void ApplyBandLimits(bool store);
    QWidget* FindControlByTag(int tag) const;
    void EnableElement(int tag, bool enabled);
    bool SetPasswordFormat(int formatID, bool ascii, bool convert);
    void UpdatePasswordInfo(QLineEdit* edit);
    void ShowWarningHint(QWidget* control, const QString& text, QPoint offset = QPoint(90, 45));
    // Every element's value from the images into its control.
    void ApplyBytesToElements(bool includeSecurity);
    void ApplyContextRules(bool all, int id);
    void UpdateRuleState();
    void UpdateModifiedState();
    void ClearModified() { FModified = false; }
    // Shows images read from a module (download, service mode, network node) as the current ones.
    void ShowModuleImages(bool reference);
    // The Data page's rows from the images.
    void FillDataGrid(bool withE, bool prefixed);
    // The rows 1 to 29 of the Data page into DataF (the grid holds the user's bytes).
    void DataGridToImage();

    // ---- Commands
    void ButtonDefaultClick();
    void HWPToolButtonDiscardClick();
    void HWPToolButtonSaveClick();
    // Save to the open file; false when nothing was written.
    bool SaveConfig();
    bool SaveConfigAs();
    void HWPToolButtonLockClick();
    void HWPToolButtonExportClick();
    void HWPToolButtonImportClick();
    void ComboBoxConfigVersionChange();
    void ConfigPagerChange();
    void UpdateLockButton();
    void ResaveConfigFile();
    // A pending channel-0 warning swallows the command that follows it.
    bool ConsumeSkipClick() override;

    // ---- What the uploads and downloads ask of the open editor
    QString FileName() const override { return CnfgFileTitle(); }
    bool Modified() const override { return FModified; }
    bool RestartNeeded() const override { return FRestartNeeded; }
    void SetRestartNeeded(bool needed) override { FRestartNeeded = needed; }
    bool RestartNotice() const override { return FRestartNotice; }
    void SetRestartNotice(bool notice) override { FRestartNotice = notice; }
    void FocusUploadButton() override;
    void ShowChangeLogPage() override;
    bool DataPageActive() const override;
    TConfigDataRows DataRows() const override;
    void DataRowsTaken(const TConfigDataRows& rows) override;
    void ShowReadImages() override;
    int SelectedVersion() const override;
    void SwitchVersion(int index) override;
    void SetUploadEnabled(bool enabled) override;
    void SetDownloadEnabled(bool enabled) override;
    void SetDefaultEnabled(bool enabled) override;
    void SetEditorEnabled(bool enabled) override;
    bool EditorExists() const override { return true; }

    // ---- State
    bool FSavedCheckMode = false;
    bool FModified = false;
    bool FRestartNotice = false;
    bool FRestartNeeded = false;
    bool FPagesReady = false;
    bool FMouseOutsideButtons = true;
    bool FResetSecurity = true;
    bool FDefaultsPending = false;
    bool FRuleError = false;
    bool FChannelSpacingWarned = false;
    bool FSkipClick = false;
    bool FKSMcnfg = false;      // the images are those of the module in service mode
    bool FModuleImages = false; // the images are a module's or a network node's
    uint8_t FTransferCount = 0; // accepted bytes of a serial configuration read
    QString FWarning;           // the text of the last warning balloon

    // ---- Controls
    QPushButton *ButtonDownload = nullptr, *ButtonUpload = nullptr, *ButtonDefault = nullptr,
                *ButtonClose = nullptr, *AdvToolBarButton1 = nullptr;
    QToolBar* ToolBarDesktop = nullptr;
    QAction *HWPToolButtonSave = nullptr, *HWPToolButtonSaveAs = nullptr, *HWPToolButtonDiscard = nullptr,
            *HWPToolButtonExport = nullptr, *HWPToolButtonImport = nullptr, *HWPToolButtonLock = nullptr;
    QLabel *Label1 = nullptr, *CnfgFileName = nullptr, *Label51 = nullptr;
    QComboBox* ComboBoxConfigVersion = nullptr;
    QFrame* Panel1 = nullptr;
    QTabWidget* ConfigPager = nullptr;
    QWidget *AdvPageChange = nullptr, *AdvPageData = nullptr;
    QTableWidget *GridChangeLog = nullptr, *GridConfigData = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    bool FormClose();
    void BuildControls();
    void BuildElement(QWidget* page, int groupIndex, const TElementCnfg& e, bool framesPass);
    void CommonTail(int id, bool limits);
    void RefuseSelectiveChange(int id, const QString& text);
    void CheckBoxClick(QCheckBox* box);
    void ListChange(QComboBox* list, int index);
    void ByteChange(QSpinBox* edit, bool leaving);
    void IntChange(QSpinBox* edit);
    void BytesChange(QLineEdit* edit);
    void MemoChange(QPlainTextEdit* memo);
    void PasswordChange(QLineEdit* edit);
    void FrameCheckClick(QGroupBox* frame, bool on);
    void DataCellChanged(int row, int column);
    void ReferenceFromCurrent();
    // Loads the definition of a version index; on failure the current one stays whole.
    bool LoadDefinition(int index);
    // The file on disk holds what the window shows: nothing is left to save.
    void MarkSaved();
    void ShowFileTitle();
    bool Selective() const;
    bool KSMActive() const;
    int CurrentBand() const;
    bool ModuleImages() const;
    bool NetworkMode() const;
    bool FileOpen() const;
    void SetUploadFromDevice();
    void SetPageIcon(int page, int icon);
    void RebuildPagesForVersion();
    // Reads a file just written back into the configuration (the images stay as they are).
    void ReloadSaved(const QString& path, bool showMessages);

    TConfigEditorHost FHost;
    TConfigRuleMarks* FMarks = nullptr;
    bool FShown = false;
    bool FClosing = false;
    bool FShowPasswords = false;
    int FSuppress = 0; // change handlers do nothing while the program sets a control
    QHash<int, int> FColumnLabelWidth; // the page being built: the widest label by its left
};

// Opens the editor modally on SetupIDE.Config as prepared by the caller and frees it afterwards.
void RunConfigurationEditor(QWidget* parent, const TConfigEditorHost& host, bool moduleImages,
                            const QString& caption = QString());
