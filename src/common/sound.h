#pragma once

#include <QString>

// Events that may sound.
enum TWavType {
    wUPLOAD,
    wDEBUG,
    wBUILDERR,
    wBUILDWARNING,
    wERROR,
    wWARNING,
    wINFORMATION,
    wCONFIRMATION,
    wRFCONNECT,
    wFILTEROVERFLOW
};

// The user's sound choices (part of the settings): a ...Beep field switches the event's sound on
// (its callers check it), a ...Default field chooses the built-in sound over the ...Wav file.
struct TSound {
    bool UploadBeep = false;
    bool UploadDefault = false;
    QString UploadWav;
    bool DebugBeep = false;
    bool DebugDefault = false;
    QString DebugWav;
    bool BuildWarningBeep = false;
    bool BuildWDefault = false;
    QString BuildWWav;
    bool BuildErrorBeep = false;
    bool BuildEDefault = false;
    QString BuildEWav;
    bool RFConnectBeep = false;
    bool RFConnectDefault = false;
    QString RFConnectWav;
    bool RFFilterOverflowDefault = false;
    QString RFFilterOverflowWav;
    bool MessageBeep = false;
};

// What an event plays under the given choices: a built-in sound (a resource path), the user's
// WAV file, or nothing (empty).
QString WavSource(int Kind, const TSound& Sound);

// The resource path of a built-in sound by its name ("Upload", "BuildError", ...; any letter
// case); empty for an unknown name.
QString BuiltInSoundPath(const QString& name);

// Starts the event's sound and returns at once; a later sound replaces one still playing. A sound
// that cannot be played (missing file, no audio device) stays silent.
void PlayWav(int Kind, const TSound& Sound);

// Plays a built-in sound (by name, as BuiltInSoundPath takes it) over and over for `ms` milliseconds
// and stops it then, unless another sound has replaced it meanwhile; a sound to try out, not an
// event's.
void PlayBuiltInFor(const QString& name, int ms);

// Whether a sound started by PlayBuiltInFor is still within its time.
bool TimedSoundPlaying();
