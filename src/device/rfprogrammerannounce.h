#pragma once

#include <QString>

#include <cstdint>

class TProgModeHost;

// The parameter part of an RF programmer's connect line: prefix, version, then the project's band,
// channels, power, repeat count, silent and LP mode.
QString RFProgrammerParameterLine(const QString& prefix, const QString& version);
// The RF programmer dialog (when the settings ask for it), the connect sound (the module's band is
// the programmer's) or the band conflict warning and the dialog on the module's band. False when
// the main window is not ready for the announcement.
bool AnnounceRFProgrammer(TProgModeHost& host, uint8_t moduleBand);
