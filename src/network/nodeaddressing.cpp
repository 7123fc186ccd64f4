/*
 * Prepares KRO requests for the network chosen by the host's coordinator address text and turns a
 * failed send or an abort into an ENetworkError. A request is built in the shared MeshKRO state by
 * one of the Set functions, and SendOrFail or SendExpectOk then sends what was prepared, so the
 * two steps belong together.
 */
#include "network/nodeaddressing.h"

#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"

bool AtMainCoordinator() {
    return NetworkHost().CoordinatorAddressText() == QLatin1String("0");
}

uint16_t CoordinatorNumber() {
    bool ok = false;
    const int a = NetworkHost().CoordinatorAddressText().trimmed().toInt(&ok);
    // "12" gives 12, while "abc", "-1" and "70000" all give 0.
    return ok && a >= 0 && a <= 0xFFFF ? uint16_t(a) : 0;
}

void SetForwardRequest(int x, uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
    // The forward form carries both headers with the hardware profile id 0xFFFF, also where the
    // coordinator's own requests take the short form of an older protocol.
    QByteArray body;
    // For x 5, pnum 6 and pcmd 1 the body is FF FF 05 00 06 01 FF FF, followed by data.
    body.append(char(0xFF)).append(char(0xFF));
    body.append(char(x & 0xFF)).append(char((x >> 8) & 0xFF));
    body.append(char(pnum)).append(char(pcmd)).append(char(0xFF)).append(char(0xFF));
    body.append(data);
    const uint8_t offset = MeshKRO.HeaderOffset;
    // The offset is zero only while SetKRORequest builds the outer request; putting it back lets
    // later direct requests keep their own form.
    MeshKRO.HeaderOffset = 0;
    SetKRORequest(CoordinatorNumber(), 0, 0x0E, body);
    MeshKRO.HeaderOffset = offset;
}

bool SetDeviceRequest(int x, uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
    if (!AtMainCoordinator() && x != 0) {
        SetForwardRequest(x, pnum, pcmd, data);
        return true;
    }
    SetKRORequest(x == 0 ? CoordinatorNumber() : uint16_t(x), pnum, pcmd, data);
    return false;
}

void SetCoordinatorRequest(uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
    SetKRORequest(CoordinatorNumber(), pnum, pcmd, data);
}

void SendOrFail() {
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
}

void SendExpectOk() {
    SendOrFail();
    if (MeshKRO.State != ERRNO)
        throw ENetworkError(NetFail::KROError);
}

void CheckAbort() {
    if (MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
}

void SetRequestFlags(bool showErrors, bool showStatus) {
    MeshKRO.ShowErrors = showErrors;
    MeshKRO.ShowStatus = showStatus;
}

void LogOperation(const QString& text) {
    AddLog(QStringLiteral("ORVNET Network Manager: ") + text);
}
