#pragma once

#include <QString>

#include <cstdint>

// Which reading a raw value is: a plain reading, or a one- or two-byte FRC reading.
enum TQuantityKind : uint8_t { qkPlain = 0, qkFRC1B = 2, qkFRC2B = 3 };

// Header line of a standard peripheral's quantity (HTML); empty unless the peripheral has
// quantities and dataByte is one of them.
QString FormatQuantityItem(uint8_t pnum, uint8_t dataByte, uint8_t index, bool withHeader,
                           const QString& colorTag);

// A raw value of a quantity turned into its reading with decimals and units, in HTML or plain.
QString FormatQuantityValue(uint8_t pnum, uint8_t quantity, uint8_t index, bool html, uint8_t frcKind,
                            bool withName, int64_t raw, const QString& colorTag);
