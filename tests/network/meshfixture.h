#pragma once

#include "device/devicefixture.h"

#include "common/moduleinfo.h"
#include "network/meshkro.h"
#include "network/networkhost.h"
#include "sim/simcoordinator.h"
#include "sim/simmesh.h"
#include "sim/simmeshservices.h"
#include "sim/simnetworkdevice.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"

#include <functional>
#include <memory>
#include <new>

// What the network routines did to the main window.
class TRecordingNetworkHost : public TNetworkHost {
public:
    QString Address = QStringLiteral("0");
    QString MID;
    bool ModuleShown = false;
    TModuleInfo Module;
    int SwitchedTo = -1;
    int Loading = -1;
    int Closed = 0;
    bool AddressEnabled = true;
    bool Busy = false;
    int Freed = 0;
    QString Statistics;
    QStringList Actions;
    bool SPIModeOk = true;
    QString CoordinatorAddressText() const override { return Address; }
    void EnableCoordinatorAddress(bool enabled) override { AddressEnabled = enabled; }
    void ShowCoordinatorMID(const QString& text) override { MID = text; }
    void KROVersionSwitched(int index) override { SwitchedTo = index; }
    void SetConnectedModule(const TModuleInfo& info) override { Module = info; }
    void ShowModuleInfo(bool show) override { ModuleShown = show; }
    bool CheckFastSPIModeKRO() override { return SPIModeOk; }
    void SetBusy(bool busy) override { Busy = busy; }
    void SetActionEnabled(const QString& action, bool enabled) override {
        Actions << action + (enabled ? QStringLiteral(" on") : QStringLiteral(" off"));
    }
    void ShowLoading(int maximum) override { Loading = maximum; }
    void CloseProgress() override { ++Closed; }
    int RepeatStops = 0;
    void StopTermRepeat() override { ++RepeatStops; }
    void NetworkModelFreed() override { ++Freed; }
    // The window serving its events while an operation waits.
    std::function<void()> OnProcessEvents;
    void ProcessEvents() override {
        if (OnProcessEvents)
            OnProcessEvents();
    }
    // Panel 6 of the one status bar the device thread writes its request status into too.
    QMap<int, QString>* StatusPanels = nullptr;
    void SetStatusPanelText(const QString& html) override {
        if (StatusPanels)
            (*StatusPanels)[6] = html;
    }
    void ShowStatistics(bool clear, int zones, int bonded, int discovered) override {
        Statistics = clear ? QString() : QStringLiteral("%1/%2/%3").arg(zones).arg(bonded).arg(discovered);
    }

    // The operations' pages: the last text of each step line, the prebonded rows, the backup tree.
    QList<int> Kinds;
    QMap<int, QString> Steps;
    QMap<int, int> StepImages;
    QStringList PrebondedRows; // "device:MID:user data -> address"
    QList<int> BackupItems;
    QMap<TProgressText, QString> Labels;
    int ClosedWaits = 0, BondAddress = -1;
    bool RestoreAnswer = true;
    QString SaveName, OpenName, SaveProposed, EditorCaption = QStringLiteral("(none)");
    std::function<void()> OnBackupDecision;
    bool ShowProgress(int kind) override {
        Kinds << kind;
        return kind == 5 || kind == 7 ? RestoreAnswer : true;
    }
    void SetStepState(int step, int image, const QString& text, bool) override {
        Steps[step] = text;
        StepImages[step] = image;
    }
    void SetProgressText(TProgressText label, const QString& text, bool) override { Labels[label] = text; }
    void WaitProgressClosed() override { ++ClosedWaits; }
    void AddPrebonded(int32_t device, uint32_t mid, uint32_t userData) override {
        PrebondedRows << QStringLiteral("%1:%2:%3 ->")
                             .arg(device)
                             .arg(mid, 8, 16, QLatin1Char('0'))
                             .arg(userData, 0, 16);
    }
    void SetPrebondedRow(int row, const QString& address, int image) override {
        PrebondedRows[row] = PrebondedRows[row].section(QStringLiteral(" ->"), 0, 0) +
                             QStringLiteral(" -> %1/%2").arg(address).arg(image);
    }
    void AddBackupItem(int address, const QString&) override { BackupItems << address; }
    void RemoveBackupItem(int address) override { BackupItems.removeOne(address); }
    void WaitBackupDecision() override {
        if (OnBackupDecision)
            OnBackupDecision();
    }
    void ShowBondAddress(int address) override { BondAddress = address; }
    QString AskSaveFileName(const QString&, const QString& proposed, const QString&,
                            const QString&) override {
        SaveProposed = proposed;
        return SaveName;
    }
    QString AskOpenFileName(const QString&, const QString&, const QString&) override { return OpenName; }
    void RunConfigurationEditor(const QString& caption) override { EditorCaption = caption; }
};

// A coordinator with a mesh behind the simulated programmer, the project on protocol 3.02; every
// request runs the device thread's KRO exchange on the test's thread.
class MeshFixture : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ResetMeshKRO();
        CreateCurrentProject();
        CurrentProject->Terminal.KROVersion = 0x302;
        CurrentProject->Terminal.KROVersionID = 2;
        FOldKRO = SetupIDE.KRO;
        FOldPath = SetupIDE.PathConfiguration;
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
        SetupIDE.KRO.Version = TKRO::KnownVersions();
        if (SetupIDE.TypeMCU.isEmpty())
            SetupIDE.LoadHWDefinition();
        Coordinator = std::make_unique<SimCoordinator>(Programmer->Module());
        Mesh.AttachTo(*Coordinator);
        OpenQuietly();
        NetDevice = std::make_unique<SimNetworkDevice>(*Device);
        SetNetworkDevice(NetDevice.get());
        NetHost.StatusPanels = &Host.Panels;
        SetNetworkHost(&NetHost);
    }
    // Changes the simulated coordinator and attaches it again, so it answers with what it now is.
    void SetCoordinator(const std::function<void(SimMesh::Coordinator&)>& edit) {
        SimMesh::Coordinator c = Mesh.GetCoordinator();
        edit(c);
        Mesh.SetCoordinator(c);
        Mesh.AttachTo(*Coordinator);
    }
    void TearDown() override {
        SetNetworkHost(nullptr);
        SetNetworkDevice(nullptr);
        ResetMeshKRO();
        SetupIDE.KRO = FOldKRO;
        SetupIDE.PathConfiguration = FOldPath;
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    static void ResetMeshKRO() {
        MeshKRO.~TMeshKRO();
        new (&MeshKRO) TMeshKRO();
    }
    // Bonds nodes 1..count in a chain of `perZone` nodes per zone and discovers them.
    void BuildMesh(int count, int perZone = 48) {
        Mesh.BuildChain(count, perZone);
        Mesh.Discover();
    }
    // The requests the coordinator took since `from`, in hexadecimal.
    QStringList Trace(size_t from = 0) const {
        QStringList t;
        const auto all = Coordinator->Requests();
        for (size_t i = from; i < all.size(); ++i)
            t << QString::fromLatin1(all[i].toHex(' '));
        return t;
    }
    size_t RequestCount() const { return Coordinator->Requests().size(); }
    // The operation's own requests: the coordinator check and the refresh of the bonded and
    // discovered flags that lead them are left out.
    QStringList OwnTrace(size_t from = 0) const {
        QStringList t = Trace(from);
        for (const char* lead : {"00 00 ff 3f ff ff", "00 00 02 00 ff ff", "00 00 00 00 ff ff",
                                 "00 00 00 02 ff ff", "00 00 00 01 ff ff"})
            if (!t.isEmpty() && t.first() == QLatin1String(lead))
                t.removeFirst();
        return t;
    }
    QStringList Texts() const {
        QStringList t;
        for (const TMessageRequest& m : Messages.Messages)
            t << m.Text;
        return t;
    }

    std::unique_ptr<SimCoordinator> Coordinator;
    SimMesh Mesh;
    // Installed by the fixtures whose operations need prebonding, batches and the devices' services.
    SimMeshServices Services{Mesh};
    std::unique_ptr<SimNetworkDevice> NetDevice;
    TRecordingNetworkHost NetHost;
    TMessageRecorder Messages;

private:
    TKRO FOldKRO;
    QString FOldPath;
};
