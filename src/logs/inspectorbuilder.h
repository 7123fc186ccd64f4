#pragma once

// The rebuild of the packet inspector tree for one record. The tree and its rows are made in
// packetinspector.cpp; the decoding of FRC results, node bitmaps and standard-peripheral
// quantities inside them in frcdecoding.cpp.

#include "logs/packetinspector.h"
#include "logs/terminaldata.h"

#include <QSet>

struct TPVal;
struct TPValIndex;

class TInspectorBuilder {
public:
    TInspectorBuilder(TPacketInspector& inspector, int32_t index);
    // Builds the blocks of the record into the inspector's rows.
    void Build();

private:
    // Bytes of a record: 0 outside its valid bytes, so a short packet never reads another one's.
    static uint8_t ByteOf(const TData& record, int position);
    uint8_t Byte(int position) const { return ByteOf(FRecord, position); }
    uint16_t Word(int position) const { return uint16_t(Byte(position) | Byte(position + 1) << 8); }
    // The record k before the shown one; an empty record where the log has none.
    const TData& Back(int k) const;
    bool TestOrSys() const { return FRecord.TerminalMode == mKROTest || FRecord.TerminalMode == mKROSYS; }
    bool ResponseOrAsync() const { return FRecord.KROPacket == kroResponse || FRecord.KROPacket == kroAsync; }
    uint8_t PNum() const { return Byte(FP); }
    uint8_t PCmd() const { return Byte(FP + 1); }
    const TPValIndex* Peripheral(uint8_t pnum) const;
    const TPVal* Command(uint8_t pnum, uint8_t command) const;
    // The name of the data byte at position v from the command's request or response list.
    QString DataName(int v) const;
    // A response that carries the error report of another peripheral, and its row labels.
    bool NestedErrorReport() const;
    static QString NestedErrorLabel(uint8_t code, bool dataRow);
    void NestedErrorCells(int v, QString& hex, QString& other, QString& label, bool dataRow) const;

    // Tree (packetinspector.cpp)
    static TInspectorRow HtmlRootRow(const QString& text, int tag, bool expanded);
    static void AddInspectorSpacer(TInspectorRow* parent, std::vector<TInspectorRow>& roots);
    void AddInspectorRow(TInspectorRow& root, const QString& text, int height, uint8_t rowIndex,
                         bool enabled);
    void FitNameColumn(const QString& text);
    void WidenColumn(int column, const QString& text);
    void AddHeaderRow(TInspectorRow& root, const QString& caption, const QString& value);
    void AddHeaderBlock(const QString& mode, bool kro);
    void BuildTerminal();
    void BuildKRO();
    void AddFieldRows(TInspectorRow& protocol);
    void AddErrorRow(TInspectorRow& row);
    void AddPDataRows(TInspectorRow& protocol);
    void AddDataBlock();
    QString DataLabel(int position) const;

    // FRC and standard-peripheral decoding (frcdecoding.cpp)
    void DecideMapKind();
    void DecideFRCKind(const TData& request, bool extended);
    void PrepareNodeList();
    void PrepareItemList();
    uint8_t ListAt(int k) const { return k >= 0 && k < int(FNodeList.size()) ? FNodeList[k] : 0xFF; }
    bool Highlighted(int v) const;
    void InterpretPDataRow(int v, TInspectorRow& row);
    void InterpretFRCRequest(int v, TInspectorRow& row);
    void InterpretStandardResponse(int v, TInspectorRow& row);
    void InterpretFRCResponse(int v, TInspectorRow& row, bool shaded);
    // The FRC request an FRC result answers, its data start, and whether it asks standard sensors
    // (offset: 0 for a send, 30 for a selective send, where the sensor fields follow the bitmap).
    const TData& FRCRequest() const { return Back(FExtended ? 3 : 1); }
    int RequestStart() const { return FH + 4; }
    bool SensorFRC(const TData& request, int& offset) const;
    void AddBitmapBlock();
    void AddNodeGridRows(TInspectorRow& root, const QString& caption, const std::array<uint8_t, 240>& flags,
                         const QSet<int>& shown, const QSet<int>& valid);
    void AddIndexGridRows(TInspectorRow& root, const QString& caption, const std::array<uint8_t, 240>& flags,
                          const QSet<int>& shown, const QSet<int>& valid);
    void AddGridRows(TInspectorRow& root, const QString& title, int titleColumn, int count, int perLine,
                     const QString& rule, const QString& header, const std::array<uint8_t, 240>& flags,
                     const QSet<int>& shown, const QSet<int>& valid);
    std::unique_ptr<TNodeData> GridNodeData(uint8_t rowIndex) const;

    TPacketInspector& FInspector;
    const int32_t FIndex;
    const TData& FRecord;
    std::vector<TInspectorRow>& FRows;

    // Layout of the record
    int FH = 0; // size of the hardware profile id field
    int FP = 2; // position of PNUM
    int FS = 0; // data start (PDATA[0])
    uint8_t FVersionID = 0;
    uint16_t FVersion = 0; // masked with 0xFF7F
    bool FStandard = false;

    // Colours of the record
    QString FColorTag;
    QString FHexTag;
    int32_t FBackground = TInspectorRow::NoColor;
    int32_t FRowBackground = TInspectorRow::NoColor; // background of the grid rows being added
    bool FBitOne = false;                            // the grid being added is the second bit plane

    // Decoding state
    TMapView FMap = mvNo;
    TFRC FFRC = vNo;
    uint8_t FFRCCommand = 0;
    bool FSelective = false;
    bool FExtended = false;
    std::array<uint8_t, 240> FNodeList{};
    QSet<int> FSelected;
    int FCounter = 0;
    QString FBitmapCaption;
    QString FIndexName;
    bool FHexBlack = false;
    // A standard quantity being collected over its value bytes.
    int FQuantityBytes = 0;
    int FQuantityByte = 0;
    uint8_t FQuantity = 0;
    int64_t FQuantityValue = 0;
    int FSensorFirstByte = -1; // first byte of a 2-byte FRC sensor value, -1 when none
};
