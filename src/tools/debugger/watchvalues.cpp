/*
 * Turns the watched items of a view into grid rows of small HTML cells and refills them from the
 * debugger's RAM buffers, changed values in red and unchanged ones in black. Item and rows point
 * at each other: Index gives the top row, and that row's Tag gives the item. BuildWatchTree or
 * AddWatch must create the rows before Evaluate can fill them. No old value is stored apart from
 * the grid: WriteRow reads it back from the cell text, so the zeros written by ResetWatchValues
 * are the baseline for the next UpdateWatchValues.
 */
#include "tools/debugger/watchvalues.h"

#include "common/htmltext.h"
#include "common/restrictreg.h"
#include "device/debugreport.h"

namespace {

// Has no FONT tag of its own, because ColorChangedChars puts one before each character.
const QString kRight = QStringLiteral("<html><P align=\"right\">");
const QString kBlack = QStringLiteral("<html><P align=\"right\"><FONT color=\"#000000\">");
const QString kRed = QStringLiteral("<html><P align=\"right\"><FONT color=\"#D20000\">");
const QString kStarRed = QStringLiteral("<html><P align=\"center\"><FONT color=\"#D20000\">*");
const QString kStarBlack = QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">*");
const QString kNotFound = QStringLiteral("<html><P align=\"center\"><FONT color=\"#D20000\">symbol not found");
const QString kEmpty = QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">");
const QString kComment = QStringLiteral("<html><P align=\"left\"> ");
const QString kTail = QStringLiteral("  ");

// Format codes as FormatWatchValue handles them: 0 is hexadecimal, 1 binary, 2 decimal, 3
// characters and 4 a single bit.
constexpr int kFormatBinary = 1;
constexpr int kFormatASCII = 3;
constexpr int kFormatSingleBit = 4;
constexpr int kBankSize = 0x80;

// TypeView.Size holds the number of bytes shown less one, so 0 gives 2 hex digits and 3 gives 8.
// Four times the result is the width in bits.
int Digits(const TWatchItems& item) {
    return (item.TypeView.Size + 1) * 2;
}

QString HexText(uint32_t value, int digits) {
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

// Takes one byte's value. Anything outside 32 to 126 becomes a dot, and so does a whole multi-byte
// value such as 0x4142, which is why Evaluate builds its character text byte by byte.
QString CharOf(uint32_t value) {
    return value >= 32 && value <= 126 ? QString(QChar(char16_t(value))) : QStringLiteral(".");
}

} // namespace

// Writes the lowest bit at the right end; positions past bit 31 stay 0. With a count of 16, 0x8001
// gives "10000000 00000001".
QString IntToBinStr(uint32_t value, int count) {
    QString s(count, u'0');
    for (int i = 0; i < count && i < 32; ++i)
        if (value & (1u << i))
            s[count - 1 - i] = u'1';
    // Blanks go in from the right, so an insertion does not shift the positions still to come.
    if (count == 16 || count == 24 || count == 32)
        for (int at = count - 8; at > 0; at -= 8)
            s.insert(at, u' ');
    return s;
}

QString FormatWatchValue(const TWatchItems& item, uint32_t value) {
    const int d = Digits(item);
    switch (item.TypeView.Format) {
    case 0:
        return QStringLiteral("0x") + HexText(value, d);
    case kFormatBinary:
        return IntToBinStr(value, 4 * d);
    case 2:
        if (item.TypeView.Signed) {
            switch (d) {
            case 2:
                return QString::number(int8_t(value));
            case 4:
                return QString::number(int16_t(value));
            case 6:
                // There is no 24-bit integer type to cast to, so the sign is worked out by hand:
                // 0xFFFFFF is 16777215, less 16777216 gives -1.
                return QString::number((value & 0x800000) ? int32_t(value) - 0x1000000 : int32_t(value));
            default:
                break;
            }
        }
        return QString::number(int32_t(value));
    case kFormatASCII:
        return CharOf(value);
    case kFormatSingleBit:
        // The mask keeps the shift below the 32 bits of the value, as a larger shift would be
        // undefined.
        return QStringLiteral("[Bit ") + QString::number(item.TypeView.Bit) + u']' +
               ((value >> (item.TypeView.Bit & 31)) & 1 ? QStringLiteral(" 1") : QStringLiteral(" 0"));
    default:
        return QString();
    }
}

// Takes what follows the last tag, without the padding of kTail. This suits cells with one colour
// for the whole text; in a cell coloured per character it would return just the last one, so
// WriteRow compares the hexadecimal cell or the single-bit text instead.
QString CellPlainText(const QString& cell) {
    return cell.mid(cell.lastIndexOf(u'>') + 1).trimmed();
}

// Compares position by position: "00000001" followed by "00000011" turns only the seventh
// character red. An old text that reads as a single blank makes everything red, an empty one makes
// everything black.
QString ColorChangedChars(const QString& oldText, const QString& newText, int bits) {
    const QString old = HTMLToText(oldText);
    // Counts the blanks between bytes too: 8 bits take 8 characters, 16 bits take 17.
    const int n = bits + bits / 8 - 1;
    QString out;
    for (int i = 0; i < n && i < newText.size(); ++i) {
        const bool differs = old == QStringLiteral(" ") || (!old.isEmpty() && (i >= old.size() || old[i] != newText[i]));
        out += differs ? QStringLiteral("<FONT color=\"#D20000\">") : QStringLiteral("<FONT color=\"#000000\">");
        out += newText[i];
    }
    return out;
}

int TWatchGrid::TopOf(int row) const {
    if (row < 0 || row >= int(Rows.size()))
        return -1;
    return Rows[size_t(row)].Parent >= 0 ? Rows[size_t(row)].Parent : row;
}

// A Size of 0 marks a bit item, shown with its bit number, such as 0x0020.3. For other items
// address 0 gives an empty text.
QString WatchAddressText(const TWatchItems& item) {
    if (item.Size == 0)
        return QStringLiteral("0x") + HexText(item.Addr, 4) + u'.' + QString::number(item.Bit);
    return item.Addr == 0 ? QString() : QStringLiteral("0x") + HexText(item.Addr, 4);
}

TWatchViews::TWatchViews(std::array<TWatchView, 5>& views) : W(views) {}

// Buffer numbers 9 to 21 map to RAM entries 0 to 12. A number or offset outside the range reads as
// 0, so callers cannot tell it from a real zero.
uint8_t TWatchViews::ReadWatchByte(uint8_t buffer, uint8_t offset) {
    if (buffer < 9 || buffer > 21 || offset >= kBankSize)
        return 0;
    return DebugBuffers().RAM[size_t(buffer - 9)][offset];
}

// Adds the top row and, from two bytes up, one element row per byte right below it. Items of sizes
// 1, 3 and 0 thus get Index 0, 1 and 5. RemoveWatchItem relies on this unbroken block. A child's
// Tag is its element number, not an item index.
void TWatchViews::AppendRows(int view, int index) {
    TWatchGrid& g = Grids[size_t(view)];
    TWatchItems& item = W[size_t(view)].Items[size_t(index)];
    TWatchRow top;
    top.Tag = index;
    top.Cells[1] = item.Name;
    top.Cells[0] = WatchAddressText(item);
    top.Cells[7] = kComment + TextToHTML(item.Comment);
    item.Index = uint16_t(g.Rows.size());
    const int topRow = int(g.Rows.size());
    g.Rows.push_back(top);
    if (item.Size >= 2) {
        // The top row is reached by its index, since adding children may move the storage of Rows
        // and would leave a reference dangling.
        g.Rows[size_t(topRow)].Cells[2] = QStringLiteral("*");
        for (int k = 0; k < item.Size; ++k) {
            TWatchRow child;
            child.Parent = topRow;
            child.Tag = k;
            child.Cells[1] = QStringLiteral("[") + QString::number(k) + u']';
            g.Rows.push_back(child);
        }
        g.Rows[size_t(topRow)].Cells[2] = kStarRed;
    }
}

void TWatchViews::BuildWatchTree(int view, bool autoSize) {
    TWatchGrid& g = Grids[size_t(view)];
    g.Rows.clear();
    auto& items = W[size_t(view)].Items;
    for (int i = 0; i < int(items.size()); ++i) {
        TWatchItems& item = items[size_t(i)];
        if (item.Size == 0) {
            item.TypeView.Size = 0;
            item.TypeView.Bit = 0;
        } else if (item.Size == 1) {
            item.TypeView.Size = 0;
            if (item.TypeView.Format != kFormatSingleBit)
                item.TypeView.Bit = 0;
        } else if (!item.TypeView.vArray && autoSize && item.Size <= 4) {
            // With autoSize, a two to four byte item that is not an array is shown at its full
            // width; three bytes give 2, hence 6 digits.
            item.TypeView.Size = uint8_t(item.Size - 1);
        }
        // Sets item.Index, which the next line uses to find the new top row.
        AppendRows(view, i);
        TWatchRow& top = g.Rows[item.Index];
        if (item.Size >= 2) {
            top.ExpandButton = item.TypeView.vArray;
            top.Expanded = item.Expand;
        }
    }
}

void TWatchViews::ResetWatchValues(int view) {
    TWatchGrid& g = Grids[size_t(view)];
    TWatchView& w = W[size_t(view)];
    for (const TWatchItems& item : w.Items) {
        const int r = item.Index;
        if (r >= int(g.Rows.size()))
            continue;
        const int children = item.Size >= 2 ? item.Size : 0;
        if (!item.Active) {
            // The "symbol not found" text goes into column 2, so that column must be showing.
            w.Header[2].Visible = true;
            for (int k = 0; k <= children && r + k < int(g.Rows.size()); ++k) {
                TWatchRow& row = g.Rows[size_t(r + k)];
                row.Cells[2] = k == 0 ? kNotFound : kEmpty;
                for (int c = 3; c <= 6; ++c)
                    row.Cells[size_t(c)] = kEmpty;
            }
            g.Rows[size_t(r)].Expanded = false;
            continue;
        }
        const int d = Digits(item), b = 4 * d;
        auto zero = [&](TWatchRow& row) {
            row.Cells[2] = kBlack + TextToHTML(FormatWatchValue(item, 0)) + kTail;
            row.Cells[3] = kBlack + QStringLiteral("0x") + QString(d, u'0') + kTail;
            row.Cells[4] = kBlack + QStringLiteral("0") + kTail;
            row.Cells[5] = kRight + ColorChangedChars(QString(), IntToBinStr(0, b), b) + kTail;
            row.Cells[6] = kBlack + QStringLiteral(".") + kTail;
        };
        // An array has its values in the element rows and just a star on top; other items have
        // theirs in the top row.
        if (item.Size >= 2 && item.TypeView.vArray) {
            g.Rows[size_t(r)].Cells[2] = kStarBlack;
            for (int k = 1; k <= children && r + k < int(g.Rows.size()); ++k)
                zero(g.Rows[size_t(r + k)]);
        } else {
            zero(g.Rows[size_t(r)]);
        }
    }
}

// Writes the value cells of one row and returns whether the value counts as changed, which
// Evaluate uses for the star of an array. The old cells are the previous value, so the comparison
// must come before they are overwritten. With allRed everything is marked as changed.
bool TWatchViews::WriteRow(TWatchRow& row, const TWatchItems& item, uint32_t value, bool element, bool allRed,
                           const QString* charText, const QString* valueText) {
    const int d = Digits(item), b = 4 * d;
    const QString hex = QStringLiteral("0x") + HexText(value, d);
    const QString dec = QString::number(int32_t(value));
    const QString bin = IntToBinStr(value, b);
    const QString chr = charText ? *charText : CharOf(value);
    const QString text = valueText ? *valueText : FormatWatchValue(item, value);
    // A single-bit view of a byte compares the shown text, so other bits do not count. With bit 3
    // watched, a change from 0x00 to 0x01 leaves "[Bit 3] 0" as it was and the row stays black.
    const bool byValue = item.TypeView.Format == kFormatSingleBit && item.Size != 0 && (item.Size == 1 || element);
    const bool changed =
        allRed || (byValue ? CellPlainText(row.Cells[2]) != text : CellPlainText(row.Cells[3]) != hex);
    const QString& p = changed ? kRed : kBlack;
    const QString blank = QStringLiteral(" ");
    // An unchanged value is compared with itself and comes out black throughout; the blank passed
    // for allRed turns each digit red.
    if (item.TypeView.Format == kFormatBinary)
        row.Cells[2] = kRight + ColorChangedChars(allRed ? blank : changed ? row.Cells[2] : text, text, b) + kTail;
    else
        row.Cells[2] = p + TextToHTML(text) + kTail;
    row.Cells[3] = p + hex + kTail;
    row.Cells[4] = p + dec + kTail;
    row.Cells[5] = kRight + ColorChangedChars(allRed ? blank : changed ? row.Cells[5] : bin, bin, b) + kTail;
    row.Cells[6] = p + TextToHTML(chr) + kTail;
    if (allRed)
        row.Cells[7] = kComment;
    return changed;
}

void TWatchViews::Evaluate(int view, int index, bool allRed) {
    TWatchGrid& g = Grids[size_t(view)];
    TWatchItems& item = W[size_t(view)].Items[size_t(index)];
    const int r = item.Index;
    if (r >= int(g.Rows.size()))
        return;
    TWatchRow& top = g.Rows[size_t(r)];
    const uint8_t first = ReadWatchByte(item.Buffer, uint8_t(item.AdrBuf));
    if (item.Size == 0) {
        const uint32_t bit = first & (1u << (item.Bit & 7));
        WriteRow(top, item, allRed ? bit : (bit ? 1 : 0), false, allRed);
        return;
    }
    if (item.Size == 1) {
        WriteRow(top, item, first, false, allRed);
        return;
    }
    // Every multi-byte watch has its element rows; an array shows its bytes there.
    bool anyChanged = false;
    for (int k = 0; k < item.Size && r + 1 + k < int(g.Rows.size()); ++k) {
        // Without the array view the bytes are combined in the top row below, so element rows are
        // filled just once, when the watch is added.
        if (!item.TypeView.vArray && !allRed)
            break;
        // The copy makes each element one byte wide while keeping the item's format and Size.
        TWatchItems element = item;
        element.TypeView.Size = 0;
        const uint8_t v = ReadWatchByte(item.Buffer, uint8_t(item.AdrBuf + k));
        // The |= has no short circuit, so WriteRow still runs for the elements after the first
        // change.
        anyChanged |= WriteRow(g.Rows[size_t(r + 1 + k)], element, v, true, allRed);
    }
    if (item.TypeView.vArray) {
        top.ExpandButton = true;
        top.Cells[2] = anyChanged ? kStarRed : kStarBlack;
        for (int c = 3; c <= 6; ++c)
            top.Cells[size_t(c)].clear();
        if (allRed)
            top.Cells[7] = kComment;
        return;
    }
    top.Expanded = false;
    top.ExpandButton = false;
    // The view may be wider than the item; reading stops at the item's last byte.
    const int n = std::min<int>(item.TypeView.Size + 1, item.Size);
    uint32_t v = 0;
    QString chars;
    for (int i = 0; i < n; ++i) {
        // Byte order 0 takes the first byte as the highest: bytes 12 34 give 0x1234, otherwise
        // 0x3412. The characters follow the same order.
        const int k = item.TypeView.ByteOrder == 0 ? i : n - 1 - i;
        const uint8_t byte = ReadWatchByte(item.Buffer, uint8_t(item.AdrBuf + k));
        v = (v << 8) | byte;
        chars += CharOf(byte);
    }
    if (item.TypeView.ByteOrder == 1)
        for (int k = 0; k < item.Size && r + 1 + k < int(g.Rows.size()); ++k)
            g.Rows[size_t(r + 1 + k)].Hidden = true;
    const int d = Digits(item);
    // Fills up to one character per byte shown: a two-byte item viewed as four bytes gets two dots
    // in front.
    chars = chars.rightJustified(d / 2, u'.');
    const QString text = item.TypeView.Format == kFormatASCII ? chars : FormatWatchValue(item, v);
    WriteRow(top, item, v, false, allRed, &chars, &text);
}

// Inactive items are passed over, which keeps their "symbol not found" text in place.
void TWatchViews::UpdateWatchValues() {
    for (int view = 1; view <= 4; ++view) {
        auto& items = W[size_t(view)].Items;
        for (int i = 0; i < int(items.size()); ++i)
            if (items[size_t(i)].Active)
                Evaluate(view, i, false);
    }
}

// Up to one byte the default width applies, two to four bytes use the register's own width, and
// anything larger becomes an array of single bytes. The item must be in the list before AppendRows
// and Evaluate, which look it up by index.
void TWatchViews::AddWatch(int view, const TReg& reg, TTypeReg source, const TTypeView& defaults) {
    TWatchItems item;
    item.TypeView.Format = defaults.Format;
    item.TypeView.ByteOrder = defaults.ByteOrder;
    if (reg.Size <= 1) {
        item.TypeView.Size = defaults.Size;
    } else if (reg.Size <= 4) {
        item.TypeView.Size = uint8_t(reg.Size - 1);
    } else {
        item.TypeView.Size = 0;
        item.TypeView.vArray = true;
    }
    item.Name = reg.Name;
    item.AdrBuf = reg.AdrBuf;
    item.Addr = reg.Addr;
    item.Buffer = reg.Buffer;
    item.Mask = reg.Mask;
    item.Admin = reg.Admin;
    item.Size = reg.Size;
    item.Bit = source == APP ? reg.Bit : 0;
    item.Active = true;
    item.Source = source;
    auto& items = W[size_t(view)].Items;
    items.push_back(item);
    const int index = int(items.size()) - 1;
    AppendRows(view, index);
    TWatchItems& added = items.back();
    TWatchRow& top = Grids[size_t(view)].Rows[added.Index];
    // An array shows its address even when that is 0, which WatchAddressText would leave empty.
    if (added.TypeView.vArray)
        top.Cells[0] = QStringLiteral("0x") + HexText(added.Addr, 4);
    Evaluate(view, index, true);
}

// Removes the item with its block of rows, then repairs the links of what follows. With sizes 1, 2
// and 1, removing the middle item erases rows 1 to 3; the last item's Index goes from 4 to 1 and
// its row's Tag from 2 to 1.
void TWatchViews::RemoveWatchItem(int view, int index) {
    auto& items = W[size_t(view)].Items;
    TWatchGrid& g = Grids[size_t(view)];
    if (index < 0 || index >= int(items.size()))
        return;
    const int first = items[size_t(index)].Index;
    int last = first;
    while (last + 1 < int(g.Rows.size()) && g.Rows[size_t(last + 1)].Parent == first)
        ++last;
    if (first < int(g.Rows.size())) {
        const int removed = last - first + 1;
        g.Rows.erase(g.Rows.begin() + first, g.Rows.begin() + last + 1);
        for (TWatchRow& row : g.Rows) {
            // Parent is a row number, so children of later items move up with their top row.
            if (row.Parent > first)
                row.Parent -= removed;
        }
    }
    items.erase(items.begin() + index);
    for (int j = index; j < int(items.size()); ++j) {
        if (items[size_t(j)].Index > first)
            items[size_t(j)].Index = uint16_t(items[size_t(j)].Index - (last - first + 1));
        if (items[size_t(j)].Index < g.Rows.size())
            g.Rows[items[size_t(j)].Index].Tag = j;
    }
}

void TWatchViews::RemoveAllWatches(int view) {
    W[size_t(view)].Items.clear();
    Grids[size_t(view)].Rows.clear();
}

// Works on top rows; element rows and rows out of range are ignored. The text is cut to 50
// characters before the cell is built, so grid and item agree.
void TWatchViews::SetComment(int view, int row, const QString& text) {
    TWatchGrid& g = Grids[size_t(view)];
    if (row < 0 || row >= int(g.Rows.size()) || g.Rows[size_t(row)].Parent >= 0)
        return;
    auto& items = W[size_t(view)].Items;
    const int index = g.Rows[size_t(row)].Tag;
    if (index < 0 || index >= int(items.size()))
        return;
    items[size_t(index)].Comment = text.left(50);
    g.Rows[size_t(row)].Cells[7] = kComment + TextToHTML(items[size_t(index)].Comment);
}

QString TWatchViews::CopyValueText(int view, int row) const {
    const TWatchGrid& g = Grids[size_t(view)];
    if (row < 0 || row >= int(g.Rows.size()))
        return QString();
    const QString& cell = g.Rows[size_t(row)].Cells[2];
    return cell.contains(QStringLiteral("not found")) ? QString() : HTMLToText(cell);
}

// Joins the eight cells; a separator of 0 joins them with nothing between. A row whose symbol was
// not found gives an empty text.
QString TWatchViews::CopyRowText(int view, int row, uint8_t separator) const {
    const TWatchGrid& g = Grids[size_t(view)];
    if (row < 0 || row >= int(g.Rows.size()) || g.Rows[size_t(row)].Cells[2].contains(QStringLiteral("not found")))
        return QString();
    const QString sep = separator ? QString(QChar(separator)) : QString();
    // The address cell holds plain text, unlike the HTML cells after it, so it needs no
    // conversion.
    QString text = g.Rows[size_t(row)].Cells[0];
    for (int c = 1; c < 8; ++c)
        text += sep + HTMLToText(g.Rows[size_t(row)].Cells[size_t(c)]);
    return text;
}
