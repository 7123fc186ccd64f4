#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <cstdint>

enum THitCountMode : uint8_t { hitAlways, hitEqual, hitMultiple, hitGreater };
enum TTypeBreakIndex : uint8_t { undefined, defined, variable };

// One breakpoint that the module's application reports.
struct TBreakpoint {
    int32_t ID = 0;
    QString Name;
    int32_t Address = 0;
    int32_t CLineNum = 0;
    int32_t ALineNum = 0;
    int32_t LLineNum = 0;
    bool AutoSkip = false;
    bool ReadData = false;
    THitCountMode HitCountMode = hitAlways;
    uint32_t HitCount = 0;
    uint32_t PassCount = 0;
    QString Source;
    bool Enable = false;
    TTypeBreakIndex TypeBreakIndex = undefined;
    uint8_t Number = 0; // the tag of a numeric breakpoint (TypeBreakIndex defined)
    QString NumberS;    // the tag of a text breakpoint (TypeBreakIndex variable), at most 50 characters
};

// One row of the breakpoint trace.
struct TTraceBreakpoint {
    QDateTime Time;
    double DeltaTime = 0;
    int32_t Breakpoint = 0;
    uint32_t PassCount = 0;
    int32_t DataWatch = 0;
};

// What a breakpoint keeps across a rebuild.
struct TBackBreakpoint {
    int32_t ID = 0;
    QString Name;
    bool AutoSkip = false;
    bool ReadData = false;
    THitCountMode HitCountMode = hitAlways;
    uint32_t HitCount = 0;
    bool Enable = false;
};

struct TBackBreakpoints {
    QString VarFile;
    QString SourceFile;
    QMap<int32_t, TBackBreakpoint> Breakpoints;
};
