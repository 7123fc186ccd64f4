// Adds a project of 2,000 C sources in 200 folders from disk, rewrites the list in tree order,
// refreshes the tree and rebuilds it from the list as a project load does, and prints the time of
// each stage and the peak memory.
#include "project/projecttree.h"
#include "project/projectfilelists.h"
#include "state/project.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("src"));
    for (int f = 0; f < 200; ++f) {
        const QString folder = root + QStringLiteral("/folder%1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < 10; ++i) {
            QFile file(folder + QStringLiteral("/unit%1.c").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("void f(void) {}\n");
        }
    }
    std::printf("peak memory at start: %ld KiB\n", PeakMemoryKiB());

    TProject project;
    project.FFileName = dir.filePath(QStringLiteral("bench.orvaprj"));
    project.FName = QStringLiteral("bench");
    TProjectTree tree;
    TProjectFileLists lists(project, tree);
    lists.OnMessage = [](const QString&, const QString&, int) {};

    QElapsedTimer t;
    t.start();
    lists.AddFolderFiles(root, TProjectTree::SourceRoot, false);
    std::printf("add folder of %zu entries: %lld ms\n", project.SourceFile.size(), t.elapsed());

    t.restart();
    lists.UpdateFile(TProjectTree::SourceRoot);
    lists.UpdateProjetTree();
    std::printf("rewrite list and refresh tree: %lld ms\n", t.elapsed());

    t.restart();
    TProjectTree loaded;
    loaded.FillSection(TProjectTree::SourceRoot, project.SourceFile);
    std::printf("fill tree from the list: %lld ms\n", t.elapsed());

    t.restart();
    lists.SortCommand(tree.Top(TProjectTree::SourceRoot)->Child(0)->Child(0), TTreeSortMode::Name);
    std::printf("sort a folder and rewrite the list: %lld ms\n", t.elapsed());
    std::printf("peak memory: %ld KiB\n", PeakMemoryKiB());
    return 0;
}
