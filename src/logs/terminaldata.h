#pragma once

#include "common/timing.h"
#include "state/terminal.h"

#include <QString>

#include <array>
#include <cstdint>

// Outcome of one logged exchange; the ordinals are part of saved logs.
enum TTerminalError : uint8_t {
    ERRKRO,
    ERRNO,
    ERRCRCM,
    ERRCRCS,
    ERRCHECKSUM,
    ERRSPI,
    ERRSPI_NO,
    ERRDLEN,
    ERRUDP,
    ERRUDP_CRC,
    ERRUDP_FRAME,
    ERRUDP_LAN,
    ERRCOM,
    ERRCRC,
    ERRFRAME,
    ERRKRO_FAIL,
    ERRKRO_PCMD,
    ERRKRO_PNUM,
    ERRKRO_ADDR,
    ERRKRO_USER,
    ERRKRO_PDATA_LEN,
    ERRKRO_PDATA,
    ERRKRO_HWPROFILE,
    ERRKRO_NADR,
    ERRKRO_NORESPONSE,
    ERRKRO_IFACE_CUSTOM_HANDLER,
    ERRKRO_MISSING_CUSTOM_KRO_HANDLER,
    // Data the cloud service did not take (refused, unanswered or unreachable).
    ERRCLOUD
};

// Kind of a KRO packet, set when a record is completed.
enum TKROTypePacket : uint8_t { kroNo, kroConfirm, kroRequest, kroNotifi, kroResponse, kroAsync };

// Bytes a terminal-log record keeps of a packet.
inline constexpr int TerminalDataSize = 72;

// One terminal-log record. It keeps the raw packet; its texts are rendered when shown
// (RecordSData, RecordHData, RecordDData). Bytes of Data past Length are zero.
struct TData {
    int32_t Line = 0;
    TDateTime DateTime = 0;
    double DeltaTime = 0; // milliseconds since the previous record's time mark
    bool RX_TX = false;   // true: received from the module
    int32_t Length = 0;   // valid bytes of Data
    TTerminalError Error = ERRNO;
    // Before completion: render number markers; after: the text holds a rendered number.
    bool UseNumbers = false;
    TTerminalMode TerminalMode = mNo;
    TKROTypePacket KROPacket = kroNo;
    std::array<uint8_t, TerminalDataSize> Data{};
    // The sender's own rendering of a record sent in terminal mode (the typed text with its number
    // markers); empty for every other record, whose text is made from Data.
    QString sData;
};

// The protocol settings completion depends on: KROVersionID non-zero means KRO packets carry the
// 2-byte hardware profile id; KROVersion is the version word (bit 7 of its low byte ignored).
struct TKROProtocol {
    uint8_t KROVersionID = 0;
    uint16_t KROVersion = 0;
};

// The text of an error code ("Unknown error code", "CRCM error", ...).
QString TerminalErrorToStr(TTerminalError error);
// The request state of a KRO response code; user codes 0x20 to 0x3F count as user errors only from
// protocol version 3.00 on (the demo bit of the version is ignored).
TTerminalError ProtocolError(uint8_t code, uint16_t kroVersion);

// Texts of a record: HTML text with entities and coloured number runs; "0A.FF." hexadecimal;
// "010.255." decimal.
QString RecordSData(const TData& record);
QString RecordHData(const TData& record);
QString RecordDData(const TData& record);
// The same appended to a text being made; the text form is what the HTML text shows (number runs
// without their markers), as a saved log writes it.
void AppendRecordText(QString& out, const TData& record);
void AppendRecordHData(QString& out, const TData& record);
void AppendRecordDData(QString& out, const TData& record);

// Gives a record sent in terminal mode the text of its bytes, rendered as a received record's text
// is, for a sender that has no typed text of its own; UseNumbers then tells whether the text holds
// a number run.
void SetSentTerminalText(TData& record);

// Derives KROPacket, UseNumbers and the protocol error of a complete record. Returns true when the
// record counts as an error (Error neither ERRNO nor ERRKRO_IFACE_CUSTOM_HANDLER).
bool CompleteRecord(TData& record, const TKROProtocol& protocol);
