#include "device/serialport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A pseudo-terminal whose far end nobody reads until the test does, so the line fills up.
class SerialLine : public ::testing::Test {
protected:
    SerialLine() {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(Master);
        unlockpt(Master);
        termios t{};
        tcgetattr(Master, &t);
        cfmakeraw(&t);
        tcsetattr(Master, TCSANOW, &t);
        Settings.Port = QString::fromLocal8Bit(ptsname(Master));
    }
    ~SerialLine() override {
        Port.Close();
        if (Master >= 0)
            ::close(Master);
    }
    // Reads the far end until n bytes came or nothing more comes for a while.
    QByteArray ReadFarEnd(qsizetype n) {
        QByteArray got;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.size() < n && std::chrono::steady_clock::now() < limit) {
            pollfd p{Master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[4096];
            const ssize_t r = ::read(Master, buf, size_t(std::min<qsizetype>(n - got.size(), sizeof buf)));
            if (r > 0)
                got.append(buf, r);
        }
        return got;
    }

    int Master = -1;
    TSerialSettings Settings;
    std::atomic<int> Errors{0};
    TSerialPort Port{[](const QByteArray&) {}, [this] { ++Errors; }};
};

} // namespace

// The line takes only part of the writes at once while the far end reads slowly; what it cannot
// take waits in the port, and the writes behind it must not overtake it when the line has room again.
TEST_F(SerialLine, WritesKeepTheirOrderWhenTheLineIsFull) {
    QString error;
    ASSERT_TRUE(Port.Open(Settings, error)) << error.toStdString();
    QByteArray sent;
    for (int i = 0; i < 400; ++i) {
        QByteArray chunk(1000, '\0');
        for (int k = 0; k < chunk.size(); ++k)
            chunk[k] = char((i * 7 + k) % 251);
        sent += chunk;
    }
    QByteArray got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the line fill first
        while (got.size() < sent.size()) {
            const QByteArray part = ReadFarEnd(std::min<qsizetype>(512, sent.size() - got.size()));
            if (part.isEmpty())
                break;
            got += part;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (qsizetype at = 0; at < sent.size(); at += 1000)
        EXPECT_TRUE(Port.Write(sent.mid(at, 1000))) << "write at " << at;
    reader.join();
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    // Once the waiting bytes are out, a request goes out whole again.
    ASSERT_TRUE(Port.Write("~request~"));
    EXPECT_EQ(ReadFarEnd(9), QByteArray("~request~"));
    EXPECT_EQ(Errors.load(), 0);
}

// A write to a port that is closed, or whose device went away, fails; a vanished device has been
// reported as an IO error by the time the write returns, so no late report overwrites what the caller
// makes of the failure.
TEST_F(SerialLine, WritesToAClosedOrVanishedPortFail) {
    QString error;
    ASSERT_TRUE(Port.Open(Settings, error)) << error.toStdString();
    Port.Close();
    EXPECT_FALSE(Port.Write("~late~"));

    ASSERT_TRUE(Port.Open(Settings, error)) << error.toStdString();
    ASSERT_TRUE(Port.Write("~a~"));
    EXPECT_EQ(ReadFarEnd(3), QByteArray("~a~"));
    ::close(Master); // the device is pulled
    Master = -1;
    EXPECT_FALSE(Port.Write("~b~"));
    EXPECT_GE(Errors.load(), 1);
    EXPECT_NE(Port.LineErrors() & 0x10, 0);
}
