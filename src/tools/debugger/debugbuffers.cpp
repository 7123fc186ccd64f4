/*
 * Places the debug buffers in the module's address space and renders their bytes as text grids. A
 * placement sets start and size, from which the row count, the labels and the visible part of each
 * image follow, so it has to come before a grid is filled. The cell texts also serve as data: a
 * refresh parses them back to find changed bytes, and the selection label and popup add up the row
 * and column labels to get an address. Whoever changes a text format must therefore keep the
 * matching parser and the remembered format in step.
 */
#include "tools/debugger/debugbuffers.h"

#include "common/htmltext.h"
#include "device/debugreport.h"

namespace {

// In tag order, with the name of tag t at index t - 1.
const char* const kBufferNames[kBufferCount] = {
    "BufferINFO", "BufferCOM",  "BufferRF",   "BufferAUX",  "BufferEEP",   "BufferEEP_APP", "BufferEEP_OS",
    "BufferRAMUser", "BufferRAM0", "BufferRAM1", "BufferRAM2", "BufferRAM3", "BufferRAM4",    "BufferRAM5",
    "BufferRAM6", "BufferRAM7", "BufferRAM8", "BufferRAM9", "BufferRAM10", "BufferRAM11", "BufferRAM12"};

struct TPlacement {
    uint16_t Start, Size;
};
// Tags 1 to 8 of the older and the newer module.
const TPlacement kModel2[8] = {{0x020, 35}, {0x0A0, 41}, {0x110, 64},  {0x1C0, 32},
                               {0x000, 160}, {0x0A0, 32}, {0x0C0, 64}, {0x190, 40}};
const TPlacement kModel3[8] = {{0x320, 64},  {0x3A0, 64}, {0x4A0, 128}, {0x420, 64},
                               {0x000, 160}, {0x0A0, 32}, {0x0C0, 64},  {0x5C0, 96}};

QString Hex4(int value) {
    return QString::number(value, 16).toUpper().rightJustified(4, u'0');
}

QString ByteText(uint8_t value, Tview view) {
    return view == vHEX ? QString::number(value, 16).toUpper().rightJustified(2, u'0') : QString::number(value);
}

// A byte as a character of the HTML texts: the markup characters escaped, "." outside 32 to 126.
QString AsciiText(uint8_t value) {
    return value >= 32 && value <= 126 ? TextToHTML(QString(QChar(value))) : QStringLiteral(".");
}

// Text that is no number gives 0; a caller that must tell this from a real zero passes ok.
int ReadNumber(const QString& text, bool decimal, bool* ok = nullptr) {
    return text.trimmed().toInt(ok, decimal ? 10 : 16);
}

// The RF window and the user RAM run across the shared top of a bank: their labels jump over it.
int SkipAt(int tag) {
    // In the newer model, tag 3 holds 80 bytes from 0x4A0 to 0x4EF and goes on with 48 from 0x520;
    // tag 8 holds 48 from 0x5C0 to 0x5EF and 48 from 0x620. The values are the first row addresses
    // past the break.
    return tag == 3 ? 0x4F0 : tag == 8 ? 0x5F0 : -1;
}

// Sets positions only and leaves the grids alone; ShowBufferValues rebuilds a grid whose row count
// no longer fits. With shownBanks 4, tags 9 to 12 are shown and 13 to 21 hidden.
void Place(TDebugBufferViews& v, std::array<TTabDebugView, 21>& views, const TPlacement (&model)[8],
           int shownBanks) {
    for (int tag = 1; tag <= 8; ++tag) {
        v.Buffers[tag].Start = model[tag - 1].Start;
        v.Buffers[tag].Size = model[tag - 1].Size;
    }
    for (int bank = 0; bank < 13; ++bank) {
        TBuffer& b = v.Buffers[size_t(kFirstRamBuffer + bank)];
        b.Hidden = bank >= shownBanks;
        if (b.Hidden)
            continue; // banks the MCU lacks keep what they held
        b.Start = uint16_t(bank * 0x80);
        b.Size = 0x80;
    }
    for (int i = 0; i < kBufferCount; ++i)
        views[size_t(i)].NameBuffer = QString::fromLatin1(kBufferNames[i]);
    ++v.Placements;
}

} // namespace

// Rows starts at 1, so the label row needs its cells before any setup has run; otherwise Cell
// would index an empty vector.
TDebugBufferViews::TDebugBufferViews() {
    for (TBufferGrid& g : Grids) {
        g.Cells.assign(kBufferColumns, QString());
        g.Red.assign(kBufferColumns, false);
    }
}

void TDebugBufferViews::SetupBufferModel2(std::array<TTabDebugView, 21>& views) {
    Place(*this, views, kModel2, 4);
}

void TDebugBufferViews::SetupBufferModel3(std::array<TTabDebugView, 21>& views) {
    Place(*this, views, kModel3, 13);
}

std::span<uint8_t> TDebugBufferViews::Data(int tag) const {
    TDebugBuffers& b = DebugBuffers();
    std::span<uint8_t> all;
    switch (tag) {
    case 1:
        all = b.INFO;
        break;
    case 2:
        all = b.COM;
        break;
    case 3:
        all = b.RF;
        break;
    case 4:
        all = b.AUX;
        break;
    case 5:
        all = b.EEP;
        break;
    case 6:
        all = b.EEPAPP;
        break;
    case 7:
        all = b.EEPOS;
        break;
    case 8:
        all = b.RAMUser;
        break;
    default:
        if (tag >= kFirstRamBuffer && tag <= kLastRamBuffer)
            all = b.RAM[size_t(tag - kFirstRamBuffer)];
        break;
    }
    // The smaller of image and placed size wins, so the span never runs past the image. A tag
    // outside 1 to 21 gives an empty span, and the range test keeps it from indexing Buffers.
    return all.first(std::min<size_t>(all.size(), tag >= 1 && tag <= kBufferCount ? Buffers[tag].Size : 0));
}

void TDebugBufferViews::RelabelBufferGrid(int tag, const TTabDebugView& view) {
    TBufferGrid& g = Grids[tag];
    const TBuffer& b = Buffers[tag];
    // Rounds up to whole rows: 35 bytes take 3 rows, the last with 3 bytes.
    const int rows = (b.Size + 15) / 16;
    if (g.Rows != rows + 1) {
        g.Rows = rows + 1;
        // Cells are stored row by row, so a change in the row count leaves the remaining cells in
        // place.
        g.Cells.resize(size_t(g.Rows * kBufferColumns));
        g.Red.resize(size_t(g.Rows * kBufferColumns));
    }
    int base = view.Address == vAddr ? b.Start : 0;
    g.Cell(0, 0) = view.Address == vAddr ? QStringLiteral("Addr") : QStringLiteral("Offset");
    for (int c = 1; c <= 16; ++c)
        g.Cell(c, 0) = view.ViewAdr == vDEC ? QString::number(c - 1) : Hex4(c - 1).right(2);
    g.Cell(17, 0) = QStringLiteral("ASCII");
    for (int r = 1; r <= rows; ++r) {
        int address = r * 16 + base - 16;
        // The base moves as well, so all later rows stay shifted: after 0x4E0 come 0x520, 0x530
        // and 0x540. With offset labels the base is 0 and these addresses are not reached.
        if (address == SkipAt(tag)) {
            base += 48;
            address += 48;
        }
        g.Cell(0, r) = view.ViewAdr == vDEC ? QString::number(address) : Hex4(address);
    }
}

// Cells past the buffer's last byte stay empty, which is how the label and the popup recognise
// that no byte is there. The selection returns to the first byte, or to the label row if the
// buffer has none.
void TDebugBufferViews::SetupBufferGrid(int tag, const TTabDebugView& view) {
    TBufferGrid& g = Grids[tag];
    const TBuffer& b = Buffers[tag];
    const int rows = (b.Size + 15) / 16;
    g.Rows = rows + 1;
    g.Cells.assign(size_t(g.Rows * kBufferColumns), QString());
    g.Red.assign(size_t(g.Rows * kBufferColumns), false);
    g.SelCol = 1;
    g.SelRow = rows > 0 ? 1 : 0;
    RelabelBufferGrid(tag, view);
    for (int i = 0; i < b.Size; ++i) {
        g.Cell(i % 16 + 1, i / 16 + 1) = view.View == vHEX ? QStringLiteral("00") : QStringLiteral("0");
        g.Cell(17, i / 16 + 1) += u'.';
    }
    Buffers[tag].ShownView = view.View;
}

// Reads the address back from the label texts, for example 0130 plus 05 gives 0x135. It works only
// while the labels are in the view's current number format, so a change of ViewAdr needs
// RelabelBufferGrid first.
int TDebugBufferViews::LabelValue(int tag, const TTabDebugView& view, int col, int row) const {
    const TBufferGrid& g = Grids[tag];
    const bool dec = view.ViewAdr == vDEC;
    return ReadNumber(g.Cell(0, row), dec) + ReadNumber(g.Cell(col, 0), dec);
}

void TDebugBufferViews::ShowSelectedBufferCell(int tag, const TTabDebugView& view) {
    const TBufferGrid& g = Grids[tag];
    QString& label = SelectionLabel[tag];
    label.clear();
    if (g.SelRow < 1 || g.SelRow >= g.Rows || g.SelCol < 1 || g.SelCol > 16 ||
        g.Cell(g.SelCol, g.SelRow).isEmpty())
        return;
    const int address = LabelValue(tag, view, g.SelCol, g.SelRow);
    label = view.ViewAdr == vDEC ? QStringLiteral("[ ") + QString::number(address)
                                 : QStringLiteral("[ 0x") + Hex4(address);
    label += (view.View == vDEC ? QStringLiteral(" ] = ") : QStringLiteral(" ] = 0x")) + g.Cell(g.SelCol, g.SelRow);
}

// Compares each byte with the number its cell shows. After a clear the cells read as zero, so with
// markChanges the nonzero bytes turn red. Without markChanges the red flags stay as they are and
// the ASCII text is all black.
void TDebugBufferViews::ShowBufferValues(int tag, const TTabDebugView& view, bool markChanges) {
    TBufferGrid& g = Grids[tag];
    TBuffer& b = Buffers[tag];
    const std::span<uint8_t> data = Data(tag);
    if (g.Rows != (b.Size + 15) / 16 + 1)
        SetupBufferGrid(tag, view);
    QString ascii;
    for (int i = 0; i < int(data.size()); ++i) {
        const int col = i % 16 + 1, row = i / 16 + 1;
        if (col == 1)
            ascii.clear();
        QString prefix = QStringLiteral("<FONT color=\"#000000\">");
        const uint8_t value = data[size_t(i)];
        bool ok = false;
        // Parsed in the format the cell was written in, not the one now wanted: "10" written as
        // hex is 16, and read as decimal it would look like a change.
        const int old = ReadNumber(g.Cell(col, row), b.ShownView != vHEX, &ok);
        if (!ok || old != value || b.ShownView != view.View) {
            if (markChanges) {
                g.SetRed(col, row, true);
                prefix = QStringLiteral("<FONT color=\"#F00000\">");
            }
            g.Cell(col, row) = ByteText(value, view.View);
        } else if (markChanges) {
            g.SetRed(col, row, false);
        }
        ascii += prefix + AsciiText(value) + QStringLiteral("</FONT>");
        if (col == 16 || i == int(data.size()) - 1)
            g.Cell(17, row) = ascii;
    }
    // Set only after the loop, because the loop needs the old format to read the cells.
    b.ShownView = view.View;
    b.Cleared = false;
}

bool TDebugBufferViews::SetValueFormat(int tag, TTabDebugView& view, Tview format) {
    if (view.View == format)
        return false;
    view.View = format;
    RelabelBufferGrid(tag, view);
    // A cleared grid gets its zeros in the new format; showing values here would bring the
    // buffer's bytes back.
    if (Buffers[tag].Cleared) {
        SetupBufferGrid(tag, view);
    } else {
        ShowBufferValues(tag, view, false);
    }
    ShowSelectedBufferCell(tag, view);
    return true;
}

void TDebugBufferViews::ClearTable(int tag, const TTabDebugView& view) {
    Buffers[tag].Cleared = true;
    SetupBufferGrid(tag, view);
    ShowSelectedBufferCell(tag, view);
}

bool TDebugBufferViews::CellPopup(int tag, const TTabDebugView& view, int col, int row, QString& text,
                                  QString& caption) const {
    const TBufferGrid& g = Grids[tag];
    if (col < 1 || col > 16 || row < 1 || row >= g.Rows || g.Cell(col, row).isEmpty())
        return false;
    bool ok = false;
    // The cell text is the source, not the buffer, so the popup agrees with the grid even when the
    // image has newer bytes.
    const int value = ReadNumber(g.Cell(col, row), view.View == vDEC, &ok) & 0xFF;
    const QString bin = QString::number(value, 2).rightJustified(8, u'0');
    text = QStringLiteral("<FONT  size=\"9\" face=\"Tahoma\"><LI><LI><B><IND x=\"20\">HEX:</B><IND x=\"60\">0x") +
           ByteText(uint8_t(value), vHEX) + QStringLiteral("<LI><B><IND x=\"20\">DEC:</B><IND x=\"60\">") +
           QString::number(value) + QStringLiteral("<LI><B><IND x=\"23\">BIN:</B><IND x=\"60\">") + bin +
           QStringLiteral("<LI><B><IND x=\"9\">ASCII:</B><IND x=\"60\">") + AsciiText(uint8_t(value)) +
           QStringLiteral("</FONT>");
    const int c = LabelValue(tag, view, col, row);
    const int start = Buffers[tag].Start;
    const int address = view.Address == vAddr ? c : c + start;
    // The labels give either an address or an offset, and Start converts between them: 0x345 in a
    // buffer at 0x320 is offset 0x25.
    const int offset = view.Address == vAddr ? c - start : c;
    auto number = [&](int v) {
        return view.ViewAdr == vDEC ? QString::number(v) : QStringLiteral("0x") + Hex4(v);
    };
    caption = QStringLiteral("Address:<IND x=\"65\">") + number(address) + QStringLiteral("<BR>Offset:<IND x=\"65\">") +
              number(offset);
    return true;
}

QString WatchdogPeriod(uint8_t wdtcon) {
    static const char* const kPeriods[19] = {"1 [ms]",   "2 [ms]",  "4 [ms]",  "8 [ms]",  "16 [ms]",
                                             "32 [ms]",  "64 [ms]", "128 [ms]", "256 [ms]", "512 [ms]",
                                             "1 [s]",    "2 [s]",   "4 [s]",   "8 [s]",   "16 [s]",
                                             "32 [s]",   "64 [s]",  "128 [s]", "256 [s]"};
    // Bits 1 to 5 select the period, which doubles with each step: 0x16 gives 11, hence 2 [s].
    // Values from 19 up have no entry and show the first one.
    const int k = (wdtcon >> 1) & 0x1F;
    return QString::fromLatin1(k < 19 ? kPeriods[k] : kPeriods[0]);
}

QString WatchdogPrescaledPeriod(uint8_t option, uint8_t wdtcon) {
    // The prescaler counts only when bit 3 of option is set; its low three bits then give a factor
    // from 1 to 128.
    const int q = (option & 0x08) ? 1 << (option & 0x07) : 1;
    const int k = (wdtcon >> 1) & 0x0F;
    // Selections 12 to 15 fold onto 8 to 11, so the shift stays at 11 or below.
    const int64_t e = int64_t(32) << (k < 8 ? k : 8 + (k & 3));
    const int64_t p = e * 32 * q;
    const int64_t ms = p / 1000;
    // The period p is in microseconds, and the single decimal is cut off, not rounded. Selection 4
    // without prescaler gives 512 * 32 = 16384, shown as 16.3 [ms]; with factor 128 it is 2097152,
    // shown as 2.0 [s].
    if (ms < 1000)
        return QString::number(ms) + u'.' + QString::number((p % 1000) / 100) + QStringLiteral(" [ms]");
    return QString::number(ms / 1000) + u'.' + QString::number((ms % 1000) / 100) + QStringLiteral(" [s]");
}
