#pragma once

#include "network/uploadengine.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// Steps 2 and 3 of the over-the-air upload: verify the image in the external EEPROM, and load it
// into Flash (or change the OS), at one module by single requests or at all nodes through FRC.

// One row of the progress dialog's upload tree; the cells hold the dialog's HTML.
struct TUploadRow {
    uint8_t Address = 0;
    int32_t MID = 0;
    QString HWPID, Verify, Load;
    QString Hint;
};
// The rows of the last all-node step, in address order; the dialog shows them.
QList<TUploadRow>& UploadTreeRows();

// A cell with a success or failure icon of the image list.
QString UploadCellIcon(int icon);

// Step 2 and step 3 as the window's Verify and Load buttons run them.
bool ActionKROVerifyExecute(const TUploadPage& page);
bool ActionKROLoadExecute(const TUploadPage& page);
void VerifyLoadCode(const TUploadPage& page, bool verifyOnly);
void VerifyLoadOSChange(const TUploadPage& page, bool verifyOnly);

// The hint of an OS change result code.
QString OSChangeResultText(uint8_t code);

// The FRC response-time parameter of a verification pass by image kind (0 handler, 1 plug-in) and
// length, and the time of one pass.
uint8_t VerifyFRCParameter(int typeIndex, int length);
int VerifyPassMs(uint8_t rfMode, uint16_t kroVersion, int bonded, int frcWaitMs);
// The targets in passes of at most 62, ascending.
QList<QList<uint8_t>> PlanVerifyPasses(const QList<uint8_t>& targets);

// FRC requests of these steps (all to the coordinator, HWPID 0xFFFF). Each fails with "KRO error"
// when the request fails and with "KRO break" when the user aborted meanwhile.
// Writes the FRC parameter and returns the one the coordinator had.
uint8_t FRCSetParameters(uint8_t parameter);
// An acknowledged broadcast in bits of the embedded request, extra result included: each node's
// first and second bit.
struct TFRCBits {
    std::array<bool, 240> First{}, Second{};
};
TFRCBits FRCAckBroadcastBits(uint8_t pnum, uint8_t pcmd, uint16_t hwpid, const QByteArray& data);
// A selective memory-read-plus-one FRC of the embedded request over at most 62 nodes: each node's
// value (0 no answer, else the first data byte of its response plus one), extra result included.
QList<uint8_t> FRCMemoryReadPlusOne(const QList<uint8_t>& nodes, uint8_t pnum, uint8_t pcmd,
                                    const QByteArray& data);

// Runs the dialog's bar for `maximum` ms of the clock while the modules work on their own.
void TimedRun(int maximum, int bar);
