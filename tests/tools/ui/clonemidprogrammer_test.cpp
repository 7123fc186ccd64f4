// The Clone MID wizard's Backup MID and Set MID forms on the simulated programmer: the module's MID
// protection data go into a backup file and back into another module, which takes its new MID from
// a MID change file; modules at the edges of the MID ranges get the fix-up plug-ins around it.
#include "ide/programming/programmingfixture.h"

#include "common/moduleinfo.h"
#include "project/backupfile.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/clonemid/clonemidmodule.h"
#include "tools/clonemid/ui/formclonemid.h"
#include "xvfb.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

namespace {

constexpr uint32_t kTargetMID = 0x81023A5C; // the module on the programmer
constexpr uint32_t kSourceMID = 0x81001234; // the module whose identity it takes

QByteArray MIDBytes(uint32_t mid) {
    return Bytes({int(mid >> 24), int((mid >> 16) & 0xFF), int((mid >> 8) & 0xFF), int(mid & 0xFF)});
}

QString MIDString(uint32_t mid) {
    return QString::asprintf("%.8X", mid);
}

// The MID protection data of a module: 16 bytes from a seed.
QByteArray Protection(int seed) {
    QByteArray b;
    for (int i = 0; i < 16; ++i)
        b.append(char(seed + 7 * i));
    return b;
}

// A plug-in image without a header (any module takes it): one record of 8 Flash words.
QByteArray PluginImage(int address) {
    QByteArray record;
    record.append(char(address & 0xFF));
    record.append(char(address >> 8));
    record.append(QByteArray("\x5A\x30").repeated(8));
    return record.toHex().toUpper() + "\r\n";
}

constexpr int kFix1 = 0x3A00, kFix2 = 0x3A40;

class CloneMIDProgrammer : public ProgrammingFixture {
protected:
    void SetUp() override {
        ProgrammingFixture::SetUp();
        SetModuleMID(kTargetMID, 0x38);
        Sim().EditMemories([](SimMemories& m) { m.WriteEeprom(0xE0, Protection(0x10)); });
        QDir(Dir.path()).mkdir(QStringLiteral("Plug-ins"));
        Write("Plug-ins/CloneFixStep1.orva", PluginImage(kFix1));
        Write("Plug-ins/CloneFixStep2.orva", PluginImage(kFix2));
        Host = ProgrammingCloneMIDHost(*Device, *Commands, *Prog, Host2, Dir.path());
        // The order of the device steps, as the wizard runs them.
        const TCloneMIDHost real = Host;
        Host.UploadPluginFile = [this, real](const QString& path) {
            Steps << QFileInfo(path).fileName();
            return real.UploadPluginFile(path);
        };
        Host.WriteMID = [this, real](const TWriteMIDJob& job, QString& finalMID) {
            Steps << QStringLiteral("WriteMID");
            return real.WriteMID(job, finalMID);
        };
        Open();
    }
    void TearDown() override {
        Wizard.reset();
        ProgrammingFixture::TearDown();
    }
    void Open() {
        Wizard = std::make_unique<TFormCloneMID>();
        Wizard->Host = Host;
        Wizard->AskSaveFile = [this](const QString& folder, const QString& proposed, const QString& filter,
                                     const QString& title) {
            Asked << folder + u'|' + proposed + u'|' + filter + u'|' + title;
            return SaveAnswer;
        };
        Wizard->show();
        QApplication::processEvents();
    }
    // The module's identification: its MID, an OS, an RM-4x MCU, a build.
    void SetModuleMID(uint32_t mid, uint8_t os) {
        QByteArray extended(16, '\0');
        extended[15] = 0x01;
        Sim().SetIdentification(MIDBytes(mid) + Bytes({os, 0x24, 0x90, 0x07}), extended);
    }
    // A backup file of the module whose identity is taken, with its MID protection data.
    QString SourceBackup(uint32_t mid, const QByteArray& protection) {
        const QString path = Dir.filePath(MIDString(mid) + QStringLiteral(".orvabkp"));
        std::copy_n(reinterpret_cast<const uint8_t*>(protection.constData()), 16,
                    CurrentProject->FBackupDataMID.begin());
        TBackupData entry;
        entry.MID = MIDString(mid);
        entry.Device = QStringLiteral("TR");
        entry.Version = QStringLiteral("1.0");
        CurrentProject->BackupData.assign(1, entry);
        EXPECT_TRUE(CurrentProject->SaveBackup(path, true));
        CurrentProject->FBackupDataMID.fill(0);
        CurrentProject->BackupData.assign(1, TBackupData{});
        return path;
    }
    // A MID change file as the maker issues it: a comment, then 24 groups of two hexadecimal digits.
    QString ChangeFile(uint32_t to, uint32_t meantFor) {
        QByteArray record;
        for (int i = 0; i < 16; ++i)
            record.append(char(0x30 + i));
        for (uint32_t v : {to, meantFor})
            for (int i = 0; i < 4; ++i)
                record.append(char((v >> (8 * i)) & 0xFF));
        QString line;
        for (char b : record)
            line += QStringLiteral("%1.").arg(uint8_t(b), 2, 16, QLatin1Char('0')).toUpper();
        return Write(MIDString(to) + u'_' + MIDString(meantFor) + QStringLiteral(".orvamid"),
                     "# MID change file\r\n" + line.toLatin1() + "\r\n");
    }
    void Next(QLineEdit* entry = nullptr, const QString& path = QString()) {
        if (entry)
            entry->setText(path);
        Wizard->ButtonNextClick();
        Idle(200);
    }
    // Set MID up to its question (step 4).
    void ToSetMIDStep4(uint32_t newMID) {
        const QString backup = SourceBackup(newMID, Protection(0x80));
        const QString change = ChangeFile(newMID, CurrentMID);
        Wizard->ButtonSetMIDClick();
        Next();
        Next(Wizard->EditPathChangeMID, change);
        Next(Wizard->EditPathRestoreMID, backup);
        ASSERT_EQ(Wizard->Step, 4) << Messages.Boxes.join('\n').toStdString();
    }
    int PluginFrames(int address) const {
        int n = 0;
        for (const auto& f : Programmer->Module().ReceivedFrames())
            n += f.Cmd == 0xF9 && (uint8_t(f.Data[0]) | uint8_t(f.Data[1]) << 8) == address;
        return n;
    }
    QString Header() const { return Wizard->LabelHeader->text(); }
    static bool Shown(const QWidget* w) { return !w->isHidden(); }

    uint32_t CurrentMID = kTargetMID;
    TCloneMIDHost Host;
    QStringList Steps, Asked;
    QString SaveAnswer;
    std::unique_ptr<TFormCloneMID> Wizard;
};

// Backup MID: the module's MID protection data and MID go into the file the user chose, which the
// Set MID form then reads back; Back walks to the action page.
TEST_F(CloneMIDProgrammer, BackupMIDSavesTheModulesProtectionData) {
    TFormCloneMID& w = *Wizard;
    EXPECT_EQ(Header(), "Choose an action");
    EXPECT_FALSE(Shown(w.ButtonBack) || Shown(w.ButtonNext));
    EXPECT_TRUE(Shown(w.ButtonBackupMID) && Shown(w.ButtonSetMID));

    w.ButtonBackupMIDClick();
    EXPECT_EQ(w.Mode, 0);
    EXPECT_EQ(Header(), "Backup MID - step 1 of 3");
    EXPECT_EQ(w.Notebook->currentIndex(), 1);
    EXPECT_TRUE(Shown(w.LabelPromptBackup));
    EXPECT_FALSE(Shown(w.EditPathBackup));
    Next();
    EXPECT_EQ(Header(), "Backup MID - step 2 of 3") << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(w.TextMID->text(), "81023A5C");
    EXPECT_TRUE(Shown(w.EditPathBackup) && Shown(w.ButtonBrowseBackup) && Shown(w.LabelBackupFile));
    EXPECT_FALSE(w.ButtonNext->isEnabled());
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication) << "programming mode ends after the read";
    EXPECT_FALSE(Device->Manual());

    // Browse proposes MID and date and forces the extension; the folder is remembered.
    const QString deep = Dir.filePath("a-folder-with-a-rather-long-name/and-another-long-folder-name");
    ASSERT_TRUE(QDir().mkpath(deep));
    CurrentProject->FBackupDir = Dir.path();
    SaveAnswer = deep + "/kept.txt";
    w.ButtonBrowseBackupClick();
    const QString path = deep + "/kept.orvabkp";
    EXPECT_EQ(w.EditPathBackup->text(), path);
    EXPECT_EQ(Asked, QStringList{Dir.path() + "|81023A5C_" + QDate::currentDate().toString("yyMMdd") +
                                 "|Backup file (*.orvabkp)|*.orvabkp|Save backup data to file"});
    EXPECT_EQ(CurrentProject->FBackupDir, deep);
    EXPECT_TRUE(w.ButtonNext->isEnabled());

    Next();
    EXPECT_EQ(Header(), "Backup MID - step 3 of 3");
    EXPECT_FALSE(Shown(w.ButtonBack) || Shown(w.ButtonNext) || Shown(w.EditPathBackup));
    EXPECT_TRUE(Shown(w.LabelBackupDone) && Shown(w.LabelPathBackup));
    // Too long for its label: leading folders give way.
    const QString shown = w.LabelPathBackup->text();
    EXPECT_TRUE(shown.startsWith(".../") && path.endsWith(shown.mid(3))) << shown.toStdString();
    EXPECT_TRUE(OutputLines().contains("Clone MID Wizard: Backup MID"));
    EXPECT_TRUE(OutputLines().contains("Backup data save to <B>" + shown + "</B>"));

    // The file reads back as the module's entry with its protection data.
    CurrentProject->FBackupDataMID.fill(0);
    BackupEnvironment().ModuleMID = "81023A5C";
    BackupEnvironment().ServiceMode = false;
    ASSERT_TRUE(CurrentProject->LoadBackup(false, path));
    EXPECT_EQ(CurrentProject->BackupData.front().Device, "TR");
    EXPECT_EQ(CurrentProject->BackupData.front().Version, "1.0");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(CurrentProject->FBackupDataMID.data()), 16),
              Protection(0x10));
}

TEST_F(CloneMIDProgrammer, BackupMIDBackAndFileErrorsKeepTheStep) {
    TFormCloneMID& w = *Wizard;
    w.ButtonBackupMIDClick();
    Next();
    ASSERT_EQ(w.Step, 2);
    // A folder that does not exist: the box, the entry selected, the step kept.
    Next(w.EditPathBackup, Dir.filePath("none/x.orvabkp"));
    EXPECT_EQ(w.Step, 2);
    EXPECT_EQ(Messages.Boxes.last(), "1|The specified directory service attribute or value does not exists.");
    EXPECT_EQ(w.EditPathBackup->selectedText(), Dir.filePath("none/x.orvabkp"));
    // A file that exists is replaced only when the user says so.
    const QString existing = Write("old.orvabkp", "[Backup]\r\n");
    Messages.Answers = {7};
    Next(w.EditPathBackup, existing);
    EXPECT_EQ(w.Step, 2);
    EXPECT_TRUE(Messages.Boxes.last().contains("already exists."));
    EXPECT_EQ(ReadFileBytes(existing), "[Backup]\r\n");

    w.ButtonBackClick();
    EXPECT_EQ(Header(), "Backup MID - step 1 of 3");
    EXPECT_FALSE(Shown(w.EditPathBackup) || Shown(w.TextMID));
    EXPECT_TRUE(w.ButtonNext->isEnabled());
    w.ButtonBackClick();
    EXPECT_EQ(Header(), "Choose an action");
    EXPECT_EQ(w.Step, 0);
    EXPECT_EQ(w.Notebook->currentIndex(), 0);
    EXPECT_FALSE(Shown(w.ButtonBack) || Shown(w.ButtonNext));
}

// Only OS 3.06 to 3.08 change their MID protection; a missing module is reported as such. The
// wizard stays at step 1 and the device is given back.
TEST_F(CloneMIDProgrammer, ModulesThatCannotBeClonedAreRefused) {
    struct Case {
        bool setMID;
        uint8_t os;
        bool present;
        const char* box;
    } cases[] = {
        {false, 0x39, true, "0|ORVA OS 3.09D does not support backup of MID."},
        {true, 0x39, true, "0|ORVA OS 3.09D does not support cloning of MID."},
        {false, 0x35, true, "0|ORVA OS 3.05D does not support backup of MID."},
        {false, 0x38, false, "1|Enter programming mode failed.\rTR module is missing or corrupted."},
        {true, 0x38, false, "1|Enter programming mode failed.\rTR module is missing or corrupted."},
    };
    for (const Case& c : cases) {
        Wizard.reset();
        Open();
        Messages.Boxes.clear();
        SetModuleMID(kTargetMID, c.os);
        Sim().SetMode(c.present ? SimModule::Mode::Communication : SimModule::Mode::Absent);
        Idle(300);
        c.setMID ? Wizard->ButtonSetMIDClick() : Wizard->ButtonBackupMIDClick();
        Next();
        EXPECT_EQ(Wizard->Step, 1) << c.box;
        EXPECT_EQ(Messages.Boxes.value(0), QString::fromLatin1(c.box));
        EXPECT_FALSE(Device->Manual());
        EXPECT_TRUE(Wizard->ButtonNext->isEnabled());
    }
    // A module of OS 3.06 is taken.
    Sim().SetMode(SimModule::Mode::Communication);
    SetModuleMID(kTargetMID, 0x36);
    Idle(300);
    Wizard->ButtonBackClick();
    Wizard->ButtonSetMIDClick();
    Next();
    EXPECT_EQ(Wizard->Step, 2) << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(Wizard->TextOldMID->text(), "81023A5C");
}

// A programmer that stops answering during a step is named as the cause, not the module or the
// memory the step reads or writes; the step is kept for another try.
TEST_F(CloneMIDProgrammer, SilentProgrammerIsNamedAndTheStepKept) {
    const struct {
        const char* Name;
        bool SetMID;
        int Usb, Spi, Times;
    } cases[] = {
        {"backup: MID protection read", false, 0x01, 0xF2, 4},
        {"backup: identification", false, 0x01, 0xF5, 3},
        {"set MID: identification", true, 0x01, 0xF5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Wizard.reset();
        Open();
        Messages.Boxes.clear();
        c.SetMID ? Wizard->ButtonSetMIDClick() : Wizard->ButtonBackupMIDClick();
        Programmer->Faults().OnCommand(uint8_t(c.Usb), c.Spi, {SimFault::NoReply, 0}, c.Times);
        Next();
        Programmer->Faults().Clear();
        EXPECT_EQ(Messages.Boxes, QStringList{"1|USB device is not connected or does not respond."});
        EXPECT_EQ(Wizard->Step, 1);
        EXPECT_FALSE(Device->Manual());
        Idle(300);
    }
    // The MID protection data do not reach the module.
    ToSetMIDStep4(kSourceMID);
    Messages.Boxes.clear();
    Programmer->Faults().OnCommand(0x07, 0xF3, {SimFault::NoReply, 0}, 2);
    Next();
    Programmer->Faults().Clear();
    EXPECT_EQ(Messages.Boxes, QStringList{"1|USB device is not connected or does not respond."});
    EXPECT_EQ(Wizard->Step, 4);
}

// Set MID: the backup's protection data and the MID change record go into the module, which then
// reports its new MID; no fix-up plug-in for MIDs outside the ranges.
TEST_F(CloneMIDProgrammer, SetMIDWritesProtectionDataAndTheNewMID) {
    TFormCloneMID& w = *Wizard;
    const QString backup = SourceBackup(kSourceMID, Protection(0x80));
    const QString change = ChangeFile(kSourceMID, kTargetMID);
    w.ButtonSetMIDClick();
    EXPECT_EQ(w.Mode, 1);
    EXPECT_EQ(Header(), "Set MID - step 1 of 5");
    EXPECT_EQ(w.LabelPrompt->text(), "Please connect the module you want to set the MID to.");
    EXPECT_TRUE(Shown(w.LabelPrompt) && Shown(w.LabelNum1));
    EXPECT_FALSE(Shown(w.TextOldMID) || Shown(w.EditPathChangeMID));
    Next();
    EXPECT_EQ(Header(), "Set MID - step 2 of 5");
    EXPECT_EQ(w.TextOldMID->text(), "81023A5C");
    EXPECT_TRUE(Shown(w.EditPathChangeMID) && Shown(w.ButtonBrowseChange));
    EXPECT_EQ(w.LabelNumChange->text(), "2.");
    EXPECT_FALSE(w.ButtonNext->isEnabled());
    // A MID change file for another module is refused by its reader.
    Next(w.EditPathChangeMID, ChangeFile(kSourceMID, 0x81020000));
    EXPECT_EQ(w.Step, 2);
    EXPECT_EQ(Messages.Boxes.last(), "1|This file is intended only for TR module with MID: 81020000");
    Next(w.EditPathChangeMID, change);
    EXPECT_EQ(Header(), "Set MID - step 3 of 5");
    EXPECT_EQ(w.TextNewMID->text(), "81001234");
    EXPECT_EQ(w.LabelPathChangeMID->text(), change);
    EXPECT_TRUE(Shown(w.EditPathRestoreMID));
    EXPECT_EQ(w.LabelNumRestore->text(), "3.");
    // The backup must be the new MID's.
    Next(w.EditPathRestoreMID, SourceBackup(0x81005555, Protection(0x40)));
    EXPECT_EQ(w.Step, 3);
    Next(w.EditPathRestoreMID, backup);
    EXPECT_EQ(Header(), "Set MID - step 4 of 5");
    EXPECT_EQ(w.LabelNumFinal->text(), "4.");
    EXPECT_TRUE(w.LabelFinal->text().startsWith("Do you really want to change the MID?"));
    EXPECT_TRUE(Shown(w.LabelFinal));

    Sim().ClearReceivedFrames();
    Next();
    EXPECT_EQ(Header(), "Set MID - step 5 of 5") << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(Steps, QStringList{"WriteMID"});
    EXPECT_EQ(w.TextFinnalMID->text(), "81001234");
    EXPECT_TRUE(Shown(w.TextFinnalMID) && Shown(w.LabelResult));
    EXPECT_EQ(w.LabelNumResult->text(), "5.");
    EXPECT_FALSE(Shown(w.ButtonBack) || Shown(w.ButtonNext));
    EXPECT_EQ(Sim().Memories().EepromAt(0xE0, 16), Protection(0x80));
    EXPECT_EQ(ModuleInfo.ID, "81001234");
    const QStringList log = OutputLines();
    const qsizetype restore = log.indexOf("Clone MID Wizard: Restore");
    ASSERT_GE(restore, 0);
    EXPECT_EQ(log.mid(restore, 3),
              (QStringList{"Clone MID Wizard: Restore", "Restore data from <B>" + backup + "</B>",
                           "Clone MID Wizard: Set MID"}));
    EXPECT_TRUE(log.contains("Set MID data from <B>" + change + "</B>"));
    EXPECT_EQ(PluginFrames(kFix1) + PluginFrames(kFix2), 0);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_FALSE(Device->Manual());
}

// The module keeps its MID: "MID has not changed.", and the user may go back or try again.
TEST_F(CloneMIDProgrammer, AModuleThatKeepsItsMIDFailsTheStep) {
    ToSetMIDStep4(kSourceMID);
    // The module takes no record into its security area.
    Sim().SetFrameHandler(0xF6, [](SimModule& m, const SimModule::Frame& f) {
        return m.GetMode() == SimModule::Mode::Programming && f.Data.size() >= 2;
    });
    Next();
    EXPECT_EQ(Wizard->Step, 4);
    EXPECT_EQ(Header(), "Set MID - step 4 of 5");
    EXPECT_EQ(Messages.Boxes.last(), "1|MID has not changed.");
    EXPECT_TRUE(Wizard->ButtonNext->isEnabled() && Wizard->ButtonBack->isEnabled());
    EXPECT_EQ(Wizard->TextFinnalMID->text(), "81023A5C");
    EXPECT_FALSE(Shown(Wizard->TextFinnalMID));
    EXPECT_FALSE(OutputLines().join('\n').contains("Set MID data from"));
    EXPECT_FALSE(Device->Manual());

    // Back walks the steps down again.
    Wizard->ButtonBackClick();
    EXPECT_EQ(Header(), "Set MID - step 3 of 5");
    EXPECT_TRUE(Shown(Wizard->EditPathRestoreMID));
    EXPECT_TRUE(Wizard->LabelPathRestoreMID->text().isEmpty());
    EXPECT_FALSE(Shown(Wizard->LabelFinal));
    Wizard->ButtonBackClick();
    EXPECT_EQ(Header(), "Set MID - step 2 of 5");
    EXPECT_TRUE(Shown(Wizard->EditPathChangeMID));
    EXPECT_FALSE(Shown(Wizard->TextNewMID) || Shown(Wizard->EditPathRestoreMID));
    Wizard->ButtonBackClick();
    EXPECT_EQ(Header(), "Set MID - step 1 of 5");
    EXPECT_FALSE(Shown(Wizard->TextOldMID) || Shown(Wizard->EditPathChangeMID));
    Wizard->ButtonBackClick();
    EXPECT_EQ(Header(), "Choose an action");
}

// The fix-up ranges with their bounds.
TEST(CloneMIDFixup, RangesIncludeTheirBounds) {
    struct Case {
        const char *current, *next;
        bool fixup;
    } cases[] = {{"0102F74A", "81001234", true},  {"0102E000", "81001234", true},
                 {"0102DFFF", "81001234", false}, {"0102F74B", "81007FFF", false},
                 {"81001234", "81008000", true},  {"81001234", "8100A251", true},
                 {"81001234", "8100A252", false}, {"0102F74B", "not a MID", false}};
    for (const Case& c : cases)
        EXPECT_EQ(NeedsCloneFixup(c.current, c.next), c.fixup) << c.current << " " << c.next;
}

// A module in a fix-up range takes the first plug-in before the MID change and the second after it.
TEST_F(CloneMIDProgrammer, FixupPluginsSurroundTheMIDChange) {
    CurrentMID = 0x0102F74A;
    SetModuleMID(CurrentMID, 0x38);
    Idle(300);
    ToSetMIDStep4(kSourceMID);
    Sim().ClearReceivedFrames();
    Next();
    EXPECT_EQ(Header(), "Set MID - step 5 of 5") << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(Steps, (QStringList{"CloneFixStep1.orva", "WriteMID", "CloneFixStep2.orva"}));
    EXPECT_EQ(PluginFrames(kFix1), 1);
    EXPECT_EQ(PluginFrames(kFix2), 1);
    EXPECT_EQ(Wizard->TextFinnalMID->text(), "81001234");

    // A fix-up plug-in that cannot be written stops before the MID is touched; Next tries again.
    Wizard.reset();
    Open();
    Steps.clear();
    CurrentMID = kSourceMID;
    QFile::remove(Dir.filePath("Plug-ins/CloneFixStep1.orva"));
    ToSetMIDStep4(0x81008000);
    Next();
    EXPECT_EQ(Steps, QStringList{"CloneFixStep1.orva"});
    EXPECT_EQ(Wizard->Step, 4);
    EXPECT_TRUE(Wizard->ButtonNext->isEnabled());
    EXPECT_EQ(ModuleInfo.ID, "81001234");
}

TEST_F(CloneMIDProgrammer, AbortGivesTheArrowWhileTheMouseIsOverIt) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Wizard->ButtonAbortMouseEnter();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    Wizard->ButtonAbortMouseLeave();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The pages of Backup MID and Set MID under a real X server: build/screenshots/clonemid_*.png.
TEST_F(CloneMIDProgrammer, PageScreenshotsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const char* const names[] = {"clonemid_0_choose.png", "clonemid_backup_1.png", "clonemid_backup_2.png",
                                 "clonemid_backup_3.png", "clonemid_setmid_1.png", "clonemid_setmid_2.png",
                                 "clonemid_setmid_3.png", "clonemid_setmid_4.png", "clonemid_setmid_5.png"};
    if (qEnvironmentVariableIsSet("ORVA_CLONEMID_PAGES_CHILD")) {
        QDir().mkpath(folder);
        int n = 0;
        const auto shot = [&] {
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            ASSERT_TRUE(Wizard->grab().save(folder + QString::fromLatin1(names[n++])));
        };
        shot();
        Wizard->ButtonBackupMIDClick();
        shot();
        Next();
        Wizard->EditPathBackup->setText(Dir.filePath("81023A5C_261215.orvabkp"));
        shot();
        Next();
        shot();
        Wizard.reset();
        Open();
        const QString backup = SourceBackup(kSourceMID, Protection(0x80));
        const QString change = ChangeFile(kSourceMID, kTargetMID);
        Wizard->ButtonSetMIDClick();
        shot();
        Next();
        Wizard->EditPathChangeMID->setText(change);
        shot();
        Next();
        Wizard->EditPathRestoreMID->setText(backup);
        shot();
        Next();
        shot();
        Next();
        shot();
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfbRun child = x.RunTest("ORVA_CLONEMID_PAGES_CHILD",
                                     QStringLiteral("CloneMIDProgrammer.PageScreenshotsUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    for (const char* name : names)
        EXPECT_FALSE(QImage(folder + QString::fromLatin1(name)).isNull()) << name;
}

} // namespace
