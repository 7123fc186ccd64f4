#pragma once

#include <QObject>

// The system's sleep and wake-up as events of the program: logind announces both with its
// PrepareForSleep signal on the system bus. While the program listens it holds a "delay" sleep
// inhibitor, so the system waits (a few seconds at most) until the suspend has been handled and the
// devices are closed. Tests raise the events themselves.
class TPowerEvents : public QObject {
    Q_OBJECT
public:
    explicit TPowerEvents(QObject* parent = nullptr);
    ~TPowerEvents() override;

    // Subscribes to logind; false when the system bus or logind is not there (the events then come
    // only from Raise).
    bool Listen();
    bool Listening() const { return FListening; }

    // Delivers an event as the system would: start true is the suspend, false the resume.
    void Raise(bool start);

signals:
    void Suspending(bool hibernate);
    void Resumed();

private slots:
    void PrepareForSleep(bool start);

private:
    void TakeInhibitor();
    void ReleaseInhibitor();

    bool FListening = false;
    int FInhibitor = -1;
};
