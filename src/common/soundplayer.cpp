/*
 * Reaches the audio code through two functions resolved by name from a separately loaded module.
 * The first call attempts the load, and its outcome, good or bad, is kept for the rest of the run.
 */
#include "common/soundplayer.h"

#include "common/programmodule.h"
#include "orva_modules.h"

#include <QLibrary>

namespace {

using TNewPlayer = TSoundPlayer* (*)();
using THasOutput = bool (*)();

struct TSoundModule {
    TNewPlayer NewPlayer = nullptr;
    THasOutput HasOutput = nullptr;
};

const TSoundModule& SoundModule() {
    static const TSoundModule module = [] {
        // The QLibrary object may go out of scope here: its destructor does not unload the file,
        // so the resolved pointers stay valid.
        QLibrary library;
        TSoundModule m;
        if (LoadProgramModule(library, ORVA_SOUND_MODULE_NAME, ORVA_SOUND_MODULE_BUILT,
                              {"OrvaNewSoundPlayer", "OrvaHasAudioOutput"})) {
            // The cast is unchecked, so the module's exported signatures must match these types.
            m.NewPlayer = reinterpret_cast<TNewPlayer>(library.resolve("OrvaNewSoundPlayer"));
            m.HasOutput = reinterpret_cast<THasOutput>(library.resolve("OrvaHasAudioOutput"));
        }
        return m;
    }();
    return module;
}

} // namespace

std::unique_ptr<TSoundPlayer> NewSoundPlayer() {
    const TSoundModule& m = SoundModule();
    return std::unique_ptr<TSoundPlayer>(m.NewPlayer ? m.NewPlayer() : nullptr);
}

bool HasAudioOutput() {
    const TSoundModule& m = SoundModule();
    return m.HasOutput && m.HasOutput();
}

bool SoundModuleLoaded() {
    return SoundModule().NewPlayer != nullptr;
}
