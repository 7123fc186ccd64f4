#pragma once

#include "logs/terminaldata.h"

#include <QByteArray>

#include <cstdint>

// The response code of a KRO response as a request state; user codes 0x20 to 0x3F count as user
// errors only from protocol version 3.00 on.
TTerminalError KROResponseState(uint8_t code, uint16_t kroVersion);

// Prepares a network request in MeshKRO: NADR, PNUM, PCMD, the hardware profile id when the
// header carries it (HeaderOffset 2), then the data; sets Length.
void SetKRORequest(uint16_t nadr, uint8_t pnum, uint8_t pcmd, const QByteArray& data = QByteArray(),
                   uint16_t hwpid = 0xFFFF);

// Sends the request prepared in MeshKRO through the device thread and sets MeshKRO.State. True on
// success, and whenever ShowErrors is clear and a response came (the caller then tests State);
// false after a thread failure or, with ShowErrors set, a response error (reported in a box).
bool SendKRORequest();

// The response data (after the response code and the value byte) of the last request.
QByteArray KROResponseData();
// The response's value byte.
uint8_t KROResponseValue();
// Checks that the last response carries at least n data bytes; a shorter one is reported as
// "Incorrect KRO data." (unless the operation was aborted) and raises "KRO error".
void RequireKROData(int n);

// Milliseconds of an FRC response-time code (bits 4 to 6 of the FRC parameter).
int FRCResponseTime(uint8_t code);

// Service-mode wrappers (a module attached in service mode; requests without address and HWPID).
bool KSMReadConfiguration();
bool KSMWriteConfiguration();
bool KSMSetSecurity(bool reset);
void KSMReadModuleInfo();
