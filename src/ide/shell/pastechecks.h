#pragma once

#include <QString>

#include <optional>

// The checks that decide whether a clipboard text may be pasted into a field, and the maximum
// length of the terminal's data field for a pasted text.

enum TPasteCheck {
    pcHexOrDec,        // hex: 0-9 A-F; else 0-9
    pcHexOrDecWithDot, // the same with '.'
    pcHexNumber,       // 0-9 A-F '.' 'x'
    pcHexOrPrintable   // hex: 0-9 A-F; else codes 32..126
};

// False when the clipboard holds no text (nullopt); else whether every character of the
// upper-cased text passes (an empty text passes).
bool CanPasteText(const std::optional<QString>& clipboard, TPasteCheck check, bool hex = false);

// What the length rule of the terminal's data field depends on.
struct TTerminalPasteFacts {
    bool ComInterface = false; // the device interface is COM
    int ComDeviceType = 0;     // the COM device's type
    bool ProtocolNone = false; // the COM protocol is pNone
    bool UseNumbers = false;   // the terminal's number markers are on
    int ModuleType = 0;        // the project's module type
};
// The data field's maximum length in Terminal mode for the pasted text T; currentMax is kept for
// module types the rule has no capacity for.
int TerminalPasteMaxLength(const QString& text, const TTerminalPasteFacts& facts, int currentMax);
