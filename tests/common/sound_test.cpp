#include "common/sound.h"
#include "common/soundplayer.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

bool AudioLibrariesMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

// Taken before main, when every library the test program links is in.
const bool audioLibrariesAtStart = AudioLibrariesMapped();

} // namespace

TEST(Sound, EachEventChoosesItsSource) {
    TSound s;
    s.UploadWav = "/u.wav";
    s.DebugWav = "/d.wav";
    s.BuildEWav = "/e.wav";
    s.BuildWWav = "/w.wav";
    s.RFConnectWav = "/c.wav";
    s.RFFilterOverflowWav = "/o.wav";
    struct TCase {
        int Kind;
        bool TSound::*Default;
        const char* BuiltIn;
        const char* File;
    };
    const TCase cases[] = {
        {wUPLOAD, &TSound::UploadDefault, ":/sounds/UPLOAD.wav", "/u.wav"},
        {wDEBUG, &TSound::DebugDefault, ":/sounds/DEBUG.wav", "/d.wav"},
        {wBUILDERR, &TSound::BuildEDefault, ":/sounds/BUILDERROR.wav", "/e.wav"},
        {wBUILDWARNING, &TSound::BuildWDefault, ":/sounds/BUILDWARNING.wav", "/w.wav"},
        {wRFCONNECT, &TSound::RFConnectDefault, ":/sounds/CONNECT.wav", "/c.wav"},
        {wFILTEROVERFLOW, &TSound::RFFilterOverflowDefault, ":/sounds/OVERFLOW.wav", "/o.wav"},
    };
    for (const TCase& c : cases) {
        TSound t = s;
        EXPECT_EQ(WavSource(c.Kind, t), QString::fromLatin1(c.File)) << c.Kind;
        t.*c.Default = true;
        EXPECT_EQ(WavSource(c.Kind, t), QString::fromLatin1(c.BuiltIn)) << c.Kind;
    }
    // The message kinds sound only with MessageBeep, and only the built-in sound.
    const int messages[] = {wERROR, wWARNING, wINFORMATION, wCONFIRMATION};
    for (int kind : messages)
        EXPECT_TRUE(WavSource(kind, s).isEmpty()) << kind;
    s.MessageBeep = true;
    EXPECT_EQ(WavSource(wERROR, s), ":/sounds/ERROR.wav");
    EXPECT_EQ(WavSource(wCONFIRMATION, s), ":/sounds/CONFIRMATION.wav");
    EXPECT_TRUE(WavSource(10, s).isEmpty());
    EXPECT_TRUE(WavSource(-1, s).isEmpty());
}

TEST(Sound, BuiltInSoundsAreWaveResources) {
    for (const char* name : {"upload", "Debug", "BUILDERROR", "BuildWarning", "Connect", "Overflow", "Error",
                             "Warning", "Information", "Confirmation"}) {
        const QString path = BuiltInSoundPath(QLatin1String(name));
        ASSERT_FALSE(path.isEmpty()) << name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray head = f.read(12);
        EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE") << name;
    }
    EXPECT_TRUE(BuiltInSoundPath("Beep").isEmpty());
}

// Playing never reports anything, whether the sound exists, the file is missing or no audio
// device is present.
TEST(Sound, PlayingIsSilentOnFailure) {
    TMessageRecorder recorder;
    TSound s;
    s.UploadDefault = true;
    s.RFConnectWav = "/nonexistent/connect.wav";
    s.MessageBeep = true;
    PlayWav(wUPLOAD, s);
    PlayWav(wRFCONNECT, s);
    PlayWav(wERROR, s);
    PlayWav(wINFORMATION, s); // replaces the one still playing
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(recorder.Messages.empty());
}

// The audio libraries are a module of their own: out of the program until a sound is wanted, found
// and loaded then.
TEST(Sound, TheAudioLibrariesLoadAtTheFirstSound) {
    EXPECT_FALSE(audioLibrariesAtStart);
    EXPECT_TRUE(SoundModuleLoaded());
    EXPECT_TRUE(AudioLibrariesMapped());
    EXPECT_NE(NewSoundPlayer(), nullptr);
}
