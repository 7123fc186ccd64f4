#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// A FIFO for the tests of readers and writers that must never wait on one. Should the code under
// test still open it blocking, the rescue opens the other end after a while: the blocked opening
// returns (a reader then meets the end of the data, a writer a reader that takes what fits), so
// the test fails on Rescued() instead of hanging.
class TTestFifo {
public:
    explicit TTestFifo(const QString& path, int rescueAfterMs = 3000);
    ~TTestFifo();
    TTestFifo(const TTestFifo&) = delete;
    TTestFifo& operator=(const TTestFifo&) = delete;

    const QString Path;
    bool Made() const { return FMade; }
    // True once the code under test was found waiting and the rescue opened the other end.
    bool Rescued() const;

private:
    bool FMade = false;
    mutable std::mutex FMutex;
    std::condition_variable FStop;
    bool FStopping = false;
    bool FRescued = false;
    int FReadEnd = -1; // kept open by a rescue, so a writer's data has a reader
    std::thread FWatch;
};
