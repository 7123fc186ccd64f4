/*
 * Decodes response bytes into node, bond and peripheral records and protects stored records when
 * the model changes during an operation. ApplyOSRead and MarkOSReadFailed handle the two outcomes
 * of an OS read: the first marks values as vsLast, the second lowers such marks to vsEarlier.
 * TWorkingNode holds a copy of a record, and Store checks the model's serial before that copy goes
 * back into MeshKRO.Nodes.
 */
#include "network/noderecord.h"

#include "common/displaynames.h"
#include "network/krorequest.h"
#include "network/networkerror.h"
#include "state/project.h"
#include "state/setupide.h"

// The mask clears bit 7, so 0x0382 and 0x0302 both give 0x0302; without a project the result is 0.
uint16_t ProjectProtocol() {
    return CurrentProject ? uint16_t(CurrentProject->Terminal.KROVersion & 0xFF7F) : 0;
}

int ProjectVersionID() {
    return CurrentProject ? CurrentProject->Terminal.KROVersionID : 0;
}

bool ApplyOSRead(TMeshMapItem& n) {
    const QByteArray o = KROResponseData();
    // Index 10 is the last byte used below; leaving before the first assignment keeps the node
    // unchanged on a short response.
    if (o.size() < 11)
        return false;
    auto byte = [&o](int i) { return uint8_t(o[i]); };
    n.Accessible = true;
    n.Value = KROResponseValue();
    n.MID = int32_t(uint32_t(byte(0)) | uint32_t(byte(1)) << 8 | uint32_t(byte(2)) << 16 |
                    uint32_t(byte(3)) << 24);
    n.OSVersion = byte(4);
    n.ModuleIndex = MTypeToModuleIndex(byte(5));
    // The low four bits select the MCU row, so 0x24 gives row 4; a row beyond the table gives
    // MCUUNKNOWN.
    const int row = byte(5) & 0x0F;
    n.PIC = uint8_t(row < SetupIDE.TypeMCU.size() ? SetupIDE.TypeMCU[row].PIC : MCUUNKNOWN);
    n.OSBuild = uint16_t(byte(6) | byte(7) << 8);
    n.RSSI = byte(8);
    n.SupplyVoltage = byte(9);
    n.OSFlags = byte(10);
    n.RemoteBonds.clear();
    n.StateAccessible = n.StateOS = n.StateValue = vsLast;
    return true;
}

void MarkOSReadFailed(TMeshMapItem& n, TTerminalError state) {
    n.Accessible = !(state == ERRKRO_NADR || state == ERRKRO_NORESPONSE);
    n.StateAccessible = vsLast;
    for (uint8_t* s : {&n.StateValue, &n.StateOS, &n.StateEnumeration, &n.StatePeripherals, &n.StatePrebond})
        if (*s == vsLast)
            *s = vsEarlier;
}

QList<TRemoteBondData> PrebondedRecords(const QByteArray& data, bool v3) {
    QList<TRemoteBondData> records;
    auto byte = [&data](int i) { return uint32_t(uint8_t(data[i])); };
    // An incomplete tail is dropped: 20 bytes give records at 0 and 8, and the last 4 bytes are
    // ignored.
    for (int at = 0; at + 8 <= data.size(); at += 8) {
        TRemoteBondData r;
        r.MID = int32_t(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24);
        r.UserData = int32_t(v3 ? byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24
                                : byte(at + 4) | byte(at + 5) << 8);
        records.append(r);
    }
    return records;
}

// The data must hold at least 4 * j + 4 bytes; j = 2 reads bytes 8 to 11.
OrvNetMap::TPeripheral PeripheralEntry(const QByteArray& data, int j, uint8_t number) {
    OrvNetMap::TPeripheral p;
    p.Number = number;
    p.ExtType = uint8_t(data[4 * j]);
    p.PerType = uint8_t(data[4 * j + 1]);
    p.Par1 = uint8_t(data[4 * j + 2]);
    p.Par2 = uint8_t(data[4 * j + 3]);
    return p;
}

bool IsStandardPeripheral(uint8_t number) {
    return SetupIDE.KRO.DefinedPeripheralORVAAType.contains(number);
}

TWorkingNode::TWorkingNode(uint8_t key) : TWorkingNode(key, MeshKRO.Nodes.value(key)) {}

TWorkingNode::TWorkingNode(uint8_t key, const TMeshNode& start)
    : N(start), Key(key) {}

void TModelMark::EndIfGone() const {
    if (Gone())
        throw ENetworkError(NetFail::KROBreak);
}

void TWorkingNode::Store() {
    Model.EndIfGone();
    MeshKRO.Nodes.insert(Key, N);
}
