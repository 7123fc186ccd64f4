// The Change OS wizard on the simulated programmer: the module is read over SPI, the OS images go
// out through the plug-in upload of the programming commands, and the simulated module runs the new
// OS once it has taken the image that carries it.
#include "ide/programming/programmingfixture.h"

#include "common/moduleinfo.h"
#include "testpaths.h"
#include "tools/servicetool/ui/formupgradeos.h"
#include "xvfb.h"

#include <QApplication>
#include <QGridLayout>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

// The row of a wizard page's grid a control sits in.
int GridRow(QWidget* w) {
    auto* grid = qobject_cast<QGridLayout*>(w->parentWidget()->layout());
    const int index = grid ? grid->indexOf(w) : -1;
    int row = -1, column = 0, rows = 0, columns = 0;
    if (index >= 0)
        grid->getItemPosition(index, &row, &column, &rows, &columns);
    return row;
}

// Flash rows the images write, one per image, so the module shows which image went in.
constexpr int kPart1 = 0x3A00, kPart2 = 0x3A40, kOS308 = 0x3A80, kOS400 = 0x3AC0, kClearBelow = 0x3B00,
              kPatch = 0x3B40, kRF1 = 0x3B80, kRF2 = 0x3BC0;

// Eight Flash words (MOVLW 0x5A).
const QByteArray kWords = QByteArray("\x5A\x30").repeated(8);

// An image without a header (any module takes it): 16 words in two records from address.
QByteArray Image(int address) {
    QByteArray text;
    for (int k = 0; k < 16; k += 8) {
        QByteArray record;
        record.append(char((address + k) & 0xFF));
        record.append(char((address + k) >> 8));
        record.append(kWords);
        text += record.toHex().toUpper() + "\r\n";
    }
    return text;
}

TOSItem Target(const char* os, const char* build, uint16_t checkSum, const char* file, int processTime,
               bool downgrade) {
    return TOSItem{QString::fromLatin1(os),
                   QString::fromLatin1(build),
                   checkSum,
                   QString::fromLatin1(file),
                   processTime,
                   downgrade};
}

TListOS Entry(const char* os, const char* build, uint16_t checkSum, QList<TOSItem> items) {
    TListOS l;
    l.OS = QString::fromLatin1(os);
    l.OSbuild = QString::fromLatin1(build);
    l.CheckSum = checkSum;
    l.Items = std::move(items);
    return l;
}

// The identification of a module of the newer series (MCU 0x24) with an OS, its build and the
// checksum of its OS.
QByteArray Identification(uint8_t os, uint16_t build) {
    return Bytes({0x81, 0x02, 0x3A, 0x5C, os, 0x24, build & 0xFF, build >> 8});
}
QByteArray Extended(uint16_t checkSum) {
    QByteArray e(16, '\0');
    e[8] = char(checkSum >> 8);
    e[9] = char(checkSum & 0xFF);
    e[15] = 0x01;
    return e;
}

// A module running the service tool (OS 4.02D, RM-4x) as RF programmer, tool version 1.06.
QByteArray ToolIdentification() {
    QByteArray id = QByteArray::fromHex("81023a5c4224b808");
    id.append(char(0x01)).append(char(0x01)).append(char(0x16));
    id.append(QByteArray::fromHex("161405"));
    id.append(QByteArray(32 - id.size(), '\0'));
    return id;
}

// The OS definition of the newer series: 4.00D goes to 4.02D (two parts, no way back) or 3.08D;
// 3.08D goes to 4.00D; 4.02D goes to 4.03D (two parts); 4.03D is listed under a lower checksum than
// 4.02D, so the definition's order is not the order of the builds.
TORVAOS Definition() {
    TORVAOS d;
    d.HtmlInfoText =
        QStringLiteral("<b>Changes the ORVA OS</b> of TR modules. <a href=https://x.test/os>More</a>");
    d.HtmlLEDText1 =
        QStringLiteral("<FONT COLOR=\"#CA0211\">Red LED flashing</FONT>: the change is running.");
    d.HtmlLEDText2 = QStringLiteral("<FONT COLOR=\"#00A000\">Green LED on</FONT>: the change is finished.");
    d.RM4x.insert(0x4444, Entry("4.00D", "08B1", 0x4444,
                                {Target("4.02D", "08B8", 0x5555, "OS\\OS_402D_1of2.orva", 50, false),
                                 Target("3.08D", "0790", 0x3333, "OS_308D.orva", 40, true)}));
    d.RM4x.insert(
        0x3333, Entry("3.08D", "0790", 0x3333, {Target("4.00D", "08B1", 0x4444, "OS_400D.orva", 20, true)}));
    d.RM4x.insert(0x5555, Entry("4.02D", "08B8", 0x5555,
                                {Target("4.03D", "08C0", 0x1000, "OS_403D_1of2.orva", 0, false)}));
    d.RM4x.insert(0x1000,
                  Entry("4.03D", "08C0", 0x1000, {Target("4.02D", "08B8", 0x5555, "OS_402D.orva", 0, true)}));
    return d;
}

class UpgradeOSWizard : public ProgrammingFixture {
protected:
    void SetUp() override {
        ProgrammingFixture::SetUp();
        QDir(Dir.path()).mkdir(QStringLiteral("OS"));
        QDir(Dir.path()).mkdir(QStringLiteral("Plug-ins"));
        Write("OS/OS_402D_1of2.orva", Image(kPart1));
        Write("OS/OS_402D_2of2.orva", Image(kPart2));
        Write("OS/OS_308D.orva", Image(kOS308));
        Write("OS/OS_400D.orva", Image(kOS400));
        Write("OS/PATCH_3060707_03.orva", Image(kPatch));
        Write("Plug-ins/ClearBelowAPPLICATION.orva", Image(kClearBelow));
        Write("OS/OS_403D_1of2-RFPGM.orva", Image(kRF1));
        Write("OS/OS_403D_2of2-RFPGM.orva", Image(kRF2));
        SetModuleOS(0x40, 0x08B1, 0x4444);
        // The module rebuilds to 4.02D once it has taken the second part.
        Sim().PlanOSChange(kPart2, Identification(0x42, 0x08B8), Extended(0x5555));
        ProgHost.OnWizardStep = [this] {
            if (FormUpgradeOS) {
                FormUpgradeOS->ProgressStep();
                QProgressBar* bar = FormUpgradeOS->ProgressBarUpdate->isVisible()
                                        ? FormUpgradeOS->ProgressBarUpdate
                                        : FormUpgradeOS->ProgressBarUpdate1;
                BarSteps << QStringLiteral("%1/%2").arg(bar->value()).arg(bar->maximum());
            }
        };
        Host = ProgrammingUpgradeOSHost(*Device, *Commands, *Prog, Host2, Dir.path());
        // The wizard's waits pass as real time would: the device check sees the module again
        // (restarted after programming mode) however long the device thread waits for the processor.
        Host.Sleep = [this](int ms) { Idle(ms); };
    }
    void TearDown() override {
        Wizard.reset();
        ProgrammingFixture::TearDown();
    }
    void SetModuleOS(uint8_t os, uint16_t build, uint16_t checkSum) {
        Sim().SetIdentification(Identification(os, build), Extended(checkSum));
    }
    // The service tool on the programmer, identified in programming mode, works as RF programmer.
    void AttachTool() {
        Sim().SetIdentification(ToolIdentification());
        Device->SetManual(true);
        Device->WaitCheckInactive();
        EXPECT_TRUE(Commands->EnterProgMode(true));
        Device->SetManual(false);
        CurrentProject->RFProgrammer.Active = true;
    }
    void Open() {
        Wizard = std::make_unique<TFormUpgradeOS>(OS, *CurrentProject, Host);
        Wizard->show();
        QApplication::processEvents();
    }
    void Next(int times = 1) {
        for (int i = 0; i < times; ++i) {
            Wizard->ButtonNextClick();
            Idle(200);
        }
    }
    // The Flash word addresses of the plug-in records the module took, first of each image.
    QList<int> ImagesTaken() const {
        QList<int> out;
        for (const auto& f : Programmer->Module().ReceivedFrames()) {
            if (f.Cmd != 0xF9)
                continue;
            const int address = uint8_t(f.Data[0]) | uint8_t(f.Data[1]) << 8;
            if ((address & 0x3F) == 0)
                out << address;
        }
        return out;
    }
    QString Header() const { return Wizard->LabelHeader->text(); }

    TORVAOS OS = Definition();
    TUpgradeOSHost Host;
    QStringList BarSteps;
    std::unique_ptr<TFormUpgradeOS> Wizard;
};

} // namespace

// The change over SPI in two parts: the second part fails (its file went missing), the wizard waits
// at its ready step, and the next Next runs the whole change again, the first part too; the module
// then reports the new OS. The bar sits under the upload text while images go and under "ORVA OS
// change in progress..." while the module rebuilds its OS.
TEST_F(UpgradeOSWizard, SPIChangeInTwoPartsStartsAgainAfterAFailedPartAndIsVerified) {
    // The second part's file goes missing once the first part is written.
    const QString part2 = Dir.filePath(QStringLiteral("OS/OS_402D_2of2.orva"));
    bool dropPart2 = false;
    const auto upload = Host.UploadPluginFile;
    Host.UploadPluginFile = [&](const QString& path) {
        const bool written = upload(path);
        if (dropPart2 && path.endsWith(QStringLiteral("1of2.orva")))
            QFile::rename(part2, part2 + QStringLiteral(".away"));
        return written;
    };
    Open();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS"));
    EXPECT_TRUE(Wizard->ButtonBack->isHidden());
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS Settings"));
    EXPECT_TRUE(Wizard->RadioButtonSPI->isChecked()); // no service tool attached
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 1 of 5"));
    EXPECT_EQ(Wizard->Notebook1->currentIndex(), 2);
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 2 of 5"));
    EXPECT_EQ(Wizard->TextOS->text(), QStringLiteral("4.00D (08B1)"));
    EXPECT_EQ(Wizard->ComboBoxNewOS->count(), 2);
    EXPECT_EQ(Wizard->ComboBoxNewOS->currentText(), QStringLiteral("4.02D (08B8)"));
    EXPECT_TRUE(Wizard->LabelCaution->isVisible());
    EXPECT_EQ(Wizard->LabelCaution->text(),
              QStringLiteral(
                  "After upgrading to the ORVA OS 4.02D, it is not possible to downgrade back anymore."));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication) << "programming mode ends after the read";
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 3 of 5"));
    EXPECT_EQ(Wizard->TextOSNew->text(), QStringLiteral("4.02D (08B8)"));
    EXPECT_TRUE(Wizard->ComboBoxNewOS->isHidden());

    dropPart2 = true;
    Sim().ClearReceivedFrames();
    const int64_t t0 = Clock().NowMs();
    Next();
    EXPECT_EQ(ImagesTaken(), QList<int>{kPart1});
    EXPECT_EQ(Sim().Memories().FlashBytes(kPart1, 16), kWords.repeated(2));
    EXPECT_GE(Clock().NowMs() - t0, 3000) << "the module starts the first part before the second goes";
    EXPECT_EQ(OutputLines().count(QStringLiteral("Waiting for Plug-in initialization")), 1);
    EXPECT_TRUE(Host2.Calls.contains(QStringLiteral("Panel6 <> Waiting for Plug-in init")));
    EXPECT_EQ(Wizard->Step(), 5);
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 3 of 5"));
    EXPECT_NE(Wizard->Notebook1->currentIndex(), 3);
    for (QPushButton* b : {Wizard->ButtonBack, Wizard->ButtonNext, Wizard->ButtonClose})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(Wizard->ProgressBarUpdate->isHidden());
    EXPECT_FALSE(Wizard->TimerBlink->isActive());
    EXPECT_TRUE(Messages.Boxes.value(0).contains(QStringLiteral("OS_402D_2of2.orva")))
        << Messages.Boxes.join(u'\n').toStdString();
    // Each record moved the wizard's bar, whose maximum is the image's record count.
    EXPECT_EQ(BarSteps, (QStringList{"1/2", "2/2"}));

    EXPECT_LT(GridRow(Wizard->ProgressBarUpdate), GridRow(Wizard->Label4));

    dropPart2 = false;
    QFile::rename(part2 + QStringLiteral(".away"), part2);
    Sim().ClearReceivedFrames();
    Next();
    EXPECT_EQ(ImagesTaken(), (QList<int>{kPart1, kPart2}));
    EXPECT_GT(GridRow(Wizard->ProgressBarUpdate), GridRow(Wizard->Label4));
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 5 of 5"));
    EXPECT_EQ(Wizard->Notebook1->currentIndex(), 3);
    EXPECT_EQ(Wizard->ElLabel1->text(), QStringLiteral("5."));
    EXPECT_EQ(Wizard->LabelFinnal->text(), QStringLiteral("ORVA OS change process was finished."));
    EXPECT_EQ(Wizard->CurrentOS->text(), QStringLiteral("4.02D (08B8)"));
    EXPECT_TRUE(Wizard->CurrentOS->isVisible());
    EXPECT_TRUE(Wizard->ButtonNext->isHidden());
    EXPECT_TRUE(Wizard->ButtonBack->isHidden());
    EXPECT_TRUE(Wizard->ButtonClose->isEnabled());
    EXPECT_TRUE(OutputLines().contains(
        QStringLiteral("Change ORVA OS Wizard: Change ORVA OS via SPI 4.00D (08B1) to 4.02D (08B8)")));
    EXPECT_EQ(ModuleInfo.OS_CheckSum, 0x5555);
    EXPECT_FALSE(Device->Manual());
}

// What the module reports after the upload decides the result: an unchanged OS, or no module at all.
// An image not installed stops the change before anything is written, and the box names the file
// and the folder it belongs in.
TEST_F(UpgradeOSWizard, AMissingImageStopsTheChangeBeforeItStarts) {
    QFile::remove(Dir.filePath(QStringLiteral("OS/OS_402D_2of2.orva")));
    Open();
    Next(4);
    ASSERT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 3 of 5"));
    Sim().ClearReceivedFrames();
    Next();
    EXPECT_TRUE(ImagesTaken().isEmpty());
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 3 of 5"));
    EXPECT_TRUE(Wizard->ButtonNext->isEnabled());
    EXPECT_EQ(Messages.Boxes, QStringList{"1|The file \"OS_402D_2of2.orva\" is not installed.\rCopy it into the "
                                          "folder \"" + Dir.filePath(QStringLiteral("OS")) +
                                          "\" and try again."});
}

TEST_F(UpgradeOSWizard, SPIResultFollowsTheModuleReadAfterTheChange) {
    struct Case {
        const char* Name;
        bool Pull; // the module is gone after the upload
        const char* Result;
    } cases[] = {
        {"OS unchanged", false, "ORVA OS was not changed."},
        {"module gone", true, "ORVA OS was not changed. Module is probably damaged."},
    };
    const auto upload = Host.UploadPluginFile;
    bool pull = false;
    Host.UploadPluginFile = [&](const QString& path) {
        const bool written = upload(path);
        if (pull)
            Sim().PlanPresence(Clock().NowMs(), false);
        return written;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OS = Definition();
        Sim().PlanPresence(Clock().NowMs(), true);
        Idle();
        SetModuleOS(0x40, 0x08B1, 0x4444);
        Messages.Boxes.clear();
        pull = c.Pull;
        Open();
        Next(3);
        // 3.08D in one image: the module keeps its OS.
        Wizard->ComboBoxNewOS->setCurrentIndex(1);
        EXPECT_TRUE(Wizard->ButtonNext->isEnabled());
        Next();
        Sim().ClearReceivedFrames();
        Next();
        EXPECT_EQ(ImagesTaken(), QList<int>{kOS308});
        EXPECT_EQ(Wizard->LabelFinnal->text(), QString::fromLatin1(c.Result));
        EXPECT_TRUE(Wizard->LabelFinnal->styleSheet().contains(QStringLiteral("#FF4040")));
        EXPECT_EQ(Wizard->CurrentOS->isHidden(), c.Pull);
        // A module that is gone fails programming mode or its identification read, each with one box.
        int errors = 0;
        for (const QString& box : Messages.Boxes)
            errors += box.startsWith(QStringLiteral("1|"));
        EXPECT_EQ(errors, c.Pull ? 1 : 0) << Messages.Boxes.join(u'\n').toStdString();
        EXPECT_FALSE(OutputLines().join(u'\n').contains(QStringLiteral("via SPI")));
        Wizard.reset();
        OutputLogs().LogOut.Clear();
    }
}

// A module of a known variant build of 3.08D takes the entry of 3.08D: the area below the
// application is cleared first, and the 3.06 patch is not sent.
TEST_F(UpgradeOSWizard, KnownVariantIsClearedBelowTheApplicationFirst) {
    SetModuleOS(0x38, 0x0791, 0x233B);
    Open();
    Next(3);
    EXPECT_EQ(Wizard->TextOS->text(), QStringLiteral("3.08D (0791)"));
    ASSERT_EQ(Wizard->ComboBoxNewOS->count(), 1);
    EXPECT_EQ(Wizard->ComboBoxNewOS->currentText(), QStringLiteral("4.00D (08B1)"));
    EXPECT_TRUE(Wizard->LabelCaution->isHidden()) << "4.00D allows going back";
    Next();
    Sim().ClearReceivedFrames();
    Next();
    EXPECT_EQ(ImagesTaken(), (QList<int>{kClearBelow, kOS400}));
    EXPECT_EQ(Wizard->LabelFinnal->text(), QStringLiteral("ORVA OS was not changed."));
}

// Next at the module step with the wrong device attached or a module the definition does not allow.
TEST_F(UpgradeOSWizard, ModuleStepRefusals) {
    struct Case {
        const char* Name;
        bool Tool, RFProgrammer;
        uint8_t OSB;
        uint16_t Build, CheckSum;
        const char* Box;   // warning box; the module is not touched
        const char* Error; // error text; only Close remains
    } cases[] = {
        {"service tool", true, false, 0x40, 0x08B1, 0x4444,
         "0|A module with RAKT was detected.\rDisconnect the RAKT and connect the TR module you want to "
         "change OS at.",
         nullptr},
        {"RF programmer", false, true, 0x40, 0x08B1, 0x4444,
         "0|A module with RF programmer was detected.\rDisconnect the RF programmer and connect the TR "
         "module you want to change OS at. ",
         nullptr},
        {"build listed, checksum differs", false, false, 0x40, 0x08B1, 0x4445, nullptr,
         "Incorrect ORVA OS checksum detected, update cannot be done.\nPlease contact technical support."},
        {"checksum listed, build differs", false, false, 0x40, 0x08B2, 0x4444, nullptr,
         "Incorrect ORVA OS checksum detected, update cannot be done.\nPlease contact technical support."},
        {"not listed", false, false, 0x45, 0x0999, 0x9999, nullptr,
         "No ORVA OS update is available for the detected version of ORVA OS."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OS = Definition();
        SetModuleOS(c.OSB, c.Build, c.CheckSum);
        Messages.Boxes.clear();
        Open();
        Next(2);
        CurrentProject->RAKT.Active = c.Tool;
        CurrentProject->RFProgrammer.Active = c.RFProgrammer;
        Sim().ClearReceivedFrames();
        Wizard->ButtonNextClick();
        if (c.Box) {
            EXPECT_EQ(Messages.Boxes, QStringList{QString::fromLatin1(c.Box)});
            EXPECT_TRUE(Sim().ReceivedFrames().empty());
            EXPECT_EQ(Wizard->Step(), 3);
            EXPECT_TRUE(Wizard->ButtonNext->isVisible());
        } else {
            EXPECT_EQ(Wizard->LabelError->text(), QString::fromLatin1(c.Error));
            EXPECT_TRUE(Wizard->LabelError->isVisible());
            EXPECT_TRUE(Wizard->ButtonNext->isHidden());
            EXPECT_TRUE(Wizard->ButtonBack->isHidden());
            EXPECT_TRUE(Wizard->ButtonClose->isEnabled());
        }
        Wizard.reset();
        CurrentProject->RAKT.Active = CurrentProject->RFProgrammer.Active = false;
    }
}

// A module that cannot be read keeps the wizard at its step with a box, never with an
// identification left over from before.
TEST_F(UpgradeOSWizard, UnreadableModuleKeepsTheStep) {
    Open();
    Next(2);
    Sim().PlanPresence(Clock().NowMs(), false);
    Next();
    EXPECT_EQ(Messages.Boxes,
              QStringList{"1|Enter programming mode failed.\rTR module is missing or corrupted."});
    EXPECT_EQ(Wizard->Step(), 3);
    EXPECT_TRUE(Wizard->TextOS->isHidden());

    Sim().PlanPresence(Clock().NowMs(), true);
    Idle();
    // The module answers the EEPROM read with an SPI error: its MID cannot be read.
    Sim().SetFrameHandler(0xF2, [](SimModule& m, const SimModule::Frame&) {
        m.RaiseSpiError();
        return true;
    });
    Messages.Boxes.clear();
    Next();
    EXPECT_EQ(Messages.Boxes, QStringList{"1|TR module information read error."});
    EXPECT_EQ(Wizard->Step(), 3);
    EXPECT_FALSE(Device->Manual());
}

// A programmer that stops answering while the module is read is named as the cause, not the module:
// while the module is identified, and at the read of its MID protection.
TEST_F(UpgradeOSWizard, SilentProgrammerAtTheModuleStepIsNamed) {
    const struct {
        const char* Name;
        int Spi, Times;
    } cases[] = {{"identification", 0xF5, 3}, {"MID protection", 0xF2, 4}};
    Open();
    Next(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.Boxes.clear();
        Programmer->Faults().OnCommand(0x01, c.Spi, {SimFault::NoReply, 0}, c.Times);
        Next();
        Programmer->Faults().Clear();
        EXPECT_EQ(Messages.Boxes, QStringList{"1|USB device is not connected or does not respond."});
        EXPECT_EQ(Wizard->Step(), 3);
        EXPECT_FALSE(Device->Manual());
        Idle();
    }
}

// Back retraces the steps; a new choice of target makes a new image list.
TEST_F(UpgradeOSWizard, BackAndTheListsOfTheChoices) {
    Open();
    Next(4);
    EXPECT_EQ(Wizard->Step(), 5);
    Wizard->ButtonBackClick();
    EXPECT_EQ(Wizard->Step(), 4);
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 2 of 5"));
    EXPECT_TRUE(Wizard->ComboBoxNewOS->isVisible());
    EXPECT_TRUE(Wizard->TextOSNew->isHidden());
    EXPECT_TRUE(Wizard->LabelPressNext->isHidden());
    // The list changes only while it is open; closing it sets the caution for the new choice.
    QComboBox* box = Wizard->ComboBoxNewOS;
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(box, &down);
    EXPECT_EQ(box->currentIndex(), 0);
    box->showPopup();
    box->setCurrentIndex(1);
    box->hidePopup();
    EXPECT_TRUE(Wizard->LabelCaution->isHidden()) << "3.08D allows going back";
    Next();
    Sim().ClearReceivedFrames();
    Next();
    EXPECT_EQ(ImagesTaken(), QList<int>{kOS308});

    Wizard.reset();
    OS = Definition();
    Open();
    Next(3);
    Wizard->ButtonBackClick();
    EXPECT_EQ(Wizard->Step(), 3);
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS - Step 1 of 5"));
    EXPECT_TRUE(Wizard->ComboBoxNewOS->isHidden());
    EXPECT_TRUE(Wizard->TextOS->isHidden());
    Wizard->ButtonBackClick();
    EXPECT_EQ(Wizard->Step(), 2);
    Wizard->ButtonBackClick();
    EXPECT_EQ(Wizard->Step(), 1);
    EXPECT_EQ(Wizard->Notebook1->currentIndex(), 0);
    EXPECT_TRUE(Wizard->ButtonBack->isHidden());
}

// RF programming through the service tool: the present OS is chosen from the builds the tool's
// module suits, in ascending order; the RF variants go out; a failed upload is no finished change,
// and the next Next sends every image again.
TEST_F(UpgradeOSWizard, RFPGMChangeReportsAFailureAndStartsAgainFromTheFirstImage) {
    AttachTool();
    ASSERT_TRUE(CurrentProject->RAKT.Active);
    ASSERT_TRUE(CurrentProject->RAKT.RFProgrammer.RM4x);
    // The second image's file goes missing once the first is written.
    const QString part2 = Dir.filePath(QStringLiteral("OS/OS_403D_2of2-RFPGM.orva"));
    bool dropPart2 = false;
    const auto upload = Host.UploadPluginFile;
    Host.UploadPluginFile = [&](const QString& path) {
        const bool written = upload(path);
        if (dropPart2 && path.endsWith(QStringLiteral("1of2-RFPGM.orva")))
            QFile::rename(part2, part2 + QStringLiteral(".away"));
        return written;
    };
    Open();
    Next();
    EXPECT_TRUE(Wizard->RadioButtonRFPGM->isChecked());
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS via FRPGM - Step 1 of 6"));
    EXPECT_EQ(Wizard->Notebook1->currentIndex(), 4);
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS via FRPGM - Step 2 of 6"));
    EXPECT_EQ(Wizard->TextModule->text(), QStringLiteral("RM-4x"));
    EXPECT_EQ(Wizard->TextRAKTOS->text(), QStringLiteral("4.02D (08B8)"));
    QStringList present;
    for (int i = 0; i < Wizard->EditOldOS->count(); ++i)
        present << Wizard->EditOldOS->itemText(i);
    EXPECT_EQ(present, (QStringList{"4.02D (08B8)", "4.03D (08C0)"}));
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS via FRPGM - Step 3 of 6"));
    EXPECT_EQ(Wizard->TextOldOS->text(), QStringLiteral("4.02D (08B8)"));
    EXPECT_EQ(Wizard->EditNewOS->currentText(), QStringLiteral("4.03D (08C0)"));
    EXPECT_TRUE(Wizard->LabelCaution1->isVisible());
    Next();
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS via FRPGM - Step 4 of 6"));
    EXPECT_EQ(Wizard->TextNewOS->text(), QStringLiteral("4.03D (08C0)"));

    dropPart2 = true;
    Sim().ClearReceivedFrames();
    const int64_t t0 = Clock().NowMs();
    Next();
    EXPECT_EQ(ImagesTaken(), QList<int>{kRF1});
    EXPECT_GE(Clock().NowMs() - t0, 7000) << "the programmed modules start the first part";
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS via FRPGM - Step 4 of 6"));
    EXPECT_EQ(Wizard->Step(), 33);
    EXPECT_NE(Wizard->Notebook1->currentIndex(), 3);
    EXPECT_TRUE(Wizard->ButtonNext->isEnabled());
    EXPECT_FALSE(OutputLines().join(u'\n').contains(QStringLiteral("via RFPGM")));

    dropPart2 = false;
    QFile::rename(part2 + QStringLiteral(".away"), part2);
    Sim().ClearReceivedFrames();
    const int64_t t1 = Clock().NowMs();
    Next();
    EXPECT_EQ(ImagesTaken(), (QList<int>{kRF1, kRF2}));
    EXPECT_GT(GridRow(Wizard->ProgressBarUpdate1), GridRow(Wizard->Label3));
    EXPECT_GE(Clock().NowMs() - t1, 2000) << "a process time of 0 still waits 200 steps";
    EXPECT_EQ(Header(), QStringLiteral("Change ORVA OS via FRPGM - Step 6 of 6"));
    EXPECT_EQ(Wizard->ElLabel1->text(), QStringLiteral("6."));
    EXPECT_EQ(Wizard->LabelFinnal->text(), QStringLiteral("ORVA OS change process was finished."));
    EXPECT_TRUE(Wizard->CurrentOS->isHidden());
    EXPECT_TRUE(OutputLines().contains(
        QStringLiteral("Change ORVA OS Wizard: Change ORVA OS via RFPGM 4.02D (08B8) to 4.03D (08C0)")));
}

// The tool's own module on OS 4.01D suits no present OS.
TEST_F(UpgradeOSWizard, RFPGMWithoutASuitablePresentOS) {
    CurrentProject->RAKT.Active = true;
    CurrentProject->RAKT.RFProgrammer.RM4x = true;
    ModuleInfo.OS = QStringLiteral("4.01D");
    ModuleInfo.OS_B = 0x41;
    ModuleInfo.OS_Build = QStringLiteral("08B2");
    Open();
    Next(3);
    EXPECT_EQ(Wizard->LabelError1->text(),
              QStringLiteral("No ORVA OS update is available for the detected version of ORVA OS."));
    EXPECT_TRUE(Wizard->LabelError1->isVisible());
    EXPECT_TRUE(Wizard->ButtonNext->isHidden());
    EXPECT_EQ(Wizard->Step(), 30);
}

// The wizard frees the definition's lists: the next start reads the definition again.
TEST_F(UpgradeOSWizard, ClosingFreesTheOSLists) {
    Open();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Wizard.get(), &esc);
    EXPECT_FALSE(Wizard->isVisible());
    EXPECT_EQ(FormUpgradeOS, Wizard.get());
    Wizard.reset();
    EXPECT_EQ(FormUpgradeOS, nullptr);
    EXPECT_TRUE(OS.RM4x.isEmpty());
    EXPECT_FALSE(OS.HtmlInfoText.isEmpty());
}

// The wizard's pages as a user sees them under a real X server: build/screenshots/upgradeos_*.png.
TEST_F(UpgradeOSWizard, PageScreenshotsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const char* const names[] = {
        "upgradeos_0_intro.png",     "upgradeos_1_method.png",      "upgradeos_2_spi_choice.png",
        "upgradeos_3_spi_ready.png", "upgradeos_4_spi_running.png", "upgradeos_5_spi_result.png",
        "upgradeos_6_spi_error.png", "upgradeos_7_rfpgm_ready.png", "upgradeos_8_rfpgm_result.png"};
    if (qEnvironmentVariableIsSet("ORVA_UPGRADEOS_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        int n = 0;
        const auto shot = [&] {
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            ASSERT_TRUE(Wizard->grab().save(folder + QString::fromLatin1(names[n++])));
        };
        // The change while its second part goes out.
        const auto upload = Host.UploadPluginFile;
        Host.UploadPluginFile = [&](const QString& path) {
            if (path.endsWith(QStringLiteral("OS_402D_2of2.orva")))
                shot();
            return upload(path);
        };
        Open();
        shot();
        Next();
        shot();
        Next(2);
        shot();
        Next();
        shot();
        Next();
        shot();
        Wizard.reset();
        OS = Definition();
        SetModuleOS(0x40, 0x08B1, 0x4445);
        Open();
        Next(3);
        shot();
        Wizard.reset();
        OS = Definition();
        AttachTool();
        Open();
        Next(5);
        shot();
        Next();
        shot();
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfbRun child = x.RunTest("ORVA_UPGRADEOS_SCREENSHOT_CHILD",
                                     QStringLiteral("UpgradeOSWizard.PageScreenshotsUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    for (const char* name : names)
        EXPECT_FALSE(QImage(folder + QString::fromLatin1(name)).isNull()) << name;
}
