/*
 * Pins the hardware tables that LoadHWDefinition builds and the way an OS choice changes them.
 * Helpers flatten table rows into short strings, so that one string comparison covers names,
 * addresses, flags and order. Module rows hold copies of rows from the MCU, restriction and
 * register tables, and the tests check them against those source rows by index. ApplyProjectOS
 * then replaces these copies according to the OS index. Tests that change anything work on their
 * own copy of the shared definition.
 */
#include "common/hwdefinition.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Loaded once, on the first call, and shared by the tests as const. A test that calls
// ApplyProjectOS or edits a row must copy it first, or later tests would see the change.
const THWDefinition& Hw() {
    static const THWDefinition hw = [] {
        THWDefinition h;
        h.LoadHWDefinition();
        return h;
    }();
    return hw;
}

// Neither prefix nor padding: 0x5A0 gives "5A0" and zero gives "0". The expected strings rely on
// this.
QString Hex(uint32_t v) {
    return QStringLiteral("%1").arg(v, 0, 16).toUpper();
}

// Addresses print in hex, sizes in decimal. The sizes are stored fields, not computed here, so
// they are checked separately from the bounds: 3A00-3FFF, for example, goes with 1536, which is
// 0x600.
QString McuRow(const TMcuType& m) {
    return QStringList{QString::number(m.PIC),
                       Hex(m.FlashStart) + "-" + Hex(m.FlashStop),
                       Hex(m.FlashLicStart) + "-" + Hex(m.FlashLicStop),
                       Hex(m.EepromStart) + "-" + Hex(m.EepromStop),
                       Hex(m.EepromMax),
                       Hex(m.EEepromStart) + "-" + Hex(m.EEepromStop),
                       Hex(m.FlashIntStart) + "-" + Hex(m.FlashIntStop),
                       QString::number(m.SizeFlash),
                       QString::number(m.SizeFlashLic),
                       QString::number(m.SizeEeprom),
                       QString::number(m.SizeEEeprom),
                       QString::number(m.SizeFlashInt)}
        .join(' ');
}

// "NAME:ADDR" or "NAME:ADDR:sizeN:mMASK:admin" where they differ from the ordinary byte entry.
QString RegText(const TReg& r) {
    // The suffixes are appended in a fixed order that the expected strings must follow. A mask of
    // 0 differs from 0xFF and is printed, so ntwDID reads "ntwDID:5A3:m0:admin".
    QString s = r.Name + ":" + Hex(r.Addr);
    if (r.Size != 1)
        s += ":size" + QString::number(r.Size);
    if (r.Mask != 0xFF)
        s += ":m" + Hex(r.Mask);
    if (r.Admin)
        s += ":admin";
    return s;
}

// Order counts: a moved, missing or doubled entry changes the string. Some names contain spaces
// themselves, such as "RTHOPS (RTDT0)", so the result can be compared but not split back into
// entries.
QString RegList(const QList<TReg>& list) {
    QStringList out;
    for (const TReg& r : list)
        out << RegText(r);
    return out.join(' ');
}

// The suffix shows TestBitInst, t for true and f for false. It is the one thing that differs
// between kListC4 and kListC5.
QString RegistrList(const QList<TRegistr>& list) {
    QStringList out;
    for (const TRegistr& r : list)
        out << r.Name + ":" + Hex(r.Addr) + (r.TestBitInst ? ":t" : ":f");
    return out.join(' ');
}

QString InstrList(const QList<TInstr>& list) {
    QStringList out;
    for (const TInstr& i : list)
        out << i.Name + (i.RW ? ":rw" : ":bit");
    return out.join(' ');
}

const QString kListA =
    "ADDWF:rw ANDWF:rw CLRF:rw COMF:rw DECF:rw DECFSZ:rw INCF:rw INCFSZ:rw IORWF:rw MOVF:rw "
    "MOVWF:rw RLF:rw RRF:rw SUBWF:rw SWAPF:rw XORWF:rw BCF:bit BSF:bit BTFSC:bit BTFSS:bit";
const QString kListB21 =
    "ADDWF:rw ADDWFC:rw ANDWF:rw ASRF:rw LSLF:rw LSRF:rw CLRF:rw COMF:rw DECF:rw INCF:rw "
    "IORWF:rw MOVF:rw MOVWF:rw RLF:rw RRF:rw SUBWF:rw SUBWFB:rw SWAPF:rw XORWF:rw DECFSZ:rw "
    "INCFSZ:rw BCF:bit BSF:bit";
// The bit-test pair is kept apart because restriction row 5 leaves it out: 23 instructions in
// kListB21, 25 with BTFSC and BTFSS.
const QString kListB = kListB21 + " BTFSC:bit BTFSS:bit";

const QString kListC4 =
    "INDF0:0:t INDF1:1:t EECON1:195:t EECON2:196:t SSPCON1:215:t SSPCON2:216:t CCP1AS:295:t "
    "PSTR1CON:296:t CCP3AS:315:t PSTR3CON:316:f IOCBN:395:t IOCBF:396:t BORCON:116:t "
    "CMOUT:115:t PCON:96:t OPTION_REG:95:t TMR0:15:t TMR1L:16:t TMR4:415:t PR4:416:t";
// Same 20 registers, addresses and order as kListC4. There PSTR3CON alone has f; here eight more
// do, among them EECON2 and PR4.
const QString kListC5 =
    "INDF0:0:t INDF1:1:t EECON1:195:t EECON2:196:f SSPCON1:215:t SSPCON2:216:f CCP1AS:295:t "
    "PSTR1CON:296:f CCP3AS:315:t PSTR3CON:316:f IOCBN:395:t IOCBF:396:f BORCON:116:f "
    "CMOUT:115:t PCON:96:f OPTION_REG:95:t TMR0:15:t TMR1L:16:f TMR4:415:t PR4:416:f";

// The list is split around ntwPVRN because that entry changes between register rows: hidden (mask
// 0, admin) in row 1, an ordinary byte from row 2 on.
const QString kOS1Head = "userReg0:70 userReg1:71 RFmodeByte:72 userInterface:7F:mF0 ntwADDR:5A0 ntwVRN:5A1 ";
const QString kOS1Tail =
    "ntwZIN:5A2 ntwUSERADDRESS:5A5:size2 ntwID:5A7:size2 ntwDID:5A3:m0:admin ntwVRNFNZ:5A9 "
    "ntwCFG:5AA:m4 userStatus:5AD toutRF:5AE RFspeed:5AF RFpower:5B0 RFchannel:5B1 lastRSSI:5B6 PIN:2A0 "
    "DLEN:2A1 RX:2A3 TX:2A4 PID:2A7 RTOTX:2A8 RTDEF:2A9 RTHOPS (RTDT0):2AA RTTSLOT (RTDT1):2AB RTDT2:2AC "
    "RTDT3:2AD MPRW0:2AE MPRW1:2AF MPRW2:2B0";
const QString kOS1 = kOS1Head + "ntwPVRN:5A4:m0:admin " + kOS1Tail;
const QString kOS2 = kOS1Head + "ntwPVRN:5A4 " + kOS1Tail + " TMR1offset:5B7:m0:admin";
const QString kOS3 =
    kOS2 + " DataInPrebondNode:4AD:size2 DataOutBondRequestAdvanced:328:size2 "
           "DataInBondRequestAdvanced:4AB:size2 DataOutPrebondNode:32A:size2 DataInSendFRC:5B9:size2 "
           "DataOutBeforeResponseFRC:4C0:size2 responseFRCvalue:5B8 bondingMask:2EE bondingCounter:2EF";
// Differs from kOS3 in the size of DataOutBeforeResponseFRC, 30 instead of 2, and in three added
// entries, hence 46 against 43. configFRC has the same address, 5B7, as the hidden TMR1offset, so
// an address does not identify an entry.
const QString kOS4 =
    kOS2 + " DataInPrebondNode:4AD:size2 DataOutBondRequestAdvanced:328:size2 "
           "DataInBondRequestAdvanced:4AB:size2 DataOutPrebondNode:32A:size2 DataInSendFRC:5B9:size2 "
           "DataOutBeforeResponseFRC:4C0:size30 responseFRCvalue:5B8 bondingMask:2EE bondingCounter:2EF "
           "MIDoutBondRequest:4A1:size4 configFRC:5B7 FRCextraTime:2E9";
const QString kOS5 = kOS2 +
                     " UserBondingData:4A6:size4 DataInSendFRC:5B9:size2 DataOutBeforeResponseFRC:4C0:size30 "
                     "responseFRCvalue:5B8 bondingMask:2EE bondingCounter:2EF BondingNodeMID:4A0:size4 "
                     "configFRC:5B7 FRCextraTime:2E9";

} // namespace

TEST(HWDefinition, McuTableRows) {
    const QStringList expected = {
        "4 0-0 0-0 0-0 0 0-0 0-0 0 0 0 0 0",
        "0 700-7FF 0-0 2100-21BF 21FF 0-0 0-0 256 0 192 0 0",
        "1 E00-FFF 0-0 2100-21BF 21FF 0-0 0-0 512 0 192 0 0",
        "2 1C00-1FFF 0-0 2100-21BF 21FF 200-9FF 0-0 1024 0 192 0 0",
        "3 3A00-3FFF 2C00-37BF F000-F0BF F0FF 200-9FF 3F00-3FFF 1536 3008 192 2048 256",
    };
    // ASSERT leaves the test on a wrong size, which keeps the indexing below within the table.
    ASSERT_EQ(Hw().TypeMCU.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(McuRow(Hw().TypeMCU[i]), expected[i]) << "row " << i;
    // The row index is not the PIC value: the unknown type comes first and prints as 4, then row n
    // holds type n-1.
    EXPECT_EQ(Hw().TypeMCU[0].PIC, MCUUNKNOWN);
}

TEST(HWDefinition, OsTableRows) {
    const QStringList texts = {"OS 3.00",  "OS 3.01D", "OS 3.02D", "OS 3.03D", "OS 3.04D",
                               "OS 3.05D", "OS 3.06D", "OS 3.07D", "OS 3.08D", "OS 3.09D",
                               "OS 4.00D", "OS 4.01D", "OS 4.02D"};
    const int values[] = {300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 400, 401, 402};
    // The byte packs the version into two hex digits, major then minor: 309 gives 0x39 and 402
    // gives 0x42.
    const int bytes[] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x40, 0x41, 0x42};
    ASSERT_EQ(Hw().OS.size(), 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(Hw().OS[i].Text, texts[i]);
        EXPECT_EQ(Hw().OS[i].Value, values[i]);
        EXPECT_EQ(Hw().OS[i].ValueB, bytes[i]);
        EXPECT_LE(Hw().OS[i].Text.size(), 11);
    }
}

TEST(HWDefinition, ModuleTableRows) {
    struct Row {
        const char* name;
        int mcu;
        const char* compilePar;
        const char* define;
        // Indices into the source tables, not values: the test looks up the source row and
        // compares its text with the module's copy.
        int restrict, registers, os;
    };
    const Row rows[] = {
        {"RM-21Bx", 3, "16F886 -DRM21B", "RM21B", 2, 0, 0},
        {"RM-22Bx", 3, "16F886 -DRM21B", "RM21B", 2, 0, 0},
        {"RM-21x", 4, "16F1938 -DRM21", "RM21", 3, 1, 1},
        {"RM-22x", 4, "16F1938 -DRM22", "RM22", 3, 1, 1},
        {"RM-23x", 4, "16F1938 -DRM23", "RM23", 3, 1, 1},
        {"RM-24x", 4, "16F1938 -DRM24", "RM24", 3, 1, 1},
        {"RM-25x", 4, "16F1938 -DRM25", "RM25", 3, 1, 1},
        {"RM-27x", 4, "16F1938 -DRM27", "RM27", 3, 1, 1},
        {"RM-41x", 4, "16F1938 -DRM41", "RM41", 3, 1, 1},
        {"RM-44x", 4, "16F1938 -DRM44", "RM44", 3, 1, 1},
        {"RM-45x", 4, "16F1938 -DRM45", "RM45", 3, 1, 1},
        {"RM-46x", 4, "16F1938 -DRM46", "RM46", 3, 1, 1},
        {"RM-47x", 4, "16F1938 -DRM47", "RM47", 3, 1, 1},
    };
    ASSERT_EQ(Hw().TypeModule.size(), 13);
    for (int i = 0; i < 13; ++i) {
        const TTypeModule& m = Hw().TypeModule[i];
        const Row& r = rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.Name, QString(r.name));
        EXPECT_EQ(McuRow(m.Procesor), McuRow(Hw().TypeMCU[r.mcu]));
        EXPECT_EQ(m.CompilePar, QString(r.compilePar));
        // The expected define is what follows "-D" in CompilePar, so "16F886 -DRM21B" gives
        // "RM21B".
        EXPECT_EQ(m.ModelDefine(), QString(r.define));
        EXPECT_EQ(m.OS, r.os);
        EXPECT_EQ(m.ImageIndex, 0);
        EXPECT_EQ(m.SizeFlash + m.SizeFlashLic + m.SizeEEPROM, 0);
        EXPECT_EQ(RegistrList(m.RestrickReg.Registers), RegistrList(Hw().RestrictReg[r.restrict].Registers));
        EXPECT_EQ(InstrList(m.RestrickReg.Instruct), InstrList(Hw().RestrictReg[r.restrict].Instruct));
        // The restriction index also serves for the exception table here, since rows 2 and 3 exist
        // in both. That table ends at row 3, so this would not hold for restriction rows 4 and 5.
        EXPECT_EQ(RegistrList(m.ExceptRestrickReg.Registers),
                  RegistrList(Hw().ExceptRestrictReg[r.restrict].Registers));
        EXPECT_EQ(RegList(m.TypeRegister.MCU), RegList(Hw().TypeRegister[r.registers].MCU));
        EXPECT_EQ(RegList(m.TypeRegister.OS), RegList(Hw().TypeRegister[r.registers].OS));
    }
}

TEST(HWDefinition, RestrictionRows) {
    struct Row {
        TPICType pic;
        QString registers, instruct, all;
    };
    // Rows 3 to 5 belong to the same processor, so the processor alone cannot select one; the OS
    // index decides.
    const Row rows[] = {
        {PIC16LF819, "", "", ""},
        {PIC16LF88, "", "", ""},
        {PIC16F886,
         "FSR:4:t INDF:0:t EECON1:18C:t EECON2:18D:t PIE1:8C:t PIE2:8D:t PIR2:0:t EEADR:0:t EEDAT:0:t",
         kListA, ""},
        {PIC16LF1938, "INDF0:0:t INDF1:1:t EECON1:195:t EECON2:196:t", kListB, ""},
        {PIC16LF1938, kListC4, kListB, ""},
        {PIC16LF1938, kListC5, kListB21, "MOVWI:rw"},
    };
    ASSERT_EQ(Hw().RestrictReg.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const TRestrictReg& r = Hw().RestrictReg[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Procesor, rows[i].pic);
        EXPECT_EQ(RegistrList(r.Registers), rows[i].registers);
        EXPECT_EQ(InstrList(r.Instruct), rows[i].instruct);
        EXPECT_EQ(InstrList(r.InstructAll), rows[i].all);
    }
    EXPECT_EQ(Hw().RestrictReg[3].CountIns(), 25);
    // MOVWI sits in InstructAll and is not part of this count.
    EXPECT_EQ(Hw().RestrictReg[5].CountIns(), 23);
    EXPECT_EQ(Hw().RestrictReg[4].CountReg(), 20);

    ASSERT_EQ(Hw().ExceptRestrictReg.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Hw().ExceptRestrictReg[i].Procesor, TPICType(i));
        EXPECT_EQ(Hw().ExceptRestrictReg[i].CountReg(), 0);
    }
    EXPECT_EQ(Hw().ExceptRestrictReg[3].Procesor, PIC16LF1938);
    EXPECT_EQ(RegistrList(Hw().ExceptRestrictReg[3].Registers),
              "getINDF0:0:f getINDF1:0:f setINDF0:0:f setINDF1:0:f");
    EXPECT_EQ(Hw().ExceptRestrictReg[3].CountIns() + Hw().ExceptRestrictReg[3].CountInsAll(), 0);
}

TEST(HWDefinition, RegisterListRows) {
    const QString mcu886 = "OPTION:81 WDTCON:105 ADRESH:1E ADRESL:9E ANSEL:188 ADCON0:1F ADCON1:9F TXREG:19 "
                           "TXSTA:98 RCREG:1A RCSTA:18 SPBRG:99 SPBRGH:9A W:0";
    const QString os886 =
        "userReg0:70 userReg1:71 toutRF:4C lastRSSI:6F userStatus:1ED PIN:153 DLEN:154 RX:156 "
        "TX:157 PID:15A RTOTX:15B RTDEF:15C RTDT0:15D RTDT1:15E RTDT2:15F RTDT3:160 MPRW0:161 "
        "MPRW1:162 MPRW2:163";
    const QString mcu1938 =
        "OPTION:95 WDTCON:97 ADRESH:9C ADRESL:9B ANSELA:18C ADCON0:9D ADCON1:9E TXREG:19A TXSTA:19E "
        "RCREG:199 "
        "RCSTA:19D BAUDCON:19F SPBRGL:19B SPBRGH:19C W:0 TMR6:41C PR6:41D T6CON:41E PIE3:93 PIR3:13 "
        "CCPTMRS0:29E "
        "CCP3CON:313 CCPR3L:311 CCP3H:312 DACCON0:118 DACCON1:119 CM2CON0:113 CM2CON1:114 PIE2:92 PIR2:112";
    const QString os[] = {os886, kOS1, kOS2, kOS3, kOS4, kOS5};
    const int counts[] = {19, 33, 34, 43, 46, 43};

    ASSERT_EQ(Hw().TypeRegister.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const TTypeRegister& t = Hw().TypeRegister[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(RegList(t.MCU), i == 0 ? mcu886 : mcu1938);
        EXPECT_EQ(RegList(t.OS), os[i]);
        EXPECT_EQ(t.CountRegOS(), counts[i]);
        EXPECT_EQ(t.CountRegMCU(), i == 0 ? 14 : 30);
        for (const TReg& r : t.MCU + t.OS) {
            EXPECT_EQ(r.Bit, 0);
            if (r.Name == "W")
                continue;
            // A register's place follows from its address in banks of 128 bytes, with bank 0 in
            // buffer 9. For 0x5A0, which is 1440, the bank is 11 and the offset 32, so Buffer is
            // 20 and AdrBuf 32. W is skipped above because its address 0 does not give its place;
            // the checks after the loop pin it.
            EXPECT_EQ(r.Buffer, 9 + r.Addr / 128) << r.Name.toStdString();
            EXPECT_EQ(r.AdrBuf, r.Addr % 128) << r.Name.toStdString();
        }
    }
    const TReg w886 = Hw().TypeRegister[0].MCU[13];
    EXPECT_EQ(std::make_pair(w886.Buffer, w886.AdrBuf), std::make_pair(uint8_t(9), uint8_t(120)));
    for (int i = 1; i < 6; ++i) {
        const TReg w = Hw().TypeRegister[i].MCU[14];
        EXPECT_EQ(std::make_pair(w.Buffer, w.AdrBuf), std::make_pair(uint8_t(20), uint8_t(52)));
    }
    EXPECT_EQ(Hw().TypeRegister[1].MCU[17].Buffer, 17); // T6CON 0x41E: bank 8
}

TEST(HWDefinition, OsSelectsSourceRows) {
    // OS index -> RestrictReg row, TypeRegister row (ExceptRestrictReg is row 3 throughout).
    const int expected[13][2] = {{3, 1}, {3, 1}, {4, 2}, {5, 2}, {5, 2}, {5, 3}, {5, 3},
                                 {5, 4}, {5, 4}, {5, 4}, {5, 5}, {5, 5}, {5, 5}};
    for (int os = 0; os < 13; ++os) {
        SCOPED_TRACE(os);
        // A fresh copy for each OS index, so a row left over from the previous choice cannot hide
        // a missing update.
        THWDefinition hw = Hw();
        // Naming module 8 switches rows 2 to 12 together, while rows 0 and 1 keep their loaded
        // data. With OS index 7, for instance, those eleven rows get restriction row 5 and
        // register row 4.
        hw.ApplyProjectOS(8, os);
        for (int row = 0; row < 13; ++row) {
            const TTypeModule& m = hw.TypeModule[row];
            const bool follows = row >= 2;
            const int restrict = follows ? expected[os][0] : 2;
            const int except = follows ? 3 : 2;
            const int regs = follows ? expected[os][1] : 0;
            EXPECT_EQ(m.OS, follows ? os : 0) << "module row " << row;
            EXPECT_EQ(RegistrList(m.RestrickReg.Registers), RegistrList(hw.RestrictReg[restrict].Registers));
            EXPECT_EQ(InstrList(m.RestrickReg.Instruct), InstrList(hw.RestrictReg[restrict].Instruct));
            EXPECT_EQ(InstrList(m.RestrickReg.InstructAll), InstrList(hw.RestrictReg[restrict].InstructAll));
            EXPECT_EQ(RegistrList(m.ExceptRestrickReg.Registers),
                      RegistrList(hw.ExceptRestrictReg[except].Registers));
            EXPECT_EQ(RegList(m.TypeRegister.OS), RegList(hw.TypeRegister[regs].OS));
        }
    }
}

TEST(HWDefinition, OsSelectionLeavesRowsAloneOutsideItsRange) {
    // OS indices beyond either end, modules 0 and 1, which do not follow the OS, and module
    // indices beyond either end must leave the table as loaded. The first element spells out
    // std::pair so that the type of the list can be deduced.
    for (auto [module, os] : {std::pair{8, 13}, {8, -1}, {8, 99}, {0, 10}, {1, 10}, {-1, 10}, {13, 10}}) {
        THWDefinition hw = Hw();
        hw.ApplyProjectOS(module, os);
        for (int row = 0; row < 13; ++row) {
            EXPECT_EQ(hw.TypeModule[row].OS, Hw().TypeModule[row].OS) << module << "/" << os;
            EXPECT_EQ(RegList(hw.TypeModule[row].TypeRegister.OS),
                      RegList(Hw().TypeModule[row].TypeRegister.OS));
            EXPECT_EQ(InstrList(hw.TypeModule[row].RestrickReg.Instruct),
                      InstrList(Hw().TypeModule[row].RestrickReg.Instruct));
        }
    }
    EXPECT_FALSE(THWDefinition::RowsForOS(13));
    EXPECT_FALSE(THWDefinition::RowsForOS(-1));
}

TEST(HWDefinition, ModuleCopiesAreIndependentOfSourceRows) {
    THWDefinition hw = Hw();
    hw.TypeModule[5].TypeRegister.OS.clear();
    // Modules 5 and 6 were both filled from restriction row 3. A write to one must reach neither
    // the source row nor the other module.
    hw.TypeModule[5].RestrickReg.Registers[0].Name = "X";
    EXPECT_EQ(hw.TypeRegister[1].CountRegOS(), 33);
    EXPECT_EQ(hw.RestrictReg[3].Registers[0].Name, "INDF0");
    EXPECT_EQ(hw.TypeModule[6].RestrickReg.Registers[0].Name, "INDF0");
}

TEST(HWDefinition, AdmittedOsRows) {
    // Both ends are inclusive: 12 is the last OS index, and {0, 0} stands for the single row 0.
    const std::pair<int, int> expected[] = {{0, 0}, {0, 0},  {1, 8},  {1, 8},  {1, 8},  {1, 8}, {1, 8},
                                            {1, 8}, {7, 12}, {7, 12}, {7, 12}, {7, 12}, {7, 12}};
    for (int row = 0; row < 13; ++row)
        EXPECT_EQ(THWDefinition::AdmittedOSRows(row), expected[row]) << row;
    // An unknown module gets an empty range, its end below its start, so a loop from first to
    // second does not run.
    EXPECT_LT(THWDefinition::AdmittedOSRows(13).second, THWDefinition::AdmittedOSRows(13).first);
}

// The names the debugger's OS register list offers for one register set.
static QStringList OSListNames(const TTypeRegister& t) {
    // OSListRows yields indices into t.OS, not entries, so a position in the offered list can
    // differ from the position in the table.
    QStringList names;
    for (int i : t.OSListRows())
        names << t.OS[i].Name;
    return names;
}

TEST(HWDefinition, OsRegisterListLeavesOutHiddenAdminEntries) {
    const QStringList row1 = OSListNames(Hw().TypeRegister[1]);
    // 33 entries less the two with mask 0 and the admin flag, ntwPVRN and ntwDID.
    EXPECT_EQ(row1.size(), 31);
    EXPECT_FALSE(row1.contains("ntwPVRN"));
    EXPECT_FALSE(row1.contains("ntwDID"));
    for (int i = 2; i < 6; ++i) {
        const QStringList names = OSListNames(Hw().TypeRegister[i]);
        // Still two fewer, but a different pair: ntwPVRN is now ordinary and TMR1offset is hidden
        // in its place. Row 2 thus offers 32 of its 34.
        EXPECT_EQ(names.size(), Hw().TypeRegister[i].CountRegOS() - 2) << i;
        EXPECT_TRUE(names.contains("ntwPVRN"));
        EXPECT_FALSE(names.contains("ntwDID"));
        EXPECT_FALSE(names.contains("TMR1offset"));
    }
    // Row 0 has no admin entries, so its 19 registers are offered in full.
    EXPECT_EQ(OSListNames(Hw().TypeRegister[0]).size(), 19);
}
