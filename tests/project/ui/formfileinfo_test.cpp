#include "project/ui/formfileinfo.h"
#include "state/fileinprj.h"
#include "state/project.h"

#include "testsupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// A file the dialog cannot find (gone, or behind a folder it may not enter) shows "unknown" for its
// size and times on every page, never "-1 bytes"; a file it finds shows its size.
TEST(FormFileInfo, UnknownSizeOnEveryPage) {
    TTempDataDir dir;
    QFile present(dir.File("main.c"));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write("int main;\n");
    present.close();

    QString size, created;
    TFormFileInfo::OnShow = [&](TFormFileInfo* form) {
        size = form->LabelSize->text();
        created = form->LabelCreated->text();
        return 1;
    };
    TFormFileInfo info;
    TProject project;
    CurrentProject = &project;
    struct Case {
        const char* page;
        std::function<void(const TFileInPrj&)> show;
    };
    const Case cases[] = {
        {"source", [&](const TFileInPrj& f) { info.ShowSourceFile(f); }},
        {"configuration", [&](const TFileInPrj& f) { info.ShowConfigFile(f); }},
        {"HEX",
         [&](TFileInPrj f) {
             f.FileType = ihexFile;
             info.ShowUploadFile(f, 0, 0, 0, 0);
         }},
        {"project",
         [&](const TFileInPrj& f) {
             project.FFileName = f.AbsPath;
             info.ShowProjectFile();
         }},
    };
    for (const Case& c : cases) {
        TFileInPrj file;
        file.Name = "main.c";
        file.AbsPath = dir.File("gone/main.c");
        c.show(file);
        EXPECT_EQ(size, "unknown") << c.page;
        EXPECT_EQ(created, "unknown") << c.page;
        file.AbsPath = present.fileName();
        c.show(file);
        EXPECT_EQ(size, "10 bytes") << c.page;
    }
    CurrentProject = nullptr;
    TFormFileInfo::OnShow = nullptr;
}

// The dialog ends with 1 by its OK button and with 2 by Escape.
TEST(FormFileInfo, OkGivesOneAndEscapeTwo) {
    TTempDataDir dir;
    TProject project;
    project.FName = "demo";
    project.FFileName = dir.File("demo.orvaprj");
    CurrentProject = &project;
    for (const bool escape : {false, true}) {
        TFormFileInfo info;
        QTimer::singleShot(0, &info, [&] {
            if (escape)
                QTest::keyClick(&info, Qt::Key_Escape);
            else
                info.findChild<QPushButton*>()->click();
        });
        EXPECT_EQ(info.ShowProjectFile(), escape ? 2 : 1);
    }
    CurrentProject = nullptr;
}
