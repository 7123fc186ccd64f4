/*
 * Tests a clipboard text against one of four character sets: the text is upper-cased once, then
 * its characters go through a switch on the chosen check until one fails.
 */
#include "ide/shell/pastechecks.h"

#include "common/texthelpers.h"

#include <algorithm>

namespace {

bool Passes(QChar c, TPasteCheck check, bool hex) {
    const bool dec = c >= u'0' && c <= u'9';
    const bool hexDigit = dec || (c >= u'A' && c <= u'F');
    switch (check) {
    case pcHexOrDec:
        return hex ? hexDigit : dec;
    case pcHexOrDecWithDot:
        return hex ? IsHexDigitOrDot(c) : IsDecDigitOrDot(c);
    case pcHexNumber:
        return IsHexNumberChar(c);
    case pcHexOrPrintable:
        return hex ? hexDigit : IsPrintableChar(c);
    }
    return false;
}

} // namespace

bool CanPasteText(const std::optional<QString>& clipboard, TPasteCheck check, bool hex) {
    if (!clipboard)
        return false;
    // Lets "1f" pass the A to F range as "1F"; the clipboard text itself stays unchanged.
    const QString text = clipboard->toUpper();
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return Passes(c, check, hex); });
}
