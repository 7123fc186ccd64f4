#include "common/stopwatch.h"

#include "platform/clock.h"

TStopWatch::TStopWatch(bool startOnCreate) {
    if (startOnCreate)
        Start();
}

void TStopWatch::GetTick(int64_t& count) const {
    count = Clock().NowNs();
}

void TStopWatch::Start() {
    GetTick(FStartCount);
    FRunning = true;
}

void TStopWatch::Stop() {
    GetTick(FStopCount);
    FRunning = false;
}

int64_t TStopWatch::ElapsedMs() const {
    // 128-bit product: counts x 1000 overflows 64 bits after about 106 days of nanoseconds.
    return static_cast<int64_t>(static_cast<__int128>(FStopCount - FStartCount) * 1000 / FFrequency);
}
