#pragma once

#include "tools/servicetool/servicemode.h"

#include <QObject>

#include <memory>
#include <optional>

class TFormMain;
class TKSMInfoPanel;
class TKSMPage;
class TMIDScanLink;

// The main window's side of the service mode: the service-mode page of the tool's panel, its
// commands, and the session that the network manager, the terminal and the configuration upload
// send their service-mode requests through.
class TServiceModeLink : public QObject, public TServiceModeHost {
    Q_OBJECT
public:
    explicit TServiceModeLink(TFormMain& form);
    ~TServiceModeLink() override;

    // After the device thread, the device commands, the tool's commands and the terminal exist.
    void Attach();

    TKSMPage* Page = nullptr;
    TMIDScanLink* Scan = nullptr;
    // Made with the page (nullptr before).
    TKSMInfoPanel* InfoPanel = nullptr;
    TServiceMode& Session() { return *FSession; }

    // The project's session settings shown on the page (channel limited by the tool's band).
    void SetViewKSMProperties();
    // The tool connected or gone: the entries that only older tools use.
    void ShowConnected(bool connected);
    // The module left the service mode: the Clone MID wizard can take no further step and a file
    // dialog left open is closed.
    void SessionTerminated();
    // Closes the file-open dialogs left open on a service session or a tool that went away.
    static void CloseOpenFileDialogs();
    // A project opened or closed: the page as a fresh start shows it (no password, in "ASCII", the
    // default vendor id and user code, no module information, the scan panel open at the top).
    void ResetForProject();
    // The vendor id and user security code entries show the defaults.
    void ResetSecurityEntries();

    // TServiceModeHost
    QString PasswordText() const override;
    bool PasswordIsHex() const override;
    QString UserSecText() const override;
    void ShowUserSec(uint16_t value) override;
    void SetStatusPanelText(const QString& html) override;
    void SetStatusPanelHTML() override;
    void SetBusy(bool busy) override;
    void SetActionEnabled(const QString& action, bool enabled) override;
    void CommitMIDEntry() override;
    void MarkConnectedMID() override;
    void SetTerminalMode(int mode) override;
    void UpdateDeviceActions(bool ready, bool flag) override;
    void UpdateRFProgActions(bool active) override;
    void SetKSMActive(bool active) override;
    void ClearDeviceInfo() override;
    void UpdateKSMDeviceInfo() override;
    void ShowScanPanel() override;
    void ExpandDeviceInfo() override;
    void SetViewRFProgrammerProperties(uint8_t state) override;
    void RunKSMConfiguration() override;
    void RunKROClone(const QString& mid) override;
    QString AskSaveFileName(const QString& folder, const QString& proposed, const QString& filter,
                            const QString& title) override;
    QString AskOpenFileName(const QString& folder, const QString& filter, const QString& title) override;

private:
    void ShowDeviceInfo();
    TFormMain& FForm;
    std::unique_ptr<TServiceMode> FSession;
    bool FBusy = false;
    // What the device information panel is to show when it is made.
    bool FInfoShown = false;
    std::optional<bool> FInfoExpanded;
};
