#pragma once

#include "device/devicetypes.h"
#include "device/krotransportrequest.h"
#include "device/serialport.h"
#include "state/transportlists.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class TLogTerminalTable;
class TProgModeHost;
class TTransportHost;
enum TTerminalMode : uint8_t;

enum TStatusCOM : uint8_t {
    COM_NO,
    COM_NORESPONSE,
    COM_READY,
    COM_DATA_READ_OK,
    COM_DATA_WRITE_OK,
    COM_NOTACCESSIBLE,
    COM_DATA_READ_CHECKSUM,
    COM_DATA_WRITE_CHECKSUM,
    COM_DATA_WRITE_BUSY,
    COM_ERROR,
    COM_NOT_PROG_MODE,
    COM_KRO_CRC_ERROR,
    COM_KRO_FRAME_ERROR,
    COM_KRO_ERROR,
    COM_KRO_NORESPONSE,
};


// The reply kinds a text command waits for.
enum TCOMReply : uint8_t { rS, rB, rI, rIT, rR, rRT, rDS, rPE, rPT, rPM, rCount };

// The transport to modules behind a serial port: a USB-CDC programmer kit speaking text commands,
// or a module or gateway sending HDLC-framed protocol packets or raw bytes. Received characters are
// parsed on the port's event thread into replies, packets and terminal-log records; commands write
// from their own thread and sleep until the receive handler signals a reply (or their time is up).
class TCOM {
public:
    TCOM(TTransportLists& lists, TTransportHost* host = nullptr);
    ~TCOM();
    TCOM(const TCOM&) = delete;
    TCOM& operator=(const TCOM&) = delete;

    QMap<int32_t, TCOMDeviceInfo>& COMInfo() { return FLists.COMInfo; }
    void SetTerminalLog(TLogTerminalTable* table) { FTable = table; }
    // Port names beyond the system's serial ports and those the settings add (pseudo-terminals); a
    // name counts while its device file exists.
    void SetExtraPorts(const QStringList& names);

    // The current connection, copied in before Open.
    TSerialSettings Settings;
    TCOMProtocol Protocol = pNone;
    std::atomic<bool> Upload{false};

    // Port enumeration and detection (user-interface thread).
    QStringList EnumComPorts() const;
    bool DetectCOM(const QString& port) const;
    void DetectCOMAll();

    bool Open();
    void Close();
    void Reopen();
    bool Connected() const { return FActive.load() && FPort->IsOpen(); }
    bool Active() const { return FActive.load(); }

    bool Add();
    void SetDefaultParameters(int32_t key);
    bool Update(int32_t key);
    void Indicate(int32_t key);
    bool Reset(int32_t key);
    bool Occupied() const { return FOccupied; }

    // Text commands (device thread).
    bool Blink();
    bool ModuleReset();
    bool Check();
    bool ProgMode();
    bool EndProgMode();
    bool GetTRInfo();
    bool Write(const uint8_t* data, int n);
    // One protocol request and its wait (see TKROTransportRequest); data receives the response.
    bool WriteKRO(QByteArray& data, uint8_t S, uint8_t M, bool noTimeout, bool shortWait, int base, bool N);

    // Programming over ">PM" (user-interface thread, by synchronised call); results in ResultLoad.
    void LoadApp(TProgModeHost& host);
    void LoadPlugin(TProgModeHost& host);
    void LoadEEP(TProgModeHost& host);
    void LoadEEEP(TProgModeHost& host);
    void UploadConfig(TProgModeHost& host);
    void DownloadConfig(TProgModeHost& host);
    void GetEEINITPHY(TProgModeHost& host);
    void SetAccessPWD(TProgModeHost& host);
    void SetUserPWD(TProgModeHost& host);
    bool BreakOn() const { return FBreakOn.load(); }
    void SetBreakOn(bool v) {
        FBreakRequest.store(false);
        FBreakOn.store(v);
    }
    void BreakUpload() {
        FBreakRequest.store(FBreakOn.load());
        FBreakOn.store(false);
    }
    // Where else a user's break comes from (the device thread's break flag, taken when it is set);
    // a packet's wait looks at it as it looks at BreakUpload's, so no packet follows the break.
    void SetBreakSource(std::function<bool()> take) { FBreakSource = std::move(take); }

    TStatusCOM Status() const { return FStatus.load(); }
    void SetStatus(TStatusCOM s) { FStatus.store(s); }
    QString StatusToStr() const;
    uint8_t ModuleStatus() const { return FModuleStatus.load(); }
    void SetModuleStatus(uint8_t s) { FModuleStatus.store(s); }
    uint8_t LineErrors() const { return FLineErrors.load(); }
    bool Result() const { return FResult.load(); }
    uint8_t ResultB() const { return FResultB.load(); }
    TStatusLoad ResultLoad() const { return FResultLoad.load(); }
    // The packet that ended the last programming command with a failure went unanswered: the kit
    // itself does not respond, whatever the module behind it would have said.
    bool PMUnanswered() const { return FPMUnanswered.load(); }
    std::array<uint8_t, 16> TRInfo() const;
    QString InfoText() const;
    bool GetInfo() const { return FGetInfo.load(); }
    void SetGetInfo(bool v) { FGetInfo.store(v); }

    std::atomic<bool> KROLog{false};
    std::atomic<bool>& Abort() { return FKRO.Abort; }
    // The packets the last protocol request set aside as answers to something else.
    QList<QByteArray> TakeKROSetAside() { return FKRO.TakeSetAside(); }

    // The receive handler: characters from the port, in order (the port's event thread).
    void RxChar(const QByteArray& bytes);
    // One write packet of an upload with its retry; false when it ended the upload (ResultLoad set).
    bool SendUploadPacket(const QByteArray& packet);

private:
    // stop: ends the wait for the reply early (false is returned).
    bool SendCommand(const char* command, const uint8_t* data, int timeoutMs, TCOMReply flag, int n,
                     const std::function<bool()>& stop = {});
    // Waits for a reply flag (done) until failed() or the time-out; woken by the receive handler.
    bool WaitFlag(const std::function<bool()>& done, const std::function<bool()>& failed, int timeoutMs);
    void ParseReceived();
    bool OpenProbe(const TCOMDeviceInfo& entry, bool settle);
    void EndProbe(TCOMProtocol saved);
    void ParseText();
    bool TakeReply(const QString& tag, qsizetype at);
    void ParseFrames();
    void ParseRaw();
    void Packet(const QByteArray& bytes);
    void LogReceived(const QByteArray& bytes, TTerminalMode mode);
    void Notify(int kind);
    bool Flag(TCOMReply r) const { return FFlags[r].load(); }

    // Programming steps.
    enum class TStep { Ok, Failed, Break };
    TStep SendPM(const QByteArray& packet, int expected, int attempts);
    // A break was asked for (by BreakUpload or the break source); it stays asked until SendPM ends
    // with it.
    bool BreakRequested();
    void UploadImage(TProgModeHost& host, int count, const std::function<QByteArray(int)>& make,
                     const std::function<void()>& verify = {});
    void ProgressStep(TProgModeHost& host);
    void VerifyFlash(TProgModeHost& host);
    void VerifyEeprom(TProgModeHost& host, bool external);
    bool VerificationAllowed() const;

    TTransportLists& FLists;
    TTransportHost* FHost;
    std::unique_ptr<TTransportHost> FDefaultHost;
    TLogTerminalTable* FTable = nullptr;
    std::unique_ptr<QObject> FNotifier;
    std::unique_ptr<TSerialPort> FPort;
    std::mutex FDetectLock; // only DetectCOMAll takes it
    QStringList FExtraPorts;
    TKROTransportRequest FKRO;

    std::atomic<bool> FActive{false};
    std::atomic<bool> FGetInfo{false};
    std::atomic<TStatusCOM> FStatus{COM_NO};
    std::atomic<uint8_t> FModuleStatus{0};
    std::atomic<uint8_t> FLineErrors{0};
    std::atomic<bool> FResult{false};
    std::atomic<uint8_t> FResultB{0};
    std::atomic<TStatusLoad> FResultLoad{LOAD_OK};
    std::atomic<bool> FErrorReply{false};
    std::array<std::atomic<bool>, rCount> FFlags{};
    std::atomic<bool> FBreakOn{false};
    std::atomic<bool> FBreakRequest{false};
    std::function<bool()> FBreakSource;
    std::atomic<int> FExpectedPMLength{0};
    std::atomic<bool> FPMUnanswered{false};
    std::atomic<TStatusCOM> FDSReply{COM_NO}; // what the last "<DS" reply said
    bool FOccupied = false;
    TProgModeHost* FUploadHost = nullptr;

    // Receive state (the port's thread; the texts and buffers also read by commands under the lock).
    mutable std::mutex FRxMutex;
    QByteArray FRxText;
    bool FFlagKept = false; // the last frame's closing flag stays as the next frame's opening flag
    QByteArray FDataText;
    QString FInfoText;
    std::array<uint8_t, 16> FTRInfo{};
    QByteArray FProgReply;
};
