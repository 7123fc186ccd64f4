#pragma once

#include "network/uploadsources.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// The over-the-air upload: the image of the upload page written into the external EEPROM of the
// coordinator, one node or all nodes, in requests that never cross a 64-byte EEPROM page.

enum class TUploadDestination : uint8_t { Coordinator = 1, Node = 2, AllNodes = 3 };

// The upload page as the window holds it when a step starts.
struct TUploadPage {
    TUploadDestination Destination = TUploadDestination::Coordinator;
    int NodeAddress = 1;     // ComboBoxNAddress
    QString NodeAddressText; // its text as shown ("0x05" when typed so), which the log line names
    uint16_t HWPID = 0xFFFF; // ComboBoxHWPID
    int TypeIndex = 0;       // ComboBoxType: 0 handler, 1 plug-in, 2 OS change
    // Error marks of the value fields, in the order CheckUploadFields tests them.
    enum TField { fFile, fNAddress, fHWPID, fEEAddress, fLength, fCheckSum, fCount };
    bool Marked[fCount] = {};
    TUploadSourceInput Source;
};

// One request of the upload: a single write of First bytes at Address, or (Second > 0) a batch
// that fills Address's page with First bytes and starts the next page with Second bytes.
struct TUploadChunk {
    uint16_t Address = 0;
    int First = 0;
    int Second = 0;
    int Bytes() const { return First + Second; }
    bool Batch() const { return Second > 0; }
};
QList<TUploadChunk> PlanUploadChunks(uint16_t address, int length);
// Puts the request of a chunk into MeshKRO (data from data[offset] on).
void BuildUploadRequest(const TUploadChunk& chunk, uint16_t nadr, uint16_t hwpid, const QByteArray& data,
                        int offset);

// Address and profile of a destination: the upload's or (verify) the verify and load steps'.
struct TUploadTarget {
    uint16_t Nadr = 0;
    uint16_t HWPID = 0xFFFF;
    QString LogText;
};
TUploadTarget UploadTarget(const TUploadPage& page, bool verify);

// No value field of the page carries an error mark; else the box, the focus on the first marked
// field (reported to the host by field number) and false.
bool CheckUploadFields(const TUploadPage& page);
// Length, address, space and overlap checks of the project's Upload.Address and Upload.Length.
bool CheckUploadRange(const TUploadPage& page, bool skipOverlapQuestions, bool checkLength);

// Sends the request in MeshKRO to one module or all of them: twice quietly, a third time with the
// sender's messages ("KRO error" when it fails); a broadcast fails at its first error. False when
// the upload must stop (aborted, or the destination rejected the hardware profile).
bool SendUploadRequest(uint16_t nadr);

// Step 1, Upload. The window's Upload button calls it with the page; false when it did not run
// to the end. The source is checked again first: `sourceChecked` gets what the page then shows, so
// that the window shows it and lays the page out before the step goes on.
bool ActionKROUploadExecute(const TUploadPage& page,
                            const std::function<void(const TUploadSourceResult&)>& sourceChecked = {});

// The progress texts after `done` of `total` requests.
int UploadPercent(int done, int total);
QString UploadTimeRemaining(int64_t ms);
QString UploadItemsRemaining(int left, int bytesBefore);

// "KRO error" while the user's abort was in flight at the attached coordinator: the module is reset.
void ResetAfterAbortedRequest();
// The abort line of the Output log.
QString CommunicationAbortedLine();
