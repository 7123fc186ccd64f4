#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TLogTerminalTable;

// What the bitmap block of an inspected packet shows.
enum TMapView : uint8_t {
    mvNo,
    mvDiscovered,
    mvBonded,
    mvFRC2bit,
    mvFRC1Byte,
    mvFRC2Byte,
    mvFRC2bitExt,
    mvFRC1ByteExt,
    mvFRC2ByteExt,
    mvFRCSel,
    mvORVAAStdSel,
    mvORVAAStdResp
};

// Size of one node's FRC result.
enum TFRC : uint8_t { vNo, vFRC2bit, vFRC1Byte, vFRC2Byte };

// What a row of the bitmap block stands for, so that a view can name the node under the mouse.
struct TNodeData {
    TMapView Map = mvNo;
    TFRC FRC = vNo;
    uint8_t FRCCmd = 0;
    bool FRCSelect = false;
    uint8_t RowIndex = 0;
    int32_t DataIndex = -1;
    int32_t DataIndexPre = -1;              // the FRC send response of an extra result, else -1
    bool BitOne = false;                    // the row shows the second bit plane of 2-bit results
    std::array<uint8_t, 240> bitmapArray{}; // node of every FRC data position; 0xFF = none
    QString IndexName;
    uint8_t PNum = 0;
    uint8_t PerIndex = 0;
};

// One row of the packet inspector tree. Cells hold HTML fragments (starting with "<html>" where
// they carry markup) unless Html is false; the hint is the row's columns separated by tabs.
struct TInspectorRow {
    static constexpr int CellCount = 10;
    static constexpr int32_t NoColor = -1;

    std::array<QString, CellCount> Cells;
    std::array<uint8_t, CellCount> Spans{};      // columns each cell spans; 0 where none is set
    std::array<int32_t, CellCount> CellColors{}; // own backgrounds (0xRRGGBB), NoColor for none
    QString Hint;
    int Tag = 0;
    bool Html = true;
    bool Enabled = true;
    bool Expanded = false;
    bool Lines = true;      // tree lines drawn
    bool Monospace = false; // a grid line: "Lucida Console" 9, black, not bold
    bool Bold = false;      // a grid title: bold white text
    int Height = 0;         // fixed height in pixels; 0 for the tree's own
    int32_t Color = NoColor;
    std::unique_ptr<TNodeData> Node;
    std::vector<TInspectorRow> Children;

    TInspectorRow() { CellColors.fill(NoColor); }
    // The row as the log saver writes it: caption followed by the hint.
    QString Text() const { return Cells[0] + Hint; }
};

// The packet inspector: one terminal-log record shown field by field as a tree of rows that a
// view displays. Rebuilt whole for every record.
class TPacketInspector {
public:
    // Width of a text in the tree's font (plain or bold), in pixels.
    using TMeasure = std::function<int(const QString& text, bool bold)>;

    explicit TPacketInspector(const TLogTerminalTable& table);
    ~TPacketInspector();
    TPacketInspector(const TPacketInspector&) = delete;
    TPacketInspector& operator=(const TPacketInspector&) = delete;

    // Shows record index of the table (-1 empties the inspector), following the last sent or
    // received record as the project's inspector settings ask.
    void Show(int32_t index);

    const std::vector<TInspectorRow>& Rows() const { return FRows; }
    // The record shown, or -1.
    int32_t ShownIndex() const { return FShown; }
    // The state picture of the record (an index of the terminal-log icons), -1 for none.
    int StateImage() const { return FStateImage; }
    // True while a rebuild runs: expand and collapse notifications then leave the project alone.
    bool Filling() const { return FFilling; }
    // The three "Last Record:" check boxes: "Any", "Tx ", "Rx ".
    const std::array<bool, 3>& LastChecks() const { return FLastChecks; }

    // The view's selected row as indexes from the root (empty: none). A rebuild keeps it where the
    // new tree has the same place.
    void SetSelection(const std::vector<int>& path) { FSelection = path; }
    const std::vector<int>& Selection() const { return FSelection; }

    // Column widths the inspector asks for: columns 8 and 9 and the name span of columns 7 to 9.
    int ColumnWidth(int column) const { return FColumnWidths[column]; }
    int NameSpanWidth() const { return FNameSpan; }
    void SetMeasure(TMeasure measure);

    // The whole tree as text, one row a line (for tests and diagnostics).
    QString Dump() const;

private:
    friend class TInspectorBuilder;

    const TLogTerminalTable& FTable;
    std::vector<TInspectorRow> FRows;
    int32_t FShown = -1;
    int FStateImage = -1;
    bool FFilling = false;
    std::array<bool, 3> FLastChecks{};
    std::vector<int> FSelection;
    std::array<int, 3> FRemembered{-1, -1, -1}; // row, parent, grandparent
    std::array<int, TInspectorRow::CellCount> FColumnWidths{};
    int FNameSpan = 128;
    TMeasure FMeasure;
};

// The program's packet inspector over the terminal log.
TPacketInspector& PacketInspector();
void ShowPacketInspector(int32_t index);
