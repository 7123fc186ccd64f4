#pragma once

#include "logs/terminaldata.h"
#include "state/terminal.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

// A header field text that is no number of the expected base.
struct TConvertError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A value in one of the four data views; digits is 2 for one byte, 4 for two.
QString ValueToViewStr(int32_t value, Tview view, uint8_t digits, bool html);

// A header field's number from hexadecimal to decimal text or back; width 2 or 4, else empty.
// Throws TConvertError for a text that is no number of the expected base.
QString ConvertValueText(const QString& text, bool toDecimal, uint8_t width);

// Names from the KRO protocol definition of the current project.
QString GetNAdrName(uint16_t address, bool withNumber);
QString GetPNumName(int32_t pnum);
QString GetPCmdName(int32_t pnum, uint8_t command);
QString GetHWPIDName(uint16_t hwpid);
QString GetErrorCodeName(uint8_t code);

// Font colour tag of a terminal-log record: by its direction, replaced by its KRO packet kind's.
QString RecordColorTag(const TData& record);
QString RecordColorTag(int32_t index);

// Tag code of a packet kind (bit 7 ignored).
uint8_t KROPacketTag(uint8_t kind);
