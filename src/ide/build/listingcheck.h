#pragma once

#include "state/breakpoint.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <stdexcept>

struct TRestrictReg;
class TBuildMessages;

// Raised when the listing does not have the layout the check reads (a field that must be a
// hexadecimal number is not, a quoted file cannot be read).
class EListingFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the listing check found besides the rows it added.
struct TListingResult {
    QMap<int32_t, TBreakpoint> Breakpoints; // the debug calls of the application, keys from 0
    bool InterruptFlashUsed = false;        // the application places code in the interrupt area
    bool ListingFound = false;
};

// Checks the compiler's listing (the source's ".lst") against the OS's rules: APPLICATION() at
// the start of the application Flash (flashStart), CustomKroHandler() at the address the source
// defines and starting with clrwdt, no prohibited instruction or register. Findings become IDE rows
// and counts of messages; the breakpoints are collected on the way. Throws EListingFormat when
// the listing cannot be read as one; what was found until then stays in messages and result.
void CheckListing(const QString& sourceFile, const TRestrictReg& rules, uint16_t flashStart,
                  TBuildMessages& messages, TListingResult& result);

// The check as the build runs it: a listing that cannot be read is reported in the Output log and
// the message box, and the build goes on.
TListingResult CheckListingFile(const QString& sourceFile, const TRestrictReg& rules, uint16_t flashStart,
                                TBuildMessages& messages);

// Far more than the listing of the largest application: a file past it is no listing.
inline constexpr qint64 MaxListingSize = 64 << 20;

// Reads a text file as lines for the check ("\r\r\n" counts as one line end). Throws
// EListingFormat when it is not a regular file within MaxListingSize or cannot be read.
QStringList ReadListingLines(const QString& path);
