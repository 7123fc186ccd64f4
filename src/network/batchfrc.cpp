/*
 * Runs the FRC steps of the network manager: reading temperature, acknowledged broadcast and the
 * FRC packet entered in the terminal. Each step ages the old values, marks the current model in
 * StepStart, sends a request, writes the answer into the nodes and, where needed, fetches and
 * applies the extra result. Request and answer share MeshKRO.Packet and MeshKRO.Length, so an
 * answer must be logged and applied before the next request is built. Failures leave a step as
 * ENetworkError, and the inaccessible count is carried through both parts of the result.
 */
#include "network/batchfrc.h"

#include "common/messagebox.h"
#include "common/texthelpers.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "logs/quantityformat.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/noderecord.h"
#include "network/peripheraltexts.h"
#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t SensorMarker = 0x5E;

// Masks out bit 7 of the low byte, so 0x0380 compares as 0x0300. Without a project the result is 0
// and the rules for versions below 3.00 apply.
uint16_t ProjectVersion() {
    return CurrentProject ? CurrentProject->Terminal.KROVersion & 0xFF7F : 0;
}

bool SelectFRC() {
    return CurrentProject && CurrentProject->ORVNETMap.SelectFRC;
}

// Values 0 to 3 are status codes rather than measurements, so they get fixed texts; from 4 on the
// value is formatted as a one-byte or two-byte quantity.
QString SensorText(uint16_t value, uint8_t kind, uint8_t quantity) {
    switch (value) {
    case 0:
        return QStringLiteral("No");
    case 1:
        return QStringLiteral("Not");
    case 2:
        return QStringLiteral("Err");
    case 3:
        return QStringLiteral(" ");
    default:
        return FormatQuantityValue(SensorMarker, quantity, 0, false, kind == 1 ? qkFRC1B : qkFRC2B, false,
                                   value, QString());
    }
}

// Marks every current FRC value as stale before a new FRC.
void AgeFRCValues() {
    for (TMeshNode& n : MeshKRO.Nodes)
        if (n.StateFRC == vsLast)
            n.StateFRC = vsEarlier;
}

std::array<uint8_t, MeshBitmapSize> SelectedBitmap() {
    std::array<uint8_t, MeshBitmapSize> bitmap{};
    AddressListToBitmap(MeshKRO.Selected, bitmap);
    return bitmap;
}

// Turns a failed request into an exception, so the code after a call can rely on an answer in
// MeshKRO.Packet.
void SendOrFail() {
    MeshKRO.ShowStatus = true;
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
}

// The extra result of an FRC whose answer came; nothing goes out once the user has aborted (the
// answer that came is kept).
bool RequestExtra(uint16_t coordinator, bool log) {
    // The abort is checked before the request is built, because building it would already
    // overwrite the shared packet. False therefore means that nothing was sent; a failed send
    // throws instead.
    if (MeshKRO.Abort.load())
        return false;
    SetKRORequest(coordinator, 0x0D, 0x01);
    if (log)
        LogKROPacket(false);
    SendOrFail();
    if (log)
        LogKROPacket(true);
    return true;
}

QString Running(const QString& select, const QString& all) {
    return SelectFRC() ? select : all;
}

void StepDone(const QString& step, int inaccessible) {
    if (MeshKRO.Abort.load())
        return;
    NetworkHost().SetStepState(2, 68,
                               step + QStringLiteral(" (Inaccessible Nodes: ") +
                                   QString::number(inaccessible) + QStringLiteral(")"));
}

// The model an FRC step reads into.
TModelMark FRCStepModel{0};

// Called between an answer and ApplyFRCResults, so that the mark taken in StepStart is checked
// before any node is written.
void EndWhenMapReplaced() {
    FRCStepModel.EndIfGone();
}

void StepStart(const QString& step) {
    // The mark has to be taken before sending, since it stands for the model the request was made
    // for.
    FRCStepModel = TModelMark();
    TNetworkHost& host = NetworkHost();
    host.SetStepState(2, 151, step, true);
    host.SetProgressText(TNetworkHost::ptBargraf, QStringLiteral("Processing"));
    MeshKRO.ShowErrors = true;
}

} // namespace

// Writes one part of an FRC result into the nodes. Kind 0 holds two bits per node, 1 and 3 one
// byte, 2 two bytes. Bits are placed by node address even for a selective FRC, while byte values
// are placed by position in the sorted selection. The extra part completes values left by the
// first, so the first must be applied before it and the same counter passed to both.
void ApplyFRCResults(uint8_t kind, bool extra, int& inaccessible, uint8_t quantity, uint8_t marker) {
    const bool select = SelectFRC();
    QList<uint16_t> selected = MeshKRO.Selected;
    // Selective byte results come in ascending address order, so position 1 is the lowest selected
    // node. A copy is sorted and the shared list keeps its order.
    std::sort(selected.begin(), selected.end());
    const int from = MeshKRO.HeaderOffset + 6;
    // Clamped to zero for an answer shorter than its header; the at helper then reads missing
    // bytes as 0.
    const int R = std::max(0, int(MeshKRO.Length) - from);
    const uint8_t* d = MeshKRO.Packet + from;
    auto at = [&](int k) -> uint8_t { return k >= 0 && k < R ? d[k] : 0; };
    // Below version 3.00 the last byte of the extra result is not taken as a node value.
    const int Rx = ProjectVersion() >= 0x300 ? R : R - 1;
    // The node of a result position; -1 when the selection has no such entry (the walk ends).
    auto nodeOf = [&](int position) -> int {
        if (!select)
            return position;
        return position >= 1 && position <= selected.size() ? int(selected[position - 1]) : -1;
    };
    auto give = [&](int X, uint16_t value, uint8_t type) {
        auto it = MeshKRO.Nodes.find(uint8_t(X));
        // The range check also covers the cast above, which would make position 257 look like node
        // 1.
        if (X < 0 || X > MeshMaxNode || it == MeshKRO.Nodes.end())
            return;
        TMeshNode& n = *it;
        n.FRCValue = value;
        n.FRCValueType = type;
        // Zero means that the node did not answer, so it is counted as inaccessible.
        n.Accessible = value != 0;
        n.StateAccessible = vsLast;
        n.StateFRC = vsLast;
        if (value == 0)
            ++inaccessible;
        // Type 4 marks a value that already has its text. Temperature results (type 3) and bits
        // keep their own type even with a marker.
        if (marker == SensorMarker && (type == 1 || type == 2)) {
            n.FRCValueType = 4;
            n.FRCText = SensorText(value, type, quantity);
            n.FRCQuantity = GetQuantityShortName(SensorMarker, quantity);
        }
    };
    auto secondBit = [&](int X) {
        auto it = MeshKRO.Nodes.find(uint8_t(X));
        if (it == MeshKRO.Nodes.end() || (select && !selected.contains(uint16_t(X))))
            return;
        // The second bit is worth 2. A node with bits 0 and 1 was counted as inaccessible by the
        // first bit, so it ends with value 2 and the count is taken back.
        it->FRCValue = uint16_t(it->FRCValue + 2);
        if (!it->Accessible) {
            it->Accessible = true;
            --inaccessible;
        }
    };
    switch (kind) {
    case 0:
        if (!extra) {
            // First bits start at byte 1 and second bits at byte 33: node 10 uses bit 2 of bytes 2
            // and 34.
            for (int X = 1; X <= MeshMaxNode; ++X) {
                if (select && !selected.contains(uint16_t(X)))
                    continue;
                give(X, at(1 + X / 8) >> (X % 8) & 1, 0);
            }
            for (int X = 1; X <= 183; ++X)
                if (at(33 + X / 8) >> (X % 8) & 1)
                    secondBit(X);
        } else {
            // The second bits from node 184 on did not fit in the first answer. Node 184 is bit 0
            // of extra byte 0, node 239 bit 7 of byte 6.
            for (int X = 184; X <= MeshMaxNode; ++X)
                if (at(X / 8 - 23) >> (X % 8) & 1)
                    secondBit(X);
        }
        break;
    case 1:
    case 3:
        if (!extra) {
            // Byte 1 belongs to position 0, which is no node, so values start at byte 2 with
            // position 1. A full first part ends with position 54.
            for (int k = 2; k < R; ++k) {
                const int X = nodeOf(k - 1);
                if (X < 0)
                    break;
                give(X, d[k], kind);
            }
        } else {
            // Continues where the first part stopped: extra byte 0 is position 55.
            for (int m = 0; m < Rx; ++m) {
                const int X = nodeOf(55 + m);
                if (X < 0)
                    break;
                give(X, d[m], kind);
            }
        }
        break;
    case 2:
        if (!extra) {
            // Position n has its low byte at 2n + 1 and its high byte at 2n + 2, so position 1
            // uses bytes 3 and 4.
            for (int j = 2; j < R; j += 2) {
                const int X = nodeOf(j / 2);
                if (X < 0)
                    break;
                if (j == 54) {
                    // Its high byte comes with the extra result.
                    auto it = MeshKRO.Nodes.find(uint8_t(X));
                    if (it != MeshKRO.Nodes.end()) {
                        // Position 27 has only its low byte here. It is stored without give,
                        // because a low byte of 0 does not yet show that the node is inaccessible.
                        it->FRCValue = at(55);
                        it->FRCValueType = 2;
                    }
                    continue;
                }
                give(X, uint16_t(at(j + 1) + 256 * at(j + 2)), 2);
            }
        } else {
            // Runs through t = 1, 2, 4, 6. The first turn joins extra byte 0 to the stored low
            // byte of position 27; t = 2 then reads bytes 1 and 2 for position 28, t = 4 bytes 3
            // and 4 for position 29.
            for (int t = 1; t < Rx; t = t == 1 ? 2 : t + 2) {
                const int X = nodeOf(27 + t / 2);
                if (X < 0)
                    break;
                if (t == 1) {
                    auto it = MeshKRO.Nodes.find(uint8_t(X));
                    if (it != MeshKRO.Nodes.end())
                        give(X, uint16_t((it->FRCValue & 0xFF) + 256 * at(0)), 2);
                    continue;
                }
                give(X, uint16_t(at(t - 1) + 256 * at(t)), 2);
            }
        }
        break;
    default:
        break;
    }
}

// Reads two hexadecimal digits and skips one separator per byte. With whole set, all bytes are
// kept and MeshKRO.Length is set, even when the destination is another buffer. Otherwise the two
// address bytes are left out and a length byte comes first. On false neither the destination nor
// the length has changed.
bool ParseKROPacketText(const QString& text, uint8_t* destination, bool whole, int capacity) {
    QByteArray bytes;
    for (int i = whole ? 0 : 6; i + 1 < text.size(); i += 3) {
        const int hi = HexCharValue(text[i]), lo = HexCharValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.append(char(hi << 4 | lo));
    }
    if (whole) {
        if (bytes.size() < 6 || bytes.size() > capacity)
            return false;
        std::memcpy(destination, bytes.constData(), size_t(bytes.size()));
        MeshKRO.Length = uint8_t(bytes.size());
        // The text has the high byte first, the packet the low byte: "00.01.06.03.FF.FE" is stored
        // as 01 00 06 03 FE FF.
        std::swap(destination[0], destination[1]);
        std::swap(destination[4], destination[5]);
        return true;
    }
    if (bytes.size() < 4 || bytes.size() + 1 > capacity)
        return false;
    // The length counts itself: "00.01.06.03.FF.FE" becomes 05 06 03 FE FF.
    destination[0] = uint8_t(bytes.size() + 1);
    std::memcpy(destination + 1, bytes.constData(), size_t(bytes.size()));
    std::swap(destination[3], destination[4]);
    return true;
}

// Logs whatever the shared buffer holds, so it must be called before sending for the request and
// after it for the answer.
void LogKROPacket(bool isResponse) {
    TLogTerminalAppend record(LogTerminal());
    if (!record)
        return;
    record->RX_TX = isResponse;
    record->UseNumbers = false;
    record->Error = ERRNO;
    record->TerminalMode = mKROTest;
    record.SetData(QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet), MeshKRO.Length));
}

void BatchFRCReadTemperature(uint16_t C) {
    const bool select = SelectFRC();
    // Here LogPackets follows the setup, so RequestExtra is told not to log; the other two steps
    // clear it and call LogKROPacket themselves.
    MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
    AddLog(Running(QStringLiteral("ORVNET Network Manager: Send Select FRC Read temperature"),
                   QStringLiteral("ORVNET Network Manager: Send FRC Read temperature")));
    AgeFRCValues();
    const QString step =
        Running(QStringLiteral("FRC Select Read Temperature"), QStringLiteral("FRC Read Temperature"));
    StepStart(step);
    int N = 0;
    // The data is the command byte, the node bitmap if selective, and two zero bytes.
    QByteArray data(1, char(0x80));
    if (select) {
        const auto bitmap = SelectedBitmap();
        data.append(reinterpret_cast<const char*>(bitmap.data()), MeshBitmapSize);
    }
    data.append(QByteArray(2, '\0'));
    SetKRORequest(C, 0x0D, select ? 0x02 : 0x00, data);
    SendOrFail();
    EndWhenMapReplaced();
    ApplyFRCResults(3, false, N);
    if (RequestExtra(C, false)) {
        EndWhenMapReplaced();
        ApplyFRCResults(3, true, N);
    }
    StepDone(step, N);
}

void BatchAckBroadcast(uint16_t C, bool bytes, const QString& packetText) {
    const bool select = SelectFRC();
    MeshKRO.LogPackets = false;
    const QString kind = bytes ? QStringLiteral("Byte") : QStringLiteral("Bits");
    AddLog((select ? QStringLiteral("ORVNET Network Manager: Send Select Acknowledge Broadcast - ")
                   : QStringLiteral("ORVNET Network Manager: Send Acknowledge Broadcast - ")) +
           kind);
    AgeFRCValues();
    const QString step = (select ? QStringLiteral("Select Acknowledge Brodcast - ")
                                 : QStringLiteral("Acknowledge Brodcast - ")) +
                         kind;
    StepStart(step);
    int N = 0;
    const int head = MeshKRO.HeaderOffset + 4 + 1 + (select ? MeshBitmapSize : 0);
    uint8_t embedded[64] = {};
    // The request with its embedded packet must fit the request buffer.
    if (!ParseKROPacketText(packetText, embedded, false, int(sizeof MeshKRO.Packet) - head)) {
        InfoShow(0, mtError, QStringLiteral("Incorrect terminal data."), cbClose, 300, 2);
        throw ENetworkError(NetFail::DataError);
    }
    // The command decides the layout of the answer: 0x81 is applied as kind 1, 0x02 as kind 0.
    QByteArray data(1, char(bytes ? 0x81 : 0x02));
    if (select) {
        const auto bitmap = SelectedBitmap();
        data.append(reinterpret_cast<const char*>(bitmap.data()), MeshBitmapSize);
    }
    // The first embedded byte is the packet's own length, so exactly the parsed bytes are
    // appended.
    data.append(reinterpret_cast<const char*>(embedded), embedded[0]);
    SetKRORequest(C, 0x0D, select ? 0x02 : 0x00, data);
    LogKROPacket(false);
    SendOrFail();
    LogKROPacket(true);
    EndWhenMapReplaced();
    ApplyFRCResults(bytes ? 1 : 0, false, N);
    if (RequestExtra(C, true)) {
        EndWhenMapReplaced();
        ApplyFRCResults(bytes ? 1 : 0, true, N);
    }
    StepDone(step, N);
}

// Sends the packet typed in the terminal, keeping its address and user data but forcing the FRC
// command and the current selection. The command byte then selects the layout of the results and
// whether an extra request is needed; C addresses only that extra request.
void BatchTerminalFRC(uint16_t C, const QString& packetText) {
    TNetworkHost& host = NetworkHost();
    const bool select = SelectFRC();
    MeshKRO.LogPackets = false;
    AddLog(Running(QStringLiteral("ORVNET Network Manager: Send Select FRC"),
                   QStringLiteral("ORVNET Network Manager: Send FRC")));
    AgeFRCValues();
    const QString step = Running(QStringLiteral("Select FRC"), QStringLiteral("FRC"));
    StepStart(step);
    int N = 0;
    uint8_t packet[sizeof MeshKRO.Packet] = {};
    // Parsing can set MeshKRO.Length and the packet still be too short, so the old length is kept
    // to be put back.
    const uint8_t length = MeshKRO.Length;
    const int least = select ? 6 + 1 + MeshBitmapSize : 7;
    if (!ParseKROPacketText(packetText, packet, true, int(sizeof packet)) || MeshKRO.Length < least) {
        MeshKRO.Length = length;
        InfoShow(0, mtError, QStringLiteral("Incorrect terminal data."), cbClose, 300, 2);
        throw ENetworkError(NetFail::DataError);
    }
    std::memcpy(MeshKRO.Packet, packet, sizeof packet);
    if (select) {
        const auto bitmap = SelectedBitmap();
        // The bitmap follows the six header bytes and the command byte at index 6, replacing the
        // one in the text.
        std::memcpy(MeshKRO.Packet + 7, bitmap.data(), MeshBitmapSize);
    }
    MeshKRO.Packet[2] = 0x0D;
    MeshKRO.Packet[3] = select ? 0x02 : 0x00;
    const uint8_t c = MeshKRO.Packet[6];
    const bool v3 = ProjectVersion() >= 0x300;
    const int count = int(MeshKRO.Selected.size());
    auto bondedFrom = [](int from, int to) {
        for (int a = from; a <= to && a <= MeshMaxNode; ++a)
            if (MeshKRO.Bonded[size_t(a)])
                return true;
        return false;
    };
    // Bit results always need the extra part, since it alone carries the second bits of nodes 184
    // to 239.
    bool needExtra = true;
    if (c < 0x80) {
        MeshKRO.BatchMode = 0;
    } else {
        const bool oneByte = c < 0xE0;
        MeshKRO.BatchMode = oneByte ? 1 : 2;
        const int limit = oneByte ? (v3 ? 63 : 62) : (v3 ? 31 : 30);
        if (select && count > limit) {
            const QString n = oneByte ? QStringLiteral("1") : QStringLiteral("2");
            InfoShow(0, mtError,
                     QStringLiteral("The ") + n +
                         QStringLiteral(" byte selective FRC command is entered in the Terminal "
                                        "window.\rThe maximum allowed number of selected nodes for ") +
                         n + QStringLiteral(" byte FRC is ") + QString::number(limit) +
                         QStringLiteral(" but ") + QString::number(count) +
                         QStringLiteral(" nodes are selected.\rPlease reduce your selection of nodes."),
                     cbClose, 300, 2);
            throw ENetworkError(NetFail::RangeSelFRC);
        }
        // Number of nodes complete in the first answer; for two bytes it is 26 because the 27th
        // value is split. A selection of 54 one-byte nodes needs no extra request, 55 do. Without
        // a selection, a bonded address from 55 up to the limit decides.
        const int fits = oneByte ? 54 : 26;
        needExtra = select ? count > fits : bondedFrom(fits + 1, limit);
    }
    // The selection history: the text goes to the top once, at most 20 items.
    const QString text = host.FRCSelectionText();
    QStringList items = host.FRCSelectionHistory();
    if (items.contains(text)) {
        items.removeAll(text);
        items.prepend(text);
        host.SetFRCSelectionHistory(items);
    } else {
        items.prepend(text);
        while (items.size() > 20)
            items.removeLast();
        host.SetFRCSelectionHistory(items);
        // Only a text new to the history changes the project; reordering a known one does not.
        if (CurrentProject)
            CurrentProject->Modifi();
    }
    // Taken from the request now, because the answer will replace it in the same buffer. Both
    // bytes must lie within the packet; otherwise the marker stays 0 and plain values are stored.
    uint8_t marker = 0, quantity = 0;
    if (c == 0x90 || c == 0xE0) {
        const int at = select ? 37 : 7;
        if (MeshKRO.Packet[at] == SensorMarker && at + 1 < MeshKRO.Length) {
            marker = SensorMarker;
            quantity = MeshKRO.Packet[at + 1];
        }
    }
    MeshKRO.ShowStatus = true;
    LogKROPacket(false);
    SendOrFail();
    LogKROPacket(true);
    EndWhenMapReplaced();
    // BatchMode, set from the command byte above, doubles as the result kind.
    ApplyFRCResults(MeshKRO.BatchMode, false, N, quantity, marker);
    if (needExtra && RequestExtra(C, true)) {
        EndWhenMapReplaced();
        ApplyFRCResults(MeshKRO.BatchMode, true, N, quantity, marker);
    }
    StepDone(step, N);
}
