#pragma once

#include <QString>

#include <functional>
#include <memory>

// A player of one sound at a time. The audio libraries behind it are large and slow to load, and
// most sessions never sound, so they live in a module of their own that is loaded when a sound is
// first wanted; the program itself does not link them.
class TSoundPlayer {
public:
    virtual ~TSoundPlayer() = default;
    // Plays a built-in sound (a ":/" resource path) or a WAV file, `loops` times (0: until stopped),
    // replacing what is playing. OnEnd follows once the sound has ended or could not be played.
    virtual void Play(const QString& source, int loops) = 0;
    virtual void Stop() = 0;

    std::function<void()> OnEnd;
};

// A new player; null when the audio module cannot be loaded (sounds then stay silent).
std::unique_ptr<TSoundPlayer> NewSoundPlayer();

// Whether the machine has an audio output; false too when the audio module cannot be loaded.
bool HasAudioOutput();

// Whether the audio module was found and loaded (it is loaded by the first of the calls above).
bool SoundModuleLoaded();
