/*
 * Turns the fixed-column variable lines of a compiled program into symbols with a buffer number
 * and an offset, then points watches at them. Parsing filters a line by bank, then by address
 * window, then by name, so a line that fails the bank test may hold any text where the address
 * would stand without ending the read. Resolving takes the finished symbol list and works out
 * whether a watch can be active. Both steps rest on one rule: a RAM buffer covers one bank of 0x80
 * bytes.
 */
#include "tools/debugger/buildsymbols.h"

namespace {

struct TWindow {
    uint16_t From, To;
    uint8_t Buffer;
};

// The RAM windows whose bytes a newer module's report reads, and the older module's.
const TWindow kWindows3[] = {{0x220, 0x26F, 13}, {0x320, 0x35F, 15}, {0x3A0, 0x3DF, 16}, {0x420, 0x45F, 17},
                             {0x4A0, 0x4EF, 18}, {0x520, 0x54F, 19}, {0x5C0, 0x5EF, 20}, {0x620, 0x64F, 21}};
const TWindow kWindows2[] = {{0x020, 0x042, 9}, {0x0A0, 0x0C8, 10}, {0x110, 0x14F, 11}, {0x190, 0x1B7, 12},
                             {0x1C0, 0x1DF, 12}};

const char* const kBanks3[] = {" 4", " 6", " 7", " 8", " 9", "10", "11", "12"};

// Names the OS gives its own variables.
const char* const kHidden3[] = {"usedBank4", "usedBank6", "usedBank7",  "usedBank8",  "usedBank9",  "usedBank10",
                                "usedBank11", "bufferCOM", "bufferAUX", "bufferINFO", "bufferRF", "_twoByteFRC"};
const char* const kHidden2[] = {"usedBank0", "usedBank1", "usedBank2", "bufferCOM", "bufferAUX", "bufferINFO",
                                "bufferRF"};

// Both ends belong to a window. Only a variable's first address is tested here; its length is
// checked later by Fits, against the bank.
template <size_t N> bool InWindows(const TWindow (&windows)[N], uint16_t address) {
    for (const TWindow& w : windows)
        if (address >= w.From && address <= w.To)
            return true;
    return false;
}

template <size_t N> bool Listed(const char* const (&names)[N], const QString& name) {
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

constexpr int kBankSize = 0x80;

} // namespace

// An MCU other than these two gives an empty list with Ok still true. After a bad number or too
// many symbols, those read so far stay in the result, so a caller has to look at the flags as well
// as the list.
TSymbolRead ParseBuildSymbols(const QList<QByteArray>& lines, TPICType mcu, const QStringList& osRegisters) {
    TSymbolRead read;
    if (mcu != PIC16LF1938 && mcu != PIC16F886)
        return read;
    for (const QByteArray& line : lines) {
        if (line.size() < 6)
            continue;
        if (line.trimmed().toLower() == "[breakpoints]")
            break;
        const QByteArray bank = line.mid(3, 2);
        if (mcu == PIC16LF1938) {
            bool bankOk = false;
            for (const char* b : kBanks3)
                bankOk = bankOk || bank == b;
            if (!bankOk)
                continue;
        } else {
            const char second = bank.size() > 1 ? bank[1] : ' ';
            if (second < '0' || second > '3')
                continue;
        }
        bool ok = false;
        const uint16_t address = uint16_t(line.mid(9, 3).toUInt(&ok, 16));
        if (!ok) {
            read.Ok = false;
            return read;
        }
        if (!(mcu == PIC16LF1938 ? InWindows(kWindows3, address) : InWindows(kWindows2, address)))
            continue;
        TReg r;
        r.Addr = address;
        // For example, 0x3A5 lies in bank 7 (0x380), which gives buffer 16 and offset 0x25.
        r.Buffer = uint8_t(9 + address / kBankSize);
        r.AdrBuf = uint8_t(address % kBankSize);
        r.Admin = false;
        r.Mask = 0;
        const QByteArray size = line.mid(16, 3).trimmed();
        const uint sizeValue = size.toUInt(&ok, 10);
        // The size goes into one byte: without the limit, 256 would wrap to 0 and pass for a bit
        // variable.
        if (!ok || sizeValue > 255) {
            read.Ok = false;
            return read;
        }
        r.Size = uint8_t(sizeValue);
        r.Bit = 0;
        // Size 0 stands for a bit variable, whose bit number is in column 13. Any character other
        // than 0 to 7 there counts as bit 0.
        if (r.Size == 0 && line.size() > 13) {
            const char bit = line[13];
            r.Bit = bit >= '0' && bit <= '7' ? uint8_t(bit - '0') : 0;
        }
        r.Name = QString::fromLatin1(line.mid(28)).trimmed();
        const bool hidden = mcu == PIC16LF1938 ? Listed(kHidden3, r.Name) || osRegisters.contains(r.Name)
                                               : Listed(kHidden2, r.Name);
        if (hidden)
            continue;
        // Tested after the name filter and before adding, so hidden names use no room and a list
        // of exactly 255 symbols does not set the flag.
        if (int(read.Symbols.size()) == kMaxAppSymbols) {
            read.TooMany = true;
            return read;
        }
        read.Symbols.push_back(r);
    }
    return read;
}

namespace {

// A bit variable has size 0 but still needs one byte. At offset 0x7E two bytes fit (0x7E + 2 =
// 0x80), three do not.
bool Fits(const TWatchItems& item) {
    return item.Buffer >= 9 && item.Buffer <= 21 && item.AdrBuf + std::max<int>(item.Size, 1) <= kBankSize;
}

bool HasName(const QList<TReg>& list, const QString& name) {
    for (const TReg& r : list)
        if (r.Name == name)
            return true;
    return false;
}

} // namespace

void ResolveWatchItems(std::array<TWatchView, 5>& views, const TTypeRegister& registers,
                       const std::vector<TReg>& symbols) {
    // Starts at 1: the first view of the array is left untouched.
    for (int v = 1; v <= 4; ++v) {
        for (TWatchItems& item : views[size_t(v)].Items) {
            switch (item.Source) {
            case MCU:
                // With an empty register list the watch keeps its state, since a name lookup would
                // switch it off.
                if (!registers.MCU.isEmpty())
                    item.Active = HasName(registers.MCU, item.Name) && Fits(item);
                break;
            case OS:
                if (!registers.OS.isEmpty())
                    item.Active = HasName(registers.OS, item.Name) && Fits(item);
                break;
            case APP:
                // Off until a symbol matches. A watch whose name is no longer found keeps its old
                // address but goes inactive.
                item.Active = false;
                for (const TReg& s : symbols) {
                    if (s.Name != item.Name)
                        continue;
                    item.AdrBuf = s.AdrBuf;
                    item.Addr = s.Addr;
                    item.Buffer = s.Buffer;
                    item.Mask = s.Mask;
                    item.Admin = s.Admin;
                    item.Size = s.Size;
                    item.Bit = s.Bit;
                    if (item.Size > 4) {
                        item.TypeView.vArray = true;
                        item.TypeView.Size = 0;
                    }
                    item.Active = Fits(item);
                    break;
                }
                break;
            }
        }
    }
}
