#pragma once

#include <cstdint>

// The built-in constants of the protocols the program speaks with modules, programmers, gateways and
// service tools, kept in one place. Each value is fixed by the firmware on the other side: change one
// only together with that firmware.
namespace ProtocolConstants {

// Service-mode frame scrambler: the feedback mask of its 8-bit shift register and the seed with which
// the first reply of a service tool older than firmware version 20 is unscrambled.
inline constexpr uint8_t ScramblerFeedbackMask = 0xB8;
inline constexpr uint8_t ScramblerOldToolSeed = 0x5A;

// The one-byte mask under which a module returns its 32-byte TR configuration to a KRO read.
inline constexpr uint8_t ConfigurationReadMask = 0x34;

} // namespace ProtocolConstants
