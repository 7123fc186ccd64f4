#pragma once

#include <QString>

#include <stdexcept>

// A failure inside a network operation; its text names it ("KRO error", "KRO break", ...) and the
// operation frame turns it into the user's message.
class ENetworkError : public std::runtime_error {
public:
    explicit ENetworkError(const char* text) : std::runtime_error(text) {}
    QString Text() const { return QString::fromLatin1(what()); }
};

// The failure texts the lower layers raise.
namespace NetFail {
inline constexpr const char* KROError = "KRO error";
inline constexpr const char* KROBreak = "KRO break";
inline constexpr const char* EEPROMError = "EEPROM error";
inline constexpr const char* DataConsistent = "Data consistent error";
inline constexpr const char* NotConsistent = "KRO not consistent";
inline constexpr const char* Error = "error";
} // namespace NetFail
