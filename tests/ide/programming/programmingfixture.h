#pragma once

#include "device/devicefixture.h"

#include "platform/clock.h"

#include "common/messagebox.h"
#include "common/ziparchive.h"
#include "device/checkusb.h"
#include "device/moduleconfig.h"
#include "device/moduleidentify.h"
#include "device/moduleupload.h"
#include "device/devicecommands.h"
#include "device/programmingcommands.h"
#include "image/hexdata.h"
#include "logs/outputlogs.h"
#include "outputlines.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

// The main window as the programming commands see it, recording what they did to it.
class TRecordingProgrammingHost : public TProgrammingHost {
public:
    QStringList Calls;
    std::vector<int> ProgressMaxima;
    std::function<void()> OnProcessMessages;
    // Called when the status bar shows an image (3: programming mode entered).
    std::function<void(int image)> OnStatusImage;
    bool Ready = true;
    void SetFormEnabled(bool e) override { Calls << QStringLiteral("Form %1").arg(e); }
    void SetActionEnabled(const QString& name, bool e) override {
        Calls << name + QStringLiteral(" %1").arg(e);
    }
    bool DeviceReady() const override { return Ready; }
    // False: the window finds no module data to show after programming mode was entered.
    bool ModuleShown = true;
    bool ShowModuleInfo(bool show) override { return ModuleShown && TProgrammingHost::ShowModuleInfo(show); }
    void ProgressBar(int maximum) override { ProgressMaxima.push_back(maximum); }
    void SetStatusImage(int image) override {
        if (OnStatusImage)
            OnStatusImage(image);
    }
    void ProgressText(const QString& html) override {
        if (!html.isEmpty())
            Calls << QStringLiteral("Panel6 ") + html;
    }
    void ProcessMessages() override {
        QCoreApplication::processEvents();
        if (OnProcessMessages)
            OnProcessMessages();
    }
    void MarkTreeFile(TFileType list, int index, bool exists) override {
        Calls << QStringLiteral("Tree %1 %2 %3").arg(int(list)).arg(index).arg(exists);
    }
    void AutoUploadChanged() override { Calls << QStringLiteral("AutoUpload"); }
    bool AskConfigPassword(const QByteArray& archive, QString& password, QByteArray& unpacked) override {
        ++PasswordAsked;
        if (Password.isEmpty())
            return false;
        password = Password;
        return UnzipStream(archive, unpacked, password);
    }
    QString Password;
    int PasswordAsked = 0;
};

// Progress steps of the load handlers serve the window's events (the Break key among them).
class TPumpingProgHost : public TProgModeHost {
public:
    std::function<void()> OnStep;
    std::function<void()> OnWizardStep;
    void ProgressStep() override {
        if (OnStep)
            OnStep();
    }
    void UpgradeOSProgressStep() override {
        if (OnWizardStep)
            OnWizardStep();
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
};

// Answers the message boxes from a script (1 Yes/OK, 7 No) and keeps each as "kind|text".
class TScriptedMessages {
public:
    TScriptedMessages() {
        SetMessageHandler([this](const TMessageRequest& r) {
            Boxes << QString::number(int(r.TitleMsg)) + u'|' + r.Text;
            Requests.push_back(r);
            if (!Answers.empty()) {
                const int a = Answers.front();
                Answers.erase(Answers.begin());
                return a;
            }
            return 1;
        });
    }
    ~TScriptedMessages() { SetMessageHandler({}); }
    QStringList Boxes;
    std::vector<TMessageRequest> Requests;
    std::vector<int> Answers;
};

// An RM-41x module with OS 4.02D behind a programmer in communication mode, the device thread with
// the real programming handlers, and the commands on top.
class ProgrammingFixture : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        SetupIDE.LoadHWDefinition();
        SetupIDE.WarningSelect = true;
        SetupIDE.WarningOS = false;
        SetupIDE.WarningErase = true;
        SetupIDE.WarningRFProg = true;
        SetupIDE.Sound.UploadBeep = false;
        CreateCurrentProject();
        CurrentProject->FName = QStringLiteral("Test");
        CurrentProject->FModuleType = 8;
        CurrentProject->FModuleOS = 12;
        CurrentProject->FCheckMode = true;
        ClearModuleInfo();
        OutputLogs().LogOut.Clear();
        OutputLogs().LogUpload.Clear();
        OutputLogs().PendingLine = false;
        SetModule(0x42, 0x24, 0x08B8);
        Sim().SetMode(SimModule::Mode::Communication);
        RegisterProgModeHandlers(*Device, ProgHost);
        RegisterUploadHandlers(*Device, ProgHost);
        RegisterConfigHandlers(*Device, ProgHost);
        // The device check runs between the commands, as in the program: it keeps the module's
        // status and must never cut into a command's transfers.
        RegisterCheckUSB(*Device, &CheckHost);
        RegisterMoreHandlers();
        Host.Check = true;
        Device->SetDeviceInterface(iUSB);
        Device->start();
        OpenQuietly();
        Commands = std::make_unique<TDeviceCommands>(*Device, CommandsHost);
        Prog = std::make_unique<TProgrammingCommands>(*Device, *Commands, Host2);
    }
    void TearDown() override {
        Prog.reset();
        Commands.reset();
        Device->Terminate();
        HexData.Clear();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    // Handlers of a derived fixture, registered before the device thread starts.
    virtual void RegisterMoreHandlers() {}
    SimModule& Sim() { return Programmer->Module(); }
    // The time between two commands a user takes: the device check sees the module again (its
    // status follows the module's mode), however long the device thread waits for the processor.
    void Idle(int ms = 1000) {
        IdleUntil(
            [this] {
                return (Sim().GetMode() == SimModule::Mode::Programming) == (Device->ModuleStatus() == 0x81);
            },
            ms);
    }
    void IdleUntil(const std::function<bool()>& done, int ms = 1000) {
        const int64_t end = Clock().NowMs() + ms;
        QElapsedTimer real;
        real.start();
        while ((Clock().NowMs() < end || !done()) && real.elapsed() < 20000) {
            QCoreApplication::processEvents();
            Clock().SleepMs(10);
        }
    }
    // The module takes no internal EEPROM write: every read-back of it differs.
    void RefuseEepromWrites() {
        Sim().SetFrameHandler(0xF3, [](SimModule& m, const SimModule::Frame& f) {
            if (m.GetMode() != SimModule::Mode::Programming)
                return false;
            // The end-of-programming frame still restarts the module.
            if (f.Data.size() == 3 && uint8_t(f.Data[0]) == 0xDE)
                m.Restart(SimModule::Mode::Communication, m.GetTiming().LeaveProgMs);
            return true;
        });
    }
    // The module's identification: MID 81 02 3A 5C, the OS byte, the MCU byte, the build.
    void SetModule(uint8_t os, uint8_t mcu, uint16_t build) {
        const QByteArray id = Bytes({0x81, 0x02, 0x3A, 0x5C, os, mcu, build & 0xFF, build >> 8});
        QByteArray extended(16, '\0');
        extended[15] = 0x01;
        Sim().SetIdentification(id, extended);
        const bool newer = (mcu >> 4) == 0x2 || (mcu >> 4) == 0x4;
        Sim().EditMemories([newer, os](SimMemories& m) {
            m.BlockExtEeprom = newer;
            m.NewerOS = os >= 0x41;
            m.Eeprom[0xC0] = 0x41; // RF band 916 MHz
            m.Eeprom[0xDB] = 0x41;
        });
    }
    int FramesOf(uint8_t cmd) const {
        int n = 0;
        for (const auto& f : Programmer->Module().ReceivedFrames())
            n += f.Cmd == cmd;
        return n;
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Adds a file entry to a project list, selected.
    void AddFile(TListFile& list, const QString& path, TFileType type, bool use = true) {
        TFileInPrj f;
        f.Name = QFileInfo(path).fileName();
        f.AbsPath = path;
        f.FileType = type;
        f.Using = use;
        f.Exists = true;
        list.push_back(f);
    }

    QTemporaryDir Dir;
    TPumpingProgHost ProgHost;
    TCheckHost CheckHost;
    TDeviceCommandsHost CommandsHost;
    TRecordingProgrammingHost Host2;
    TScriptedMessages Messages;
    std::unique_ptr<TDeviceCommands> Commands;
    std::unique_ptr<TProgrammingCommands> Prog;
};

// The test image: 32 Flash words at word 0x3A00, internal EEPROM bytes and external EEPROM bytes.
QByteArray TestImage(int flashWords, int eepromBytes, int extEepromBytes);
QByteArray FlashWords(int n);
QByteArray EepromBytes(int n, int seed);
