#pragma once

#include "tools/servicetool/servicetoolcommands.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class TFormMain;
class TRAKTPanel;
class TRFProgrammerGroup;
class TRFProgrammerSettings;
class TRFScannerPage;
class TServiceModeLink;

// The main window's side of the service tool: its dock panel, the RAKT and RF Programmer menus'
// commands, RF programming and its end, and the window parts the tool's commands change.
class TServiceToolLink : public QObject, public TServiceToolHost {
    Q_OBJECT
public:
    explicit TServiceToolLink(TFormMain& form);
    ~TServiceToolLink() override;

    // After the device thread, the programming commands and the connection exist.
    void Attach();

    TServiceToolCommands& Commands() { return *FCommands; }
    TRAKTPanel* Panel = nullptr;
    // The RF programmer parameters behind the Programming page's group and the Control page's group.
    TRFProgrammerSettings& RFSettings() { return *FRFSettings; }
    TRFProgrammerGroup* BoxRFProgrammer = nullptr;
    TRFProgrammerGroup* BoxRFProgrammerRAKT = nullptr;
    TRFScannerPage* Scanner = nullptr;
    // The service-mode page and its session.
    TServiceModeLink* KSM = nullptr;

    // Tools > Change ORVA OS Wizard.
    void ActionShowUpgradeOSExecute();
    // Tools > Clone MID Wizard: Backup MID and Set MID on the module on the programmer.
    void ActionShowCloneMIDExecute();
    // A project was opened: the settings show its values. Closing it stops a running measurement.
    void ProjectOpened();
    void ProjectClosed();

    // Shows the panel's dock on a page (0 Control, 1 service mode, 2 RF scanner).
    void ShowPage(int page);
    // The availability rules name controls of the panel; the rules apply to those it holds. The
    // names of all of them, the service-mode page's too while it is not made (one walk of the panel).
    QSet<QString> ControlNames() const;
    void ApplyStates(const QHash<QString, bool>& enabled);
    // The tool connected or gone: the panel's information and mode buttons.
    void ShowConnected(bool connected);

    // TServiceToolHost
    void RFProgrammingChanged() override;
    void ShowRFProgrammerPanel(bool show) override;
    void SetBandListsEnabled(bool enabled) override;
    void ScannerStopped() override;
    void ScannerStarted() override;
    void ScannerChannelsSet(bool running) override;
    void SetViewRFProgrammerProperties(uint8_t state) override;
    void SetViewScannerProperties() override;
    void SetViewKSMProperties() override;
    void SetCheckModePanelEnabled(bool enabled) override;
    void ShowRFProgrammerSetup(uint8_t band) override;
    void SetRAKTConnected(bool connected) override;
    void UpdateRFProgActions(bool active) override;
    void UpdateDeviceActions(bool ready, bool keepToolPanel) override;
    void SetKSMActive(bool active) override;
    void ShowRAKTMode(uint8_t mode) override;
    void FocusStatusBar() override;
    bool USBDeviceConnected() const override;

private:
    void CopyRAKTInfo();

    void RenderRFGroups();

    TFormMain& FForm;
    std::unique_ptr<TServiceToolCommands> FCommands;
    std::unique_ptr<TRFProgrammerSettings> FRFSettings;
};
