/*
 * Stateless per-character tests on plain ASCII ranges, so accented letters and non-Latin digits
 * are rejected, with the file-name clean-up built on the alias test.
 */
#include "tools/devicemanager/devicefilters.h"

namespace {

bool AsciiLetterOrDigit(char16_t u) {
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

} // namespace

bool AliasCharAccepted(QChar c) {
    const char16_t u = c.unicode();
    return AsciiLetterOrDigit(u) || u == '*' || u == ',' || u == '-' || u == '.' || u == '_';
}

bool HostCharAccepted(QChar c) {
    const char16_t u = c.unicode();
    return AsciiLetterOrDigit(u) || u == '-' || u == '.';
}

bool IsDeviceSerial(const QString& text) {
    if (text.size() != 8)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

QString ShortcutFileName(const QString& name) {
    QString safe;
    // The star is an alias character but not legal in a Windows file name, so "A*b c" becomes
    // "A_b_c".
    for (QChar c : name)
        safe += AliasCharAccepted(c) && c != QLatin1Char('*') ? c : QLatin1Char('_');
    // Dots pass the filter above, so the two directory names have to be caught here.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}
