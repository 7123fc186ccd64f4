/*
 * Runs single-device commands and coordinator parameter reads, each as a body handed to
 * RunNetworkOperation. A body prepares a request in the shared MeshKRO state, sends it and leaves
 * by exception on failure, so the steps after a failed send do not run. Device commands take their
 * request bytes from RowOf, while the parameter reads share RunParameterCommand for the frame and
 * ReadParameter for the exchange, and differ only in the callback that stores the answer.
 */
#include "network/nodecommands.h"

#include "common/messagesink.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/noderecord.h"
#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>

namespace {

struct TCommandRow {
    const char* Action;
    uint8_t Pnum, Pcmd;
};

TCommandRow RowOf(TDeviceCommand c) {
    switch (c) {
    case TDeviceCommand::LEDOff:
        return {"ActionLEDRoff", 6, 0x00};
    case TDeviceCommand::LEDOn:
        return {"ActionLEDROn", 6, 0x01};
    case TDeviceCommand::LEDPulse:
        return {"ActionLEDRPulse", 6, 0x03};
    case TDeviceCommand::Reset:
        return {"ActionResetTR", 2, 0x01};
    case TDeviceCommand::Restart:
        return {"ActionRestartTR", 2, 0x08};
    case TDeviceCommand::OSRead:
        break;
    }
    return {"ActionOSRead", 2, 0x00};
}

// The length is checked before ApplyOSRead uses the answer, and the record is stored before the
// table and the drawing are refreshed, so that both can show the new data.
void StoreOSRead(TWorkingNode& record) {
    RequireKROData(11);
    ApplyOSRead(record.N);
    record.N.HandlerMissing = false;
    record.Store();
    TNetworkHost& host = NetworkHost();
    host.CollapseNodeInfoRow();
    host.FillTable();
    ShowNetworkStatistics(false);
    host.DrawNetwork();
}

// Reads a parameter by writing the neutral value and writes the previous value back. When the
// write-back fails the coordinator keeps the neutral value, and the user is told so.
// The FRC parameter requests carry the hardware profile id in every protocol form.
void SetParameterRequest(uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
    SetCoordinatorRequest(pnum, pcmd, data);
    // Only peripheral 0x0D with a HeaderOffset other than 2 has its packet rewritten: bytes 4 and
    // 5 become FF and the data starts at byte 6, so one data byte gives Length 7.
    if (pnum != 0x0D || MeshKRO.HeaderOffset == 2)
        return;
    uint8_t* p = MeshKRO.Packet;
    p[4] = p[5] = 0xFF;
    std::copy(data.begin(), data.end(), p + 6);
    MeshKRO.Length = uint8_t(6 + data.size());
}

template <typename Store>
void ReadParameter(uint8_t pnum, uint8_t pcmd, const QByteArray& neutral, int length, Store store) {
    SetParameterRequest(pnum, pcmd, neutral);
    MeshKRO.ShowStatus = true;
    SendExpectOk();
    RequireKROData(length);
    const QByteArray previous = KROResponseData().left(length);
    // Storing comes before the write-back, so the project holds the value that was read even when
    // the write-back fails.
    store(previous);
    SetParameterRequest(pnum, pcmd, previous);
    MeshKRO.ShowStatus = true;
    // SendKRORequest is called directly instead of through SendExpectOk, so that the warning can
    // be shown before the error is raised.
    if (!SendKRORequest() || MeshKRO.State != ERRNO) {
        ShowWarning(QStringLiteral("The previous value could not be written back.\rThe Coordinator's "
                                   "value has changed."),
                    380);
        throw ENetworkError(NetFail::KROError);
    }
}

bool RunParameterCommand(const char* action, bool frc, const QString& log,
                         const std::function<void()>& body) {
    TNetworkOperation op;
    op.Action = QString::fromLatin1(action);
    op.RequireFRC = frc;
    // A short read: its last request's status stays in the status bar.
    op.KeepStatusAtEnd = true;
    // When body throws, the lambda ends there: the properties are not shown again and FKROValue
    // keeps its old value.
    return RunNetworkOperation(op, [&] {
        LogOperation(log);
        body();
        NetworkHost().ShowNetworkProperties();
        if (CurrentProject)
            CurrentProject->FKROValue = CurrentProject->ORVNETMap.KROParams.KROValue;
    });
}

TKROParams& Params() {
    return CurrentProject->ORVNETMap.KROParams;
}

} // namespace

bool RunDeviceCommand(TDeviceCommand command) {
    const TCommandRow row = RowOf(command);
    TNetworkOperation op;
    op.OnlyAtCoordinator = true;
    op.RefreshState = command != TDeviceCommand::Reset;
    return RunNetworkOperation(op, [&] {
        const int target = MeshKRO.NodeAddress;
        // Read before the request: the model may be cleared while it waits for the answer.
        const uint8_t key = uint8_t(target == 0 ? CoordinatorNumber() : target);
        // The record starts from the known node, or from a new one when the model has no entry for
        // the key; only the OS read stores it back.
        TWorkingNode record(key, MeshKRO.Nodes.value(key, NewMeshNode(key)));
        MeshKRO.ShowErrors = true;
        SetDeviceRequest(target, row.Pnum, row.Pcmd);
        MeshKRO.ShowStatus = true;
        SendOrFail();
        if (command == TDeviceCommand::Reset || command == TDeviceCommand::Restart)
            PauseServingEvents(3000); // the module restarts its OS
        else if (command == TDeviceCommand::OSRead)
            StoreOSRead(record);
    });
}

bool GetNodesInfo() {
    TNetworkOperation op;
    op.Action = QStringLiteral("ActionGetNodesInfo");
    return RunNetworkOperation(op, [] {
        LogOperation(QStringLiteral("Update Nodes Info"));
        ReadNetworkState(SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2);
    });
}

bool GetKROParams() {
    return RunParameterCommand("ActionGetKROParams", false, QStringLiteral("Get KRO Params"), [] {
        ReadParameter(0, 0x08, QByteArray(1, '\0'), 1, [](const QByteArray& v) {
            // An answer of 0x06 gives KROValue 2, sets IndicateLED (bit 2) and clears LongTimeslot
            // (bit 3). ReadParameter writes the whole byte back, so bits that are not decoded here
            // survive.
            const uint8_t p = uint8_t(v[0]);
            Params().KROValue = p & 3;
            Params().IndicateLED = p & 4;
            Params().LongTimeslot = p & 8;
        });
    });
}

bool GetKROHops() {
    return RunParameterCommand("ActionGetKROHops", false, QStringLiteral("Get KRO Hops"), [] {
        // Two neutral bytes go out and two come back, TX first: an answer of 02 05 means HopsTX 2
        // and HopsRX 5.
        ReadParameter(0, 0x09, QByteArray(2, '\0'), 2, [](const QByteArray& v) {
            Params().HopsTX = uint8_t(v[0]);
            Params().HopsRX = uint8_t(v[1]);
        });
    });
}

bool GetFRCParams() {
    return RunParameterCommand("ActionGetFRCParams", true, QStringLiteral("Get FRC params"), [] {
        // Peripheral 0x0D takes the rewritten packet of SetParameterRequest, both for the neutral
        // value and for the write-back.
        ReadParameter(0x0D, 0x03, QByteArray(1, '\0'), 1,
                      [](const QByteArray& v) { Params().FRCTime = uint8_t(v[0]); });
    });
}
