#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class TSerialPort;

// What a USB device in a CDC mode says of itself: "<I:" type "#" version "#" ID CR.
struct TCDCIdentity {
    QString Type;
    QString Version; // without a leading "0"
    QString ID;
};
// False when the reply holds no identification.
bool ParseCDCIdentity(const QByteArray& reply, TCDCIdentity& identity);

// The exchange with a USB device in a CDC mode over its serial port (9600 Bd, 8 data bits, no parity,
// one stop bit, no flow control): finding out what it is and sending it back to the custom USB
// class. Waits serve the program's events through pump.
class TCDCExchange {
public:
    enum TResult { Done, NoAnswer, PortError };

    explicit TCDCExchange(std::function<void()> pump);
    ~TCDCExchange();

    // Wakes the device with "***" (it restarts after announcing itself and is given 8 s), then asks
    // ">I". showWait runs with true while the port is probed and false before ">I" is sent.
    TResult Identify(const QString& port, TCDCIdentity& identity, const std::function<void(bool)>& showWait);
    // Sends ">U"; Done when the device confirmed with "OK".
    TResult Switch(const QString& port);

private:
    bool Open(const QString& port);
    void Close();
    bool Write(const QByteArray& bytes);
    QByteArray Read(int max);
    void Clear();
    // The port reported an error since the last look (the device went away or failed).
    bool Failed();
    void Wait(int ms);
    QByteArray Collect(int waitMs, int reads);

    std::function<void()> FPump;
    std::unique_ptr<TSerialPort> FPort;
    std::mutex FMutex;
    QByteArray FIn;
    bool FError = false;
};
