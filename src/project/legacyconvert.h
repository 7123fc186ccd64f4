#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

class TMemIniFile;

// The frame every converter of an old project or map file runs in: the file is backed up next to
// itself, converted in memory and written back only when the whole conversion succeeded, so a
// failure leaves the file as it was.

enum class TLegacyKind { Project, Map };

// A conversion step that cannot go on; the text is never shown, the frame reports the failure.
struct TConvertFail : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void ConvertFail(const char* what = "Project error");

// Raised when the converted document could not be written back; it reaches the reader as a
// failure of its own load.
struct TConvertWriteFail : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "<folder>/<name without its last extension>_backup_<tag>.orvaprj" (".orvamap" for maps).
QString LegacyBackupName(const QString& fileName, const QString& tag, TLegacyKind kind);

// Runs `work` on the file's INI document inside the frame. A project document is written back once
// before the work, so an unwritable file fails before anything is converted. `finish` runs at the
// end whatever the outcome. True when the file was converted and written.
bool RunLegacyConversion(const QString& fileName, const QString& tag, TLegacyKind kind,
                         const std::function<void(TMemIniFile&)>& work,
                         const std::function<void()>& finish = {});
