#pragma once

#include "common/config.h"

#include <QList>
#include <QString>

#include <cstdint>

// What the editor's pages decide without their widgets: channel limits by RF band, the channel
// warnings, the limits of selective editing, the rows of the "Change Log" and "Data" pages and the
// texts of the password edits.

// Tags of the controls around an element: the editor carries the element's ID, its label the ID +
// 1000, a password's strength label + 2000, its strength bar + 3000 and its length label + 4000.
constexpr int kLabelTag = 1000;
constexpr int kStrengthLabelTag = 2000;
constexpr int kStrengthBarTag = 3000;
constexpr int kLengthLabelTag = 4000;

// The largest channel of an RF band (67, 255, 16 for bands 0 to 2); -1 for a band without a limit.
int BandChannelMaximum(int band);
// The channel elements whose maximum follows the band: 2nd network, alternative service-mode
// channel, channels A and B.
bool IsBandChannel(int id);
// Channels closer than this disturb each other.
constexpr int kChannelSpacing = 6;
bool ChannelSpacingTooSmall(int a, int b);
// Channel 0 belongs to the service mode; these elements warn about it.
bool WarnsAboutChannelZero(int id);

// Why a change of selective editing is refused.
enum class TChangeRefusal { None, MaxChanges, CombineTabs, CombineSecurity };
// After a check box, list, byte or integer change (the images rebuilt): the bytes to write may
// not mix OS or HWP items with the security switches of protocol 3, nor exceed six.
TChangeRefusal SelectiveChangeRefusal(const TConfig& config, uint16_t kroVersion);
// Before a security frame is switched on in selective editing (images of the state before).
TChangeRefusal FrameCheckRefusal(const TConfig& config, uint16_t kroVersion);
QString ChangeRefusalText(TChangeRefusal refusal);

// One row of the "Change Log" page.
struct TChangeLogRow {
    QString Group;
    QString Name;
    QString Value;
};
// The items changed in selective editing, in ascending ID (the formats and secrets themselves
// are not listed; their frames show whether a password is set).
QList<TChangeLogRow> ChangeLogRows(const TConfig& config);

// One row of the "Data" page: the address text and the byte.
struct TDataRow {
    QString Address;
    uint8_t Value = 0;
};
// Rows 1 to 29 (F image) and, when withE, rows 30 and 31 (RFPGM and RF band of the E image);
// prefixed shows "F:"/"E:" before the addresses.
QList<TDataRow> DataPageRows(const TConfig& config, bool withE, bool prefixed);
// Rebuilds the images for the "Data" page while keeping the module's own bits of the RFPGM (3, 5)
// and RF band (2 to 7) bytes that no element writes.
void RebuildImagesKeepingModuleBits(TConfig& config, bool* restartNeeded);
// A typed cell: empty becomes "0", numbers are clipped to 0..255 and written plainly.
QString ValidateDataCell(const QString& text);

// The value a password edit stores: hexadecimal text without blanks and trailing zeros, padded to
// an even length; at most 254 characters.
QString PasswordEditValue(const QString& text, bool hex);
// The edit hints of the two password formats.
QString HexPasswordHint();
QString PrintablePasswordHint();
