#pragma once

#include <QString>

#include <functional>

// Actions, menus and controls are found by the names they are registered under. A lookup of a name
// that nothing registered is a programming fault (the step that wanted the object would silently
// do nothing): it is reported here, as a critical log line and to the handler the tests install.
void ReportUnknownName(const char* kind, const QString& name);

// The handler of unknown names (nullptr: only the log line). Returns the previous one. The tests and
// the test-only launcher install one, so that such a lookup fails them; the program itself reports
// through the log line alone.
using TUnknownNameHandler = std::function<void(const QString& kind, const QString& name)>;
TUnknownNameHandler SetUnknownNameHandler(TUnknownNameHandler handler);
