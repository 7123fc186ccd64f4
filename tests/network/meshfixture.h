#pragma once

#include "device/devicefixture.h"

#include "common/moduleinfo.h"
#include "network/meshkro.h"
#include "network/networkhost.h"
#include "sim/simcoordinator.h"
#include "sim/simmesh.h"
#include "sim/simnetworkdevice.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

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
    void NetworkModelFreed() override { ++Freed; }
    void ShowStatistics(bool clear, int zones, int bonded, int discovered) override {
        Statistics = clear ? QString() : QStringLiteral("%1/%2/%3").arg(zones).arg(bonded).arg(discovered);
    }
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
        SetNetworkHost(&NetHost);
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
        for (int a = 1; a <= count; ++a) {
            Mesh.Bond(uint8_t(a), 0x81000000u + uint32_t(a));
            const int zone = (a - 1) / perZone;
            const int parent = zone == 0 ? 0 : (a - 1) % perZone + 1 + (zone - 1) * perZone;
            Mesh.Link(uint8_t(parent), uint8_t(a));
        }
        Mesh.Discover();
    }
    QStringList Texts() const {
        QStringList t;
        for (const TMessageRequest& m : Messages.Messages)
            t << m.Text;
        return t;
    }

    std::unique_ptr<SimCoordinator> Coordinator;
    SimMesh Mesh;
    std::unique_ptr<SimNetworkDevice> NetDevice;
    TRecordingNetworkHost NetHost;
    TMessageRecorder Messages;

private:
    TKRO FOldKRO;
    QString FOldPath;
};
