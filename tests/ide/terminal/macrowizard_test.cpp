/*
 * Drives the macro export and import wizard without a window by calling its button handlers in the
 * order a user would press them, then checks the wizard's state, the project's macro sets and the
 * written file. The wizard and the panel work on the same project, so an import shows up in both.
 * Files to import are exported from a separate project, which keeps their sets out of the one
 * under test. Browsing has to come before Next, and Next before the finishing button.
 */
#include "common/meminifile.h"
#include "ide/terminal/macropanel.h"
#include "ide/terminal/macrowizard.h"
#include "outputlines.h"
#include "project/macrosets.h"
#include "state/project.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MacroWizard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        InitMacroSets(Project);
        Project.Terminal.Mode = mTerminal;
    }

    // `set` counts from 1 as the user sees it, so Use(mTerminal, 2, "Two") fills index 1 and gives
    // its first macro the value "two".
    void Use(int kind, int set, const QString& name) {
        TMacros& s = (*MacroSetOf(Project.Macros, kind))[set - 1];
        s.Name = name;
        s.Used = true;
        s.Macro[0] = {"M1", name.toLower(), true, false, kind == mTerminal ? vChr : vHEX};
    }

    // A macro file of `terminal` Terminal sets and `spi` SPI sets, made by exporting.
    QString MakeFile(int terminal, int spi) {
        TProject source;
        InitMacroSets(source);
        // The first index is the kind: 0 Terminal, 1 SPI, 2 KRO. The braces start every choice at
        // false, so only the sets marked below are exported.
        std::array<std::array<bool, 10>, MacroKindCount> chosen{};
        for (int i = 0; i < terminal; ++i) {
            source.Macros.SetTermMacro[i].Name = QString("T%1").arg(i + 1);
            source.Macros.SetTermMacro[i].Used = true;
            chosen[0][i] = true;
        }
        for (int i = 0; i < spi; ++i) {
            source.Macros.SetSPIMacro[i].Name = QString("S%1").arg(i + 1);
            source.Macros.SetSPIMacro[i].Used = true;
            chosen[1][i] = true;
        }
        // Both counts are in the name, so a test that makes two files, such as in22 and in10, does
        // not overwrite the first.
        const QString file = Dir.filePath(QString("in%1%2.orvamcr").arg(terminal).arg(spi));
        // EXPECT is needed here because ASSERT returns without a value, which does not compile in
        // a function returning QString.
        EXPECT_TRUE(WriteMacroFile(file, "d", {terminal > 0, spi > 0, false}, chosen, source.Macros));
        return file;
    }

    QTemporaryDir Dir;
    // Panel is built from Project and Fields, and members are initialised in declaration order, so
    // it must stay below both.
    TProject Project;
    TTerminalFields Fields;
    TMacroPanel Panel{Project, Fields};
};

TEST_F(MacroWizard, ExportStepsThroughTheCheckedKindsAndWritesTheirType) {
    Use(mTerminal, 2, "Two");
    Use(mKROTest, 4, "Four");
    Panel.FMacroPopupKind = 1;
    {
        TMacroWizard w(Project, &Panel);
        // Popup kind 1 and set 2 preselect kind index 0 and set index 1: both arguments count from
        // 1, the arrays from 0.
        w.ExportMacros(Panel.FMacroPopupKind, 2);
        EXPECT_EQ(w.Checked, (std::array<bool, 3>{true, false, false}));
        EXPECT_TRUE(w.FExportSets[0][1]);
        w.Checked[2] = true;
        ASSERT_TRUE(w.ButtonBrowseExport(Dir.filePath("out.txt")));
        EXPECT_EQ(w.FileName, Dir.filePath("out.orvamcr"));
        EXPECT_EQ(Project.FMacroDir, Dir.path());

        w.ButtonNextExpClick();
        EXPECT_EQ(w.FExportStep, 1);
        EXPECT_EQ(w.FinishCaption, TMacroWizard::Next);
        EXPECT_EQ(w.ExportGroupCaption(), " Terminal Macro Sets ");
        const auto tree = w.ExportTree();
        EXPECT_EQ(tree[1].Caption, "Two");
        EXPECT_TRUE(tree[1].Checked);
        EXPECT_FALSE(tree[0].Enabled);
        EXPECT_EQ(tree[0].Caption, "Macro Set 1");

        EXPECT_FALSE(w.ButtonFinishExpClick()); // Next: on to KRO
        // The step goes from 1 straight to 3 because SPI, step 2, is not checked.
        EXPECT_EQ(w.FExportStep, 3);
        EXPECT_EQ(w.FinishCaption, TMacroWizard::Finish);
        w.ButtonClearAllT(true);
        EXPECT_TRUE(w.FExportSets[2][3]);
        EXPECT_FALSE(w.FExportSets[2][0]); // sets not in use are never chosen
        EXPECT_TRUE(w.ButtonBackExpClick());
        EXPECT_EQ(w.FExportStep, 1);
        // Moves forward to the KRO page again; the same handler returns true only on the last
        // page, where it finishes.
        w.ButtonFinishExpClick();
        ASSERT_TRUE(w.FinishExpEnabled());
        EXPECT_TRUE(w.ButtonFinishExpClick());
    }
    EXPECT_EQ(Panel.FMacroPopupKind, 0);
    const TMemIniFile ini(Dir.filePath("out.orvamcr"));
    // Terminal with SPI also gives type 3 in the user selection test, so the number alone does not
    // tell which kinds are inside.
    EXPECT_EQ(ini.ReadInteger("Macro", "Type", -1), 3);
    EXPECT_TRUE(Project.FModifi);

    // Replacing an existing file needs a yes.
    TMacroWizard again(Project, &Panel);
    TMessageRecorder no(7);
    EXPECT_FALSE(again.ButtonBrowseExport(Dir.filePath("out.orvamcr")));
    EXPECT_EQ(no.Messages.at(0).Text, "File \"out.orvamcr\" already exists.\rReplace it?");
}

TEST_F(MacroWizard, CompleteImportReplacesAndClearsTheKind) {
    Use(mTerminal, 7, "Old");
    Use(mSPItest, 1, "Spi");
    const QString file = MakeFile(3, 0);
    TMacroWizard w(Project, &Panel);
    w.ImportMacros();
    ASSERT_TRUE(w.ButtonBrowseImport(file));
    EXPECT_EQ(w.FDescription, "d");
    EXPECT_EQ(w.Checked, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(w.KindEnabled, (std::array<bool, 3>{true, false, false}));
    ASSERT_TRUE(w.ButtonNextClick());
    const auto counts = w.CompleteCounts();
    // Three sets come from the file and the other seven of the ten are cleared, whether or not
    // they were in use.
    EXPECT_EQ(counts[0], (std::pair<int, int>{3, 7}));
    EXPECT_EQ(counts[1], (std::pair<int, int>{0, 0}));
    w.Button3Click();
    const TMacroSet& t = Project.Macros.SetTermMacro;
    EXPECT_EQ(t[2].Name, "T3");
    EXPECT_EQ(t[2].Position, 2);
    // Index 6 is beyond the file's three sets, so "Old" gives way to the default name.
    EXPECT_EQ(t[6].Name, "Macro Set 7");
    EXPECT_FALSE(t[6].Used);
    EXPECT_EQ(Project.Macros.SetSPIMacro[0].Name, "Spi"); // another kind stays
    EXPECT_EQ(Panel.Tabs[0].Caption, "T1");
    EXPECT_EQ(OutputLines().last(), "Macros imported: <B>" + file + "</B>");
}

TEST_F(MacroWizard, UserSelectionMapsSetsOnceEach) {
    Use(mSPItest, 5, "Keep");
    const QString file = MakeFile(2, 2);
    TMacroWizard w(Project, &Panel);
    w.ImportMacros();
    ASSERT_TRUE(w.ButtonBrowseImport(file));
    EXPECT_EQ(w.FFileType, 3);
    EXPECT_EQ(w.Checked, (std::array<bool, 3>{true, true, false}));
    w.RadioComplete = false;
    // False means the wizard is not ready to finish: the sets must first be mapped page by page,
    // unlike a complete import.
    EXPECT_FALSE(w.ButtonNextClick());
    EXPECT_EQ(w.LabelMacroSets(), "Import Macro Sets - Terminal");
    EXPECT_EQ(w.FinishCaption, TMacroWizard::Next);
    auto rows = w.ImportRows();
    EXPECT_EQ(rows[0].Imported, "T1");
    EXPECT_FALSE(rows[1].ReadOnly);
    EXPECT_TRUE(rows[2].ReadOnly);
    // Ten project sets plus entry 0, which leaves the row unassigned.
    EXPECT_EQ(rows[0].ProjectSets.size(), 11);

    // Row 1 is the file's first set and 4 the project's fourth, so T1 ends up at index 3.
    EXPECT_TRUE(w.MacroPrjChange(1, 4));
    {
        TMessageRecorder rec;
        EXPECT_FALSE(w.MacroPrjChange(2, 4));
        EXPECT_EQ(rec.Messages.at(0).Text,
                  "This Macro Set has already been assigned.\rPlease select another one.");
        EXPECT_EQ(w.FImportMap[0][1], 0);
    }
    EXPECT_TRUE(w.MacroPrjChange(2, 0));
    EXPECT_FALSE(w.ButtonFinishClick()); // Next: on to SPI
    EXPECT_EQ(w.LabelMacroSets(), "Import Macro Sets - SPI Test");
    EXPECT_EQ(w.FinishCaption, TMacroWizard::Finish);
    // Entry 0 is the unassigned choice, so the used set 5 is at index 5 here, though at index 4 in
    // the project.
    EXPECT_TRUE(w.ImportRows()[0].Bold[5]);
    EXPECT_TRUE(w.MacroPrjChange(2, 9));
    ASSERT_TRUE(w.FinishImportEnabled());
    // Gives the target a known position, to show that the import replaces the set's content but
    // leaves its place in the order.
    Project.Macros.SetTermMacro[3].Position = 3;
    EXPECT_TRUE(w.ButtonFinishClick());
    EXPECT_EQ(Project.Macros.SetTermMacro[3].Name, "T1");
    EXPECT_EQ(Project.Macros.SetTermMacro[3].Position, 3);
    EXPECT_EQ(Project.Macros.SetSPIMacro[8].Name, "S2");
    EXPECT_EQ(Project.Macros.SetSPIMacro[4].Name, "Keep");
}

TEST_F(MacroWizard, ASecondFileStartsFromEmptyBuffersAndABadOneCancels) {
    TMacroWizard w(Project, &Panel);
    w.ImportMacros();
    ASSERT_TRUE(w.ButtonBrowseImport(MakeFile(2, 2)));
    w.RadioComplete = false;
    w.ButtonNextClick();
    w.MacroPrjChange(1, 1);
    // The first file left a mapping and two SPI sets behind; none of them may leak into this
    // smaller import.
    ASSERT_TRUE(w.ButtonBrowseImport(MakeFile(1, 0)));
    for (const auto& map : w.FImportMap)
        for (uint8_t a : map)
            EXPECT_EQ(a, 0);
    EXPECT_EQ(w.FImportCount, (std::array<uint8_t, 3>{1, 0, 0}));
    EXPECT_EQ(w.FImported[1][0].Name, "none");
    EXPECT_FALSE(w.FImported[0][1].Used);

    QFile bad(Dir.filePath("bad.orvamcr"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[Macro]\r\nVersion=1\r\n");
    // QFile buffers its writes, so the file must be closed before the wizard reads it.
    bad.close();
    TMessageRecorder rec;
    EXPECT_FALSE(w.ButtonBrowseImport(bad.fileName()));
    EXPECT_EQ(rec.Messages.at(0).Text, "Not supported macro file version.");
}

} // namespace
