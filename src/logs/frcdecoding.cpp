// Decoding inside the packet inspector: the coordinator's node bitmaps, FRC results (which node
// every data byte belongs to, found from the request logged before the result) and the
// quantities of standard peripherals.

#include "common/kro.h"
#include "logs/addressflags.h"
#include "logs/inspectorbuilder.h"
#include "logs/quantityformat.h"
#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>

namespace {

// These hold only the opening tag; the closing </FONT> belongs to the text built around them.
const QString kRootFont = QStringLiteral("<FONT color=\"#293955\">");
const QString kRedFont = QStringLiteral("<FONT color=\"#CA0211\">");
const QString kBlackFont = QStringLiteral("<FONT color=\"#000000\">");
const QString kShadedFont = QStringLiteral("<FONT color=\"#01B221\">");
const QString kNodeFont = QStringLiteral("<FONT color=\"#018B1A\">");
const QString kIndent = QStringLiteral("<ind width=70 pos=abs>");

// Sets off the second bit plane of a 2-bit FRC, both in the byte rows and in the "Bit 1" grid.
constexpr int32_t kSecondPlaneBackground = 0xDEF5ED;
constexpr int32_t kShadedBackground = 0xF2F2F2;

// The first two constants are compared with a peripheral's PerType, the next two with peripheral
// numbers found in a packet. That is why the FRC peripheral has type 14 but number 0x0D.
constexpr uint8_t kCoordinatorType = 1;
constexpr uint8_t kFRCType = 14;
constexpr uint8_t kFRCPeripheral = 0x0D;
constexpr uint8_t kSensorPeripheral = 0x5E;
constexpr uint8_t kTemperatureFRC = 0x80;
constexpr uint8_t kFRCFailed = 0xFD; // an FRC status from here on means the FRC failed

// Both ends belong to the range; a single command has From equal to To.
struct TFRCCommandName {
    uint8_t From, To;
    const char* Name;
};

// The ranges do not overlap, so their order does not matter: 0x90 has its own entry between
// 0x84-0x8F and 0x91-0xDF. A new single command inside a range must split it or stand before it.
const TFRCCommandName kFRCCommands[] = {
    {0x00, 0x00, "Prebonding"},
    {0x01, 0x01, "UART or SPI data available"},
    {0x02, 0x02, "Acknowledged broadcast - bits"},
    {0x10, 0x10, "2-bits sensor value"},
    {0x80, 0x80, "Read temperature"},
    {0x81, 0x81, "Acknowledged broadcast - bytes"},
    {0x82, 0x82, "Memory read"},
    {0x83, 0x83, "Memory read plus 1"},
    {0x90, 0x90, "1-byte sensor value"},
    {0x84, 0x8F, "1Byte FRC"},
    {0x91, 0xDF, "1Byte FRC"},
    {0xE0, 0xE0, "2-bytes sensor value"},
    {0xE1, 0xFF, "2Bytes FRC"},
};

// The table covers everything from 0x80 up, so the fallback is reached only below 0x80. This is
// the limit DecideFRCKind uses for 2-bit commands.
QString FRCCommandName(uint8_t command) {
    for (const TFRCCommandName& c : kFRCCommands)
        if (command >= c.From && command <= c.To)
            return QString::fromLatin1(c.Name);
    return QStringLiteral("2bits FRC");
}

// The fields a standard sensor FRC request carries after its FRC command (and, for a selective
// send, after the node bitmap).
struct TSensorField {
    // Counted from the FRC command byte, after the 30 bitmap bytes of a selective send have been
    // taken off.
    int Offset;
    const char* Name;
};
const TSensorField kSensorFields[] = {
    {1, "( PNUM )"}, {2, "( Sensor type )"}, {3, "( Sensor index )"}, {4, "( Options )"}};
// Endings for the offsets 5 to 7, in that order. They are put behind an opening "( " and the row's
// own name, hence the lone closing bracket.
const char* const kSleepFields[] = {" - Options sleep time Lo )", " - Options sleep time Hi )",
                                    " - Options sleep control )"};

// Reads the byte as a signed number with three reserved values, which must be tested first. 0x19
// gives 25°C, and 0xF6 gives 256 - 246 = 10, shown as -10°C.
QString Temperature(uint8_t value) {
    if (value == 0)
        return kRedFont + QStringLiteral("No FRC response</FONT>");
    if (value == 0x80)
        return kRedFont + QStringLiteral("<B>Error</B></FONT>");
    // Zero already means that the node did not answer, so a real zero degrees arrives as 0x7F.
    if (value == 0x7F)
        return QStringLiteral("0°C");
    if (value < 0x80)
        return QString::number(value) + QStringLiteral("°C");
    return QLatin1Char('-') + QString::number(256 - value) + QStringLiteral("°C");
}

bool OneByteKind(TMapView map) {
    return map == mvFRC1Byte || map == mvFRC1ByteExt;
}

bool TwoByteKind(TMapView map) {
    return map == mvFRC2Byte || map == mvFRC2ByteExt;
}

// Picks the bit within its byte, lowest bit first; the caller chooses the byte with n / 8. Node 13
// is bit 5 of byte 1.
bool Bit(uint8_t byte, int n) {
    return byte >> (n % 8) & 1;
}

// Includes both ends; an empty set results when `from` is above `to`.
QSet<int> Range(int from, int to) {
    QSet<int> set;
    for (int n = from; n <= to; ++n)
        set.insert(n);
    return set;
}

} // namespace

// `offset` is meaningful only when the result is true: a command that is no sensor FRC leaves it
// untouched, while a later mismatch may already have set it.
bool TInspectorBuilder::SensorFRC(const TData& request, int& offset) const {
    // The FRC command is the first data byte of a send and of a selective send alike. A selective
    // send carries its node bitmap in data bytes 1 to 30 (byte 30 holds nodes 232 to 239, so it can
    // read 0x90 whenever such nodes are asked) and its user data only after that; the map kind is
    // decided from the first byte too. The sensor fields are user data: data byte 1 of a send, data
    // byte 31 of a selective send.
    const int start = RequestStart();
    const uint8_t frc = ByteOf(request, start);
    if (frc != 0x10 && frc != 0x90 && frc != 0xE0)
        return false;
    // The top bit is masked off, so 0x82 counts as command 2.
    const uint8_t command = ByteOf(request, FP + 1) & 0x7F;
    // In a selective send the peripheral number is expected at data byte 30 + 1 = 31, in a plain
    // send at data byte 1.
    offset = command == 2 ? 30 : 0;
    return (command == 0 || command == 2) && ByteOf(request, start + offset + 1) == kSensorPeripheral;
}

// Splits the commands by value: below 0x80 two bits per node, 0x80 to 0xDF one byte, from 0xE0 two
// bytes. FFRC is the same for a result and its extra result, while FMap tells them apart because
// their bytes belong to different nodes.
void TInspectorBuilder::DecideFRCKind(const TData& request, bool extended) {
    FFRCCommand = ByteOf(request, FP + 4);
    FSelective = (ByteOf(request, FP + 1) & 0x7F) == 2;
    if (FFRCCommand < 0x80) {
        FFRC = vFRC2bit;
        FMap = extended ? mvFRC2bitExt : mvFRC2bit;
    } else if (FFRCCommand < 0xE0) {
        FFRC = vFRC1Byte;
        FMap = extended ? mvFRC1ByteExt : mvFRC1Byte;
    } else {
        FFRC = vFRC2Byte;
        FMap = extended ? mvFRC2ByteExt : mvFRC2Byte;
    }
}

// Chooses FMap, on which highlighting, grids and node data depend, together with the captions and
// FRC members that go with it. A packet that fits no case leaves FMap as it was.
void TInspectorBuilder::DecideMapKind() {
    const TPValIndex* p = Peripheral(PNum());
    if (!p)
        return;
    // The recorded length is limited to the size of the data before it is compared.
    const int length = std::clamp<int>(FRecord.Length, 0, TerminalDataSize);
    const uint8_t command = PCmd() & 0x7F;
    if (FRecord.KROPacket == kroResponse && length > 8) {
        // For the coordinator, command 1 returns the bitmap of discovered nodes and command 2 that
        // of bonded ones.
        if (p->PerType == kCoordinatorType) {
            if (command == 1)
                FMap = mvDiscovered;
            else if (command == 2)
                FMap = mvBonded;
        } else if (p->PerType == kFRCType && (command == 0 || command == 2)) {
            // The result itself does not tell its kind, so the FRC command is taken from the
            // request logged just before it.
            DecideFRCKind(Back(1), false);
        } else if (p->PerType == kFRCType && command == 1) {
            // An extra result follows its own request, which follows the send response and the
            // FRC request.
            if (FIndex <= 2)
                return;
            // The test above leaves FIndex at 3 or more, so three records back is index 0 at the
            // earliest.
            const TData& request = Back(3);
            const TData& send = Back(2);
            // The chain has to hold: the oldest record must address an FRC peripheral, and the
            // send response must carry a status below 0xFD. With FP at 2 that status is byte 8.
            // Otherwise the extra result gets no map.
            const TPValIndex* rp = Peripheral(ByteOf(request, FP));
            if (!rp || rp->PerType != kFRCType || ByteOf(send, FP + 1 + 5) >= kFRCFailed)
                return;
            const uint8_t requestCommand = ByteOf(request, FP + 1) & 0x7F;
            FFRCCommand = ByteOf(request, FP + 4);
            FSelective = requestCommand == 2;
            if (requestCommand == 0 || requestCommand == 2) {
                // FExtended later makes PrepareNodeList start the counter at 56 and lets
                // InterpretFRCResponse fetch a split value from the send response.
                FExtended = true;
                DecideFRCKind(request, true);
            }
        } else if (FStandard) {
            // A standard command gets a bitmap view only when its definition names a response
            // bitmap. The caption stored here also steers InterpretPDataRow away from
            // InterpretStandardResponse.
            const TPVal* c = Command(PNum(), command);
            if (c && !c->ResponseBitmap.isEmpty() && length > 9) {
                FMap = mvORVAAStdResp;
                FBitmapCaption = c->ResponseBitmap;
                FIndexName = p->IndexName;
            }
        }
    } else if (FRecord.KROPacket == kroRequest) {
        // More than 9 bytes means that, with data starting at byte 6, bytes 6 to 9 are present:
        // the four bytes of a standard peripheral's item bitmap.
        if (p->PerType == kFRCType && PCmd() == 2) {
            FMap = mvFRCSel;
        } else if (FStandard && length > 9) {
            FMap = mvORVAAStdSel;
            FIndexName = p->IndexName;
        }
    }
}

// Fills FNodeList so that entry k names the node that owns byte k of the whole FRC result, with
// byte 0 as the status and 0xFF for no node. FCounter then walks this list row by row, so this
// must run after DecideMapKind and before the rows are interpreted.
void TInspectorBuilder::PrepareNodeList() {
    if (FFRC == vNo)
        return;
    FNodeList.fill(0xFF);
    if (FSelective) {
        const TData& request = FRCRequest();
        // The first node's value starts at byte 1, 2 or 3, since the place of node 0 stays unused:
        // one byte for 1-byte results, two for 2-byte ones.
        const int start = FFRC == vFRC2bit ? 1 : FFRC == vFRC1Byte ? 2 : 3;
        // The number of nodes a result and its extra result can carry together. For 2-byte values
        // 31 nodes fill entries 3 to 64, the last index InterpretFRCResponse accepts.
        const int slotCount = FFRC == vFRC2bit ? 239 : FFRC == vFRC1Byte ? 63 : 31;
        int k = start;
        int used = 0;
        // Selected nodes share the slots in ascending order. Nodes 3, 7 and 12 in a 1-byte FRC get
        // entries 2, 3 and 4. The bitmap follows the command byte in the request, and with this
        // response's data at byte 8 that is position FS - 1 = 7.
        for (int n = 0; n < 240 && used < slotCount; ++n) {
            if (!Bit(ByteOf(request, FS - 1 + n / 8), n))
                continue;
            FNodeList[k++] = uint8_t(n);
            if (FFRC == vFRC2Byte)
                FNodeList[k++] = uint8_t(n);
            ++used;
            // Collects the nodes that got a slot; AddBitmapBlock uses this set, so nodes beyond
            // the slot count are left out there too.
            FSelected.insert(n);
        }
    } else if (FFRC == vFRC1Byte) {
        // Without a selection node n has byte n + 1, so entry 2 is node 1.
        for (int k = 2; k < 240; ++k)
            FNodeList[k] = uint8_t(k - 1);
    } else if (FFRC == vFRC2Byte) {
        // Two entries per node: 3 and 4 give node 1, 5 and 6 give node 2, as the division drops
        // the remainder.
        for (int k = 3; k < 240; ++k)
            FNodeList[k] = uint8_t((k - 1) / 2);
    }
    // The send response holds bytes 0 to 55 of the result, so an extra result goes on at 56. In a
    // 1-byte FRC this entry is node 55.
    FCounter = FExtended ? 56 : 0;
}

// Reuses FNodeList for the items of a standard peripheral: entry k is the index of the k-th item
// asked for, taken from the request's 32-bit bitmap.
void TInspectorBuilder::PrepareItemList() {
    const bool standardResponse = FStandard && ResponseOrAsync();
    if (FMap != mvORVAAStdSel && FMap != mvORVAAStdResp && !standardResponse)
        return;
    FNodeList.fill(0xFF);
    FCounter = 0;
    // A response to the coordinator follows its request directly; one to another node follows the
    // confirmation of its request.
    const TData& request = FRecord.KROPacket == kroRequest ? FRecord : Back(Word(0) == 0 ? 1 : 2);
    const int start = RequestStart();
    if (std::clamp<int>(request.Length, 0, TerminalDataSize) > 6 || FMap != mvNo) {
        // A bitmap of 05 00 00 00 selects items 0 and 2, so the list starts with 0, 2 and the
        // first value belongs to item 0.
        int k = 0;
        for (int i = 0; i < 32; ++i)
            if (Bit(ByteOf(request, start + i / 8), i))
                FNodeList[k++] = uint8_t(i);
    } else {
        // A request without data bytes carries no bitmap and stands for item 0 alone.
        FNodeList[0] = 0;
    }
}

// Tells whether byte v belongs to the part of the data that the map describes; r is its position
// within the data.
bool TInspectorBuilder::Highlighted(int v) const {
    const int r = v - FS;
    switch (FMap) {
    case mvDiscovered:
    case mvBonded:
        return r >= 0;
    case mvFRC2bit:
        // Bytes 1 to 30 are the first bit plane with 8 nodes each. The second plane starts at byte
        // 33, and bytes 31 and 32 belong to neither.
        return (r >= 1 && r <= 30) || r >= 33;
    case mvFRC1Byte:
        return r >= 2;
    case mvFRC2Byte:
        // Bytes 3 to 54 are the pairs of 26 nodes. Byte 55 is the first half of the next pair,
        // whose second half comes with the extra result.
        return r >= 3 && r <= 54;
    case mvFRC2bitExt:
        return r >= 0 && r <= 6;
    case mvFRC1ByteExt:
        return r >= 0 && r <= 8;
    case mvFRC2ByteExt:
        // Depends on the running counter, so it must be asked before InterpretFRCResponse moves
        // FCounter on for this row.
        return r >= 0 && r <= 8 && ListAt(FCounter) != 0xFF;
    case mvFRCSel:
        return r >= 1 && r <= 30;
    case mvORVAAStdSel:
    case mvORVAAStdResp:
        return r >= 0 && r <= 3;
    default:
        return false;
    }
}

// Rows must come in ascending order, because FCounter and the partly read quantity carry over from
// one row to the next.
void TInspectorBuilder::InterpretPDataRow(int v, TInspectorRow& row) {
    const uint8_t b = Byte(v);
    bool shaded = false;
    if (Highlighted(v)) {
        FHexBlack = true;
        FHexTag = kBlackFont;
        const bool secondPlane = (FMap == mvFRC2bit && v > FS + 30) || FMap == mvFRC2bitExt;
        row.CellColors[2] = secondPlane ? kSecondPlaneBackground : FBackground;
        // Shades alternate values so that neighbours can be told apart. With data from byte 8, a
        // 2-byte result has node 1 in bytes 11 and 12, where (v + 1) / 2 is 6 and unshaded, and
        // node 2 in 13 and 14, where it is 7 and shaded.
        if (OneByteKind(FMap))
            shaded = v % 2 == 1;
        else if (TwoByteKind(FMap))
            shaded = (v + 1) / 2 % 2 == 1;
        if (shaded)
            row.CellColors[5] = row.CellColors[7] = row.CellColors[9] = kShadedBackground;
    }
    const QString valueTag = shaded ? kShadedFont : FColorTag;
    row.Cells[2] = QStringLiteral("<html>") + (FHexBlack ? kBlackFont : FColorTag) + QStringLiteral("<B>0x") +
                   QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper() +
                   QStringLiteral("</B></FONT>");
    row.Cells[5] = QStringLiteral("<html>") + valueTag + QStringLiteral("<B>") +
                   QString::asprintf("%.3u", b) + QStringLiteral("</B></FONT>");
    // Only a row the command's definition names is interpreted; the others keep their bytes.
    const QString name = DataName(v);
    if (name.isEmpty())
        return;
    row.Cells[7] = QStringLiteral("<html>( ") + name + QStringLiteral(" )");

    // A nested error report takes over the whole row, and the return leaves FCounter where it was.
    if (NestedErrorReport()) {
        NestedErrorCells(v, row.Cells[2], row.Cells[5], row.Cells[7], false);
        return;
    }
    // In a standard request the first four data bytes are the item bitmap. From the fifth on, each
    // named byte takes the next selected item from the list.
    if (FRecord.KROPacket == kroRequest) {
        if (FP == 2 && PNum() == kFRCPeripheral)
            InterpretFRCRequest(v, row);
        else if (FStandard && v - FS > 3)
            row.Cells[9] = QStringLiteral("<html>") +
                           FormatQuantityItem(PNum(), b, ListAt(FCounter++), false, FColorTag);
    } else if (ResponseOrAsync()) {
        // A standard response with a bitmap caption goes to InterpretFRCResponse. As FFRC is vNo
        // there, that method just steps FCounter.
        if (FStandard && FBitmapCaption.isEmpty())
            InterpretStandardResponse(v, row);
        else
            InterpretFRCResponse(v, row, shaded);
    }
}

// Names the FRC command in the first data row and, for a sensor FRC, the fields behind it.
void TInspectorBuilder::InterpretFRCRequest(int v, TInspectorRow& row) {
    if (v == FS) {
        row.Cells[9] = QStringLiteral("<html><B>") + FRCCommandName(Byte(6));
        return;
    }
    int offset = 0;
    if (FVersionID <= 1 || !SensorFRC(FRecord, offset))
        return;
    // Takes out the bitmap so that plain and selective sends share one table. In a selective send
    // the bitmap rows get r from -29 to 0 and match no field, and data byte 31 gets 1.
    const int r = v - FS - offset;
    const uint8_t b = Byte(v);
    for (const TSensorField& f : kSensorFields) {
        if (f.Offset != r)
            continue;
        row.Cells[7] = QStringLiteral("<html>") + QString::fromLatin1(f.Name);
        switch (r) {
        case 1:
            row.Cells[9] = QStringLiteral("<html><B>Standard sensor</B>");
            break;
        case 2: {
            // A quantity the definition lacks stays a plain byte rather than an empty name.
            const TPValIndex* sensor = Peripheral(kSensorPeripheral);
            if (sensor && sensor->ValueType.contains(b))
                row.Cells[9] =
                    QStringLiteral("<html><B>") + sensor->ValueType.value(b).Name + QStringLiteral("</B>");
            break;
        }
        case 3:
            row.Cells[9] = QStringLiteral("<html><B>") + QString::number(b) + QStringLiteral("</B>");
            break;
        case 4:
            // The lowest bit of the options decides about sleeping; the other bits are not shown
            // here.
            row.Cells[9] = QStringLiteral("<html><B>") +
                           (b & 1 ? QStringLiteral("Sleep") : QStringLiteral("No")) + QStringLiteral(" </B>");
            break;
        }
        return;
    }
    // The three bytes after the options are the sleep settings, so r - 5 runs from 0 to 2 as the
    // index into kSleepFields.
    if (r >= 5 && r <= 7)
        row.Cells[7] = QStringLiteral("<html>( ") + DataName(v) + QString::fromLatin1(kSleepFields[r - 5]);
}

void TInspectorBuilder::InterpretStandardResponse(int v, TInspectorRow& row) {
    const uint8_t b = Byte(v);
    // In this response each byte stands for one item in turn, so the counter itself is the index
    // and the request's list is not used.
    if (PCmd() == 0xBE) {
        row.Cells[9] =
            QStringLiteral("<html>") + FormatQuantityItem(PNum(), b, uint8_t(FCounter), true, FColorTag);
        ++FCounter;
        return;
    }
    if ((PCmd() & 0x7F) != 1)
        return;
    // A sequence of quantities: a quantity number, then its value bytes, low byte first.
    if (FQuantityBytes == 0) {
        // An unknown quantity has no known length. The row stays plain and the next byte is again
        // taken as a quantity number.
        const TPValIndex* p = Peripheral(PNum());
        if (!p || !p->ValueType.contains(b))
            return;
        row.Cells[9] =
            QStringLiteral("<html>") + FormatQuantityItem(PNum(), b, ListAt(FCounter), false, FColorTag);
        FQuantity = b;
        FQuantityBytes = p->ValueType.value(b).DataNum;
        FQuantityByte = 0;
        FQuantityValue = 0;
        // A quantity without value bytes is complete at once, so the next byte belongs to the next
        // item.
        if (FQuantityBytes == 0)
            ++FCounter;
        return;
    }
    // A 64-bit value has room for eight bytes. Further ones are not added, as a shift by 64 is
    // undefined, but they are still counted so that the sequence stays in step.
    if (FQuantityByte < 8)
        FQuantityValue |= int64_t(b) << (8 * FQuantityByte);
    ++FQuantityByte;
    // The value appears in the row of its last byte. The bytes 10 01 give 0x0110 = 272.
    if (--FQuantityBytes == 0) {
        row.Cells[9] =
            QStringLiteral("<html>") + FormatQuantityValue(PNum(), FQuantity, ListAt(FCounter), true, qkPlain,
                                                           true, FQuantityValue, FColorTag);
        ++FCounter;
    }
}

// Interprets one byte of an FRC result: the status first, then the value of the node that
// FNodeList gives for the counter.
void TInspectorBuilder::InterpretFRCResponse(int v, TInspectorRow& row, bool shaded) {
    const uint8_t b = Byte(v);
    const uint8_t node = ListAt(FCounter);
    const QString label = QStringLiteral("<html><B>") + (shaded ? kShadedFont : kNodeFont) +
                          QStringLiteral("Node[") + QString::number(node) + QStringLiteral("]</FONT> ");
    if (v == 8 && (FMap == mvFRC2bit || FMap == mvFRC1Byte || FMap == mvFRC2Byte)) {
        if (b < kFRCFailed) {
            row.Cells[9] = QStringLiteral("<html><B>FRC successful");
        } else {
            row.Cells[9] = QStringLiteral("<html><B>") + kRedFont + QStringLiteral("FRC unsuccessful");
            // A failed FRC has no node values. Clearing both members stops highlighting and node
            // labels for the following rows and makes GridNodeData return null.
            FMap = mvNo;
            FFRC = vNo;
        }
    } else if (FFRC == vFRC1Byte && FCounter >= 2 && FCounter <= 64 && node != 0xFF) {
        // Counters 2 to 55 lie in the send response and 56 to 64 in the extra result, which makes
        // 63 nodes. An FRC that is neither sensor nor temperature shows just the node label.
        row.Cells[9] = label;
        const TData& request = FRCRequest();
        int offset = 0;
        if (FVersionID > 1 && SensorFRC(request, offset)) {
            // The second field after the FRC command is the sensor type, which decides how the raw
            // byte is converted.
            const uint8_t quantity = ByteOf(request, RequestStart() + offset + 2);
            row.Cells[9] +=
                FormatQuantityValue(kSensorPeripheral, quantity, node, true, qkFRC1B, false, b, FColorTag);
        } else if (FVersionID > 1 && ByteOf(request, RequestStart()) == kTemperatureFRC) {
            // The command byte of a selective send as well: its bitmap comes after the command.
            row.Cells[9] += kIndent + Temperature(b);
        }
    } else if (FFRC == vFRC2Byte && FCounter >= 3 && FCounter <= 64 && node != 0xFF) {
        row.Cells[9] = label;
        const TData& request = FRCRequest();
        int offset = 0;
        if (FVersionID > 1 && SensorFRC(request, offset) && ByteOf(request, RequestStart()) == 0xE0) {
            const uint8_t quantity = ByteOf(request, RequestStart() + offset + 2);
            const TPValIndex* sensor = Peripheral(kSensorPeripheral);
            const bool known = sensor && sensor->ValueType.contains(quantity);
            // The first byte of an extra result's first node is the send response's last one.
            if (FExtended && FCounter == 56 && known)
                FSensorFirstByte = ByteOf(Back(2), FS + 55);
            // A byte is a node's first when the entry before it names another node. At counter 3
            // the entry before is 0xFF; at 56, without a selection, entries 55 and 56 are both
            // node 27, so it is a second byte.
            const bool firstByte = ListAt(FCounter - 1) != node;
            if (firstByte) {
                // The first byte waits here until the next row. -1 means that nothing is pending,
                // and an unknown quantity also stores it so that no value is shown.
                FSensorFirstByte = known ? b : -1;
            } else if (FSensorFirstByte >= 0) {
                // The low byte comes first: 34 followed by 12 gives 0x1234 = 4660.
                row.Cells[9] += FormatQuantityValue(kSensorPeripheral, quantity, node, true, qkFRC2B, false,
                                                    FSensorFirstByte | b << 8, FColorTag);
                FSensorFirstByte = -1;
            }
        }
    }
    // Steps for the status and for rows without a node too, since the list is indexed by byte
    // position.
    ++FCounter;
}

// Packs what a grid row needs to find its nodes' values later. The result is null when the packet
// has neither a bitmap nor an FRC result.
std::unique_ptr<TNodeData> TInspectorBuilder::GridNodeData(uint8_t rowIndex) const {
    std::unique_ptr<TNodeData> data;
    switch (FMap) {
    case mvDiscovered:
    case mvBonded:
    case mvFRCSel:
    case mvORVAAStdSel:
    case mvORVAAStdResp:
        data = std::make_unique<TNodeData>();
        data->IndexName = FIndexName;
        break;
    default:
        if (FFRC == vNo)
            return data;
        data = std::make_unique<TNodeData>();
        data->FRC = FFRC;
        data->FRCCmd = FFRCCommand;
        data->FRCSelect = FSelective;
        data->BitOne = FBitOne;
        data->bitmapArray = FNodeList;
        // An extra result also needs the record two back, the send response with the first part of
        // the values; -1 stands for none.
        data->DataIndexPre = FExtended ? FIndex - 2 : -1;
        int offset = 0;
        // Only a sensor FRC sets the peripheral and the quantity number, read from the sensor type
        // field of the request.
        if (SensorFRC(FRCRequest(), offset)) {
            data->PNum = kSensorPeripheral;
            data->PerIndex = ByteOf(FRCRequest(), RequestStart() + offset + 2);
        }
    }
    data->Map = FMap;
    data->RowIndex = rowIndex;
    data->DataIndex = FIndex;
    return data;
}

// Draws a grid for nodes or items. `shown` decides which cells are printed, `valid` which of them
// this packet carries (the others get a dash), and `flags` chooses between a filled square and a
// dot.
void TInspectorBuilder::AddGridRows(TInspectorRow& root, const QString& title, int titleColumn, int count,
                                    int perLine, const QString& rule, const QString& header,
                                    const std::array<uint8_t, 240>& flags, const QSet<int>& shown,
                                    const QSet<int>& valid) {
    TInspectorRow titleRow;
    titleRow.Cells[0] = QStringLiteral("<html>") + FHexTag + title + QStringLiteral("</FONT>");
    titleRow.Spans[0] = TInspectorRow::CellCount;
    titleRow.Bold = true;
    titleRow.Color = FRowBackground;
    WidenColumn(titleColumn, titleRow.Cells[0]);
    root.Children.push_back(std::move(titleRow));

    AddInspectorRow(root, rule, 11, 0, false);
    AddInspectorRow(root, header, 11, 0, true);
    // With nothing to show this is -1, and the loop ends before its first line.
    const int lastShown = shown.isEmpty() ? -1 : *std::max_element(shown.begin(), shown.end());
    for (int line = 0; line * perLine < count; ++line) {
        const int first = line * perLine;
        if (lastShown < first)
            break;
        // The label is the high hexadecimal digit of the line's first number: the line from 32
        // starts with 2, the one from 224 with E.
        QString text = QString::number(first / 16, 16).toUpper() + QLatin1Char(' ');
        for (int i = 0; i < perLine; ++i) {
            const int n = first + i;
            if (i == 0 || i == perLine / 2)
                text += QLatin1Char(' ');
            if (!shown.contains(n))
                text += QLatin1Char(' ');
            else if (!valid.contains(n))
                text += QLatin1Char('-');
            else
                text += flags[n] ? QChar(0x25A0) : QChar(0x00B7);
        }
        // A line without cells is still written when later ones follow, so the labels run on
        // without a gap. Grid lines are numbered from 1; the heading rows pass 0.
        if (lastShown > first + perLine - 1 || text.trimmed().size() > 2)
            AddInspectorRow(root, text, 11, uint8_t(line + 1), true);
    }
    AddInspectorRow(root, QString(perLine + 3, QLatin1Char(' ')), 5, 0, false);
}

void TInspectorBuilder::AddNodeGridRows(TInspectorRow& root, const QString& caption,
                                        const std::array<uint8_t, 240>& flags, const QSet<int>& shown,
                                        const QSet<int>& valid) {
    // The caption lists the nodes whose flag is set and which this packet really carries, so it
    // agrees with the squares in the grid.
    TAddressFlags listed{};
    for (int n = 0; n < 240; ++n)
        listed[n] = shown.contains(n) && valid.contains(n) && flags[n];
    AddGridRows(root, caption + AddressFlagsToStr(listed, true, true, false), 9, 240, 32,
                QStringLiteral("────────────────────────────────────"),
                QStringLiteral("   0123456789ABCDEF 0123456789ABCDEF"), flags, shown, valid);
}

void TInspectorBuilder::AddIndexGridRows(TInspectorRow& root, const QString& caption,
                                         const std::array<uint8_t, 240>& flags, const QSet<int>& shown,
                                         const QSet<int>& valid) {
    // Only the first 32 entries are used; the rest stay zero from the initialisation.
    TAddressFlags listed{};
    for (int n = 0; n < 32; ++n)
        listed[n] = shown.contains(n) && valid.contains(n) && flags[n];
    AddGridRows(root, caption + AddressFlagsToStr(listed, true, true, true), 8, 32, 16,
                QStringLiteral("────────────────────"), QStringLiteral("   01234567 89ABCDEF"), flags, shown,
                valid);
}

// Builds the tree row with the grids for the current map. It relies on FMap, FSelective and
// FSelected, so DecideMapKind and PrepareNodeList must have run before.
void TInspectorBuilder::AddBitmapBlock() {
    AddInspectorSpacer(nullptr, FRows);
    const bool bytes = OneByteKind(FMap) || TwoByteKind(FMap);
    TInspectorRow root = HtmlRootRow(
        QStringLiteral("<html>") + kRootFont +
            (bytes ? QStringLiteral("<B>FRC response:</B></FONT>") : QStringLiteral("<B>Bitmap:</B></FONT>")),
        5, CurrentProject ? CurrentProject->Terminal.Inspector.ViewKROMap : false);
    if (FMap == mvFRC2bit || FMap == mvFRC2bitExt) {
        root.Spans[0] = 2;
        root.Cells[2] = QStringLiteral("<html>") + kRootFont +
                        QStringLiteral("<B><i>(for 2bits FRC only)</i></B></FONT>");
        root.Spans[2] = 8;
    }

    std::array<uint8_t, 240> flags{};
    // Node n's flag from bit n of the bytes from a position of a record.
    const auto bits = [&](const TData& record, int from, int first, int last) {
        // `from` is where node 0's byte would lie, which may be before the data when `first` is
        // above 0.
        for (int n = first; n <= last; ++n)
            flags[n] = Bit(ByteOf(record, from + n / 8), n);
    };
    // Only a two-byte extra result reads this record, for the value split between the two packets.
    const TData& send = Back(2);
    // A QSet has no order, but the slots were given out by ascending node number. Sorting makes
    // selected[k] the owner of slot k.
    QList<int> selected = FSelected.values();
    std::sort(selected.begin(), selected.end());
    const QSet<int> all = Range(1, 239);
    QSet<int> shown = FSelective ? FSelected : all;
    QSet<int> valid;
    const auto selectedIn = [&](int first, int last) {
        QSet<int> set;
        for (int n : selected)
            if (n >= first && n <= last)
                set.insert(n);
        return set;
    };

    switch (FMap) {
    case mvDiscovered:
    case mvBonded:
    case mvFRCSel:
        // The selection bitmap of an FRC request stands one byte further on, behind the FRC
        // command.
        bits(FRecord, FMap == mvFRCSel ? FS + 1 : FS, 0, 239);
        AddNodeGridRows(root,
                        FMap == mvDiscovered ? QStringLiteral("Discovered Nodes: ")
                        : FMap == mvBonded   ? QStringLiteral("Bonded Nodes: ")
                                             : QStringLiteral("Selected Nodes: "),
                        flags, all, all);
        break;
    case mvFRC2bit:
        bits(FRecord, FS + 1, 0, 239);
        AddNodeGridRows(root, QStringLiteral("Bit 0: "), flags, shown, FSelective ? selectedIn(0, 239) : all);
        AddInspectorSpacer(&root, FRows);
        // The next call writes nodes 0 to 183 only, so without this nodes 184 to 239 would keep
        // their flags from the first plane.
        flags.fill(0);
        bits(FRecord, FS + 33, 0, 183);
        // Both members must be set before the grid is added, as its title row takes the background
        // from here and GridNodeData copies FBitOne.
        FRowBackground = kSecondPlaneBackground;
        FBitOne = true;
        AddNodeGridRows(root, QStringLiteral("Bit 1: "), flags, shown,
                        FSelective ? selectedIn(0, 183) : Range(1, 183));
        break;
    case mvFRC2bitExt:
        // The second plane goes on here with node 184. As 184 / 8 is 23, starting at FS - 23 puts
        // its bit into the first data byte, and the 56 nodes fill 7 bytes.
        bits(FRecord, FS - 23, 184, 239);
        FRowBackground = kSecondPlaneBackground;
        FBitOne = true;
        AddNodeGridRows(root, QStringLiteral("Bit 1: "), flags, shown,
                        FSelective ? selectedIn(184, 239) : Range(184, 239));
        break;
    case mvFRC1Byte:
    case mvFRC1ByteExt: {
        const bool ext = FMap == mvFRC1ByteExt;
        if (FSelective) {
            for (int k = 0; k < selected.size(); ++k) {
                // The first 54 selected nodes lie in the send response from byte FS + 2, the
                // others at the start of the extra result. Slot 53 is at FS + 55 and slot 54 at
                // FS.
                const int at = ext ? (k >= 54 ? FS + k - 54 : -1) : (k <= 53 ? FS + 2 + k : -1);
                if (at < 0)
                    continue;
                flags[selected[k]] = Byte(at) != 0;
                valid.insert(selected[k]);
            }
        } else {
            // All 63 nodes are shown in either packet; those in the other one are not valid here
            // and appear as dashes.
            shown = Range(1, 63);
            for (int n = ext ? 55 : 1; n <= (ext ? 63 : 54); ++n) {
                flags[n] = Byte(ext ? FS + n - 55 : FS + 1 + n) != 0;
                valid.insert(n);
            }
        }
        AddNodeGridRows(root, QStringLiteral("1Byte: "), flags, shown, valid);
        break;
    }
    case mvFRC2Byte:
    case mvFRC2ByteExt: {
        const bool ext = FMap == mvFRC2ByteExt;
        // A node counts as set when either byte is not zero, so the order of the two arguments
        // does not affect the result.
        const auto pair = [&](int node, uint8_t lo, uint8_t hi) {
            flags[node] = lo != 0 || hi != 0;
            valid.insert(node);
        };
        if (FSelective) {
            // Slots 0 to 25 are whole pairs in the send response. Slot 26 is split between its
            // last byte and the first one here, and slot 27 follows at FS + 1 and FS + 2.
            for (int k = 0; k < selected.size(); ++k) {
                if (!ext && k <= 25)
                    pair(selected[k], Byte(FS + 3 + 2 * k), Byte(FS + 4 + 2 * k));
                else if (ext && k == 26)
                    pair(selected[k], Byte(FS), ByteOf(send, FS + 55));
                else if (ext && k > 26)
                    pair(selected[k], Byte(FS + 2 * k - 53), Byte(FS + 2 * k - 52));
            }
        } else {
            shown = Range(1, 31);
            if (ext) {
                // Node 27 is the split one when all nodes are asked. Node 28 then starts at FS +
                // 56 - 55 = FS + 1, and node 31 ends at FS + 8.
                pair(27, Byte(FS), ByteOf(send, FS + 55));
                for (int n = 28; n <= 31; ++n)
                    pair(n, Byte(FS + 2 * n - 55), Byte(FS + 2 * n - 54));
            } else {
                // The 26 complete pairs run from FS + 3 to FS + 54.
                for (int n = 1; n <= 26; ++n)
                    pair(n, Byte(FS + 1 + 2 * n), Byte(FS + 2 + 2 * n));
            }
        }
        AddNodeGridRows(root, QStringLiteral("2Bytes: "), flags, shown, valid);
        break;
    }
    case mvORVAAStdSel:
    case mvORVAAStdResp: {
        // Item n is bit n of four bytes, so all 32 items are shown and valid.
        bits(FRecord, FS, 0, 31);
        const QSet<int> items = Range(0, 31);
        AddIndexGridRows(root,
                         FMap == mvORVAAStdSel ? QStringLiteral("Selected: ")
                                               : FBitmapCaption + QStringLiteral(": "),
                         flags, items, items);
        break;
    }
    default:
        break;
    }
    // Moved in last, once the grids have been added as children of the root.
    FRows.push_back(std::move(root));
}
