/*
 * Decodes a HEX file into the packet tables of a THexData. ReadHexLines checks the lines, finds
 * the MCU row by matching line addresses from the end of the file, and gives TLoader a scratch
 * image to fill: bounds first, then the records, then the packing of the tables. The caller's
 * image is replaced only when these steps succeed, while marks and bounds come back on failure
 * too. LoadHexFile wraps this for the application: it takes options from the current project,
 * stores the outcome in globals and reports errors.
 */
#include "image/hexreader.h"

#include "common/messagesink.h"
#include "image/hexline.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kRecordTypeExtLinear = 4;
constexpr int kEepromPacketData = 62;   // bytes 2..63 of an internal EEPROM packet
constexpr int kEepromClosedLength = 32; // a merged internal EEPROM packet of this size takes no more
constexpr uint32_t kLicBugLow = 0x3400;
constexpr uint32_t kLicBugHigh = 0x37C0;
constexpr uint32_t kLicBugOld = 0x3000;
constexpr uint32_t kLicRangeLast = 0x37FF;
constexpr uint32_t kUnknownEEepromStart = 0x200;
constexpr uint32_t kUnknownEEepromEnd = 0x9FF;
constexpr uint32_t kLicExtension = 0x100;
constexpr uint16_t kOSBuildLicLow = 0x393;
constexpr uint8_t kOSByteLicOld = 0x35;

// Byte at a 1-based character position of a line that has passed the check.
int PairAt(QByteArrayView line, int position) {
    // Position 2 holds the byte count, 4 and 6 the address, 8 the record type and 10 the first
    // data byte.
    return HexPairAt(line, position - 1);
}

// The line must not be empty, since line[0] is read at once.
THexLoadError CheckLine(QByteArrayView line) {
    if (line[0] != ':')
        return THexLoadError::Format;
    for (qsizetype i = 1; i < line.size(); ++i)
        if (!IsHexChar(line[i]))
            return THexLoadError::Format;
    int sum = 0;
    // The checksum byte is part of the sum, so a good line adds up to a multiple of 256: for
    // :00000001FF it is 0x01 + 0xFF = 0x100.
    for (qsizetype i = 1; i + 1 < line.size(); i += 2)
        sum += HexPairAt(line, static_cast<int>(i));
    if ((sum & 0xFF) != 0)
        return THexLoadError::CheckSum;
    // Colon, count, address, type and checksum take 1 + 2 + 4 + 2 + 2 = 11 characters, each data
    // byte two more. A wrong length is reported as a checksum error as well.
    if (line.size() < 3 || line.size() != 2 * PairAt(line, 2) + 11)
        return THexLoadError::CheckSum;
    return THexLoadError::None;
}

// The word address of a line's address field; -1 when it is not readable.
int LineWordAddress(QByteArrayView line) {
    const int high = PairAt(line, 4);
    const int low = PairAt(line, 6);
    if (high < 0 || low < 0)
        return -1;
    // The field counts bytes and a program word takes two, so 0x2000 becomes word 0x1000. The
    // upper half from an extended address record is not added here.
    return ((high << 8) | low) / 2;
}

// The first MCU row from row 1 on whose Flash start is the address; 0 for none.
int McuRowForAddress(std::span<const TMcuType> rows, int wordAddress) {
    // Row 0 is skipped because 0 is the answer for no match; ReadHexLines then works with row 0's
    // bounds and an unknown MCU type.
    for (size_t row = 1; row < rows.size(); ++row)
        if (rows[row].FlashStart == wordAddress)
            return static_cast<int>(row);
    return 0;
}

void SetHeader(THexPacket& packet, uint8_t size, uint32_t address) {
    packet[0] = size;
    packet[1] = static_cast<uint8_t>(address & 0xFF);
    packet[2] = static_cast<uint8_t>((address >> 8) & 0xFF);
}

// Places a Flash record: 16 words per packet from the area start, a packet's odd partner gets its
// header too so that both halves of a 32-word row are written, bytes past word 15 continue in the
// next packet. False when the record runs past the second packet or past the area.
bool PlaceFlash(TDataHex& table, uint32_t start, uint32_t end, uint32_t wordAddress,
                const std::vector<uint8_t>& bytes, int& highest) {
    // wordAddress must not be below start, or the unsigned difference wraps. Offset 20 gives
    // packet 1 and position 2 * 4 + 3 = 11; 32 bytes then end at 42, so those for 35..42 go to
    // positions 3..10 of packet 2.
    const uint32_t offset = wordAddress - start;
    const uint32_t k = offset / kFlashWordsPerPacket;
    const int position = static_cast<int>(2 * (offset % kFlashWordsPerPacket)) + kFlashDataFirst;
    const int lastPosition = position + static_cast<int>(bytes.size()) - 1;
    const bool spills = lastPosition > kFlashDataLast;
    // end is the area's last word, hence the + 1: 0x0000 to 0x0FFF gives 4095 / 16 + 1 = 256
    // packets.
    const uint32_t areaPackets = (end - start) / kFlashWordsPerPacket + 1;
    const uint32_t lastPacket = spills ? k + 1 : k;
    // Must come before the first write, as it also keeps k and k + 1 inside the table.
    if (lastPosition - 32 > kFlashDataLast || lastPacket >= areaPackets || lastPacket >= kHexPacketCount)
        return false;
    SetHeader(table[k], kFlashPacketUsed, start + kFlashWordsPerPacket * k);
    // The header alone makes CompactTable keep packet k - 1; its words stay blank unless a record
    // fills them.
    if (k % 2 == 1)
        SetHeader(table[k - 1], kFlashPacketUsed, start + kFlashWordsPerPacket * (k - 1));
    if (spills)
        SetHeader(table[k + 1], kFlashPacketUsed, start + kFlashWordsPerPacket * (k + 1));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int p = position + static_cast<int>(i);
        if (p <= kFlashDataLast)
            table[k][p] = bytes[i];
        else
            table[k + 1][p - 32] = bytes[i];
    }
    highest = std::max(highest, static_cast<int>(lastPacket));
    return true;
}

// Moves the used packets of a table down over the free ones; returns the number kept.
int CompactTable(TDataHex& table, int highest, uint8_t used, const THexPacket& freePacket) {
    // Used slots 0, 1 and 4 become 0, 1 and 2, and the result is 3. The order is kept, and a
    // vacated slot gets the free pattern so that no packet remains twice. With highest at -1 the
    // result is 0.
    int write = 0;
    for (int slot = 0; slot <= highest && slot < kHexPacketCount; ++slot) {
        if (table[slot][0] != used)
            continue;
        if (write < slot) {
            table[write] = table[slot];
            table[slot] = freePacket;
        }
        ++write;
    }
    return write;
}

// Joins internal EEPROM packets that continue each other, in file order: a packet that continues
// the current one is appended to it, and the current packet is closed once appending brings it to
// exactly 32 bytes. A packet that would grow the current one past the room of a packet starts the
// next one.
int MergeEepromPackets(TDataHex& table, const std::vector<uint32_t>& offsets) {
    const int count = static_cast<int>(offsets.size());
    if (count == 0)
        return 0;
    int current = 0;
    uint32_t currentOffset = offsets[0];
    bool closed = false;
    for (int i = 1; i < count; ++i) {
        THexPacket& packet = table[i];
        const int length = packet[0];
        const int currentLength = table[current][0];
        // currentOffset stays at the packet's first byte, so the distance is compared with the
        // whole merged length. Records of 8 bytes at 0, 8, 16 and 24 join into one packet of 32,
        // which closes it, and a record at 32 starts the next. Lengths that step over 32, such as
        // 24 + 24, leave the packet open up to 62 bytes.
        if (!closed && offsets[i] - currentOffset == static_cast<uint32_t>(currentLength) &&
            currentLength + length <= kEepromPacketData) {
            std::copy_n(packet.begin() + 2, length, table[current].begin() + 2 + currentLength);
            table[current][0] = static_cast<uint8_t>(currentLength + length);
            packet.fill(0);
            closed = currentLength + length == kEepromClosedLength;
            continue;
        }
        ++current;
        currentOffset = offsets[i];
        closed = false;
        // After a merge current lags behind i; the slot it moves to was already emptied by an
        // earlier merge or move.
        if (current != i) {
            table[current] = packet;
            packet.fill(0);
        }
    }
    return current + 1;
}

// Carries one load through SetBounds, DataPass, Compact and CheckModuleOS, in this order, on a
// cleared image whose hexPicType is set. Each step reads what the earlier ones left in hex and
// result. The options and the image are held by reference and must outlive the loader.
struct TLoader {
    TLoader(std::span<const TMcuType> mcuRows, const THexLoadOptions& loadOptions, THexData& image)
        : rows(mcuRows), options(loadOptions), hex(image) {}

    std::span<const TMcuType> rows;
    const THexLoadOptions& options;
    THexLoadResult result;
    THexData& hex;
    // Highest slot used in each address-ordered table; -1 means that no record was placed there.
    int highestApp = -1;
    int highestLic = -1;
    int highestEEE = -1;
    // Start offset of each stored internal EEPROM record; entry i belongs to eepromData[i] until
    // Compact merges the packets.
    std::vector<uint32_t> eepromOffsets;

    bool Fail(THexLoadError error, int line) {
        result.error = error;
        result.line = line;
        return false;
    }

    void SetBounds(int row) {
        const TMcuType& mcu = rows[row];
        THexBounds& b = result.bounds;
        result.boundsTaken = true;
        b.flashStart = mcu.FlashStart;
        b.flashEnd = mcu.FlashStop;
        b.licStart = mcu.FlashLicStart;
        b.licEnd = mcu.FlashLicStop;
        if (hex.hexPicType == PIC16LF1938 && options.extendLicArea)
            b.licStart -= kLicExtension;
        b.eepromStart = mcu.EepromStart;
        b.eepromEnd = mcu.EepromStop;
        b.eepromMax = mcu.EepromMax;
        b.eeepromStart = mcu.EEepromStart;
        b.eeepromEnd = mcu.EEepromStop;
        if (hex.hexPicType == MCUUNKNOWN) {
            b.eeepromStart = kUnknownEEepromStart;
            b.eeepromEnd = kUnknownEEepromEnd;
        }
        b.intStart = mcu.FlashIntStart;
        b.intEnd = mcu.FlashIntStop;
        if (options.kroVersionId == 0) {
            b.customStart = 0x3D00;
            b.customEnd = 0x3F00;
        } else {
            b.customStart = 0x3A20;
            b.customEnd = options.moduleType >= 8 && options.moduleType <= 12 ? 0x3D7F : 0x3CFF;
        }
    }

    // One data record at word address L with n data bytes; false refuses the file.
    bool PlaceRecord(uint32_t wordAddress, const std::vector<uint8_t>& bytes, int lineNumber) {
        // The areas are tested one after another, and a record that falls into none is accepted
        // without being stored. A refusal may leave the image half filled; ReadHexLines then
        // discards it.
        const THexBounds& b = result.bounds;
        THexLoadMarks& marks = result.marks;
        const uint32_t L = wordAddress;
        const int n = static_cast<int>(bytes.size());
        // Twice the record's last word address, so that an odd byte count stays exact.
        const uint64_t lastTwice = 2ull * L + n - 2;

        // For L = 0x3000 and 16 bytes lastTwice is 0x600E, twice word 0x3007. Extended Flash takes
        // a record only when it lies in the area from first to last word; the Flash test further
        // down looks at the first word and leaves the end to PlaceFlash.
        if (hex.hexPicType == PIC16LF1938) {
            if (L >= b.licStart && lastTwice <= 2ull * b.licEnd) {
                marks.FMemLicBug |= L < kLicBugLow;
                marks.FMemLicBug2 |= lastTwice >= 2ull * kLicBugHigh;
                marks.FMemLicBug3 |= L < kLicBugOld;
                if (!PlaceFlash(hex.appDataLic, b.licStart, b.licEnd, L, bytes, highestLic))
                    return Fail(THexLoadError::Record, lineNumber);
                hex.appSizeLic += n;
            } else if (lastTwice > 2ull * b.licEnd && L <= kLicRangeLast) {
                // With admin the record is skipped altogether, also for the areas tested below.
                if (options.admin)
                    return true;
                marks.FCodeMemErr = true;
                return Fail(THexLoadError::ExtFlashRange, lineNumber);
            }
        }

        if (L >= b.flashStart && L <= b.flashEnd) {
            if (!PlaceFlash(hex.appData, b.flashStart, b.flashEnd, L, bytes, highestApp))
                return Fail(THexLoadError::Record, lineNumber);
            hex.appSize += n;
            // intSize and customSize count shares of appSize, chosen by the record's first word.
            if (L >= b.intStart && L <= b.intEnd)
                hex.intSize += n;
            if (L >= b.customStart && L <= b.customEnd)
                hex.customSize += n;
        }

        // In the file every EEPROM byte takes one program word; the low byte is the data.
        const int m = n / 2;
        if (L >= b.eepromStart && L <= b.eepromEnd) {
            const uint32_t o = L - b.eepromStart;
            // Runs before the record is stored, so it is not compared with itself. The test looks
            // at the start offset, and a hit sets a mark without refusing the record: with bytes
            // 0..7 stored, a record at 4 sets it.
            for (size_t i = 0; i < eepromOffsets.size(); ++i)
                if (o >= eepromOffsets[i] && o < eepromOffsets[i] + hex.eepromData[i][0])
                    marks.FEEMemErrOver = true;
            if (m > 0) {
                if (m > kEepromPacketData || eepromOffsets.size() >= kHexPacketCount)
                    return Fail(THexLoadError::Record, lineNumber);
                THexPacket& packet = hex.eepromData[eepromOffsets.size()];
                packet[0] = static_cast<uint8_t>(m);
                packet[1] = static_cast<uint8_t>(o & 0xFF);
                for (int i = 0; i < m; ++i)
                    packet[2 + i] = bytes[2 * i];
                eepromOffsets.push_back(o);
                hex.eepromSize += m;
            }
        } else if (L > b.eepromEnd && L <= b.eepromMax) {
            marks.FEEMemErr = true;
        }

        if (L >= b.eeepromStart && L <= b.eeepromEnd) {
            if (m > 0 && !PlaceExternal(L - b.eeepromStart, bytes))
                return Fail(THexLoadError::Record, lineNumber);
        } else if (L > b.eeepromEnd && L < b.licStart) {
            marks.FEEEMemErr = true;
        }
        return true;
    }

    // Each word yields one byte, so the position grows by one per word, not by two as in
    // PlaceFlash. With H = 16, d = 20 and 16 data bytes, K is 1 and position 7; 12 bytes fit and 4
    // go to the start of packet 2.
    bool PlaceExternal(uint32_t d, const std::vector<uint8_t>& bytes) {
        const THexBounds& b = result.bounds;
        const uint32_t H = options.eeprom32 ? 32 : 16;
        const uint32_t K = d / H;
        const int position = static_cast<int>(d % H) + 3;
        const int m = static_cast<int>(bytes.size()) / 2;
        const int fit = std::min(m, static_cast<int>(H) + 3 - position);
        const int rest = m - fit;
        if (K >= kHexPacketCount)
            return false;
        SetHeader(hex.eeepromData[K], static_cast<uint8_t>(H), b.eeepromStart + K * H);
        for (int i = 0; i < fit; ++i)
            hex.eeepromData[K][position + i] = bytes[2 * i];
        hex.eeepromSize += fit;
        highestEEE = std::max(highestEEE, static_cast<int>(K));
        if (rest == 0)
            return true;
        // Comes before the size check below, so that a record running past the area's end is cut,
        // not refused.
        if ((K + 1) * H + b.eeepromStart >= b.eeepromEnd) {
            result.marks.FEEEMemErr = true; // the bytes past the area's end are dropped
            return true;
        }
        if (rest > static_cast<int>(H) || K + 1 >= kHexPacketCount)
            return false;
        SetHeader(hex.eeepromData[K + 1], static_cast<uint8_t>(H), b.eeepromStart + (K + 1) * H);
        for (int i = 0; i < rest; ++i)
            hex.eeepromData[K + 1][3 + i] = bytes[2 * (fit + i)];
        hex.eeepromSize += rest;
        highestEEE = std::max(highestEEE, static_cast<int>(K + 1));
        return true;
    }

    bool DataPass(const TTextLines& lines) {
        // Applies to the lines after an extended address record until the next one: upper half
        // 0x0001 with address 0x2000 gives 0x12000, word 0x9000.
        uint32_t extended = 0;
        std::vector<uint8_t> bytes;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArrayView line = lines[i];
            if (line.isEmpty())
                continue;
            const int lineNumber = static_cast<int>(i) + 1;
            // Lines that were not checked may still hold pairs that cannot be read.
            const int n = PairAt(line, 2);
            const int type = PairAt(line, 8);
            const int high = PairAt(line, 4);
            const int low = PairAt(line, 6);
            if (n < 0 || type < 0 || high < 0 || low < 0)
                return Fail(THexLoadError::Format, lineNumber);
            if (type == kRecordTypeExtLinear) {
                const int upperHigh = PairAt(line, 10);
                const int upperLow = PairAt(line, 12);
                if (n < 2 || upperHigh < 0 || upperLow < 0)
                    return Fail(THexLoadError::Record, lineNumber);
                extended = static_cast<uint32_t>((upperHigh << 8) | upperLow) << 16;
                continue;
            }
            // A record without data (the end-of-file record) places nothing.
            if (n == 0)
                continue;
            bytes.resize(n);
            for (int j = 0; j < n; ++j) {
                const int value = PairAt(line, 10 + 2 * j);
                if (value < 0)
                    return Fail(THexLoadError::Format, lineNumber);
                bytes[j] = static_cast<uint8_t>(value);
            }
            const uint32_t address = static_cast<uint32_t>((high << 8) | low);
            if (!PlaceRecord((address + extended) / 2, bytes, lineNumber))
                return false;
        }
        return true;
    }

    // Before this step a Flash or external EEPROM packet's slot follows from its address;
    // afterwards only its header tells the address, so no record may be placed any more.
    void Compact() {
        const THexPacket blank = BlankFlashPacket();
        const THexPacket zero{};
        if (hex.hexPicType == PIC16LF1938)
            hex.countAppPacketLic = CompactTable(hex.appDataLic, highestLic, kFlashPacketUsed, blank);
        hex.countAppPacket = CompactTable(hex.appData, highestApp, kFlashPacketUsed, blank);
        hex.countEEEPacket =
            CompactTable(hex.eeepromData, highestEEE, static_cast<uint8_t>(options.eeprom32 ? 32 : 16), zero);
        hex.countEEPacket = MergeEepromPackets(hex.eepromData, eepromOffsets);
    }

    // FMemLicBug is weighed against the module's OS build and FMemLicBug3 against its OS byte;
    // FMemLicBug2 plays no part here and is just handed to the caller.
    bool CheckModuleOS() {
        if (!options.checkModuleOS || options.admin)
            return true;
        const THexLoadMarks& marks = result.marks;
        if ((marks.FMemLicBug && options.moduleOSBuild < kOSBuildLicLow) ||
            (marks.FMemLicBug3 && options.moduleOSByte < kOSByteLicOld))
            return Fail(THexLoadError::ExtFlashOS, 0);
        return true;
    }
};

} // namespace

THexLoadResult ReadHexFile(const QString& fileName, std::span<const TMcuType> mcuRows,
                           const THexLoadOptions& options, THexData& hex) {
    THexLoadResult result;
    if (fileName.isEmpty()) {
        result.error = THexLoadError::NoFile;
        return result;
    }
    TTextLines lines;
    switch (lines.Read(fileName)) {
    case TTextLines::TStatus::Ok:
        return ReadHexLines(lines, fileName, mcuRows, options, hex);
    case TTextLines::TStatus::TooLarge:
        result.error = THexLoadError::TooLarge;
        return result;
    default:
        result.error = THexLoadError::Read;
        return result;
    }
}

THexLoadResult ReadHexLines(const TTextLines& lines, const QString& fileName, std::span<const TMcuType> mcuRows,
                            const THexLoadOptions& options, THexData& hex) {
    THexLoadResult result;
    // Every line is checked before any is used: a damaged line must never reach a module.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const THexLoadError error = CheckLine(lines[i]);
        if (error != THexLoadError::None) {
            result.error = error;
            result.line = static_cast<int>(i) + 1;
            return result;
        }
    }
    // The scan runs backwards, so the last line whose address equals an MCU's Flash start decides.
    int row = 0;
    for (qsizetype i = lines.size() - 1; i >= 0 && row == 0; --i)
        if (!lines[i].isEmpty())
            row = McuRowForAddress(mcuRows, LineWordAddress(lines[i]));

    // On the heap because its four tables take 64 KB each. Clear is needed although the tables
    // start as zeros, since a free Flash packet is marked by 0xFF.
    auto image = std::make_unique<THexData>();
    image->Clear();
    image->hexPicType = row < static_cast<int>(mcuRows.size()) && row > 0 ? mcuRows[row].PIC : MCUUNKNOWN;
    TLoader loader(mcuRows, options, *image);
    // SetBounds reads hexPicType, so the type is set first. Row 0 supplies the bounds when no MCU
    // was found.
    if (!mcuRows.empty())
        loader.SetBounds(std::min<int>(row, static_cast<int>(mcuRows.size()) - 1));
    // On failure the caller's hex keeps its former content, while the result carries the marks and
    // bounds gathered so far.
    if (!loader.DataPass(lines))
        return loader.result;
    loader.Compact();
    if (!loader.CheckModuleOS())
        return loader.result;
    image->fileName = fileName;
    hex = *image;
    return loader.result;
}

// Takes lines that have not been checked, hence the test for the colon and the stop at an
// unreadable address.
TPICType HexPicType(const TTextLines& lines, std::span<const TMcuType> mcuRows) {
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QByteArrayView line = lines[i];
        if (line.isEmpty() || line[0] != ':')
            continue;
        const int wordAddress = LineWordAddress(line);
        if (wordAddress < 0)
            return MCUUNKNOWN;
        const int row = McuRowForAddress(mcuRows, wordAddress);
        if (row > 0)
            return mcuRows[row].PIC;
    }
    return MCUUNKNOWN;
}

TPICType GetHexPicType(const QString& fileName, std::span<const TMcuType> mcuRows, bool showOpenError) {
    if (fileName.isEmpty())
        return MCUUNKNOWN;
    TTextLines lines;
    QString error;
    if (lines.Read(fileName, &error) != TTextLines::TStatus::Ok) {
        if (showOpenError)
            InfoShow(0, mtError, error, cbOK, 0, 2);
        return MCUUNKNOWN;
    }
    return HexPicType(lines, mcuRows);
}

namespace {
std::span<const TMcuType> SetupMcuRows() {
    return {SetupIDE.TypeMCU.constData(), static_cast<size_t>(SetupIDE.TypeMCU.size())};
}
} // namespace

// Follows the latest load that got as far as choosing bounds, even one that failed later, so it
// need not match the image in HexData.
THexBounds HexBounds;

TPICType GetHexPicType(const QString& fileName) {
    return GetHexPicType(fileName, SetupMcuRows(), true);
}

bool LoadHexFile(const QString& fileName, bool showMessages, bool eeprom32, bool extendLicArea,
                 const std::function<void(const QString&)>& addLog) {
    THexLoadOptions options;
    options.eeprom32 = eeprom32;
    options.extendLicArea = extendLicArea;
    if (CurrentProject) {
        options.kroVersionId = CurrentProject->Terminal.KROVersionID;
        options.moduleType = CurrentProject->FModuleType;
    }
    const THexLoadResult result = ReadHexFile(fileName, SetupMcuRows(), options, HexData);
    if (result.boundsTaken)
        HexBounds = result.bounds;
    // Copied before the error is looked at, so the flags describe a refused file too and replace
    // those of the load before.
    if (CurrentProject) {
        const THexLoadMarks& marks = result.marks;
        CurrentProject->FCodeMemErr = marks.FCodeMemErr;
        CurrentProject->FEEMemErr = marks.FEEMemErr;
        CurrentProject->FEEMemErrOver = marks.FEEMemErrOver;
        CurrentProject->FEEEMemErr = marks.FEEEMemErr;
        CurrentProject->FMemLicBug = marks.FMemLicBug;
        CurrentProject->FMemLicBug2 = marks.FMemLicBug2;
        CurrentProject->FMemLicBug3 = marks.FMemLicBug3;
    }
    switch (result.error) {
    case THexLoadError::None:
        return true;
    case THexLoadError::NoFile:
        return false;
    case THexLoadError::Format:
        ShowError(QStringLiteral("Loaded HEX file error (invalid character)."), 300);
        return false;
    case THexLoadError::CheckSum:
        ShowError(QStringLiteral("Loaded HEX file error (invalid checksum)."), 300);
        return false;
    case THexLoadError::TooLarge:
        ShowError(QStringLiteral("Loaded HEX file error (the file is larger than %1 MB, far more than any "
                                 "module image).")
                      .arg(MaxImageFileSize >> 20),
                  300);
        return false;
    case THexLoadError::ExtFlashRange: {
        const QString line =
            QStringLiteral("<FONT color=\"#D20000\">Code memory (Extended Flash) out of valid range.</FONT>");
        // An empty addLog sends the line to the general output. It is logged in both cases;
        // showMessages governs just the warning.
        addLog ? addLog(line) : LogToOutput(line);
        if (showMessages)
            ShowWarning(QStringLiteral("  Code memory (Extended Flash) out of valid range."), 400);
        return false;
    }
    default:
        ShowError(QStringLiteral("Loaded HEX file error."), 300);
        return false;
    }
}
