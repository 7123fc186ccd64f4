#pragma once

#include <QString>

// The event sounds of the settings record. A ...Beep field switches the event's sound on, a
// ...Default field chooses the built-in sound, a ...Wav field holds the path of the user's WAV file.
struct TSound {
    bool UploadBeep = true;
    bool UploadDefault = true;
    QString UploadWav = QStringLiteral("Default");
    bool DebugBeep = true;
    bool DebugDefault = true;
    QString DebugWav = QStringLiteral("Default");
    bool BuildWarningBeep = true;
    bool BuildWDefault = true;
    QString BuildWWav = QStringLiteral("Default");
    bool BuildErrorBeep = true;
    bool BuildEDefault = true;
    QString BuildEWav = QStringLiteral("Default");
    bool RFConnectBeep = true;
    bool RFConnectDefault = true;
    QString RFConnectWav = QStringLiteral("Default");
    bool RFFilterOverflowDefault = true;
    QString RFFilterOverflowWav = QStringLiteral("Default");
    bool MessageBeep = true;
};
