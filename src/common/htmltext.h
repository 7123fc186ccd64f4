#pragma once

#include <QString>

// Conversions between plain text and the HTML fragments of the log windows.

// Escapes the double quote, "&", "<" and ">".
QString TextToHTML(const QString& s);

// One character of a terminal rendering: a blank becomes &nbsp; (so runs of blanks keep their width)
// and the double quote, "&", "<" and ">" are escaped.
QString TerminalCharToHTML(QChar c);

// Drops the tags (an unclosed "<" and what follows it stay as text) and decodes the entities &amp;,
// &nbsp;, &lt;, &gt; and &quot; in one pass, so an escaped entity stays escaped once ("&amp;lt;" gives
// "&lt;").
QString HTMLToText(const QString& s);

// The text of a terminal-log rendering: number runs give their number without the "#" or "$" marker,
// entities are decoded as in HTMLToText.
QString TerminalHTMLToText(const QString& s);
