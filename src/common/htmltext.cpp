/*
 * Converts between plain text and the HTML fragments of the logs, in both directions. Escaping
 * works character by character; the way back first removes tags and then decodes entities. That
 * order matters, because an escaped "<" decoded too early would be taken for the start of a tag.
 */
#include "common/htmltext.h"

namespace {

// One pass over the text: replacing the entities one after another would decode "&amp;lt;" (a
// typed "&lt;") twice, into "<".
QString DecodeEntities(const QString& s) {
    // No entity is the beginning of another, so the order of the entries does not matter.
    static const struct {
        QLatin1StringView entity;
        QChar ch;
    } entities[] = {{QLatin1StringView("&amp;"), QLatin1Char('&')},
                    {QLatin1StringView("&nbsp;"), QLatin1Char(' ')},
                    {QLatin1StringView("&lt;"), QLatin1Char('<')},
                    {QLatin1StringView("&gt;"), QLatin1Char('>')},
                    {QLatin1StringView("&quot;"), QLatin1Char('"')}};
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        bool matched = false;
        if (s[i] == QLatin1Char('&')) {
            for (const auto& e : entities) {
                if (QStringView(s).sliced(i).startsWith(e.entity)) {
                    out += e.ch;
                    i += e.entity.size();
                    matched = true;
                    break;
                }
            }
        }
        // An "&" that starts no listed entity is copied like any other character.
        if (!matched)
            out += s[i++];
    }
    return out;
}

} // namespace

QString TerminalCharToHTML(QChar c) {
    if (c == u' ')
        return QStringLiteral("&nbsp;");
    return TextToHTML(QString(c));
}

QString TextToHTML(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Copies the text between tags, with i standing just after the last complete tag.
QString HTMLToText(const QString& s) {
    QString out;
    qsizetype i = 0;
    for (;;) {
        const qsizetype open = s.indexOf(QLatin1Char('<'), i);
        if (open < 0)
            break;
        const qsizetype close = s.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        out += QStringView(s).sliced(i, open - i);
        i = close + 1;
    }
    // Takes the text after the last tag, including an unclosed "<".
    out += QStringView(s).sliced(i);
    return DecodeEntities(out);
}

QString TerminalHTMLToText(const QString& s) {
    static const QLatin1StringView runTag("<FONT color=\"#CA6500\">");
    QString out;
    QStringView rest(s);
    // Each pass shortens rest by at least one character, so the loop ends.
    while (rest.contains(QLatin1Char('<'))) {
        if (rest.startsWith(runTag)) {
            rest = rest.sliced(runTag.size());
            // The number without its "#" or "$" marker, then the closing tag.
            const qsizetype open = rest.indexOf(QLatin1Char('<'));
            if (open < 0) { // no closing tag: the rest is the number
                out += rest.isEmpty() ? rest : rest.sliced(1);
                rest = QStringView();
                break;
            }
            // An empty run has no marker to drop, and the length open - 1 would be negative.
            if (open > 0)
                out += rest.sliced(1, open - 1);
            // The closing tag is skipped up to its ">" without checking its name; if the ">" is
            // missing, nothing is left to read.
            const qsizetype close = rest.indexOf(QLatin1Char('>'), open);
            rest = close < 0 ? QStringView() : rest.sliced(close + 1);
        } else {
            const qsizetype open = rest.indexOf(QLatin1Char('<'));
            if (open == 0) {
                // A tag that is not a number run: the rule takes no text before it; keep its "<".
                out += rest.first(1);
                // Without this step the same "<" would be found again forever.
                rest = rest.sliced(1);
            } else {
                out += rest.first(open);
                rest = rest.sliced(open);
            }
        }
    }
    out += rest;
    return DecodeEntities(out);
}
