#pragma once

#include "logs/terminalfields.h"
#include "state/terminal.h"

#include <QString>

#include <cstdint>

// Packet bytes written as text: dotted pieces, each a byte in hexadecimal ("0A.FF.") or decimal
// ("010.255."), and the KRO request header built from and spread over the terminal's fields.
// User-interface thread only; a bad piece is reported in the program's warning box.

// The seed of the check byte of an SPI test frame; only this seed makes ParseDataText fold bytes.
inline constexpr uint8_t DataTextCheckSeed = 0x5F;

// Checks `text` as dotted bytes of base `kind` (vHEX or vDEC) and replaces it by its canonical form.
// With check == DataTextCheckSeed on entry every byte is xor-ed into check. On a bad piece the
// warning is shown, `text` becomes that piece (without its separator) and the result is false;
// bytes folded before it stay in check. Other kinds give an empty text and true.
bool ParseDataText(QString& text, Tview kind, uint8_t& check);

// Converts dotted bytes from decimal to hexadecimal (direction 0) or back (direction 1). On a bad
// piece the warning is shown, `text` becomes the piece and the result is false. Other directions
// give an empty text and true.
bool ConvertDecHex(uint8_t direction, QString& text);

// The request header of the four header fields: form 0 hexadecimal bytes, 1 decimal bytes, 2 the
// fields' texts as shown. HWPID takes part while the terminal's KROVersionID is not zero. False
// when a field holds no number of its base or a value its field cannot carry; `text` then holds
// the header up to that field.
bool GetKROHeaderText(uint8_t form, QString& text, const TTerminalFields& fields, const TTerminal& terminal);

// Spreads a stored request over the header fields and the data field: form 0 a hexadecimal full
// request (serviceForm: PNUM and PCMD only, without NADR and HWPID), form 1 a decimal full request,
// 2 a send-history entry. A header piece that is no byte of its base ends the filling of the
// header quietly; the data field is still set from the rest.
void SetKROHeaderText(const QString& text, uint8_t form, bool serviceForm, TTerminalFields& fields,
                      const TTerminal& terminal);
