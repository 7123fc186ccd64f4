/*
 * Runs the serial connection to a device: opens the port, probes the devices of the table and cuts
 * the received bytes into replies. The port's callback feeds RxChar, which gathers bytes in
 * FRxText under FRxMutex; the value of Protocol then picks the parser for text replies, frames or
 * raw text. Text replies raise flags in FFlags, while data packets go to FKRO and the terminal
 * log. Probes use the same port as the connection, so they close it, switch the protocol and
 * afterwards restore both.
 */
#include "device/com.h"

#include "common/messagesink.h"
#include "device/hdlcframe.h"
#include "device/transporthost.h"
#include "logs/logterminaltable.h"
#include "platform/clock.h"
#include "state/networksettings.h"
#include "state/setupide.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QSerialPortInfo>

#include <algorithm>
#include <vector>

namespace {

// Received characters kept while no reply completes them (a silent line of noise cannot grow it).
constexpr qsizetype RxTextCap = 4096;
// The most raw bytes logged as one packet: 100 waiting bytes become rows of 70 and 30.
constexpr int RawChunk = 70;
// Frames below this size, both flags counted, are reported as frame errors without being decoded.
constexpr int ShortFrame = 9;

// Probes run at 9600 Bd whatever rate the table entry holds; the other settings keep their
// defaults.
TSerialSettings ProbeSettings(const QString& port) {
    TSerialSettings s;
    s.Port = port;
    s.BaudRate = 9600;
    return s;
}

QString CouldNotOpen(const QString& port) {
    return QStringLiteral("The communication port ") + port +
           QStringLiteral(" could not be opened.\r\nProbably is already used by another application.");
}

} // namespace

TCOM::TCOM(TTransportLists& lists, TTransportHost* host)
    : FLists(lists), FDefaultHost(std::make_unique<TTransportHost>()),
      FNotifier(std::make_unique<QObject>()) {
    FHost = host ? host : FDefaultHost.get();
    // Created last, because both callbacks work on members of this object and may run on the
    // port's thread.
    FPort = std::make_unique<TSerialPort>([this](const QByteArray& bytes) { RxChar(bytes); },
                                          [this] { FStatus.store(COM_ERROR); });
}

TCOM::~TCOM() {
    // The port goes first, so that its callbacks end while the members they use still exist,
    // whatever the order of declaration.
    FPort.reset();
}

QString TCOM::StatusToStr() const {
    switch (FStatus.load()) {
    case COM_NORESPONSE:
        return QStringLiteral("<> No response");
    case COM_READY:
        return QStringLiteral("<> Ready");
    case COM_DATA_READ_OK:
        return QStringLiteral("<> Data read");
    case COM_DATA_WRITE_OK:
        return QStringLiteral("<> Data send");
    case COM_NOTACCESSIBLE:
        return QStringLiteral("<> COM device not accessible");
    case COM_DATA_READ_CHECKSUM:
        return QStringLiteral("<> Data read - CHECKSUM error");
    case COM_DATA_WRITE_CHECKSUM:
        return QStringLiteral("<> Data send - CHECKSUM error");
    case COM_DATA_WRITE_BUSY:
        return QStringLiteral("<> Data send - SPI BUS busy");
    case COM_ERROR: {
        static const char* names[] = {"Frame", "Parity", "Overrun", "Break",
                                      "IO",    "Mode",   "RxOver",  "TxFull"};
        QStringList set;
        // Each set bit adds one name, counted from bit 0: the value 5 gives "Frame,Overrun". With
        // no bit set the plain text is used.
        for (int bit = 0; bit < 8; ++bit)
            if (FLineErrors.load() & (1 << bit))
                set << QLatin1String(names[bit]);
        return set.isEmpty() ? QStringLiteral("<> COM error")
                             : QStringLiteral("<> COM error - ") + set.join(',');
    }
    case COM_KRO_CRC_ERROR:
        return QStringLiteral("<> Data read - CRC error");
    case COM_KRO_FRAME_ERROR:
        return QStringLiteral("<> Data read - Frame error");
    case COM_KRO_ERROR:
        return QStringLiteral("<> KRO error");
    case COM_KRO_NORESPONSE:
        return QStringLiteral("<> KRO error no response");
    default:
        return QString();
    }
}

std::array<uint8_t, 16> TCOM::TRInfo() const {
    // The port's thread writes these bytes in TakeReply, so the caller gets a copy made under the
    // lock.
    std::lock_guard lock(FRxMutex);
    return FTRInfo;
}

QString TCOM::InfoText() const {
    std::lock_guard lock(FRxMutex);
    return FInfoText;
}

// ---- ports

void TCOM::SetExtraPorts(const QStringList& names) {
    std::lock_guard lock(FRxMutex);
    FExtraPorts = names;
}

QStringList TCOM::EnumComPorts() const {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    // Ports the system does not report can come from the settings or from SetExtraPorts. Their
    // names are taken as file paths, and a path that does not exist, or a name already listed, is
    // left out.
    QStringList extras = NetworkSettings.ExtraCOMPorts;
    {
        // Held only for the copy, so that receiving does not wait for the file checks below.
        std::lock_guard lock(FRxMutex);
        extras += FExtraPorts;
    }
    for (const QString& extra : extras)
        if (!names.contains(extra) && QFile::exists(extra))
            names << extra;
    names.sort();
    return names;
}

bool TCOM::DetectCOM(const QString& port) const {
    return EnumComPorts().contains(port);
}

void TCOM::DetectCOMAll() {
    // Lets one detection run at a time, since each closes and reopens the port.
    std::lock_guard lock(FDetectLock);
    if (FPort->IsOpen()) {
        FPort->Close();
        Clock().SleepMs(100);
    }
    const QStringList ports = EnumComPorts();
    for (TCOMDeviceInfo& entry : FLists.COMInfo)
        entry.Connect = ports.contains(entry.Port);
    // The port is opened again only for an active connection whose port is still present;
    // otherwise it stays closed.
    if (FActive.load() && ports.contains(Settings.Port)) {
        QString error;
        FPort->Open(Settings, error); // a failure leaves the port closed until the next detection
    }
}

// ---- connection

bool TCOM::Open() {
    // Inactive until all checks have passed, so that nothing received in the meantime reaches the
    // terminal log.
    FActive.store(false);
    FGetInfo.store(true);
    {
        std::lock_guard lock(FRxMutex);
        // Buffer and mark are cleared together, because FFlagKept describes the flag at the front
        // of FRxText.
        FRxText.clear();
        FFlagKept = false;
    }
    QString error;
    if (!FPort->Open(Settings, error)) {
        ShowWarning(CouldNotOpen(Settings.Port), 350);
        return false;
    }
    Clock().SleepMs(500);
    // Only the text protocol has an answer to test for: ">B" must bring "<B:OK", which raises rB.
    // With the other protocols an opened port is enough.
    if (Protocol == pCDC_ORVA && !SendCommand(">B", nullptr, 200, rB, 0)) {
        ShowInformation(QStringLiteral("CDC ORVA protocol not detected in connected device."), 380);
        FPort->Close();
        return false;
    }
    FKRO.End();
    FStatus.store(COM_READY);
    FActive.store(true);
    return true;
}

void TCOM::Close() {
    FPort->Close();
    FActive.store(false);
    FKRO.ForgetOwed();
}

void TCOM::Reopen() {
    // Opens no port itself: with FActive set, the next DetectCOMAll opens it if the port is
    // present.
    FGetInfo.store(true);
    FActive.store(true);
}

// ---- device table and probes

bool TCOM::Add() {
    TCOMDeviceInfo entry;
    entry.Key = NextTransportKey(FLists.COMInfo);
    entry.Port = QStringLiteral("None");
    // Inserted before the defaults are set, because SetDefaultParameters looks the entry up by its
    // key.
    FLists.COMInfo.insert(entry.Key, entry);
    SetDefaultParameters(entry.Key);
    return true;
}

void TCOM::SetDefaultParameters(int32_t key) {
    if (!FLists.COMInfo.contains(key))
        return;
    TCOMDeviceInfo& entry = FLists.COMInfo[key];
    entry.BaudRate = 12; // 57600 Bd (list index 11)
    entry.StopBits = 0;  // one
    entry.DataBits = 3;  // eight
    entry.Parity = 0;
    entry.FlowControl = 2; // none
}

// Takes the port from a running connection and switches to the text protocol, so that ParseText
// handles the answers. The protocol is changed even when opening fails, so the caller must save it
// beforehand and restore it in either case.
bool TCOM::OpenProbe(const TCOMDeviceInfo& entry, bool settle) {
    if (FPort->IsOpen())
        FPort->Close();
    Protocol = pCDC_ORVA;
    QString error;
    if (!FPort->Open(ProbeSettings(entry.Port), error)) {
        ShowWarning(CouldNotOpen(entry.Port), 350);
        return false;
    }
    if (settle)
        Clock().SleepMs(500);
    // Comes after the wait, to drop what the port gathered meanwhile, before the first command is
    // sent.
    FPort->Clear();
    return true;
}

void TCOM::EndProbe(TCOMProtocol saved) {
    FPort->Close();
    // Restored before Open, which tests the protocol to decide on its check. OpenProbe does not
    // touch FActive, so it still tells whether a connection was running.
    Protocol = saved;
    if (FActive.load())
        Open();
}

bool TCOM::Update(int32_t key) {
    if (!FLists.COMInfo.contains(key))
        return false;
    // Separates the two ways to fail: true when the port could not be opened, false when the
    // device gave no usable answer.
    FOccupied = false;
    const TCOMProtocol saved = Protocol;
    // Works on a copy that is written back near the end; when the port cannot be opened, the table
    // entry keeps its old data.
    TCOMDeviceInfo entry = FLists.COMInfo[key];
    if (!OpenProbe(entry, true)) {
        FOccupied = true;
        EndProbe(saved);
        return false;
    }
    bool result = false;
    if (SendCommand(">I", nullptr, 500, rI, 0)) {
        const QString text = InfoText();
        const QStringList parts = text.split(QLatin1Char('#'));
        // The answer is parted by "#", with the version second and the id third; fewer parts count
        // as no identification.
        if (parts.size() >= 3) {
            QString version = parts[1];
            version.remove(QLatin1Char('.'));
            const int v = version.toInt();
            // Packs the version with one hexadecimal digit per decimal digit: "1.23" is read as
            // 123 and gives 2 * 16 + 3 + 1 * 256 = 0x123.
            entry.Ver_I = (v % 100 / 10) * 16 + (v % 100 % 10) + (v / 100) * 256;
            // InfoText ends in a CR, and taking eight characters cuts it off a full id, which
            // toUInt could not read with more behind it.
            entry.IDText = parts[2].left(8);
            bool ok = false;
            entry.ID = int32_t(entry.IDText.toUInt(&ok, 16));
            entry.DType = uint16_t(uint32_t(entry.ID) / 0x1000000u);
            const auto fw = SetupIDE.Firmware.constFind(entry.DType);
            if (fw != SetupIDE.Firmware.constEnd() && !fw->isEmpty()) {
                const TCfgFirm* offered = OfferedFirmware(*fw, entry.Ver_I, SetupIDE.PathFirmware);
                entry.UpdateFW = offered != nullptr;
                entry.UpdateFW_Ver = offered ? offered->VerI : 0;
            }
            result = true;
        }
    }
    // Without a usable answer the old identity must not stay, since another device may be on this
    // port now.
    if (!result) {
        entry.IDText.clear();
        entry.ID = 0;
        entry.DType = 0;
        entry.UpdateFW = false;
    }
    FLists.COMInfo[key] = entry;
    EndProbe(saved);
    return result;
}

void TCOM::Indicate(int32_t key) {
    if (!FLists.COMInfo.contains(key))
        return;
    const TCOMProtocol saved = Protocol;
    // The answer is not evaluated. EndProbe has to run after a failed opening too, because by then
    // the old connection is closed and the protocol switched.
    if (OpenProbe(FLists.COMInfo[key], true))
        SendCommand(">B", nullptr, 500, rB, 0);
    EndProbe(saved);
}

bool TCOM::Reset(int32_t key) {
    if (!FLists.COMInfo.contains(key))
        return false;
    const TCOMProtocol saved = Protocol;
    bool result = false;
    if (OpenProbe(FLists.COMInfo[key], false))
        result = SendCommand(">R", nullptr, 500, rR, 0);
    // Does the work of EndProbe in single steps, because the wait must lie between closing the
    // port and opening it again. The caller is blocked for these 8 seconds, but only when the
    // device confirmed the reset.
    FPort->Close();
    Protocol = saved;
    if (result)
        Clock().SleepMs(8000);
    if (FActive.load())
        Open();
    return result;
}

// ---- receiving (the port's event thread)

void TCOM::Notify(int kind) {
    // Runs on the port's thread, so the host is called through the event queue of FNotifier's
    // thread. Pointer and text are copied into the call; the text is therefore the status of this
    // moment, not of the later delivery.
    TTransportHost* host = FHost;
    if (kind == 0) {
        const QString text = StatusToStr();
        QMetaObject::invokeMethod(
            FNotifier.get(), [host, text] { host->TransportStatus(iCOM, text, true); }, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            FNotifier.get(), [host] { host->TerminalLogged(); }, Qt::QueuedConnection);
    }
}

void TCOM::LogReceived(const QByteArray& bytes, TTerminalMode mode) {
    if (mode != mKROSYS)
        Notify(0);
    // The row's error mark comes from FStatus, so callers must set the status before they log.
    TTerminalError error = ERRNO;
    switch (FStatus.load()) {
    case COM_DATA_READ_CHECKSUM:
        error = ERRCHECKSUM;
        break;
    case COM_ERROR:
        error = ERRCOM;
        break;
    case COM_KRO_CRC_ERROR:
        error = ERRCRC;
        break;
    case COM_KRO_FRAME_ERROR:
        error = ERRFRAME;
        break;
    default:
        break;
    }
    LogTransportPacket(FTable ? *FTable : LogTerminal(), true, bytes, mode, FHost->TerminalUseNumbers(),
                       error);
    // Sent after the row has been written, so that the host finds it in the table.
    Notify(1);
}

void TCOM::Packet(const QByteArray& bytes) {
    // While an exchange is in progress the packet belongs to it and appears in the log only with
    // KROLog set. Otherwise it is logged in the host's terminal mode.
    if (FKRO.InProgress()) {
        FKRO.Analyse(bytes);
        if (FActive.load() && KROLog.load())
            LogReceived(bytes, mKROSYS);
    } else {
        FKRO.Stray(bytes);
        if (FActive.load())
            LogReceived(bytes, FHost->TerminalMode());
    }
}

void TCOM::RxChar(const QByteArray& bytes) {
    std::unique_lock lock(FRxMutex);
    FRxText.append(bytes);
    // Drops the oldest characters; a reply still to be completed is more likely at the end.
    if (FRxText.size() > RxTextCap)
        FRxText.remove(0, FRxText.size() - RxTextCap);
    // The parsers take the lock themselves, and they log and call the host, which must not happen
    // while it is held.
    lock.unlock();
    ParseReceived();
    // Comes after parsing, so that a waiting thread finds the flags already set when it wakes.
    FKRO.Wake().Notify();
}

void TCOM::ParseReceived() {
    if (Protocol == pCDC_ORVA) {
        ParseText();
        return;
    }
    // While the device manager is shown, an information reply is cut out before the frame or raw
    // parser can consume it. ParseText needs no such step, as "<I:" is one of its tags.
    if (FHost->DeviceManagerShown()) {
        std::lock_guard relock(FRxMutex);
        const qsizetype at = FRxText.indexOf("<I:");
        const qsizetype cr = at >= 0 ? FRxText.indexOf('\r', at) : -1;
        if (cr >= 0) {
            // The length includes the CR: for "<I:abcd" and a CR at index 7 it is 5, giving "abcd"
            // and the CR. TakeReply stores the text in the same form.
            FInfoText = QString::fromLatin1(FRxText.mid(at + 3, cr - at - 2));
            FRxText.remove(0, cr + 1);
            FFlags[rI].store(true);
        }
    }
    if (Protocol == pKRO)
        ParseFrames();
    else
        ParseRaw();
}

void TCOM::ParseRaw() {
    for (;;) {
        QByteArray chunk;
        {
            // Covers only the buffer; the lock is free again before the chunk is logged.
            std::lock_guard lock(FRxMutex);
            if (FRxText.isEmpty())
                return;
            chunk = FRxText.left(RawChunk);
            FRxText.remove(0, chunk.size());
            FDataText = chunk;
        }
        FStatus.store(COM_DATA_READ_OK);
        if (FActive.load())
            LogReceived(chunk, FHost->TerminalMode());
    }
}

void TCOM::ParseFrames() {
    for (;;) {
        QByteArray frame;
        {
            std::lock_guard lock(FRxMutex);
            const qsizetype open = FRxText.indexOf(HdlcFlag);
            const qsizetype close = open >= 0 ? FRxText.indexOf(HdlcFlag, open + 1) : -1;
            if (close < 0) {
                // Without any flag the bytes cannot belong to a frame and are dropped. After an
                // opening flag they stay until the closing one arrives.
                if (open < 0)
                    FRxText.clear();
                return;
            }
            frame = FRxText.mid(open, close - open + 1);
            // The closing flag stays: it may open the next frame. A kept flag followed by the next
            // frame's own opening flag is no empty frame.
            FRxText.remove(0, close);
            // With F as the flag, "F..FF..F" leaves "FF..F" after the first frame. The leading
            // pair is skipped once, which removes one flag, and "F..F" is read as the second
            // frame.
            if (FFlagKept && frame.size() == 2 && open == 0) {
                FFlagKept = false;
                continue;
            }
            FFlagKept = false;
        }
        if (frame.size() < ShortFrame) {
            FStatus.store(COM_KRO_FRAME_ERROR);
            if (FActive.load())
                LogReceived(frame, FHost->TerminalMode());
            continue;
        }
        QByteArray data;
        const THDLCDecode decoded = DecodeHDLCFrame(frame, data);
        {
            std::lock_guard lock(FRxMutex);
            // Keeps the frame as received, flags included, while Packet gets the decoded content.
            FDataText = frame;
            FFlagKept = true;
        }
        if (decoded == THDLCDecode::FrameError) {
            FStatus.store(COM_KRO_FRAME_ERROR);
            if (FActive.load())
                LogReceived(frame, FHost->TerminalMode());
            continue;
        }
        if (decoded == THDLCDecode::CrcError) {
            // A damaged frame is logged as such and never matched to a waiting request.
            FStatus.store(COM_KRO_CRC_ERROR);
            if (FActive.load())
                LogReceived(data, FKRO.InProgress() ? mKROSYS : FHost->TerminalMode());
            continue;
        }
        // Set before Packet, because LogReceived derives the row's error mark from it.
        FStatus.store(COM_DATA_READ_OK);
        Packet(data);
    }
}

// ---- text replies of the kits

namespace {

// The reply tags in the order they are looked for.
const char* const ReplyTags[] = {
    "<ERR",     "<I:",      "<DR:ERR",  "<DR",      "<DS:OK",   "<DS:ERR",  "<DS:BUSY", "<B:OK",  "<RT:",
    "<S:",      "<IT:",     "<R:",      "<PE:OK",   "<PE:ERR1", "<PT:OK",   "<PT:ERR1", "<PM:OK", "<PM:BUSY",
    "<PM:ERR2", "<PM:ERR3", "<PM:ERR4", "<PM:ERR5", "<PM:ERR6", "<PM:ERR7", "<PM"};

} // namespace

// The earliest complete reply is taken first (a tag that is part of a longer one at the same place
// yields to it by the table's order), so a reply that arrives together with the next one is not
// swallowed by it.
void TCOM::ParseText() {
    for (;;) {
        // Holds the first place of each tag. The search starts anew in every round, since
        // TakeReply shortens the buffer and shifts the places.
        std::vector<std::pair<qsizetype, const char*>> found;
        {
            std::lock_guard lock(FRxMutex);
            for (const char* tag : ReplyTags) {
                const qsizetype at = FRxText.indexOf(tag);
                if (at >= 0)
                    found.emplace_back(at, tag);
            }
        }
        // "<DR:ERR" is also found as "<DR" at the same place. The stable sort keeps the table's
        // order there, so the longer tag is tried first; an unstable sort could swap them.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        bool taken = false;
        for (const auto& [at, tag] : found)
            if (TakeReply(QString::fromLatin1(tag), at)) {
                taken = true;
                break;
            }
        if (!taken)
            return;
    }
}

// Handles the reply tag found at position at when it is complete; removes it and everything in
// front of it. Returns false when the reply has not fully arrived yet.
bool TCOM::TakeReply(const QString& tag, qsizetype at) {
    std::unique_lock lock(FRxMutex);
    const QByteArray& rx = FRxText;
    const qsizetype body = at + tag.size();
    // Gives -1 as well when the start lies beyond the received bytes, so a reply cut off within
    // its data counts as incomplete.
    const auto crAfter = [&](qsizetype from) { return from <= rx.size() ? rx.indexOf('\r', from) : -1; };
    qsizetype end = -1; // index of the closing CR
    QByteArray data;
    if (tag == QLatin1String("<DR")) {
        if (rx.size() < body + 2)
            return false;
        // Layout: tag, length byte, ":", data, CR. With the tag at 0 and a length of 3, the data
        // is at 5 to 7 and the CR is looked for from 8 on, so a CR within the data does not end
        // the reply.
        const int n = uint8_t(rx[body]);
        if (rx[body + 1] != ':') {
            FRxText.remove(0, body); // a damaged header: drop the tag
            return true;
        }
        end = crAfter(body + 2 + n);
        data = rx.mid(body + 2, n);
    } else if (tag == QLatin1String("<S:")) {
        // The status byte may have the value of a CR, so the search starts behind it.
        end = crAfter(body + 1);
        data = rx.mid(body, 1);
    } else if (tag == QLatin1String("<IT:")) {
        // 16 bytes of information, or 8 from older kits; the bytes may hold a CR themselves, so the
        // closing CR is looked for at the two fixed lengths only.
        const auto crAt = [&](qsizetype i) { return rx.size() > i && rx[i] == '\r'; };
        // A CR after 8 bytes may also be the ninth byte of the long form. It ends the reply only
        // when nothing follows it, or when enough has arrived to show that no CR stands after 16
        // bytes; in between, the function waits.
        if (crAt(body + 16))
            end = body + 16;
        else if (crAt(body + 8) && (rx.size() == body + 9 || rx.size() > body + 16))
            end = body + 8;
        data = end >= 0 ? rx.mid(body, end - body) : QByteArray();
    } else if (tag == QLatin1String("<PM")) {
        // This reply carries no length, so the expected one must be set before it arrives. At most
        // 64 bytes of it are kept.
        const int n = FExpectedPMLength.load();
        if (rx.size() < body + 1)
            return false;
        end = crAfter(body + 1 + n);
        data = rx.mid(body + 1, std::min(n, 64));
    } else {
        end = crAfter(body);
        data = rx.mid(body, end - body);
    }
    // Nothing has been removed yet, so the reply is tried again when more bytes arrive.
    if (end < 0)
        return false;
    FRxText.remove(0, end + 1);

    const auto flag = [this](TCOMReply r) { FFlags[r].store(true); };
    // Raises no flag in FFlags, as the text does not tell which command it answers; it shows only
    // in FErrorReply and FResult.
    if (tag == QLatin1String("<ERR")) {
        FErrorReply.store(true);
        FResult.store(false);
    } else if (tag == QLatin1String("<I:")) {
        // The CR is put back so that the text has the same form as the one ParseReceived stores.
        FInfoText = QString::fromLatin1(data) + QLatin1Char('\r');
        flag(rI);
    } else if (tag == QLatin1String("<DR:ERR")) {
        FStatus.store(COM_DATA_READ_CHECKSUM);
        FDataText.clear();
        // Unlocked before logging, because that calls the host, which may in turn ask for InfoText
        // or TRInfo and need the lock.
        lock.unlock();
        // No data came, so the row is empty and only carries the checksum error taken from
        // FStatus.
        if (FActive.load() && !FKRO.InProgress())
            LogReceived({}, FHost->TerminalMode());
        if (FActive.load() && KROLog.load())
            LogReceived({}, mKROSYS);
    } else if (tag == QLatin1String("<DR")) {
        FDataText = data;
        lock.unlock();
        FStatus.store(COM_DATA_READ_OK);
        // The length byte allows up to 255, so longer data is cut to the frame limit. The status
        // set here replaces the one above and marks the logged row as a frame error.
        if (data.size() > HdlcMaxData) {
            FStatus.store(COM_KRO_FRAME_ERROR);
            data.truncate(HdlcMaxData);
        }
        Packet(data);
    } else if (tag == QLatin1String("<DS:OK")) {
        FStatus.store(COM_DATA_WRITE_OK);
        // The answer to a write is kept apart, since the next received packet overwrites FStatus.
        FDSReply.store(COM_DATA_WRITE_OK);
        flag(rDS);
    } else if (tag == QLatin1String("<DS:ERR")) {
        FStatus.store(COM_DATA_WRITE_CHECKSUM);
        FDSReply.store(COM_DATA_WRITE_CHECKSUM);
        flag(rDS);
    } else if (tag == QLatin1String("<DS:BUSY")) {
        FStatus.store(COM_DATA_WRITE_BUSY);
        FDSReply.store(COM_DATA_WRITE_BUSY);
        flag(rDS);
    } else if (tag == QLatin1String("<B:OK")) {
        flag(rB);
    } else if (tag == QLatin1String("<RT:")) {
        flag(rRT);
    } else if (tag == QLatin1String("<S:")) {
        FModuleStatus.store(data.isEmpty() ? 0 : uint8_t(data[0]));
        flag(rS);
    } else if (tag == QLatin1String("<IT:")) {
        // Cleared first, so that an 8-byte reply leaves zeros in the upper half and not bytes from
        // an earlier reply.
        FTRInfo.fill(0);
        const int n = data.size() == 16 ? 16 : 8;
        for (int i = 0; i < n && i < data.size(); ++i)
            FTRInfo[i] = uint8_t(data[i]);
        flag(rIT);
    } else if (tag == QLatin1String("<R:")) {
        flag(rR);
    } else if (tag == QLatin1String("<PE:OK")) {
        FResult.store(true);
        flag(rPE);
    } else if (tag == QLatin1String("<PE:ERR1")) {
        FStatus.store(COM_NOT_PROG_MODE);
        FResult.store(false);
        flag(rPE);
    } else if (tag == QLatin1String("<PT:OK")) {
        flag(rPT);
    } else if (tag == QLatin1String("<PT:ERR1")) {
        // An error raises the flag as well, because an answer has come; FErrorReply tells the two
        // apart.
        FErrorReply.store(true);
        flag(rPT);
    } else if (tag == QLatin1String("<PM:OK")) {
        // Has to be tested before the next branch, whose prefix also fits "<PM:OK". The bare "<PM"
        // tag lacks the colon and so falls through to the data branch at the end.
        flag(rPM);
    } else if (tag.startsWith(QLatin1String("<PM:"))) {
        FErrorReply.store(true);
        flag(rPM);
    } else { // "<PM:" with data
        FProgReply = data;
        flag(rPM);
    }
    return true;
}
