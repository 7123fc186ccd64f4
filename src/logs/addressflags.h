#pragma once

#include <QString>

#include <array>
#include <cstdint>

// One flag per node address 0 to 239; non-zero is set.
using TAddressFlags = std::array<uint8_t, 240>;

// Lists the set addresses ascending from 0 (fromZero) or 1, separated by ", "; a run of two or more
// consecutive addresses is written "<first,last>" ("&lt;first,last&gt;" when htmlEscaped). With
// withCount the text starts with "<B>[count]</B> ".
QString AddressFlagsToStr(const TAddressFlags& flags, bool withCount, bool htmlEscaped, bool fromZero);
