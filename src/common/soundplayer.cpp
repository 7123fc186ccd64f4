#include "common/soundplayer.h"

#include "orva_modules.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

using TNewPlayer = TSoundPlayer* (*)();
using THasOutput = bool (*)();

struct TSoundModule {
    TNewPlayer NewPlayer = nullptr;
    THasOutput HasOutput = nullptr;
};

// Beside the program, where an installation puts it, or where the build made it.
const TSoundModule& SoundModule() {
    static const TSoundModule module = [] {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString places[] = {dir + QStringLiteral("/" ORVA_SOUND_MODULE_NAME),
                                  dir + QStringLiteral("/../lib/orva-ide/" ORVA_SOUND_MODULE_NAME),
                                  QStringLiteral(ORVA_SOUND_MODULE_BUILT)};
        for (const QString& file : places) {
            QLibrary library(file);
            if (!library.load())
                continue;
            TSoundModule m;
            m.NewPlayer = reinterpret_cast<TNewPlayer>(library.resolve("OrvaNewSoundPlayer"));
            m.HasOutput = reinterpret_cast<THasOutput>(library.resolve("OrvaHasAudioOutput"));
            if (m.NewPlayer && m.HasOutput)
                return m; // stays loaded for the rest of the run
            library.unload();
        }
        return TSoundModule{};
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
