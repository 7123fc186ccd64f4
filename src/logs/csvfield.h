#pragma once

#include <QString>

// A field of a separated-values line: quoted, with its quotes doubled, only when it holds the
// separator, a quote or a line break, so that plain values stay as they are.
inline QString CsvField(const QString& value, QChar separator) {
    bool quote = false;
    for (const QChar c : value)
        if (c == separator || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    if (!quote)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
