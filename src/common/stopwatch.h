#pragma once

#include <cstdint>

// Measures intervals on the program's clock (Clock().NowNs(), a nanosecond counter).
class TStopWatch {
public:
    explicit TStopWatch(bool startOnCreate = false);

    void GetTick(int64_t& count) const;
    void Start();
    void Stop();
    // Milliseconds between Start and Stop; meaningful after Stop.
    int64_t ElapsedMs() const;

    bool Running() const { return FRunning; }
    bool HighResolution() const { return FHighResolution; }

private:
    bool FRunning = false;
    int64_t FFrequency = 1000000000;
    bool FHighResolution = true;
    int64_t FStartCount = 0;
    int64_t FStopCount = 0;
};
