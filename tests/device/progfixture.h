#pragma once

#include "devicefixture.h"

#include "device/moduleidentify.h"
#include "state/project.h"

#include <functional>

// The main window as the upload and configuration handlers see it, with hooks that act at the
// moments a user or the window could (between packets, when the verification starts).
class TRecordingProgHost : public TProgModeHost {
public:
    int Steps = 0;
    int WizardSteps = 0;
    int Ranges = 0;
    std::function<void()> OnProcessMessages;
    std::function<void()> OnRange;
    std::function<void(int)> OnStep;
    void ProgressRange(int, int) override {
        ++Ranges;
        if (OnRange)
            OnRange();
    }
    void ProgressStep() override {
        ++Steps;
        if (OnStep)
            OnStep(Steps);
    }
    void ProcessMessages() override {
        if (OnProcessMessages)
            OnProcessMessages();
    }
    void UpgradeOSProgressStep() override { ++WizardSteps; }
};

// A module of the newer series (RM-4x, PIC16LF1938) in programming mode behind the programmer.
class ProgFixture : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CreateCurrentProject();
        ModuleInfo.MCU = PIC16LF1938;
        ModuleInfo.MType = 8;
        ModuleInfo.OS_B = 0x41;
        OpenQuietly();
        Sim().SetMode(SimModule::Mode::Programming);
    }
    void TearDown() override {
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    SimModule& Sim() { return Programmer->Module(); }
    void SetGeneration(bool newerOS, bool newerSeries) {
        ModuleInfo.OS_B = newerOS ? 0x41 : 0x40;
        ModuleInfo.MType = newerSeries ? 8 : 3;
        Sim().EditMemories([&](SimMemories& m) {
            m.NewerOS = newerOS;
            m.BlockExtEeprom = newerSeries;
        });
    }
    // The frames of one SPI command the module received.
    std::vector<SimModule::Frame> FramesOf(uint8_t cmd) const {
        std::vector<SimModule::Frame> out;
        for (const auto& f : Programmer->Module().ReceivedFrames())
            if (f.Cmd == cmd)
                out.push_back(f);
        return out;
    }
    int TransfersWith(uint8_t usbCmd) const {
        int n = 0;
        for (const SimTransferRecord& r : Bus.Trace())
            n += !r.Written.isEmpty() && uint8_t(r.Written[0]) == usbCmd;
        return n;
    }
    TRecordingProgHost Host2;
};
