/*
 * Builds the address list in one ascending pass that merges neighbouring addresses into runs.
 */
#include "logs/addressflags.h"

#include <QStringList>

QString AddressFlagsToStr(const TAddressFlags& flags, bool withCount, bool htmlEscaped, bool fromZero) {
    QStringList parts;
    int count = 0;
    const int last = int(flags.size()) - 1;
    for (int a = fromZero ? 0 : 1; a <= last; ++a) {
        if (!flags[a])
            continue;
        int end = a;
        while (end < last && flags[end + 1])
            ++end;
        // Counts addresses, not entries: with 3, 4 and 5 set, one entry adds 3.
        count += end - a + 1;
        if (end > a)
            parts << (htmlEscaped ? QStringLiteral("&lt;%1,%2&gt;") : QStringLiteral("<%1,%2>"))
                         .arg(a)
                         .arg(end);
        else
            parts << QString::number(a);
        // Continues behind the run, so its addresses are not listed again.
        a = end;
    }
    const QString text = parts.join(QStringLiteral(", "));
    return withCount ? QStringLiteral("<B>[%1]</B> ").arg(count) + text : text;
}
