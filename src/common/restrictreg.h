#pragma once

#include "common/typemcu.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// One register an application must not change behind the OS's back.
struct TRegistr {
    QString Name;
    uint16_t Addr = 0;
    bool TestBitInst = false; // bit instructions on this register are reported too
};

// One instruction mnemonic (upper case). RW: operates on the whole register and has a destination
// bit; false for a bit instruction.
struct TInstr {
    QString Name;
    bool RW = false;
};

// Restricted registers and instructions of one MCU and OS generation.
struct TRestrictReg {
    TPICType Procesor = MCUUNKNOWN;
    QList<TRegistr> Registers;
    QList<TInstr> Instruct;    // instructions that count as changing a listed register
    QList<TInstr> InstructAll; // instructions the application must not use at all

    uint16_t CountReg() const { return uint16_t(Registers.size()); }
    uint16_t CountIns() const { return uint16_t(Instruct.size()); }
    uint16_t CountInsAll() const { return uint16_t(InstructAll.size()); }
};

// One MCU register or OS variable the debugger can watch.
struct TReg {
    QString Name;
    uint8_t Buffer = 0; // debugger memory buffer: 9 plus the RAM bank
    uint8_t AdrBuf = 0; // offset in that buffer
    uint16_t Addr = 0;
    uint8_t Size = 1;
    uint8_t Bit = 0;
    bool Admin = false; // with Mask 0 the entry is kept out of the OS register list
    uint8_t Mask = 0xFF;
};

// The debugger's register lists of one MCU and OS generation.
struct TTypeRegister {
    QList<TReg> MCU;
    QList<TReg> OS;

    uint8_t CountRegMCU() const { return uint8_t(MCU.size()); }
    uint8_t CountRegOS() const { return uint8_t(OS.size()); }

    // Rows of OS the debugger's OS register list offers, in order: all except Admin entries with
    // Mask 0.
    QList<int> OSListRows() const;
};
