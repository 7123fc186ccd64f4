#pragma once

#include "device/gatewaycommands.h"
#include "tools/gwtool/gwsession.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QWidget;
class TBalloonHint;
class TFormInfo;
class TFormLogin;
class TGWLogModel;

// The gateway tool window: the configuration pages built from the gateway's description, the
// gateway's log and the GSM modem dialogue, and the buttons of the transfers and commands. Every
// operation is the session's; the window shows and asks.
class TFormGWTool : public QDialog, public TGWView, public TGatewayHost {
    Q_OBJECT
public:
    // `progress` shows the long transfers in the main window's status bar; `login` is the login
    // dialog of the session (its PIN and password pages).
    TFormGWTool(TGWPort& port, TGatewayHost* progress, TFormLogin* login, const QString& configFolder,
                QWidget* parent = nullptr);
    ~TFormGWTool() override;

    // The connected gateway: its ID, type (caption, Sleep button) and the login it was opened with.
    void SetGateway(int32_t id, int type, const QString& user, const QString& password);
    bool LoadFromGW();
    TGWSession& Session() { return *FSession; }

    // The main window's device-ready state when the window opens: the gateway's command buttons
    // follow it.
    void DeviceReady(bool ready);
    // The main window's device rules while the window is open: the command buttons by their rule
    // names ("GWDownload", "GWUpload", ...); `relogin` asks the next online update to log in again
    // (the device came back).
    void ApplyDeviceStates(const QHash<QString, bool>& enabled, bool relogin);
    bool Ready() const { return FReady; }
    // The main window's Copy command, reached from the tool's logs.
    std::function<void()> OnCopy;
    // The settings' remembered users and upload sound, reached through the main window.
    std::function<void(int32_t, const QString&)> OnRememberUser;
    std::function<bool()> UploadSoundOn;
    std::function<void()> OnPlayUploadSound;
    // The folders of the project (configuration files, log exports), read and written by the dialogs.
    std::function<QString()> ConfigFolder, LogFolder;
    std::function<void(const QString&)> SetConfigFolder, SetLogFolder;
    // The settings' hint option: without it no control of the window shows its hint.
    bool ShowHints = true;
    // The log export (its file format follows the extension).
    std::function<bool(const QString& title, const QString& fileName)> OnExportLog;

    // Controls by Tag (element ID, caption ID + 1000, page group ID).
    QWidget* FindControl(int tag) const;
    QWidget* FindGroupBox(int number) const;

    // Fixed controls.
    QPushButton *ButtonDownload = nullptr, *ButtonUpload = nullptr, *ButtonClose = nullptr,
                *ButtonDefault = nullptr, *ButtonRestart = nullptr, *ButtonSleep = nullptr,
                *ButtonUpdate = nullptr, *ButtonClearLog = nullptr, *ButtonCopy = nullptr;
    QToolButton *ToolButtonSave = nullptr, *ToolButtonSaveAs = nullptr, *ToolButtonDiscard = nullptr,
                *ToolButtonOpen = nullptr, *ToolButtonExport = nullptr, *ToolButtonClear = nullptr,
                *AdvToolBarButton1 = nullptr;
    QLabel *LabelFile = nullptr, *CnfgFileName = nullptr;
    QTabWidget* ConfigPager = nullptr;
    QWidget *AdvPageLog = nullptr, *AdvPageATlog = nullptr;
    QListWidget* LogGSMList = nullptr;
    QLabel* LabelGWStatus = nullptr;
    QWidget* PanelStatusGW = nullptr;
    QCheckBox *CheckLogGSMLastRec = nullptr, *CheckLogLastRec = nullptr;
    QCheckBox *LogInCheckBox = nullptr, *LogOutCheckBox = nullptr, *LogSysCheckBox = nullptr;
    QRadioButton *RadioButtonHex = nullptr, *RadioButtonDEC = nullptr, *RadioButtonASCII = nullptr;
    QTreeView* LogList = nullptr;
    QTimer* TimerUpdate = nullptr;
    TBalloonHint* Balloon = nullptr;

    // The rows of the log list the user selected, as record indexes in view order.
    std::vector<int> SelectedLogRecords() const;
    // The record a row of the log list shows (the list sorts by its header); -1 for none.
    int LogRecordAt(int row) const;

    // Handlers.
    void ButtonDownloadClick();
    void ButtonUploadClick();
    void ButtonDefaultClick();
    void ToolButtonDiscardClick();
    void ButtonRestartClick();
    void ButtonSleepClick();
    void ButtonUpdateClick();
    void ButtonClearLogClick();
    void ButtonCopyClick();
    void ToolButtonSaveClick();
    void ToolButtonSaveAsClick();
    void ToolButtonOpenClick();
    void ToolButtonClearClick();
    void ToolButtonExportClick();
    void ConfigPagerChange();
    void TimerUpdateTimer();
    void LogCheckBoxClick();
    void LogListVertScrollHintNeeded();
    void CheckLogLastRecClick(bool checked);
    void CheckLogGSMLastRecClick(bool checked);
    // The character filter of the host name (101) and the static address (111) of Ethernet and
    // Wi-Fi gateways: false when the key's character is refused.
    bool EditKeyPress(const QLineEdit* edit, const QKeyEvent* key) const;
    void RadioButtonFormatClick(int tag);
    void ElementButtonClick(int id);
    // The link labels: a caption opens "https://" + its text, a value "http://" + its text.
    void HttpsLabelClick(const QLabel* label);
    void HttpLabelClick(const QLabel* label);
    // Opens an address of a link label: only http and https with a host.
    static bool OpenLink(const QString& scheme, const QString& text);

    // TGWView
    bool HasControl(int id) const override;
    bool IsControlEnabled(int tag) const override;
    void EnableControl(int tag, bool enabled) override;
    bool GetControlState(int id) const override;
    void BuildPages() override;
    void ShowConfigValues() override;
    void ShowInfoText(const TElementGWCnfg& e, const TGWInfoText& text) override;
    void ShowOnline(const QString& status, int colorCode, const QString& error,
                    const QString& modemLine) override;
    void ModifiedChanged() override;
    QString ControlText(int id) const override;
    void SetControlText(int id, const QString& text) override;
    void SetListIndex(int id, int index) override;
    int SpinValue(int id) const override;
    void SetSpinValue(int id, int value) override;
    void SetSpinRange(int id, int minimum, int maximum) override;
    void SetKeyEdit(int id, const TWifiKeyEdit& edit) override;
    void FocusControl(int id) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void WarnAt(int id, int pageTag, const QString& text, int offset, bool selectAll) override;
    void WarnHint(int id, const QString& text, int offset) override;
    void HideWarning() override;
    void ClearLogList() override;
    void FillLogList() override;
    bool AskPIN(int attempts) override;
    bool AskLogin() override;
    bool SaveAs() override;
    void CloseWindow() override;
    bool CloseAsked() const override { return FCloseAsked >= 0; }
    void SetBusy(bool busy) override;
    void WaitText(const QString& text) override;
    void WaitShow(int maximum) override;
    void WaitStep() override;
    void WaitClose() override;
    void BringToFront() override;
    void Pause(int ms) override;
    void PlayUploadSound() override;
    void RememberUser(int32_t gatewayID, const QString& userName) override;
    void Later(const std::function<void()>& fn) override;

    // TGatewayHost
    void ProgressStart(int maximum) override;
    void ProgressMaximum(int maximum) override;
    void ProgressStep() override;
    void ProgressDone() override;
    void LogWindowShow(int maximum) override;
    void LogWindowStep() override;
    void ProcessMessages() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Closing (Close, Esc, the caption or the session's end) asks about unsaved changes first.
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFixedPages();
    QWidget* BuildButtons();
    void Register(QWidget* w, int tag);
    void BuildGroup(int g);
    QWidget* Labelled(QWidget* page, const TElementGWCnfg& e, int g, QWidget* control, int width);
    void Operation(QPushButton* button, const std::function<void()>& work);
    void ApplyLogFilter();
    void ShowFileName(const QString& fullName, const QString& shown);
    void ShowWarningHint(QWidget* control, const QString& text, int offset);
    QString ModelName() const;

    std::unique_ptr<TGWSession> FSession;
    TGWPort& FPort;
    TGatewayHost* FProgress;
    TFormLogin* FLogin;
    TGWLogModel* FLogModel = nullptr;
    TFormInfo* FWait = nullptr;
    QHash<int, QWidget*> FTags;
    bool FReady = true;
    bool FClosing = false;
    // Commands running (their hourglass), and the result of a close asked meanwhile (-1: none).
    int FBusy = 0;
    int FCloseAsked = -1;
};

extern TFormGWTool* FormGWTool;
