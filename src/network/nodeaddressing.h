#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The managed network is chosen by the coordinator address field: "0" is the coordinator behind the
// programmer; a node address makes that node the coordinator of a nested network, reached in the
// forward form (the coordinator's command 0x0E carrying the node request).

// True when the field reads "0".
bool AtMainCoordinator();
// The number in the field (0 when it holds none).
uint16_t CoordinatorNumber();

// Prepares a request to device x (0 the managed network's coordinator, 1 to 239 a node, 255 all
// nodes): directly to x (to the coordinator number when x is 0), or, in a nested network, in the
// forward form. True when the forward form was used.
bool SetDeviceRequest(int x, uint8_t pnum, uint8_t pcmd, const QByteArray& data = QByteArray());
// The forward form through the coordinator number, whatever the field reads.
void SetForwardRequest(int x, uint8_t pnum, uint8_t pcmd, const QByteArray& data = QByteArray());
// A request to the managed coordinator's own peripheral, always direct.
void SetCoordinatorRequest(uint8_t pnum, uint8_t pcmd, const QByteArray& data = QByteArray());

// Sends the prepared request; a failed one raises "KRO error".
void SendOrFail();
// Sends and requires success with State ERRNO; anything else raises "KRO error".
void SendExpectOk();
// Raises "KRO break" when the user asked to abort.
void CheckAbort();
// Sets ShowErrors and ShowStatus together.
void SetRequestFlags(bool showErrors, bool showStatus);

// The Output-log line of an operation: "ORVNET Network Manager: " and the text.
void LogOperation(const QString& text);
