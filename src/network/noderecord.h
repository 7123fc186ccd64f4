#pragma once

#include "network/meshkro.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// The loaded model as an operation found it. The user may clear the map or open another while a
// request waits for its answer (the window serves events meanwhile); what the operation reads then
// belongs to no loaded node, and the operation ends with "KRO break".
class TModelMark {
public:
    TModelMark() : FSerial(MeshKRO.ModelSerial) {}
    // A mark of no model yet (for a mark kept between operations, set as each one starts).
    constexpr explicit TModelMark(uint32_t serial) : FSerial(serial) {}
    bool Gone() const { return MeshKRO.ModelSerial != FSerial; }
    // Throws "KRO break" when the model is gone.
    void EndIfGone() const;

private:
    uint32_t FSerial;
};

// A node record worked on away from the model while requests wait (and the window serves the
// user's events): it is read at the start and stored back under its key only while the model it
// came from is still loaded; a model the user cleared or replaced is left alone.
class TWorkingNode {
public:
    explicit TWorkingNode(uint8_t key);
    TWorkingNode(uint8_t key, const TMeshNode& start);
    // Stores the record; throws "KRO break" when the model it came from is gone, which ends the
    // operation.
    void Store();
    bool ModelGone() const { return Model.Gone(); }

    TMeshNode N;

private:
    uint8_t Key;
    TModelMark Model;
};

// The project's protocol version without its demo bit, and its index in the definition list.
uint16_t ProjectProtocol();
int ProjectVersionID();

// Fills a node record from the OS read in the response buffer (MID, OS, module type, build, RSSI,
// supply voltage, flags and the value byte); the record is accessible and its OS values read now.
// False when the response is too short to carry them.
bool ApplyOSRead(TMeshMapItem& node);
// A failed OS read: a node that did not answer (state ERRKRO_NADR or ERRKRO_NORESPONSE) is not
// accessible, one that answered with an error is; the values read now count as read earlier.
void MarkOSReadFailed(TMeshMapItem& node, TTerminalError state);

// The 8-byte records of a prebonded list: MID, then the user data (4 bytes from protocol 3.00 on,
// else 2 bytes and 2 unused).
QList<TRemoteBondData> PrebondedRecords(const QByteArray& data, bool v3);

// The 4-byte peripheral record j of an enumeration response (extended type, type, parameter 1,
// parameter 2) as peripheral `number`; a type of 0 means no peripheral.
OrvNetMap::TPeripheral PeripheralEntry(const QByteArray& data, int j, uint8_t number);
// A peripheral number the definition lists as a standard ORVAA peripheral.
bool IsStandardPeripheral(uint8_t number);
