// Writes the three built-in desktops into a settings file: the arrangements a new installation
// offers as "Edit Default Layout", "Debug Default Layout" and "Terminal Default Layout", stored under
// [DefaultLayout] and [DefaultToolBar] (what Restore Default Desktops goes back to) and under
// [UserLayout] and [UserToolBar] (what choosing them applies until the user saves over them).
//
// Usage: orva_factory_desktops <settings file>   (data/ORVA_IDE.idecnfg when the arrangements change)
//
// The main window is made offscreen at its first-start size and arranged here as each desktop
// describes; its own saved state is what gets stored, so the streams always fit the window.
#include "common/meminifile.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/formmessage.h"
#include "ide/shell/ui/maintoolbars.h"
#include "project/desktoplayouts.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBar>

#include <cstdio>
#include <vector>

namespace {

struct TDesktopPlan {
    QString Name;
    // Dock windows by area; the windows of one group share their place as tabs, the first in front.
    std::vector<std::vector<const char*>> Left, Bottom, Right;
    std::vector<int> ToolBars; // the tags of the toolbars shown
    int BottomHeight = 190;
    int RightWidth = 300;
};

void Arrange(TFormMain& w, const TDesktopPlan& plan) {
    w.Docks->HideAll();
    w.Docks->WinDocument->show();
    std::vector<QDockWidget*> firsts;
    const auto place = [&](const std::vector<std::vector<const char*>>& groups, Qt::DockWidgetArea area) {
        QDockWidget* previousGroup = nullptr;
        std::vector<QDockWidget*> fronts;
        for (const auto& group : groups) {
            QDockWidget* front = nullptr;
            for (const char* name : group) {
                QDockWidget* d = w.Docks->DockByName(QString::fromLatin1(name));
                d->setFloating(false);
                if (!front) {
                    w.addDockWidget(area, d);
                    // A second group of the area sits beside (below, in the side areas) the first.
                    if (previousGroup)
                        w.splitDockWidget(previousGroup, d,
                                          area == Qt::BottomDockWidgetArea ? Qt::Horizontal : Qt::Vertical);
                    front = d;
                } else {
                    w.tabifyDockWidget(front, d);
                }
                d->show();
            }
            front->raise();
            fronts.push_back(front);
            previousGroup = front;
        }
        if (!fronts.empty())
            firsts.push_back(fronts.front());
    };
    place(plan.Left, Qt::LeftDockWidgetArea);
    place(plan.Bottom, Qt::BottomDockWidgetArea);
    place(plan.Right, Qt::RightDockWidgetArea);
    // The toolbars on the top area, the Debug and Tools toolbars in a second row, so that the
    // first-start width of the window holds them all.
    for (const int tag : {5, 1, 6, 3, 4, 2, 7}) {
        QToolBar* tb = w.ToolBars->ToolBar(tag);
        w.removeToolBarBreak(tb);
        w.addToolBar(Qt::TopToolBarArea, tb);
        if (tag == 2)
            w.insertToolBarBreak(tb);
        tb->setVisible(std::find(plan.ToolBars.begin(), plan.ToolBars.end(), tag) != plan.ToolBars.end());
    }
    QApplication::processEvents();
    for (const auto& group : plan.Left)
        w.resizeDocks({w.Docks->DockByName(QString::fromLatin1(group.front()))}, {220}, Qt::Horizontal);
    for (const auto& group : plan.Right)
        w.resizeDocks({w.Docks->DockByName(QString::fromLatin1(group.front()))}, {plan.RightWidth},
                      Qt::Horizontal);
    for (const auto& group : plan.Bottom)
        w.resizeDocks({w.Docks->DockByName(QString::fromLatin1(group.front()))}, {plan.BottomHeight},
                      Qt::Vertical);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orva_factory_desktops <settings file>\n");
        return 2;
    }
    const QString target = QFile::decodeName(argv[1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("ORVA_DATA_DIR", data.path().toUtf8());
    QDir().mkpath(data.filePath(QStringLiteral("ORVA IDE4")));
    QFile source(target);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // The window is made quietly: no update check, no news, no project.
    QByteArray settings = source.readAll();
    settings.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
    settings.replace("OpenProject=3", "OpenProject=1");
    QFile copy(data.filePath(QStringLiteral("ORVA IDE4/ORVA_IDE.idecnfg")));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(settings) != settings.size())
        return 1;
    copy.close();
    QApplication app(argc, argv);
    SetMessageHandler([](const TMessageRequest&) { return 1; });
    TFormMain w{QStringList{}};
    w.resize(1060, 700);
    w.show();
    QApplication::processEvents();

    // Toolbar tags: 1 Project, 2 Debug, 3 USB Device, 4 Desktop, 5 File, 6 Programming, 7 Tools.
    const std::vector<TDesktopPlan> plans{
        {TDesktopLayouts::EditDefault,
         {{"WinProject"}},
         {{"WinOutput", "WinBuild", "WinUploadLog", "WinUSBLog"}},
         {},
         {5, 1, 6, 3, 4}},
        {TDesktopLayouts::DebugDefault,
         {{"WinProject"}},
         {{"WinWatch", "WinBreakPoints", "WinOutput", "WinBuild"}},
         {{"WinRam", "WinRAMusr", "WinEeprom"}},
         {5, 1, 6, 3, 2, 4},
         230,
         320},
        {TDesktopLayouts::TerminalDefault,
         {{"WinProject"}},
         {{"WinTerminal"}, {"WinTerminalLog", "WinOutput"}},
         {{"WinPacketInspect"}},
         {5, 1, 3, 4},
         260,
         280},
    };
    TMemIniFile ini(target);
    if (!ini.IsLoaded()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    for (const TDesktopPlan& plan : plans) {
        Arrange(w, plan);
        // Every desktop keeps the first-start size of the window.
        w.resize(1060, 700);
        QApplication::processEvents();
        if (w.size() != QSize(1060, 700))
            std::fprintf(stderr, "%s: the window needs %dx%d\n", qPrintable(plan.Name), w.width(),
                         w.height());
        const QByteArray layout = w.Desktop.LayoutStream();
        const QByteArray toolBar = w.Desktop.ToolBarStream();
        ini.WriteBinary(QStringLiteral("DefaultLayout"), plan.Name, layout);
        ini.WriteBinary(QStringLiteral("DefaultToolBar"), plan.Name, toolBar);
        ini.WriteBinary(QStringLiteral("UserLayout"), plan.Name, layout);
        ini.WriteBinary(QStringLiteral("UserToolBar"), plan.Name, toolBar);
    }
    if (!ini.UpdateFile()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    w.close();
    return 0;
}
