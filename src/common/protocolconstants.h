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

// The service tool: the user security code and the vendor id a session starts with, and the
// marker byte of a new tool's service-mode announcement.
inline constexpr uint16_t ServiceUserCode = 0x7C3A;
inline constexpr uint16_t ServiceVendorId = 0x0000;
inline constexpr uint8_t ServiceAnnouncementMarker = 0xA5;

// The firmware-mode marker of the USB devices' bootloader-entry and launch frames (bytes 5 to 8).
inline constexpr uint8_t FirmwareModeMarker[4] = {0x4F, 0x52, 0x56, 0x41};

} // namespace ProtocolConstants
