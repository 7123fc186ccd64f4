#include "ide/shell/pastechecks.h"

#include <algorithm>

namespace {

bool Passes(QChar c, TPasteCheck check, bool hex) {
    const bool dec = c >= u'0' && c <= u'9';
    const bool hexDigit = dec || (c >= u'A' && c <= u'F');
    switch (check) {
    case pcHexOrDec:
        return hex ? hexDigit : dec;
    case pcHexOrDecWithDot:
        return (hex ? hexDigit : dec) || c == u'.';
    case pcHexNumber:
        return hexDigit || c == u'.' || c == u'X';
    case pcHexOrPrintable:
        return hex ? hexDigit : (c.unicode() >= 32 && c.unicode() <= 126);
    }
    return false;
}

} // namespace

bool CanPasteText(const std::optional<QString>& clipboard, TPasteCheck check, bool hex) {
    if (!clipboard)
        return false;
    const QString text = clipboard->toUpper();
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return Passes(c, check, hex); });
}

int TerminalPasteMaxLength(const QString& text, const TTerminalPasteFacts& f, int currentMax) {
    const int n = int(text.count(u'#'));
    const int d = int(text.count(u'$'));
    int capacity = 0;
    if (f.ComInterface) {
        const int t = f.ComDeviceType;
        capacity = t == 0 || t == 3 || t == 4 || t == 6 || t == 7 ? 41 : 64;
        if (!f.UseNumbers)
            return f.ProtocolNone ? (capacity == 41 ? 46 : 70) : capacity;
        const int cap = f.ProtocolNone ? (capacity == 41 ? 188 : 280) : (capacity == 41 ? 164 : 256);
        return std::min(capacity + (f.ProtocolNone ? 6 : 0) + 3 * n + 2 * d, cap);
    }
    if (f.ModuleType <= 1)
        capacity = 41;
    else if (f.ModuleType <= 12)
        capacity = 64;
    else
        return currentMax;
    if (!f.UseNumbers)
        return capacity;
    return std::min(capacity + 3 * n + 2 * d, capacity == 41 ? 164 : 256);
}
