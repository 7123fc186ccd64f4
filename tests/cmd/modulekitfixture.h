#pragma once

#include "memoryimage.h"
#include "simtransferport.h"

#include "common/instancetable.h"
#include "platform/clock.h"
#include "sim/simbus.h"

#include <QString>

#include <gtest/gtest.h>

#include <unistd.h>

// The identification forms a module answers with in programming mode.
enum class TForm { Plain8, RFProgrammer10, ServiceTool32 };

inline QByteArray IdentificationReply(TForm form, uint8_t osB, uint8_t mcuByte, uint16_t build) {
    const QByteArray id = Identification8(osB, mcuByte, build);
    switch (form) {
    case TForm::Plain8:
        return id;
    case TForm::RFProgrammer10:
        return id + QByteArray(2, '\0');
    case TForm::ServiceTool32:
        return id + QByteArray(24, '\0');
    }
    return id;
}

// One programmer with an RM-41x module (OS 4.02D) on the simulated bus and the virtual clock, in
// communication mode. The module's memories start filled with a pattern so that every byte a run
// writes can be told from one it left alone.
class TModuleKitTest : public ::testing::Test {
protected:
    // rfBand: the module's RF band byte (low two bits the band, bit 6 IL).
    void SetUpKit(const char* tableName, uint8_t rfBand) {
        Bus.InstallAsFactory();
        SetInstanceTableName(QStringLiteral("/%1-%2").arg(QLatin1String(tableName)).arg(getpid()));
        SimProgrammer::Identity kit;
        kit.DType = 14;
        kit.Version = 0x0114;
        Programmer = &Bus.AddProgrammer(kit);
        Identify(0x42, 0x24, 0x08B8);
        Module().EditMemories([rfBand](SimMemories& m) {
            FillMemoryPattern(m);
            m.Eeprom[0xC0] = char(rfBand);
        });
    }
    void TearDown() override { SetInstanceTableName(QString()); }

    SimModule& Module() { return Programmer->Module(); }
    SimMemories Memories() { return Module().Memories(); }
    void Identify(uint8_t osB, uint8_t mcuByte, uint16_t build, TForm form = TForm::Plain8,
                  uint16_t checkSum = 0xABCD, uint16_t originalBuild = 0x08B8) {
        QByteArray extended(16, '\0');
        extended[8] = char(checkSum >> 8);
        extended[9] = char(checkSum & 0xFF);
        extended[10] = char(originalBuild & 0xFF);
        extended[11] = char(originalBuild >> 8);
        extended[15] = char(0x01);
        Module().SetIdentification(IdentificationReply(form, osB, mcuByte, build), extended);
        Module().EditMemories([osB](SimMemories& m) {
            m.NewerOS = osB >= 0x41;
            m.BlockExtEeprom = true; // RM-4x series
        });
        Module().SetMode(SimModule::Mode::Communication);
    }

    TVirtualClock VClock;
    TScopedClock Scoped{VClock};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
};
