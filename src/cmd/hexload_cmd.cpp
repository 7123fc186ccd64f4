/*
 * Connects the console tool to the shared HEX and plug-in readers and prepares the packets that
 * erase memory. The load functions convert the tool's MCU table, pass it to a reader together with
 * the module's data, and turn reader failures into the FILE_READ token. The erase functions fill
 * the HexData buffers with blank packets, set their count and return the address range as text.
 * HexData and PluginData are shared, so prepared packets must be used before the next call fills
 * the same buffer. Module and UsbDevice must be set up beforehand.
 */
#include "cmd/hexload_cmd.h"

#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "image/hexdata.h"
#include "image/hexline.h"
#include "image/hexreader.h"
#include "image/plugindata.h"

#include <array>

namespace cmd {

namespace {

// The tool's MCU table in the shared reader's form, row 0 the unknown MCU.
std::array<::TMcuType, 5> McuRows() {
    std::array<::TMcuType, 5> rows{};
    for (int i = 0; i < 5; ++i) {
        const TMcuType m = Module->GetMCU(uint8_t(i));
        ::TMcuType& r = rows[size_t(i)];
        // The two sides have separate PIC enumerations, hence the conversion; the other fields are
        // copied as they are. A field added to the shared type keeps its default until it is
        // copied here too.
        r.PIC = ToShared(m.PIC);
        r.FlashStart = m.FlashStart;
        r.FlashStop = m.FlashStop;
        r.FlashLicStart = m.FlashLicStart;
        r.FlashLicStop = m.FlashLicStop;
        r.EepromStart = m.EepromStart;
        r.EepromStop = m.EepromStop;
        r.EepromMax = m.EepromMax;
        r.EEepromStart = m.EEepromStart;
        r.EEepromStop = m.EEepromStop;
        r.FlashIntStart = m.FlashIntStart;
        r.FlashIntStop = m.FlashIntStop;
        r.SizeFlash = m.SizeFlash;
        r.SizeFlashLic = m.SizeFlashLic;
        r.SizeEeprom = m.SizeEeprom;
        r.SizeEEeprom = m.SizeEEeprom;
        r.SizeFlashInt = m.SizeFlashInt;
    }
    return rows;
}

// The build is hexadecimal text: "08B1" gives 0x08B1, which is 2225. Text that is not a number
// gives 0, which callers then treat as a very low build.
uint16_t BuildNumber(const TModuleInfo& info) {
    bool ok = false;
    const uint value = info.OS_Build.toUInt(&ok, 16);
    return ok ? uint16_t(value) : 0;
}

TMcuType ModuleMcu(const TModuleTarget& module) {
    // The check keeps a module type beyond the table from being used as an index; such a type gets
    // a default MCU record.
    return module.ModuleType < TModule::ModuleCount ? Module->GetModule(module.ModuleType).Procesor
                                                    : TMcuType();
}

QString RangeText(uint32_t start, uint32_t end) {
    // Just the low 16 bits are shown, in at least four digits.
    return QString::asprintf("[0x%.4X - 0x%.4X]", start & 0xFFFF, end & 0xFFFF);
}

// Flash-style erase packets: header 32 and the word address, data words blank, from start while
// the address stays below end.
int FillErasePackets(TDataHex& table, uint32_t start, uint32_t end, uint8_t size, uint32_t step) {
    int count = 0;
    // The end address is exclusive and the table size caps the count. From 0x3000 to 0x3040 with a
    // step of 0x10 there are four packets, the last at 0x3030. A step of 0 would repeat one
    // address until the table is full.
    for (uint32_t address = start; address < end && count < kHexPacketCount; address += step) {
        THexPacket& p = table[size_t(count++)];
        // These three bytes are all that is written, so the caller must blank the buffer first or
        // old data would stay in the packets. The address goes low byte first: 0x37A0 becomes A0,
        // 37.
        p[0] = size;
        p[1] = uint8_t(address & 0xFF);
        p[2] = uint8_t((address >> 8) & 0xFF);
    }
    return count;
}

THexLoadOptions LoadOptions(bool extended, const TModuleTarget& module) {
    THexLoadOptions options;
    options.eeprom32 = extended;
    options.extendLicArea = true;
    options.admin = UsbDevice->FAdmin;
    options.checkModuleOS = true;
    options.moduleOSByte = module.Info.OS_B;
    options.moduleOSBuild = BuildNumber(module.Info);
    return options;
}

} // namespace

TPICType GetHexPicType(const QString& fileName) {
    const auto rows = McuRows();
    // The leading :: selects the shared reader's function instead of the ones with the same name
    // in this namespace.
    return FromShared(::GetHexPicType(fileName, rows, false));
}

bool LoadHexFile(const QString& fileName, bool extended, const TModuleTarget& module) {
    const auto rows = McuRows();
    const THexLoadResult result = ReadHexFile(fileName, rows, LoadOptions(extended, module), HexData);
    // A missing file is returned as false for the caller to handle; any other failure raises
    // FILE_READ.
    if (result.error == THexLoadError::NoFile) {
        return false;
    }
    if (!result.Ok()) {
        RaiseToken("FILE_READ");
    }
    return true;
}

// Reads the text once, so that the PIC type and the packets can both be taken from the same lines.
// A missing file raises here too, unlike in the LoadHexFile that opens the file itself.
void ReadHexText(const QString& fileName, TTextLines& lines) {
    QString error;
    const TTextLines::TStatus status = lines.Read(fileName, &error);
    if (status == TTextLines::TStatus::Ok)
        return;
    // A file too large is said to be so, not taken for one of another format.
    if (status == TTextLines::TStatus::TooLarge)
        UsbDevice->PrintError(QLatin1Char(' ') + error, false);
    // A file that cannot be read is the same failure for every kind of file the tool uploads.
    RaiseToken("FILE_READ");
}

TPICType GetHexPicType(const TTextLines& lines) {
    const auto rows = McuRows();
    return FromShared(HexPicType(lines, rows));
}

void LoadHexFile(const TTextLines& lines, const QString& fileName, bool extended, const TModuleTarget& module) {
    const auto rows = McuRows();
    if (!ReadHexLines(lines, fileName, rows, LoadOptions(extended, module), HexData).Ok()) {
        RaiseToken("FILE_READ");
    }
}

int CheckPluginFile(const QString& fileName, const TModuleTarget& module) {
    // No plug-in name is not an error and gives 0.
    if (fileName.isEmpty()) {
        return 0;
    }
    TPluginTarget target;
    target.moduleType = module.ModuleType;
    target.OS_B = module.Info.OS_B;
    target.OS_Build = module.Info.OS_Build;
    const int result = ::CheckPluginFile(fileName, target, false, PluginData, true);
    // Negative results end in FILE_READ; zero and positive ones go back to the caller, who must
    // tell them apart.
    if (result < 0) {
        RaiseToken("FILE_READ");
    }
    return result;
}

bool LoadPluginPackets(const QString& fileName) {
    // A plug-in that cannot be read whole ends the run: uploading the lines before a bad one would
    // leave half a plug-in in the module, and skipping the file would end the run as a success.
    switch (ReadPluginPackets(fileName, PluginData)) {
    case TPluginLoadError::None:
        return true;
    // Both cases return false, so the caller cannot tell a missing file from one without data.
    case TPluginLoadError::NoFile:
    case TPluginLoadError::NoData:
        return false;
    default:
        RaiseToken("FILE_READ");
    }
}

// Reads what the last plug-in call left in PluginData, so a plug-in must have been read before.
TPICType PluginPicType() {
    return FromShared(PluginData.hexPicType);
}

void PrepareEraseFlash(const TModuleTarget& module, QString& rangeText) {
    const TMcuType mcu = ModuleMcu(module);
    // Blanking must come first, since FillErasePackets leaves the data bytes untouched.
    FillPacketBuffer(HexData.appData);
    HexData.countAppPacket = FillErasePackets(HexData.appData, mcu.FlashStart, mcu.FlashStop,
                                              kFlashPacketUsed, kFlashWordsPerPacket);
    rangeText = RangeText(mcu.FlashStart, mcu.FlashStop);
}

void PrepareEraseFlashExt(const TModuleTarget& module, QString& rangeText) {
    const TMcuType mcu = ModuleMcu(module);
    const uint8_t os = module.Info.OS_B;
    // The tests below run in order and a later one overrides an earlier one. Type 8 with OS 0x37
    // and build 0x0400 starts 0x100 below FlashLicStart; OS 0x34 with the same build starts at
    // 0x3000.
    uint32_t start = mcu.FlashLicStart;
    if (module.ModuleType >= 8 && os >= 0x37) {
        start -= 0x100;
    }
    if (os < 0x35) {
        start = 0x3000;
    }
    // This test comes last and wins over the others: build 0x0392 starts at 0x3400 whatever the OS
    // byte. An unreadable build counts as 0 and lands here as well.
    if (BuildNumber(module.Info) < 0x393) {
        start = 0x3400;
    }
    // From OS 0x34 on the end is fixed, below that it comes from the MCU table. From 0x3400 to
    // 0x37BF a step of 16 would give 60 packets, the last at 0x37B0.
    const uint32_t end = os > 0x33 ? 0x37BF : mcu.FlashLicStop;
    FillPacketBuffer(HexData.appDataLic);
    HexData.countAppPacketLic =
        FillErasePackets(HexData.appDataLic, start, end, kFlashPacketUsed, kFlashWordsPerPacket);
    rangeText = RangeText(start, end);
}

void PrepareEraseEepromEx(const TModuleTarget& module, bool extended, QString& rangeText) {
    const TMcuType mcu = ModuleMcu(module);
    const uint32_t start = mcu.EEepromStart;
    const uint32_t end = mcu.EEepromStop + (extended ? 0x3800 : 0);
    // The size serves as both the packet's first byte and the address step, so the packets follow
    // each other without gaps.
    const uint8_t size = extended ? 32 : 16;
    for (THexPacket& p : HexData.eeepromData) {
        p.fill(0);
    }
    HexData.countEEEPacket = FillErasePackets(HexData.eeepromData, start, end, size, size);
    // The text shows addresses less 0x200, while the packets keep the full ones: a start of 0x200
    // would be shown as 0x0000.
    rangeText = RangeText(start - 0x200, end - 0x200);
}

} // namespace cmd
