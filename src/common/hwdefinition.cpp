/*
 * Builds the hardware tables in code: MCU memory layouts, restricted registers and instructions,
 * watchable registers, OS versions and module types. The tables refer to one another by row
 * number, and each module type receives its own copies of the rows that apply to it, so the other
 * tables must be filled before the modules. Choosing a project OS later maps the OS index to rows
 * and copies these into the PIC16LF1938 modules. Changing the order of rows in a table therefore
 * means changing the numbers used here as well.
 */
#include "common/hwdefinition.h"

namespace {

// Sixteen parameters share one type, so the compiler does not notice two swapped values. Stop
// addresses are inclusive: flash from 0x3A00 to 0x3FFF is 0x600, that is 1536. The sizes are
// passed in and not computed, so a changed range needs its size changed too.
TMcuType Mcu(TPICType pic, uint16_t flashStart, uint16_t flashStop, uint16_t licStart, uint16_t licStop,
             uint16_t eeStart, uint16_t eeStop, uint16_t eeMax, uint16_t extStart, uint16_t extStop,
             uint16_t intStart, uint16_t intStop, uint16_t sizeFlash, uint16_t sizeLic, uint16_t sizeEe,
             uint16_t sizeExt, uint16_t sizeInt) {
    TMcuType m;
    m.PIC = pic;
    m.FlashStart = flashStart;
    m.FlashStop = flashStop;
    m.FlashLicStart = licStart;
    m.FlashLicStop = licStop;
    m.EepromStart = eeStart;
    m.EepromStop = eeStop;
    m.EepromMax = eeMax;
    m.EEepromStart = extStart;
    m.EEepromStop = extStop;
    m.FlashIntStart = intStart;
    m.FlashIntStop = intStop;
    m.SizeFlash = sizeFlash;
    m.SizeFlashLic = sizeLic;
    m.SizeEeprom = sizeEe;
    m.SizeEEeprom = sizeExt;
    m.SizeFlashInt = sizeInt;
    return m;
}

// Names from the first list get the flag true and those from the second false; the second list
// follows the first in the result.
QList<TInstr> Instructions(std::initializer_list<const char*> rw, std::initializer_list<const char*> bit) {
    QList<TInstr> list;
    for (const char* name : rw)
        list.append({QString::fromLatin1(name), true});
    for (const char* name : bit)
        list.append({QString::fromLatin1(name), false});
    return list;
}

// Instructions that change a listed register on the PIC16F886.
QList<TInstr> ListA() {
    return Instructions({"ADDWF", "ANDWF", "CLRF", "COMF", "DECF", "DECFSZ", "INCF", "INCFSZ", "IORWF",
                         "MOVF", "MOVWF", "RLF", "RRF", "SUBWF", "SWAPF", "XORWF"},
                        {"BCF", "BSF", "BTFSC", "BTFSS"});
}

// Instructions that change a listed register on the PIC16LF1938.
QList<TInstr> ListB() {
    return Instructions({"ADDWF", "ADDWFC", "ANDWF",  "ASRF",  "LSLF",  "LSRF",   "CLRF",
                         "COMF",  "DECF",   "INCF",   "IORWF", "MOVF",  "MOVWF",  "RLF",
                         "RRF",   "SUBWF",  "SUBWFB", "SWAPF", "XORWF", "DECFSZ", "INCFSZ"},
                        {"BCF", "BSF", "BTFSC", "BTFSS"});
}

// The OS-owned registers of later PIC16LF1938 OS versions; the column picks which of them also
// forbid bit instructions.
QList<TRegistr> ListC(bool secondColumn) {
    // One register with its flag for each of the two variants of the list.
    struct Row {
        const char* name;
        uint16_t addr;
        bool first, second;
    };
    static const Row rows[] = {
        {"INDF0", 0x000, true, true},      {"INDF1", 0x001, true, true},     {"EECON1", 0x195, true, true},
        {"EECON2", 0x196, true, false},    {"SSPCON1", 0x215, true, true},   {"SSPCON2", 0x216, true, false},
        {"CCP1AS", 0x295, true, true},     {"PSTR1CON", 0x296, true, false}, {"CCP3AS", 0x315, true, true},
        {"PSTR3CON", 0x316, false, false}, {"IOCBN", 0x395, true, true},     {"IOCBF", 0x396, true, false},
        {"BORCON", 0x116, true, false},    {"CMOUT", 0x115, true, true},     {"PCON", 0x096, true, false},
        {"OPTION_REG", 0x095, true, true}, {"TMR0", 0x015, true, true},      {"TMR1L", 0x016, true, false},
        {"TMR4", 0x415, true, true},       {"PR4", 0x416, true, false},
    };
    QList<TRegistr> list;
    // Both variants hold the same registers and addresses; only the flag differs. EECON2, for
    // example, has true in the first column and false in the second.
    for (const Row& r : rows)
        list.append({QString::fromLatin1(r.name), r.addr, secondColumn ? r.second : r.first});
    return list;
}

// Gives all listed registers the same flag, unlike ListC, where it is set for each register.
QList<TRegistr> Registers(std::initializer_list<std::pair<const char*, uint16_t>> regs, bool testBit) {
    QList<TRegistr> list;
    for (const auto& [name, addr] : regs)
        list.append({QString::fromLatin1(name), addr, testBit});
    return list;
}

// A watchable register; Buffer and AdrBuf follow from the address (9 plus the RAM bank, offset in it).
TReg Reg(const char* name, uint16_t addr, uint8_t size = 1, uint8_t mask = 0xFF, bool admin = false) {
    TReg r;
    r.Name = QString::fromLatin1(name);
    r.Addr = addr;
    // Address 0x5A0 is 1440: divided by 128 it gives bank 11, so Buffer is 20 and AdrBuf is 32.
    r.Buffer = uint8_t(9 + addr / 128);
    r.AdrBuf = uint8_t(addr % 128);
    r.Size = size;
    r.Mask = mask;
    r.Admin = admin;
    return r;
}

// W has no data address; the module keeps a copy of it at a fixed place of the debugger's buffers.
TReg RegW(uint8_t buffer, uint8_t adrBuf) {
    TReg r;
    r.Name = QStringLiteral("W");
    r.Buffer = buffer;
    r.AdrBuf = adrBuf;
    return r;
}

// Finds the first entry with exactly this name, or gives -1. Callers that use the result directly
// as an index depend on the name being present.
int IndexOf(const QList<TReg>& list, const char* name) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Name == QLatin1String(name))
            return i;
    return -1;
}

// The name must be in the list, since -1 is no valid position for removeAt.
void Remove(QList<TReg>& list, const char* name) {
    list.removeAt(IndexOf(list, name));
}

// If the name is missing, -1 + 1 puts the register at the front of the list.
void InsertAfter(QList<TReg>& list, const char* after, const TReg& reg) {
    list.insert(IndexOf(list, after) + 1, reg);
}

// Fills RestrictReg rows 0 to 2 for the three older MCUs and rows 3 to 5 for successive OS
// versions of the PIC16LF1938; ExceptRestrictReg gets one row for each MCU. RowsForOS and
// FillModules use these row numbers.
void FillRestrictions(THWDefinition& hw) {
    hw.RestrictReg.clear();
    // The same record is changed and appended again and again, so whatever a step does not set
    // carries over from the row before. The first two rows have no registers or instructions set.
    TRestrictReg r;
    r.Procesor = PIC16LF819;
    hw.RestrictReg.append(r);
    r.Procesor = PIC16LF88;
    hw.RestrictReg.append(r);

    r.Procesor = PIC16F886;
    r.Registers = Registers({{"FSR", 0x04},
                             {"INDF", 0x00},
                             {"EECON1", 0x18C},
                             {"EECON2", 0x18D},
                             {"PIE1", 0x8C},
                             {"PIE2", 0x8D},
                             {"PIR2", 0x00},
                             {"EEADR", 0x00},
                             {"EEDAT", 0x00}},
                            true);
    r.Instruct = ListA();
    hw.RestrictReg.append(r);

    r.Procesor = PIC16LF1938;
    r.Registers = Registers({{"INDF0", 0x00}, {"INDF1", 0x01}, {"EECON1", 0x195}, {"EECON2", 0x196}}, true);
    r.Instruct = ListB();
    hw.RestrictReg.append(r);

    // Row 4 replaces the registers only and keeps the ListB instructions of row 3.
    r.Registers = ListC(false);
    hw.RestrictReg.append(r);

    r.Registers = ListC(true);
    // Changes only the working record; row 4 has already been appended with both instructions.
    r.Instruct.removeIf([](const TInstr& i) { return i.Name == "BTFSC" || i.Name == "BTFSS"; });
    r.InstructAll = {{QStringLiteral("MOVWI"), true}};
    hw.RestrictReg.append(r);

    hw.ExceptRestrictReg.clear();
    TRestrictReg e;
    for (TPICType pic : {PIC16LF819, PIC16LF88, PIC16F886}) {
        e.Procesor = pic;
        hw.ExceptRestrictReg.append(e);
    }
    // The exceptions for this MCU are four names entered with address 0; the rows of the other
    // MCUs set none.
    e.Procesor = PIC16LF1938;
    e.Registers = Registers({{"getINDF0", 0}, {"getINDF1", 0}, {"setINDF0", 0}, {"setINDF1", 0}}, false);
    hw.ExceptRestrictReg.append(e);
}

// Row 0 serves the PIC16F886 modules and rows 1 to 5 the PIC16LF1938 ones. From row 2 on, each row
// starts as a copy of the one before and applies the changes of a later OS, so an edit to an early
// row also reaches the later ones.
void FillRegisters(THWDefinition& hw) {
    hw.TypeRegister.clear();

    TTypeRegister r0;
    r0.MCU = {Reg("OPTION", 0x081), Reg("WDTCON", 0x105), Reg("ADRESH", 0x01E), Reg("ADRESL", 0x09E),
              Reg("ANSEL", 0x188),  Reg("ADCON0", 0x01F), Reg("ADCON1", 0x09F), Reg("TXREG", 0x019),
              Reg("TXSTA", 0x098),  Reg("RCREG", 0x01A),  Reg("RCSTA", 0x018),  Reg("SPBRG", 0x099),
              Reg("SPBRGH", 0x09A), RegW(9, 120)};
    r0.OS = {Reg("userReg0", 0x070),   Reg("userReg1", 0x071), Reg("toutRF", 0x04C), Reg("lastRSSI", 0x06F),
             Reg("userStatus", 0x1ED), Reg("PIN", 0x153),      Reg("DLEN", 0x154),   Reg("RX", 0x156),
             Reg("TX", 0x157),         Reg("PID", 0x15A),      Reg("RTOTX", 0x15B),  Reg("RTDEF", 0x15C),
             Reg("RTDT0", 0x15D),      Reg("RTDT1", 0x15E),    Reg("RTDT2", 0x15F),  Reg("RTDT3", 0x160),
             Reg("MPRW0", 0x161),      Reg("MPRW1", 0x162),    Reg("MPRW2", 0x163)};
    hw.TypeRegister.append(r0);

    // Rows 2 to 5 inherit this list through their copies; the steps below change only the OS
    // registers.
    const QList<TReg> mcu1938 = {
        Reg("OPTION", 0x095),   Reg("WDTCON", 0x097),  Reg("ADRESH", 0x09C),  Reg("ADRESL", 0x09B),
        Reg("ANSELA", 0x18C),   Reg("ADCON0", 0x09D),  Reg("ADCON1", 0x09E),  Reg("TXREG", 0x19A),
        Reg("TXSTA", 0x19E),    Reg("RCREG", 0x199),   Reg("RCSTA", 0x19D),   Reg("BAUDCON", 0x19F),
        Reg("SPBRGL", 0x19B),   Reg("SPBRGH", 0x19C),  RegW(20, 52),          Reg("TMR6", 0x41C),
        Reg("PR6", 0x41D),      Reg("T6CON", 0x41E),   Reg("PIE3", 0x093),    Reg("PIR3", 0x013),
        Reg("CCPTMRS0", 0x29E), Reg("CCP3CON", 0x313), Reg("CCPR3L", 0x311),  Reg("CCP3H", 0x312),
        Reg("DACCON0", 0x118),  Reg("DACCON1", 0x119), Reg("CM2CON0", 0x113), Reg("CM2CON1", 0x114),
        Reg("PIE2", 0x092),     Reg("PIR2", 0x112)};

    TTypeRegister r1;
    r1.MCU = mcu1938;
    r1.OS = {Reg("userReg0", 0x070),
             Reg("userReg1", 0x071),
             Reg("RFmodeByte", 0x072),
             Reg("userInterface", 0x07F, 1, 0xF0),
             Reg("ntwADDR", 0x5A0),
             Reg("ntwVRN", 0x5A1),
             Reg("ntwPVRN", 0x5A4, 1, 0x00, true),
             Reg("ntwZIN", 0x5A2),
             Reg("ntwUSERADDRESS", 0x5A5, 2),
             Reg("ntwID", 0x5A7, 2),
             Reg("ntwDID", 0x5A3, 1, 0x00, true),
             Reg("ntwVRNFNZ", 0x5A9),
             Reg("ntwCFG", 0x5AA, 1, 0x04),
             Reg("userStatus", 0x5AD),
             Reg("toutRF", 0x5AE),
             Reg("RFspeed", 0x5AF),
             Reg("RFpower", 0x5B0),
             Reg("RFchannel", 0x5B1),
             Reg("lastRSSI", 0x5B6),
             Reg("PIN", 0x2A0),
             Reg("DLEN", 0x2A1),
             Reg("RX", 0x2A3),
             Reg("TX", 0x2A4),
             Reg("PID", 0x2A7),
             Reg("RTOTX", 0x2A8),
             Reg("RTDEF", 0x2A9),
             Reg("RTHOPS (RTDT0)", 0x2AA),
             Reg("RTTSLOT (RTDT1)", 0x2AB),
             Reg("RTDT2", 0x2AC),
             Reg("RTDT3", 0x2AD),
             Reg("MPRW0", 0x2AE),
             Reg("MPRW1", 0x2AF),
             Reg("MPRW2", 0x2B0)};
    hw.TypeRegister.append(r1);

    TTypeRegister r2 = r1;
    // From this row on ntwPVRN has the default mask and no Admin flag, so OSListRows no longer
    // leaves it out. Replacing it in place keeps its position in the list.
    r2.OS[IndexOf(r2.OS, "ntwPVRN")] = Reg("ntwPVRN", 0x5A4);
    // Admin together with mask 0 keeps this entry out of the rows given by OSListRows.
    r2.OS.append(Reg("TMR1offset", 0x5B7, 1, 0x00, true));
    hw.TypeRegister.append(r2);

    TTypeRegister r3 = r2;
    r3.OS << Reg("DataInPrebondNode", 0x4AD, 2) << Reg("DataOutBondRequestAdvanced", 0x328, 2)
          << Reg("DataInBondRequestAdvanced", 0x4AB, 2) << Reg("DataOutPrebondNode", 0x32A, 2)
          << Reg("DataInSendFRC", 0x5B9, 2) << Reg("DataOutBeforeResponseFRC", 0x4C0, 2)
          << Reg("responseFRCvalue", 0x5B8) << Reg("bondingMask", 0x2EE) << Reg("bondingCounter", 0x2EF);
    hw.TypeRegister.append(r3);

    TTypeRegister r4 = r3;
    // The size grows from 2 to 30, while the address and the position stay as in row 3.
    r4.OS[IndexOf(r4.OS, "DataOutBeforeResponseFRC")].Size = 30;
    r4.OS << Reg("MIDoutBondRequest", 0x4A1, 4) << Reg("configFRC", 0x5B7) << Reg("FRCextraTime", 0x2E9);
    hw.TypeRegister.append(r4);

    // Drops the five registers that this row no longer has, then places two new ones beside
    // related entries instead of at the end. Both names used as anchors come from earlier rows and
    // are not among the removed ones.
    TTypeRegister r5 = r4;
    for (const char* gone : {"DataInPrebondNode", "DataOutBondRequestAdvanced", "DataInBondRequestAdvanced",
                             "DataOutPrebondNode", "MIDoutBondRequest"})
        Remove(r5.OS, gone);
    InsertAfter(r5.OS, "TMR1offset", Reg("UserBondingData", 0x4A6, 4));
    InsertAfter(r5.OS, "bondingCounter", Reg("BondingNodeMID", 0x4A0, 4));
    hw.TypeRegister.append(r5);
}

// The position in this table is the OS index used by TTypeModule::OS, RowsForOS and
// AdmittedOSRows, so a version inserted in the middle would shift them all. The last column packs
// the version into one byte, major part in the upper four bits: 402 becomes 0x42.
void FillOS(THWDefinition& hw) {
    static const struct {
        const char* text;
        int32_t value;
        uint8_t valueB;
    } rows[] = {{"OS 3.00", 300, 0x30},  {"OS 3.01D", 301, 0x31}, {"OS 3.02D", 302, 0x32},
                {"OS 3.03D", 303, 0x33}, {"OS 3.04D", 304, 0x34}, {"OS 3.05D", 305, 0x35},
                {"OS 3.06D", 306, 0x36}, {"OS 3.07D", 307, 0x37}, {"OS 3.08D", 308, 0x38},
                {"OS 3.09D", 309, 0x39}, {"OS 4.00D", 400, 0x40}, {"OS 4.01D", 401, 0x41},
                {"OS 4.02D", 402, 0x42}};
    hw.OS.clear();
    for (const auto& r : rows)
        hw.OS.append({QString::fromLatin1(r.text), r.value, r.valueB});
}

// Needs the MCU, restriction and register tables to be filled, since it copies rows out of them.
// The order of modules matters too: 0 and 1 are the PIC16F886 types, 2 to 7 the RM-2x and 8 to 12
// the RM-4x types on the PIC16LF1938.
void FillModules(THWDefinition& hw) {
    static const struct {
        const char* name;
        int mcu;
        const char* compilePar;
        // Row numbers in RestrictReg, ExceptRestrictReg and TypeRegister. The PIC16LF1938 modules
        // start with 3, 3 and 1, which is what RowsForOS gives for their initial OS index 1.
        int restrict, except, registers;
        uint16_t os;
    } rows[] = {
        {"RM-21Bx", 3, "16F886 -DRM21B", 2, 2, 0, 0}, {"RM-22Bx", 3, "16F886 -DRM21B", 2, 2, 0, 0},
        {"RM-21x", 4, "16F1938 -DRM21", 3, 3, 1, 1},  {"RM-22x", 4, "16F1938 -DRM22", 3, 3, 1, 1},
        {"RM-23x", 4, "16F1938 -DRM23", 3, 3, 1, 1},  {"RM-24x", 4, "16F1938 -DRM24", 3, 3, 1, 1},
        {"RM-25x", 4, "16F1938 -DRM25", 3, 3, 1, 1},  {"RM-27x", 4, "16F1938 -DRM27", 3, 3, 1, 1},
        {"RM-41x", 4, "16F1938 -DRM41", 3, 3, 1, 1},  {"RM-44x", 4, "16F1938 -DRM44", 3, 3, 1, 1},
        {"RM-45x", 4, "16F1938 -DRM45", 3, 3, 1, 1},  {"RM-46x", 4, "16F1938 -DRM46", 3, 3, 1, 1},
        {"RM-47x", 4, "16F1938 -DRM47", 3, 3, 1, 1},
    };
    hw.TypeModule.clear();
    for (const auto& r : rows) {
        TTypeModule m;
        m.Name = QString::fromLatin1(r.name);
        // A copy, like the three rows below: changing the shared tables later does not reach a
        // module that is already built.
        m.Procesor = hw.TypeMCU[r.mcu];
        m.OS = r.os;
        m.CompilePar = QString::fromLatin1(r.compilePar);
        m.RestrickReg = hw.RestrictReg[r.restrict];
        m.ExceptRestrickReg = hw.ExceptRestrictReg[r.except];
        m.TypeRegister = hw.TypeRegister[r.registers];
        hw.TypeModule.append(m);
    }
}

} // namespace

// Gives positions in OS, not the registers themselves, and these can have gaps: for TypeRegister
// row 1, positions 6 (ntwPVRN) and 10 (ntwDID) are left out.
QList<int> TTypeRegister::OSListRows() const {
    QList<int> rows;
    for (int i = 0; i < OS.size(); ++i)
        if (!(OS[i].Admin && OS[i].Mask == 0))
            rows << i;
    return rows;
}

// Takes everything after the first "-D" to the end: "16F1938 -DRM21" gives "RM21". The define must
// therefore be the last option in CompilePar. Without a "-D" the result is empty.
QString TTypeModule::ModelDefine() const {
    const qsizetype at = CompilePar.indexOf(QLatin1String("-D"));
    return at < 0 ? QString() : CompilePar.mid(at + 2);
}

// Row 0 of TypeMCU is an empty record, so the PIC16F886 is row 3 and the PIC16LF1938 row 4, as
// FillModules expects. Calling this again rebuilds every table and sets the modules back to their
// initial OS, which undoes ApplyProjectOS.
void THWDefinition::LoadHWDefinition() {
    TypeMCU = {
        TMcuType(),
        Mcu(PIC16LF819, 0x0700, 0x07FF, 0, 0, 0x2100, 0x21BF, 0x21FF, 0, 0, 0, 0, 256, 0, 192, 0, 0),
        Mcu(PIC16LF88, 0x0E00, 0x0FFF, 0, 0, 0x2100, 0x21BF, 0x21FF, 0, 0, 0, 0, 512, 0, 192, 0, 0),
        Mcu(PIC16F886, 0x1C00, 0x1FFF, 0, 0, 0x2100, 0x21BF, 0x21FF, 0x0200, 0x09FF, 0, 0, 1024, 0, 192, 0,
            0),
        Mcu(PIC16LF1938, 0x3A00, 0x3FFF, 0x2C00, 0x37BF, 0xF000, 0xF0BF, 0xF0FF, 0x0200, 0x09FF, 0x3F00,
            0x3FFF, 1536, 3008, 192, 2048, 256),
    };
    FillRestrictions(*this);
    FillRegisters(*this);
    FillOS(*this);
    // Has to come after the restrictions and registers, whose rows it indexes.
    FillModules(*this);
}

// Maps an OS index to the rows that describe that version. Index 7, OS 3.07D, gives restriction
// row 5, exception row 3 and register row 4. Restrictions stop changing at index 3, while the
// register rows change again at 5, 7 and 10. An index outside 0 to 12 gives no selection.
std::optional<TOSRowSelection> THWDefinition::RowsForOS(int osIndex) {
    if (osIndex < 0 || osIndex > 12)
        return std::nullopt;
    if (osIndex <= 1)
        return TOSRowSelection{3, 3, 1};
    if (osIndex == 2)
        return TOSRowSelection{4, 3, 2};
    if (osIndex <= 4)
        return TOSRowSelection{5, 3, 2};
    if (osIndex <= 6)
        return TOSRowSelection{5, 3, 3};
    if (osIndex <= 9)
        return TOSRowSelection{5, 3, 4};
    return TOSRowSelection{5, 3, 5};
}

// The module type only decides whether anything happens: it must be a PIC16LF1938 module. The OS
// is then applied to all modules of that MCU and not just to the one given. An invalid module type
// or OS index leaves the tables as they are.
void THWDefinition::ApplyProjectOS(int moduleType, int osIndex) {
    // The range tests come first because the last condition indexes the table.
    if (moduleType < 0 || moduleType >= TypeModule.size() ||
        TypeModule[moduleType].Procesor.PIC != PIC16LF1938)
        return;
    const auto rows = RowsForOS(osIndex);
    // The size test covers an OS table that has not been filled yet.
    if (!rows || osIndex >= OS.size())
        return;
    // Starts at 2 because modules 0 and 1 are PIC16F886 types, whose rows do not depend on the
    // project OS.
    for (int i = 2; i < TypeModule.size(); ++i) {
        TTypeModule& m = TypeModule[i];
        m.OS = uint16_t(osIndex);
        m.RestrickReg = RestrictReg[rows->RestrictReg];
        m.ExceptRestrickReg = ExceptRestrictReg[rows->ExceptRestrictReg];
        m.TypeRegister = TypeRegister[rows->TypeRegister];
    }
}

// First and last OS index admitted for a module type, both inclusive. Types 2 to 7 take rows 1 to
// 8, OS 3.01D to 3.08D; types 8 to 12 take rows 7 to 12, OS 3.07D to 4.02D.
std::pair<int, int> THWDefinition::AdmittedOSRows(int moduleType) {
    if (moduleType == 0 || moduleType == 1)
        return {0, 0};
    if (moduleType >= 2 && moduleType <= 7)
        return {1, 8};
    if (moduleType >= 8 && moduleType <= 12)
        return {7, 12};
    // The last index lies below the first, so a loop from first to last does nothing for an
    // unknown type.
    return {0, -1};
}
