/*
 * Checks the rules behind the project tree and its property boxes. The module tests start from the
 * hardware tables: the module type picks the list of OS versions, a position in that list is
 * turned into a table row and back, and a change of either box yields the new position, row and
 * page visibility together. The remaining tests cover page addresses, build commands, renaming a
 * folder, path history, tree hints and the KRO caption. Each test builds its own tables or tree,
 * so the tests can run in any order.
 */
#include "ide/shell/projectproperties.h"

#include "common/hwdefinition.h"
#include "project/projecttree.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// Loads the definitions anew on each call. The OS test compares box texts with rows of this table,
// so the expected texts follow the loaded definitions instead of being repeated here.
THWDefinition Tables() {
    THWDefinition h;
    h.LoadHWDefinition();
    return h;
}

} // namespace

// A box position is an offset from the first row of the type's list. Type 3 starts at row 1 and
// type 9 at row 7, so the same position means different rows for different types.
TEST(ProjectPropertiesTest, OSBoxOffersTheSeriesVersionsAndMapsPositionsToRows) {
    const THWDefinition h = Tables();
    TModuleOSChoice c = ModuleOSChoice(h.OS, 0);
    EXPECT_EQ(c.Texts, QStringList{"OS 3.00"});
    EXPECT_EQ(c.OSMax, 0);
    c = ModuleOSChoice(h.OS, 5);
    // Eight texts starting at row 1 fit the maximum of 8. Type 9 below has six starting at row 7,
    // which fits its maximum of 12.
    ASSERT_EQ(c.Texts.size(), 8);
    EXPECT_EQ(c.Texts.front(), h.OS[1].Text);
    EXPECT_EQ(c.OSMax, 8);
    c = ModuleOSChoice(h.OS, 9);
    ASSERT_EQ(c.Texts.size(), 6);
    EXPECT_EQ(c.Texts.front(), h.OS[7].Text);
    EXPECT_EQ(c.OSMax, 12);
    // No module type 13: the box stays empty and the maximum unchanged.
    c = ModuleOSChoice(h.OS, 13);
    EXPECT_TRUE(c.Texts.isEmpty());
    // The maximum is optional because 0 is a real value, the one type 0 gets above.
    EXPECT_FALSE(c.OSMax.has_value());

    // Row 12 minus the first row 7 gives position 5; the reverse call below adds 7 again.
    EXPECT_EQ(ComboIndexFromModuleOS(9, 12, 6), 5);
    EXPECT_EQ(ComboIndexFromModuleOS(3, 1, 8), 0);
    EXPECT_EQ(ComboIndexFromModuleOS(3, 0, 8), 0); // clamped into the box
    EXPECT_EQ(ModuleOSFromComboIndex(9, 5), 12);
    EXPECT_EQ(ModuleOSFromComboIndex(3, 0), 1);
    EXPECT_EQ(ModuleOSFromComboIndex(1, 0), 0);
}

TEST(ProjectPropertiesTest, ModuleAndOSBoxChanges) {
    // In is filled by position. As the rows use it: whether the type changed, the type, the
    // position in the OS box, the old and the new OS maximum, the number of entries and the
    // administrator mode. Reordering the fields of TModuleChangeInput would silently change these
    // cases.
    struct Case {
        const char* What;
        TModuleChangeInput In;
        int Combo;
        int OS;
        bool Web;
    };
    // Equal old and new maximums mean the same OS list. Type 2 with 8 and 8 keeps position 2 and
    // gets row 1 + 2 = 3, while type 10 with 8 and 12 jumps to the last position 5, row 7 + 5 =
    // 12. In user mode position 4 gives 7 + 4 + 1 = 12.
    const Case cases[] = {
        // A type change that changes the OS list selects the last OS, or the eighth for 2 to 7.
        {"0 from the RM-4x list", {true, 0, 4, 12, 0, 1, false}, 0, 0, true},
        {"5 from type 0", {true, 5, 0, 0, 8, 8, false}, 7, 8, true},
        {"3 hides the product page", {true, 3, 0, 0, 8, 8, false}, 7, 8, false},
        {"2 shows it again", {true, 2, 2, 8, 8, 8, false}, 2, 3, true},
        {"10 from type 5", {true, 10, 2, 8, 12, 6, true}, 5, 12, true},
        // The same OS list keeps the position; changing only the OS never moves it.
        {"9 from type 10", {true, 9, 2, 12, 12, 6, false}, 2, 9, true},
        {"OS of type 6", {false, 6, 4, 8, 8, 8, false}, 4, 5, true},
        // The user mode skips a row above position 3; the administrator mode does not.
        {"RM-4x position 3, user", {false, 8, 3, 12, 12, 6, false}, 3, 10, true},
        {"RM-4x position 4, user", {false, 8, 4, 12, 12, 6, false}, 4, 12, true},
        {"RM-4x position 4, admin", {false, 8, 4, 12, 12, 6, true}, 4, 11, true},
        {"RM-4x position 0, user", {false, 12, 0, 12, 12, 6, false}, 0, 7, true},
        // The last position in user mode stays on the last OS row instead of running past it.
        {"RM-4x position 5, user", {false, 11, 5, 12, 12, 6, false}, 5, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::optional<TModuleChange> r = ModuleBoxChange(c.In);
        // Must stop the test on an empty result, because the lines below dereference it.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->OSComboIndex, c.Combo);
        EXPECT_EQ(r->ModuleOS, c.OS);
        EXPECT_EQ(r->WebModuleInfoVisible, c.Web);
    }
    // Above type 12 nothing changes.
    EXPECT_FALSE(ModuleBoxChange({true, 13, 0, 12, 12, 0, false}).has_value());
}

TEST(ProjectPropertiesTest, WebInformationPagesByModuleType) {
    EXPECT_TRUE(WebInfoUrl(0, 0).endsWith("rm-21"));
    EXPECT_TRUE(WebInfoUrl(0, 2).endsWith("rm-21"));
    EXPECT_TRUE(WebInfoUrl(0, 1).endsWith("rm-22b"));
    EXPECT_TRUE(WebInfoUrl(0, 12).endsWith("rm-47"));
    // Type 3 has no product page, which matches the hidden page link for type 3 in the box change
    // test.
    EXPECT_TRUE(WebInfoUrl(0, 3).isEmpty());
    EXPECT_TRUE(WebInfoUrl(0, 13).isEmpty());
    EXPECT_TRUE(WebInfoUrl(2, 1).endsWith("PIC16F886"));
    EXPECT_TRUE(WebInfoUrl(2, 2).endsWith("PIC16F1938"));
    EXPECT_TRUE(WebInfoUrl(2, 13).isEmpty());
    // These tags give an address even for type 13, where tags 0 and 2 give an empty one.
    for (int tag : {1, 3, 4})
        EXPECT_TRUE(WebInfoUrl(tag, 13).startsWith("https://")) << tag;
}

TEST(ProjectPropertiesTest, BuildCommandsNeedASourceAndUploadAReadyDevice) {
    const struct {
        bool Sources, Ready;
        TBuildActionStates Want;
    } cases[] = {{false, false, {false, false, false}},
                 {false, true, {false, false, false}},
                 {true, false, {true, true, false}},
                 {true, true, {true, true, true}}};
    for (const auto& c : cases) {
        const TBuildActionStates s = BuildActionStates(c.Sources, c.Ready);
        EXPECT_EQ(s.Build, c.Want.Build);
        EXPECT_EQ(s.CleanTarget, c.Want.CleanTarget);
        EXPECT_EQ(s.BuildUpload, c.Want.BuildUpload);
    }
}

TEST(ProjectPropertiesTest, RenamedFolderIsCheckedAgainstItsSiblings) {
    TProjectTree tree;
    TTreeNode* source = tree.Top(TProjectTree::SourceRoot);
    auto folder = [&](const QString& name) {
        TTreeNode* n = tree.AddChild(source);
        n->Caption = name;
        n->Image = TreeImage::Folder;
        return n;
    };
    folder("lib");
    TTreeNode* renamed = folder("new");
    // Marks the node being renamed. The check leaves it out, so "new" is accepted although a
    // folder with that caption exists.
    tree.FTreeItem = renamed;
    TMessageRecorder messages;
    // Starts as true so that the first call has to write false itself.
    bool cancelled = true;

    EXPECT_TRUE(EditProjectAfterOperation(tree, "drivers", true, cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(messages.Messages.empty());
    EXPECT_TRUE(EditProjectAfterOperation(tree, "new", true, cancelled)); // its own name

    EXPECT_FALSE(EditProjectAfterOperation(tree, "lib", true, cancelled));
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text,
              "A folder with the name 'lib' already exists.\rPlease choose another name.");
    EXPECT_EQ(messages.Messages[0].NWidth, 350);
    EXPECT_EQ(messages.Messages[0].Button, cbClose);

    EXPECT_FALSE(EditProjectAfterOperation(tree, "", true, cancelled));
    EXPECT_EQ(messages.Messages.back().Text, "You must enter name.");

    // A cancelled edit returns false like a rejected name, but sets the flag and shows no message;
    // the count stays at 2.
    EXPECT_FALSE(EditProjectAfterOperation(tree, "x", false, cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(messages.Messages.size(), 2u);
}

TEST(ProjectPropertiesTest, HistoryKeepsTheMostRecentFirstOnce) {
    QStringList h;
    PushHistory(h, "/opt/cc5x/cc5x");
    EXPECT_EQ(h, QStringList{"/opt/cc5x/cc5x"});
    PushHistory(h, "/usr/bin/cc5x");
    // A path already in the list moves to the front, so two entries remain instead of three.
    PushHistory(h, "/opt/cc5x/cc5x");
    EXPECT_EQ(h, (QStringList{"/opt/cc5x/cc5x", "/usr/bin/cc5x"}));
    // Exact comparison: another letter case is another entry.
    PushHistory(h, "/opt/CC5X/cc5x");
    EXPECT_EQ(h.size(), 3);
    // Twelve more entries push the oldest ones off the end; the list stops at kHistoryCount with
    // the last one pushed, "11", in front.
    for (int i = 0; i < 12; ++i)
        PushHistory(h, QString::number(i));
    EXPECT_EQ(h.size(), kHistoryCount);
    EXPECT_EQ(h.front(), "11");

    EXPECT_EQ(StepBrowseFolder("/home/u/projects/demo"), "/home/u/projects");
    // A trailing slash does not count as a level of its own, and the step up ends at the root.
    EXPECT_EQ(StepBrowseFolder("/home/u/projects/demo/"), "/home/u/projects");
    EXPECT_EQ(StepBrowseFolder("/demo"), "/");
}

TEST(ProjectPropertiesTest, TreeHintsFollowTheSwitch) {
    TProjectTree tree;
    int redraws = 0;
    tree.OnChanged = [&] { ++redraws; };
    SetTreeHints(tree, true);
    TTreeNode* module = tree.Top(TProjectTree::ModuleNode);
    EXPECT_EQ(module->Child(TProjectTree::ModuleTypeItem)->Hint, "Select TR module");
    EXPECT_EQ(module->Child(TProjectTree::AutoUploadItem)->Hint, "Auto upload on programming mode detection");
    EXPECT_EQ(module->Child(TProjectTree::RFProgItem)->Hint, "Wireless upload");
    EXPECT_TRUE(module->Child(TProjectTree::KroItem)->Hint.isEmpty());
    EXPECT_EQ(tree.Top(TProjectTree::SourceRoot)->Hint, "C files to build");
    EXPECT_EQ(tree.Top(TProjectTree::ConfigRoot)->Hint, "TR configuration files to upload");
    SetTreeHints(tree, false);
    EXPECT_TRUE(module->Child(TProjectTree::ModuleTypeItem)->Hint.isEmpty());
    EXPECT_TRUE(tree.Top(TProjectTree::PluginRoot)->Hint.isEmpty());
    // Each switch reports one change for the whole tree, not one per node.
    EXPECT_EQ(redraws, 2);
}

TEST(ProjectPropertiesTest, KroNodeCaptionShowsTheVersion) {
    EXPECT_EQ(KroNodeCaption(true, "3.xx"), "<html>KRO version: 3.xx");
    EXPECT_EQ(KroNodeCaption(false, "3.xx"), "<html>KRO");
}
