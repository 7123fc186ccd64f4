#include "device/serialport.h"

#include <QSerialPort>

TSerialPort::TSerialPort(TReceiver receiver, TErrorHandler onError)
    : FReceiver(std::move(receiver)), FOnError(std::move(onError)) {}

TSerialPort::~TSerialPort() {
    Close();
}

bool TSerialPort::Open(const TSerialSettings& s, QString& error) {
    bool ok = false;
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
        FLineErrors.store(0);
        QObject::connect(FPort, &QSerialPort::readyRead, FWorker.Context(), [this] { ReadAll(); });
        QObject::connect(FPort, &QSerialPort::errorOccurred, FWorker.Context(),
                         [this](QSerialPort::SerialPortError e) {
                             if (e == QSerialPort::NoError)
                                 return;
                             uint8_t bits = FLineErrors.load();
                             if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                                 e == QSerialPort::WriteError)
                                 bits |= 0x10; // IO
                             FLineErrors.store(bits);
                             if (e == QSerialPort::ResourceError) {
                                 // The device went away: the port is closed so the next detection can reopen
                                 // it.
                                 FPort->close();
                                 FOpen.store(false);
                             }
                             if (FOnError)
                                 FOnError();
                         });
        FOpen.store(true);
        ok = true;
    });
    return ok;
}

void TSerialPort::Close() {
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
    bool ok = false;
    FWorker.Run([&] {
        if (!FPort || !FPort->isOpen())
            return;
        ok = FPort->write(bytes) == bytes.size();
        FPort->flush();
    });
    return ok;
}

void TSerialPort::Clear() {
    FWorker.Run([this] {
        if (FPort && FPort->isOpen())
            FPort->clear();
    });
}

void TSerialPort::ReadAll() {
    if (!FPort)
        return;
    const QByteArray bytes = FPort->readAll();
    if (!bytes.isEmpty() && FReceiver)
        FReceiver(bytes);
}
