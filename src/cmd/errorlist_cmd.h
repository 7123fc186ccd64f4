#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <stdexcept>

namespace cmd {

// One row of the return-code table: the exit code, the token by which a failure is raised, whether
// an empty line comes before the message, and the message.
struct Error {
    uint8_t ErrCode;
    const char* Token; // empty for codes that are never raised by token
    bool Blank;
    const char* Name;
};

// The fixed return-code table, in table order. Every exit code of the program is one of its codes.
std::span<const Error> ErrorList();

// Looks a token up in the table; 255 (unspecified) for any other text.
uint8_t TokenToCode(const QString& token);
bool TokenBlank(const QString& token);

// A failure of the console tool: its message is a token of the return-code table ("EXIT" after a
// user abort, whose message and exit code were already set).
class ECmdError : public std::runtime_error {
public:
    explicit ECmdError(const QString& token) : std::runtime_error(token.toStdString()) {}
    virtual const char* ClassName() const { return "Exception"; }
};

// A failure reported by the operating system (for example a key wait without a usable input).
class EOSError : public ECmdError {
public:
    explicit EOSError(const QString& message) : ECmdError(message) {}
    const char* ClassName() const override { return "EOSError"; }
};

[[noreturn]] void RaiseToken(const char* token);

// The process exit code: the value last set during the run, 0 when none was set.
int ExitCode();
void SetExitCode(int code);

} // namespace cmd
