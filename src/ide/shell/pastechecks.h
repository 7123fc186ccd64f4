#pragma once

#include <QString>

#include <optional>

// The checks that decide whether a clipboard text may be pasted into a field.

enum TPasteCheck {
    pcHexOrDec,        // hex: 0-9 A-F; else 0-9
    pcHexOrDecWithDot, // the same with '.'
    pcHexNumber,       // 0-9 A-F '.' 'x'
    pcHexOrPrintable   // hex: 0-9 A-F; else codes 32..126
};

// False when the clipboard holds no text (nullopt); else whether every character of the
// upper-cased text passes (an empty text passes).
bool CanPasteText(const std::optional<QString>& clipboard, TPasteCheck check, bool hex = false);
