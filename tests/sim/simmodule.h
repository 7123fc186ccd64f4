#pragma once

#include "sim/simmemories.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// A transceiver module on the programmer's SPI bus, as the protocol describes it: the status byte it
// clocks out, the data it announces (0x40 + n), the frames it takes, and the restarts into and out
// of programming mode with their timing. Time is read from Clock(), so tests run on the virtual
// clock. Thread-safe.
class SimModule {
public:
    enum class Mode {
        Absent,
        Communication,
        CommunicationSlow,
        Programming,
        Debug,
        Boot,
        PluginReady,
        UserStop
    };

    struct Timing {
        int EnterProgMs = 500; // restart into programming mode after 0x02 0xE6 0xB9
        int ResetMs = 300;     // restart after 0x02 0x8B 0xD4
        int LeaveProgMs = 300; // restart after the end-of-programming frame
        int AppBusyMs = 2;     // the application takes a written frame out of the buffer
        int WriteBusyMs = 0;   // a programming-mode write keeps the module busy
        // Writes into the memories keep the module busy (status 0x3F) this long.
        int FlashWriteMs = 4; // one Flash frame (up to 32 words)
        // The module takes EEPROM bytes into a write buffer at once; only bytes beyond it keep it busy.
        int EepromBufferBytes = 16;
        int EepromByteWriteMs = 3; // per internal EEPROM byte beyond the buffer
        int ExtEepromWriteMs = 5;  // one external EEPROM page
    };

    // One frame the module received in full.
    struct Frame {
        uint8_t Cmd = 0;
        uint8_t PType = 0;
        QByteArray Data; // what the master sent
        bool CrcmOk = false;
        bool Write() const { return PType & 0x80; }
    };

    // Handles a frame with a correct CRCM; returns true when it took the frame.
    using FrameHandler = std::function<bool(SimModule&, const Frame&)>;

    SimModule();

    Mode GetMode() const;
    void SetMode(Mode mode);
    Timing GetTiming() const;
    void SetTiming(const Timing& timing);

    // The byte the module clocks out between frames, now.
    uint8_t Status() const;

    // Data waiting in the module's output buffer (at most 64 bytes), announced by the status.
    void QueueData(const QByteArray& data);
    // Data the module will offer from a time of Clock() on (ms), in order, each once the one before
    // has been read.
    void QueueDataAt(int64_t atMs, const QByteArray& data);
    int OutboxSize() const;
    // Drops the data of the outbox (not yet offered) that match.
    void DropQueuedData(const std::function<bool(const QByteArray&)>& match);
    QByteArray PendingData() const;

    // Identification in programming mode: the request 0xF5 announces reply (8 bytes for a plain
    // module, 10 for the standard RF programmer, 32 for the service tool); a further 0xF5 read
    // without announced data gets the 16 bytes of the extended identification (zeros from an RF
    // programmer Lite). An empty reply leaves the request unanswered.
    void SetIdentification(const QByteArray& reply, const QByteArray& extended = QByteArray(16, '\0'));
    QByteArray Identification() const;
    // An OS change image: once the module has taken the plug-in frame for this Flash word address,
    // its next restart (the end of programming mode) runs the new OS, and it identifies itself
    // with the new identification from then on.
    void PlanOSChange(int wordAddress, const QByteArray& reply, const QByteArray& extended);
    // Writes 32 bytes of internal EEPROM from address (what the read request 0xF2 announces).
    void SetArea(uint8_t address, const QByteArray& bytes);

    // The memories. In programming mode the module takes: 0xF6 writes (word address, words) into
    // Flash, at word address 0x0900 into the security record, below 0x0800 into the external
    // EEPROM (byte offset or block number by series); a MID change record written to the security
    // record gives the module its new MID (in the identification from then on) when the record is
    // meant for the module's present MID; 0xF3 writes (target, count, bytes) into the
    // internal EEPROM or the password slots; 0xF9 plug-in frames (word address, words) into Flash.
    // The read requests 0xFC (word address: one XOR byte per word for 32 words), 0xF6 (external
    // EEPROM read-back address) and 0xF2 (EEPROM address: 32 bytes) announce their answer.
    SimMemories Memories() const;
    void EditMemories(const std::function<void(SimMemories&)>& edit);
    // Time the module spent busy writing since it was made, in ms.
    int64_t BusyMsTotal() const;

    // Debug mode (status 0x82, a stop at a breakpoint): the module's RAM (13 banks of 0x80 bytes;
    // linear address 0x2000 + n is bank n / 80, offset 0x20 + n % 80) and where its COM buffer lies.
    // Requests 0xF1 (RAM), 0xF2 (EEPROM) and 0xF5 (identification) announce their data, which the
    // next frame clocks out; a read frame 0xF0 at the stop clocks out the COM buffer; 0xF7 writes
    // the INFO data back and a 0xF0 write of the COM buffer lets the module run on.
    void SetDebugRam(const QByteArray& ram, uint16_t comAddress);
    QByteArray DebugRam() const;
    static int DebugRamIndex(int address);
    // The INFO bytes and COM buffer written back when the module was let run on.
    QByteArray SkippedInfo() const;
    QByteArray SkippedCom() const;

    // An application built for debugging runs in the module: from each start (the end of
    // programming mode, a reset) it goes through its Flash from AppStartWord on and stops at every
    // call of the OS's debug routine (the word CALL DebugEntry, 0x2000 | address), in Flash order and
    // round again after the last, as a loop does. At a stop the OS keeps the call's address + 1 and
    // the breakpoint number (the literal that MOVLW loaded into W just before the call) in RAM
    // (bank 7 at 0x6C and 0x7C; the older OS keeps only the number, at 0x78), and the module stands
    // in debug mode with the RAM of SetDebugRam until it is let run on; it reaches the next stop
    // RunMs after a start or a stop.
    struct DebugRun {
        int AppStartWord = 0x3A00;
        uint16_t DebugEntry = 0x0100;
        int RunMs = 300;
        bool OlderOS = false;
    };
    void SetDebugRun(const DebugRun& run);
    // The stops the application makes since it was last started.
    int DebugStops() const;

    // SPI error: status 0xA1 until the master sends 0xF4.
    void RaiseSpiError();
    // The next k status polls read "buffer full".
    void SetBusyPolls(int k);

    std::vector<Frame> ReceivedFrames() const;
    void ClearReceivedFrames();
    // Adds or replaces the handling of one SPI command (identification, memories...).
    void SetFrameHandler(uint8_t cmd, FrameHandler handler);
    // The same for a frame received in debug mode (before the built-in debug requests).
    void SetDebugFrameHandler(uint8_t cmd, FrameHandler handler);

    // Events from the programmer.
    void EnterProgrammingRequest();
    void ResetRequest();
    // Restarts into the given mode after ms (status 0x00 meanwhile).
    void Restart(Mode mode, int ms);
    void MarkBusy(int ms);

    // Plugging and pulling the module at given times of Clock(), in ms: pulled it is Absent (no
    // answer at all), plugged it starts in communication mode.
    void PlanPresence(int64_t atMs, bool present);
    // Runs an action (a user at the keyboard, say) once Clock() has reached atMs and the module is
    // next looked at.
    void PlanAt(int64_t atMs, std::function<void(SimModule&)> action);
    // The next read-back the module announces (Flash, EEPROM, external EEPROM) carries one wrong
    // byte, as from a cell that did not take the write.
    void CorruptNextReadBack();

    // The SPI side, used by the byte engine.
    void OnStatusPoll();
    void OnErrorRecovery();
    QByteArray ReadForFrame(uint8_t cmd, int n);
    // What a write frame clocks out: zeros, or in debug mode the data announced before.
    QByteArray ReadForWriteFrame(int n);
    void OnFrame(const Frame& frame);

private:
    bool WriteEepromFrame(const Frame& f);
    bool FlashOrExtEepromFrame(const Frame& f);
    bool PluginFrame(const Frame& f);
    void TakeMIDChangeLocked(const QByteArray& record);
    uint8_t StatusLocked() const;
    bool RestartingLocked() const;
    void SettleLocked();
    void ApplyPlanLocked();
    void SetPresentLocked(bool present);
    // The announced read-back, with a corrupted byte when one was asked for.
    void QueueReadBackLocked(QByteArray data);

    mutable std::recursive_mutex FMutex;
    Mode FMode = Mode::Communication;
    Mode FModeAfterRestart = Mode::Communication;
    Timing FTiming;
    int64_t FRestartUntilNs = 0;
    int64_t FBusyUntilNs = 0;
    bool FLastCrcmOk = true;
    bool FSpiError = false;
    int FBusyPolls = 0;
    QByteArray FPending;
    std::vector<Frame> FFrames;
    std::map<uint8_t, FrameHandler> FHandlers;
    std::map<uint8_t, FrameHandler> FDebugHandlers;
    QByteArray FIdentification;
    QByteArray FExtendedIdentification;
    struct TOSChange {
        int WordAddress;
        QByteArray Reply, Extended;
    };
    std::vector<TOSChange> FOSChanges;
    std::vector<TOSChange> FOSChangeTaken; // runs at the next restart
    SimMemories FMemories;
    int64_t FBusyMsTotal = 0;
    std::vector<std::pair<int64_t, std::function<void(SimModule&)>>> FPlan; // (ns, action), in time order
    std::vector<std::pair<int64_t, QByteArray>> FOutbox;                    // (ns, data), in time order
    int FCorruptReadBacks = 0;
    QByteArray FDebugRam;
    uint16_t FComAddress = 0;
    bool FDebugReadDone = false;
    QByteArray FSkippedInfo, FSkippedCom;
    bool DebugFrameLocked(const Frame& f);
    // The debug run: the stops of the application in Flash (word address, number), the next one and
    // when it comes.
    void StartApplicationLocked();
    void RunOnLocked();
    void StopAtBreakpointLocked();
    bool FDebugRunOn = false;
    DebugRun FDebugRun;
    std::vector<std::pair<int, uint8_t>> FRunStops;
    size_t FNextStop = 0;
    int64_t FNextStopNs = 0;
    int FStops = 0;
};
