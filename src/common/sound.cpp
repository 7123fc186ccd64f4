/*
 * Turns events and built-in sound names into a source and plays it on one shared player that is
 * created on first use. PlayWav plays an event's sound once, while PlayBuiltInFor loops a sound
 * and stops it by timer. Both advance the same serial number, which is how a pending timer learns
 * that its sound has been replaced.
 */
#include "common/sound.h"

#include "common/soundplayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

// Stays outside the namespaces because Q_INIT_RESOURCE declares an external function and cannot be
// used inside one.
static void InitSoundResources() {
    Q_INIT_RESOURCE(sounds);
}

namespace {

// One player for the program, so a new sound replaces the one still playing. It goes with the
// application object, before the audio back end it uses is torn down.
TSoundPlayer* programPlayer = nullptr;
// Counts the sounds started, so that the end of a timed sound stops only that sound.
unsigned soundSerial = 0;
bool timedSoundPlaying = false;

void DropProgramPlayer() {
    delete programPlayer;
    programPlayer = nullptr;
}

// Creates the player on demand. The clean-up routine is registered only together with a new
// player, and a null result is passed on, so callers must check it.
TSoundPlayer* ProgramPlayer() {
    if (!programPlayer) {
        programPlayer = NewSoundPlayer().release();
        if (programPlayer)
            qAddPostRoutine(DropProgramPlayer);
    }
    return programPlayer;
}

} // namespace

QString BuiltInSoundPath(const QString& name) {
    static const char* const names[] = {"UPLOAD",   "DEBUG", "BUILDERROR", "BUILDWARNING", "CONNECT",
                                        "OVERFLOW", "ERROR", "WARNING",    "INFORMATION",  "CONFIRMATION"};
    const QString upper = name.toUpper();
    for (const char* n : names)
        if (upper == QLatin1String(n)) {
            // The static's initialiser runs once, at the first known name, so the resources are
            // registered before a path into them is handed out. "Upload" gives
            // ":/sounds/UPLOAD.wav".
            static const bool initialised = (InitSoundResources(), true);
            Q_UNUSED(initialised);
            return QStringLiteral(":/sounds/%1.wav").arg(upper);
        }
    return {};
}

QString WavSource(int Kind, const TSound& s) {
    auto choose = [](bool builtIn, const char* name, const QString& file) {
        return builtIn ? BuiltInSoundPath(QLatin1String(name)) : file;
    };
    switch (Kind) {
    case wUPLOAD:
        return choose(s.UploadDefault, "Upload", s.UploadWav);
    case wDEBUG:
        return choose(s.DebugDefault, "Debug", s.DebugWav);
    case wBUILDERR:
        return choose(s.BuildEDefault, "BuildError", s.BuildEWav);
    case wBUILDWARNING:
        return choose(s.BuildWDefault, "BuildWarning", s.BuildWWav);
    case wRFCONNECT:
        return choose(s.RFConnectDefault, "Connect", s.RFConnectWav);
    case wFILTEROVERFLOW:
        return choose(s.RFFilterOverflowDefault, "Overflow", s.RFFilterOverflowWav);
    // The four message kinds have no file of the user's own: MessageBeep alone decides between the
    // built-in sound and silence.
    case wERROR:
        return s.MessageBeep ? BuiltInSoundPath(QStringLiteral("Error")) : QString();
    case wWARNING:
        return s.MessageBeep ? BuiltInSoundPath(QStringLiteral("Warning")) : QString();
    case wINFORMATION:
        return s.MessageBeep ? BuiltInSoundPath(QStringLiteral("Information")) : QString();
    case wCONFIRMATION:
        return s.MessageBeep ? BuiltInSoundPath(QStringLiteral("Confirmation")) : QString();
    default:
        return {};
    }
}

void PlayWav(int Kind, const TSound& Sound) {
    const QString source = WavSource(Kind, Sound);
    // Returning before the serial changes lets a sound already playing, and its timer, carry on
    // undisturbed.
    if (source.isEmpty() || !QFile::exists(source))
        return;
    ++soundSerial;
    timedSoundPlaying = false;
    if (TSoundPlayer* player = ProgramPlayer())
        player->Play(source, 1);
}

void PlayBuiltInFor(const QString& name, int ms) {
    const QString source = BuiltInSoundPath(name);
    if (source.isEmpty())
        return;
    const unsigned serial = ++soundSerial;
    timedSoundPlaying = true;
    if (TSoundPlayer* player = ProgramPlayer())
        player->Play(source, 0); // until stopped
    // If this sound got serial 5 and another has since made it 6, the timer does nothing. It looks
    // at programPlayer directly, since stopping is no reason to create a player.
    QTimer::singleShot(ms, QCoreApplication::instance(), [serial] {
        if (serial != soundSerial)
            return;
        timedSoundPlaying = false;
        if (programPlayer)
            programPlayer->Stop();
    });
}

bool TimedSoundPlaying() {
    return timedSoundPlaying;
}
