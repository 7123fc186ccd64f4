#pragma once

#include "common/messagesink.h"
#include "logs/gwtoollogdata.h"
#include "tools/gwtool/gwconfig.h"
#include "tools/gwtool/gwport.h"
#include "tools/gwtool/gwvalues.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// The gateway tool window as its session drives it: the controls found by element ID and the
// dialogs, boxes and lists the operations show. The window implements it; every algorithm lives in
// TGWSession.
class TGWView : public TGWControls {
public:
    virtual bool HasControl(int id) const = 0;
    // Builds the configuration pages from the model (once per session).
    virtual void BuildPages() = 0;
    // Every configuration element's control shows its record's value (the login passwords excepted).
    virtual void ShowConfigValues() = 0;
    virtual void ShowInfoText(const TElementGWCnfg& e, const TGWInfoText& text) = 0;
    // The status text (colour code), the error text and, when not empty, a modem line to add.
    virtual void ShowOnline(const QString& status, int colorCode, const QString& error,
                            const QString& modemLine) = 0;
    virtual void ModifiedChanged() = 0;
    // The edit of an element: its text, and setting it (its change handler runs).
    virtual QString ControlText(int id) const = 0;
    virtual void SetControlText(int id, const QString& text) = 0;
    // A list: selecting an item (its change handler runs).
    virtual void SetListIndex(int id, int index) = 0;
    // A number edit: its value and range.
    virtual int SpinValue(int id) const = 0;
    virtual void SetSpinValue(int id, int value) = 0;
    virtual void SetSpinRange(int id, int minimum, int maximum) = 0;
    // The Wi-Fi key edit's length, input mode and hint.
    virtual void SetKeyEdit(int id, const TWifiKeyEdit& edit) = 0;
    virtual void FocusControl(int id) = 0;
    // A radio button's or check box's state, and setting it without its click handler.
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    // Shows a warning balloon at an element's control, on its page (`pageTag`, 0: the current page),
    // focused; `selectAll` selects the text, else the caret goes to the end.
    virtual void WarnAt(int id, int pageTag, const QString& text, int offset, bool selectAll) = 0;
    // Shows a warning balloon at an element's control and leaves the focus where it is.
    virtual void WarnHint(int id, const QString& text, int offset) { WarnAt(id, 0, text, offset, false); }
    virtual void HideWarning() = 0;
    virtual void ClearLogList() = 0;
    // The decoded records: the log list is filled again.
    virtual void FillLogList() = 0;
    // The login dialog: the PIN page (true when the PIN was written) and, after a refused re-login,
    // the password page (true when the gateway accepted it).
    virtual bool AskPIN(int attempts) = 0;
    virtual bool AskLogin() = 0;
    // The user names a file for Save As; false when cancelled or the save failed.
    virtual bool SaveAs() = 0;
    virtual void CloseWindow() = 0;
    // The user closed the window while a command ran: the window goes once the command has ended,
    // and the command reads nothing more for it.
    virtual bool CloseAsked() const { return false; }
    virtual void SetBusy(bool busy) = 0;
    // The wait window over the tool: its text, shown with a maximum, stepped, closed.
    virtual void WaitText(const QString& text) = 0;
    virtual void WaitShow(int maximum) = 0;
    virtual void WaitStep() = 0;
    virtual void WaitClose() = 0;
    // A long wait (a restart, a log download) begun while another program is in front brings the
    // tool forward first, so that its wait window is seen.
    virtual void BringToFront() = 0;
    // Pumps messages until `ms` have passed.
    virtual void Pause(int ms) = 0;
    // The upload sound, when the settings ask for it.
    virtual void PlayUploadSound() {}
    // The login user is remembered for the gateway (the settings' remembered users).
    virtual void RememberUser(int32_t /*gatewayID*/, const QString& /*userName*/) {}
    // Runs `fn` once the current event has been handled (the window) or at once.
    virtual void Later(const std::function<void()>& fn) { fn(); }
};

enum class TGWLoadResult { Ok, CommunicationError, DescriptionError };

// One session of the gateway tool with one gateway: the images, the model and the flags, and every
// operation of the window on them.
class TGWSession {
public:
    TGWSession(TGWPort& port, TGWView& view, const QString& configFolder);
    ~TGWSession();
    TGWSession(const TGWSession&) = delete;
    TGWSession& operator=(const TGWSession&) = delete;

    // The login the session was opened with; it is kept here only and wiped when the session ends.
    void SetLogin(const QString& user, const QString& password);
    QString LoginUserName() const { return FUser; }
    QByteArray LoginData() const;

    // ---- Session ----
    bool LoadFromGW();
    // One online update (polling and operations). True when the modem's data connection came up.
    bool UpdateOnlineInfo();
    // The SIM state of a GSM gateway looked at (PIN asked or "blocked" shown).
    void SimCheck(uint8_t state);
    // Closing: false when the user keeps the window open. Stops the polling first.
    bool CanClose();

    // ---- Transfers and commands ----
    void Download();
    void Upload();
    void Default();
    void Discard();
    void RestartGateway(); // asks "Save changes?" first when modified
    void ReloadConfiguration();
    void SleepGateway();
    void SetClock(const QDateTime& t);
    void RefreshInformation();

    // ---- Logs ----
    void DownloadLogs();
    void EraseLog();

    // ---- Wi-Fi ----
    bool ReadWifiList();
    // Scan steps: 1 start, 2 poll, 0 stop; `status` 0 means the scan finished.
    bool ScanWifi(uint8_t step, uint8_t& status, int& found);
    // The network chosen from the list: SSID, security and an empty key.
    void SelectWifiNetwork(int index);

    // ---- Files ----
    bool SaveConfigFile(const QString& fileName);
    bool OpenConfigFile(const QString& fileName);
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }

    // ---- Editing: the handlers of the controls, by element ID ----
    void CheckBoxClick(int id, bool checked);
    void RadioButtonClick(int id, bool checked);
    void FrameCheckClick(int id, bool checked);
    void ComboBoxChange(int id, int index);
    void SpinEditChange(int id, int value);
    void SpinEditExit(int id);
    void SpinEditDownClick(int id);
    void EditChange(int id, const QString& text);
    void MaskEditChange(int id, const QString& text);
    void MaskEditExit(int id);
    void IPEditChange(int id, const QString& text);
    void DateTimeChange();
    // The time the clock button sends: UTC, or the picker's when its choice is checked.
    QDateTime ClockToSet(const QDateTime& picker) const;

    // An element took a new value: the restart flag, the image and the modified state follow.
    void ElementEdited(int id, bool rebuild = true);
    void BuildConfigImage();
    void UpdateModified();
    void SetDefaultValues();
    void SetConfigElementText(const QString& pin);
    void UpdateIntervalLimits(bool store);
    void UpdateWifiKeyEdit();
    void ApplyAllRules();
    void ApplyRulesOf(int id);
    // Shows the configuration elements from the device image (a data fault is reported).
    void ShowConfigElements();
    void ShowInfoElements();
    void PinCheck();

    TGWConfig Model;
    int GWType = 0;
    int32_t GatewayID = 0;
    int ConfigSize = 0;
    uint8_t ConfigVersion = 0;
    QByteArray ReferenceImage;
    QByteArray LoginUser;
    QByteArray LoginPassword;
    std::vector<TLogData> LogRecords;
    int LogDataLength = 64;
    int LogFormat = 2;
    bool Modified = false;
    bool RestartNeeded = false;
    bool ReloginRequested = false;
    bool MustClose = false;
    bool SimHandled = false;
    bool PinIncomplete = false;
    bool EraseWarningShown = false;
    qint64 GatewayClockOffsetMs = 0;
    qint64 UtcOffsetMs = 0;
    // Set while the device thread's poll hands its online state over (the thread is held in its
    // check then, so nothing here may wait for it).
    bool InPoll = false;
    // What the information texts read besides the buffers (the module of the main window).
    TGWInfoSources InfoExtras;

    QByteArray& DeviceImage() { return FPort.Buffers.ConfigReadData; }
    QByteArray& WorkImage() { return FPort.Buffers.ConfigWriteData; }
    QByteArray& InfoData() { return FPort.Buffers.InfoData; }
    QByteArray& OnlineData() { return FPort.Buffers.OnlineData; }
    TGWPort& Port() { return FPort; }
    // The login dialog's port for this session (PIN and re-login).
    TGWLoginPort& LoginPort() { return FLoginPort; }

private:
    class THold;
    [[noreturn]] static void CommunicationFault();
    void Check(bool ok);
    void ReadAll(bool progress);
    void ReloadCommon();
    bool SaveChanges();
    // Before a restart, sleep or close: offers to write the changes; false when the user stops
    // there. `closeGoesOn`: a question closed by its title bar counts as No rather than Cancel.
    bool AskToSaveChanges(TButtonType buttons, bool closeGoesOn = false);
    void RestartSteps();
    void RememberLoginUser();
    void WipeLogin();

    TGWPort& FPort;
    TGWView& FView;
    TGWLoginPort FLoginPort;
    QString FConfigFolder;
    QString FFileName = QStringLiteral("none");
    QString FUser;
    QString FPassword;
};

// The text a gateway command failure shows.
extern const QString kGWCommunicationError;
