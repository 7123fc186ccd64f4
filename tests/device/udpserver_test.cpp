#include "device/udpserver.h"
#include "platform/wakeup.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A plain socket on the loopback that sends datagrams to the server.
class TPeer {
public:
    TPeer() {
        FFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~TPeer() { ::close(FFd); }
    void Send(quint16 port, const QByteArray& d) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ::sendto(FFd, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

private:
    int FFd = -1;
};

struct TArrival {
    QByteArray Data;
    QHostAddress Sender;
    std::thread::id Thread;
};

// The server as a transport uses it: what it receives is kept and signals the wake-up waits sleep on.
class UdpServerTest : public ::testing::Test {
protected:
    UdpServerTest()
        : Server([this](const QByteArray& d, const QHostAddress& from) {
              // Datagrams are handed on one at a time, whichever thread reads them.
              EXPECT_FALSE(Inside.exchange(true));
              {
                  std::lock_guard lock(Mutex);
                  Arrivals.push_back({d, from, std::this_thread::get_id()});
              }
              Inside.store(false);
              Wake.Notify();
          }) {
        Wake.SetSource(&Server);
        QString error;
        EXPECT_TRUE(Server.Bind(QHostAddress(QHostAddress::LocalHost), 0, error)) << error.toStdString();
        Port = Server.LocalPort();
    }
    ~UdpServerTest() override { Wake.SetSource(nullptr); }

    size_t Count() {
        std::lock_guard lock(Mutex);
        return Arrivals.size();
    }
    TArrival At(size_t i) {
        std::lock_guard lock(Mutex);
        return Arrivals.at(i);
    }
    bool WaitForCount(size_t n, int ms = 60000) {
        return Wake.WaitFor(ms, [&] { return Count() >= n; });
    }

    std::atomic<bool> Inside{false};
    std::mutex Mutex;
    std::vector<TArrival> Arrivals;
    TWakeUp Wake;
    TUdpServer Server;
    quint16 Port = 0;
    TPeer Peer;
};

} // namespace

// A command waiting for its answer reads it on its own thread; a datagram that comes while nobody
// waits, or after a wait has ended, is read by the listener and is not lost.
TEST_F(UdpServerTest, TheWaitingThreadReadsItsAnswerAndTheListenerTheRest) {
    ASSERT_NE(Port, 0);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Peer.Send(Port, "answer");
    });
    ASSERT_TRUE(WaitForCount(1));
    late.join();
    EXPECT_EQ(At(0).Data, QByteArray("answer"));
    EXPECT_EQ(At(0).Sender, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(At(0).Thread, std::this_thread::get_id());

    Peer.Send(Port, "unasked");
    QElapsedTimer timer;
    timer.start();
    while (Count() < 2 && timer.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Count(), 2u);
    EXPECT_EQ(At(1).Data, QByteArray("unasked"));
    EXPECT_NE(At(1).Thread, std::this_thread::get_id());
}

// Datagrams that keep coming while a thread starts and ends short waits, and now and then does not
// wait for longer than the listener takes to look again (the listener reads meanwhile), all arrive,
// in order, each handed on alone.
TEST_F(UdpServerTest, HandOversBetweenWaitsLoseNothing) {
    constexpr int n = 300;
    std::thread sender([&] {
        for (int i = 0; i < n; ++i) {
            Peer.Send(Port, QByteArray::number(i));
            if (i % 3 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; Count() < size_t(n) && round < 1000; ++round) {
        Wake.WaitFor(2, [] { return false; });
        if (round % 20 == 19)
            std::this_thread::sleep_for(std::chrono::milliseconds(TUdpServer::ListenerLookMs + 20));
    }
    sender.join();
    ASSERT_TRUE(WaitForCount(n));
    bool both = false;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(At(size_t(i)).Data, QByteArray::number(i));
        both = both || At(size_t(i)).Thread != At(0).Thread;
    }
    EXPECT_TRUE(both) << "the waiting thread and the listener should both have read";
}

// Unbinding ends a wait in another thread at once (it sleeps out its time without the socket), the
// port can be bound again, and a send on no binding fails with its reason.
TEST_F(UdpServerTest, UnbindEndsReadingWaitsAndFreesThePort) {
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        Wake.WaitFor(300, [] { return false; });
        waited.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QElapsedTimer timer;
    timer.start();
    Server.Unbind();
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_FALSE(Server.Bound());
    QString error;
    EXPECT_FALSE(Server.Send("x", QHostAddress(QHostAddress::LocalHost), Port, error));
    EXPECT_EQ(error, QStringLiteral("Socket is not bound"));
    waiter.join();
    EXPECT_TRUE(waited.load());

    ASSERT_TRUE(Server.Bind(QHostAddress(QHostAddress::LocalHost), Port, error)) << error.toStdString();
    EXPECT_EQ(Server.LocalPort(), Port);
    Peer.Send(Port, "again");
    ASSERT_TRUE(WaitForCount(1));
    EXPECT_EQ(At(0).Data, QByteArray("again"));

    // Another socket's port is taken: the failure is named.
    TUdpServer other([](const QByteArray&, const QHostAddress&) {});
    EXPECT_FALSE(other.Bind(QHostAddress(QHostAddress::LocalHost), Port, error));
    EXPECT_FALSE(error.isEmpty());
}
