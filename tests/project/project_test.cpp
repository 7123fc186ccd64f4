#include "state/project.h"

#include <gtest/gtest.h>

namespace {
TFileInPrj Entry(const QString& path, bool use = false, TFileType type = cFile) {
    TFileInPrj e;
    e.Name = path.section('/', -1);
    e.AbsPath = path;
    e.FileType = type;
    e.Using = use;
    return e;
}
} // namespace

TEST(ProjectModel, NewProjectIsClosedAndEmpty) {
    TProject p;
    EXPECT_TRUE(p.FName.isEmpty());
    EXPECT_EQ(p.FModuleType, 0);
    EXPECT_TRUE(p.SourceFile.empty());
    EXPECT_EQ(p.IndexFile, 0);
    EXPECT_FALSE(p.FModifi);
}

TEST(ProjectModel, ModifiMarksAndEnablesSave) {
    TProject p;
    bool enabled = false;
    p.OnSaveEnabled = [&](bool e) { enabled = e; };
    p.Modifi();
    EXPECT_TRUE(p.FModifi);
    EXPECT_TRUE(enabled);
}

TEST(ProjectModel, SearchFileinProjectFindsExactPathLastMatchWins) {
    TProject p;
    int32_t index = 7;
    EXPECT_FALSE(p.SearchFileinProject("/p/a.c", cFile, index));
    EXPECT_EQ(index, -1);

    p.SourceFile = {Entry("/p/a.c"), Entry("/p/b.c"), Entry("/p/a.c")};
    EXPECT_TRUE(p.SearchFileinProject("/p/a.c", hFile, index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(p.IndexFile, 3);
    EXPECT_FALSE(p.SearchFileinProject("/p/A.c", cFile, index));
    EXPECT_EQ(index, -1);

    // Types without a list are not searched at all.
    for (TFileType t : {prjFile, fFolder, cnfgZipFile}) {
        p.IndexFile = 99;
        EXPECT_FALSE(p.SearchFileinProject("/p/a.c", t, index));
        EXPECT_EQ(index, -1);
        EXPECT_EQ(p.IndexFile, 99);
    }
    p.ImportFile = {Entry("/p/x.txt", false, anyFile)};
    EXPECT_TRUE(p.SearchFileinProject("/p/x.txt", anyFile, index));
    EXPECT_EQ(index, 0);
}

TEST(ProjectModel, SelectionFollowsUsingFlags) {
    TProject p;
    p.SourceFile = {Entry("/p/a.c"), Entry("/p/b.c", true), Entry("/p/c.c", true)};
    p.HexaFile = {Entry("/p/a.hex", false, ihexFile)};
    p.ConfigFile = {Entry("/p/a.trcnfg", false, cnfgFile), Entry("/p/b.trcnfg", true, cnfgFile)};
    p.PluginFile = {Entry("/p/a.orva", true, orvaFile), Entry("/p/b.orva", false, orvaFile),
                    Entry("/p/c.orva", true, orvaFile)};
    p.UpdateSelectFile();
    EXPECT_EQ(p.FSelectSourceFileIndex, 1);
    EXPECT_EQ(p.FSelectHexaFileIndex, -1);
    EXPECT_EQ(p.FSelectConfigFileIndex, 1);
    EXPECT_EQ(p.FSelectPluginFileIndex, (std::vector<int32_t>{0, 2}));

    EXPECT_EQ(p.GetSelectIndexFile(cnfgFile), 1);
    EXPECT_EQ(p.IndexFile, 2);
    EXPECT_EQ(p.GetSelectIndexFile(ihexFile), -1);
    EXPECT_EQ(p.GetSelectIndexFile(cFile), -1); // only HEX and TR configuration lists are asked

    for (auto& e : p.PluginFile)
        e.Using = false;
    p.UpdateSelectFile();
    EXPECT_TRUE(p.FSelectPluginFileIndex.empty());
}

TEST(ProjectModel, CurrentProjectIsCreatedOnce) {
    TProject* first = CreateCurrentProject();
    EXPECT_EQ(CreateCurrentProject(), first);
    EXPECT_EQ(CurrentProject, first);
    FreeCurrentProject();
    EXPECT_EQ(CurrentProject, nullptr);
}
