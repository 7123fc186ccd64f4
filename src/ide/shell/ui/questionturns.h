#pragma once

#include <QObject>

#include <deque>
#include <functional>

// The questions the program asks of its own accord (the project's compiler path, a newer firmware
// for the connected device, the virtual-machine warning): during the start each waits until the
// main window is on the screen, and each waits for the answer to the one before it, so that none
// shows on an empty screen or hides behind another.
class TQuestionTurns : public QObject {
public:
    explicit TQuestionTurns(QObject* parent) : QObject(parent) {}

    // Asks now, or once the window is up and the questions before it are answered.
    void Ask(std::function<void()> ask);
    // The window's start has begun: the questions wait until Release.
    void Hold() { FHeld = true; }
    // The window is on the screen: the waiting questions are asked in turn.
    void Release();

private:
    void AskWaiting();

    bool FHeld = false;
    bool FAsking = false;
    std::deque<std::function<void()>> FWaiting;
};
