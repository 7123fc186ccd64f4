#include "device/serialport.h"

#include <QSerialPort>

#include <cerrno>

#include <unistd.h>

TSerialPort::TSerialPort(TReceiver receiver, TErrorHandler onError)
    : FReceiver(std::move(receiver)), FOnError(std::move(onError)) {}

TSerialPort::~TSerialPort() {
    Close();
}

bool TSerialPort::Open(const TSerialSettings& s, QString& error) {
    bool ok = false;
    ForgetDescriptor(); // an open port is closed below
    FWorker.Run([&] {
        delete FPort;
        FPort = new QSerialPort(FWorker.Context());
        FPort->setPortName(s.Port);
        if (!FPort->open(QIODevice::ReadWrite)) {
            error = FPort->errorString();
            delete FPort;
            FPort = nullptr;
            return;
        }
        static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                       QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                       QSerialPort::SpaceParity};
        static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                      QSerialPort::TwoStop};
        static const QSerialPort::FlowControl flows[] = {
            QSerialPort::NoFlowControl, QSerialPort::HardwareControl, QSerialPort::SoftwareControl};
        // A pseudo-terminal takes no line settings; the link works without them.
        FPort->setBaudRate(s.BaudRate);
        FPort->setDataBits(QSerialPort::DataBits(std::clamp(s.DataBits, 5, 8)));
        FPort->setParity(parities[std::clamp(s.Parity, 0, 4)]);
        FPort->setStopBits(stops[std::clamp(s.StopBits, 0, 2)]);
        FPort->setFlowControl(flows[std::clamp(s.FlowControl, 0, 2)]);
        if (s.ModemLinesOff) {
            FPort->setDataTerminalReady(false);
            FPort->setRequestToSend(false);
            FPort->clearError();
        }
        FLineErrors.store(0);
        {
            std::lock_guard lock(FWriteMutex);
            FFd = int(FPort->handle());
            FQueued = 0;
        }
        QObject::connect(FPort, &QSerialPort::readyRead, FWorker.Context(), [this] { ReadAll(); });
        QObject::connect(FPort, &QSerialPort::bytesWritten, FWorker.Context(),
                         [this](qint64 n) { Written(n); });
        QObject::connect(FPort, &QSerialPort::errorOccurred, FWorker.Context(),
                         [this](QSerialPort::SerialPortError e) {
                             if (e == QSerialPort::NoError)
                                 return;
                             Failed(e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                                        e == QSerialPort::WriteError,
                                    e == QSerialPort::ResourceError);
                         });
        FOpen.store(true);
        ok = true;
    });
    return ok;
}

void TSerialPort::Failed(bool io, bool gone) {
    if (io)
        FLineErrors.fetch_or(0x10);
    // Reported before the port closes: a writer that finds it closed knows the error is out.
    if (FOnError)
        FOnError();
    if (gone) {
        // The device went away: the port is closed so the next detection can reopen it.
        ForgetDescriptor();
        if (FPort)
            FPort->close();
        FOpen.store(false);
    }
}

void TSerialPort::ForgetDescriptor() {
    std::lock_guard lock(FWriteMutex);
    FFd = -1;
    FQueued = 0;
}

void TSerialPort::Close() {
    ForgetDescriptor();
    FWorker.Run([this] {
        if (FPort) {
            FPort->close();
            delete FPort;
            FPort = nullptr;
        }
        FOpen.store(false);
    });
}

bool TSerialPort::Write(const QByteArray& bytes) {
    QByteArray rest;
    int failed = 0; // the errno of a write that failed
    {
        std::lock_guard lock(FWriteMutex);
        if (FFd < 0)
            return false;
        qsizetype done = 0;
        if (FQueued == 0) {
            // The descriptor is non-blocking: a write takes what the line's buffer has room for.
            while (done < bytes.size()) {
                const ssize_t n = ::write(FFd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n > 0)
                    done += n;
                else if (n < 0 && errno == EINTR)
                    continue;
                else {
                    failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK ? errno : 0;
                    break;
                }
            }
            if (done == bytes.size())
                return true;
        }
        if (!failed) {
            // The rest waits in the port's output buffer, and so does everything written after it,
            // so the bytes keep their order.
            rest = bytes.mid(done);
            FQueued += rest.size();
        }
    }
    if (failed) {
        // Handled on the port's thread as the port's own errors are, and done when Write returns: no
        // report of it can come after the caller has moved on.
        const bool gone = failed == EIO || failed == ENXIO || failed == ENODEV;
        FWorker.Run([&] {
            if (FPort && FPort->isOpen())
                Failed(true, gone);
            else
                FLineErrors.fetch_or(0x10);
        });
        return false;
    }
    bool ok = false;
    FWorker.Run([&] {
        // The port writes its buffer when the line has room again (no write is tried now: the line
        // just said it had none).
        if (FPort && FPort->isOpen())
            ok = FPort->write(rest) == rest.size();
        if (!ok)
            Written(rest.size());
    });
    return ok;
}

void TSerialPort::Written(qint64 n) {
    std::lock_guard lock(FWriteMutex);
    FQueued = std::max<qint64>(0, FQueued - n);
}

void TSerialPort::Clear() {
    FWorker.Run([this] {
        if (FPort && FPort->isOpen()) {
            FPort->clear(); // also drops what waited in the port's output buffer
            std::lock_guard lock(FWriteMutex);
            FQueued = 0;
        }
    });
}

void TSerialPort::ReadAll() {
    if (!FPort)
        return;
    const QByteArray bytes = FPort->readAll();
    if (!bytes.isEmpty() && FReceiver)
        FReceiver(bytes);
}
