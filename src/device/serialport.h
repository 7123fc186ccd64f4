#pragma once

#include "device/workerthread.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class QSerialPort;

// The port settings of a serial connection.
struct TSerialSettings {
    QString Port;
    int BaudRate = 57600;
    int DataBits = 8;
    int Parity = 0;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int StopBits = 0;    // 0 one, 1 one and a half, 2 two
    int FlowControl = 0; // 0 none, 1 hardware, 2 software
    // DTR and RTS switched off once the port is open (a device that restarts on them is left alone);
    // a port without modem lines, such as a pseudo-terminal, ignores it.
    bool ModemLinesOff = false;
};

// The serial port of the COM transport. Received bytes arrive in order on the port's own event
// thread and go to the receiver there; errors of an open port (a pulled USB-CDC kit) go to the error
// handler there, before Write returns when it is a write that failed. Open, Close and Clear may be
// called from any other thread; they run on the port's thread and wait for it. Write puts the bytes
// straight into the port's file descriptor from the calling thread, so a request costs no hop to the
// port's thread; what the line cannot take at once goes to the port's own output buffer there, and
// later writes queue behind it until it has gone out.
class TSerialPort {
public:
    using TReceiver = std::function<void(const QByteArray& bytes)>;
    using TErrorHandler = std::function<void()>;

    TSerialPort(TReceiver receiver, TErrorHandler onError);
    ~TSerialPort();

    bool Open(const TSerialSettings& settings, QString& error);
    void Close();
    bool IsOpen() const { return FOpen.load(); }
    bool Write(const QByteArray& bytes);
    void Clear();
    // The line errors of the port as bits: 0 Frame, 1 Parity, 2 Overrun, 3 Break, 4 IO, 5 Mode,
    // 6 RxOver, 7 TxFull.
    uint8_t LineErrors() const { return FLineErrors.load(); }

private:
    void ReadAll();
    // The port's thread: an error of the open port (io: a line error; gone: the device went away).
    void Failed(bool io, bool gone);
    // Forgets the descriptor before the port's thread closes it, so no write reaches a closed (or
    // reused) descriptor.
    void ForgetDescriptor();
    // The port's thread: bytes of the port's output buffer went out.
    void Written(qint64 n);

    TReceiver FReceiver;
    TErrorHandler FOnError;
    TWorkerThread FWorker{QStringLiteral("Serial port")};
    QSerialPort* FPort = nullptr;
    std::atomic<bool> FOpen{false};
    std::atomic<uint8_t> FLineErrors{0};
    std::mutex FWriteMutex; // the descriptor and the queued count; held through a direct write
    int FFd = -1;
    qint64 FQueued = 0; // bytes handed to the port's output buffer that have not gone out yet
};
