// The audio module: the program's sound player over Qt Multimedia, loaded at the first sound.
#include "common/soundplayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {

class TEffectPlayer : public TSoundPlayer {
public:
    TEffectPlayer() {
        QObject::connect(&FEffect, &QSoundEffect::statusChanged, &FEffect, [this] {
            if (FEffect.status() == QSoundEffect::Error)
                End();
            else if (FEffect.status() == QSoundEffect::Ready && FWanted && !FEffect.isPlaying())
                FEffect.play();
        });
        QObject::connect(&FEffect, &QSoundEffect::playingChanged, &FEffect, [this] {
            if (FEffect.isPlaying())
                FStarted = true;
            else if (FStarted)
                End();
        });
    }

    void Play(const QString& source, int loops) override {
        FEffect.stop();
        FWanted = true;
        FStarted = false;
        FEffect.setLoopCount(loops <= 0 ? int(QSoundEffect::Infinite) : loops);
        const QUrl url = source.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + source)
                                                             : QUrl::fromLocalFile(source);
        FEffect.setSource(url); // the same source is not read again
        if (FEffect.status() == QSoundEffect::Ready)
            FEffect.play(); // otherwise it plays once read
    }

    void Stop() override {
        FWanted = false;
        FStarted = false;
        FEffect.stop();
    }

private:
    void End() {
        FWanted = false;
        FStarted = false;
        if (OnEnd)
            OnEnd();
    }

    QSoundEffect FEffect;
    bool FWanted = false;
    bool FStarted = false;
};

// The audio back end complains on its own when there is no sound server; a failed sound is silent.
void DropAudioMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" Q_DECL_EXPORT TSoundPlayer* OrvaNewSoundPlayer() {
    return new TEffectPlayer;
}

// Asked anew each time: an audio device may come or go while the program runs.
extern "C" Q_DECL_EXPORT bool OrvaHasAudioOutput() {
    const QtMessageHandler old = qInstallMessageHandler(DropAudioMessage);
    const bool any = !QMediaDevices::audioOutputs().isEmpty();
    qInstallMessageHandler(old);
    return any;
}
