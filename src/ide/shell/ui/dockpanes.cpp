#include "ide/shell/ui/dockpanes.h"

#include "ide/shell/dockwindows.h"
#include "ide/shell/ui/homepage.h"
#include "ide/shell/ui/logpanes.h"

#include <QDockWidget>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

TDockPanes::TDockPanes(QMainWindow& window, TLogPanes& logs) : QObject(&window), FWindow(window) {
    WinDocument = new QTabWidget;
    WinDocument->setObjectName(QStringLiteral("WinDocument"));
    Home = new THomePage;
    WinDocument->addTab(Home, QStringLiteral("Home"));
    auto* properties = new QWidget;
    properties->setObjectName(QStringLiteral("ElScrollBox4"));
    WinDocument->addTab(properties, QStringLiteral("Project Properties"));
    window.setCentralWidget(WinDocument);

    for (size_t i = 0; i < DockWindows.size(); ++i) {
        const TDockWindowInfo& info = DockWindows[i];
        const QString name = QString::fromLatin1(info.Name);
        if (name == QLatin1String("WinDocument"))
            continue;
        auto* dock = new QDockWidget(QString::fromLatin1(info.Caption), &window);
        dock->setObjectName(name);
        QWidget* content = nullptr;
        if (name == QLatin1String("WinOutput"))
            content = logs.LogOutList;
        else if (name == QLatin1String("WinBuild"))
            content = logs.LogBuildList;
        else if (name == QLatin1String("WinUploadLog"))
            content = logs.LogUploadList;
        else if (name == QLatin1String("WinUSBLog"))
            content = logs.LogSPIList;
        else if (name == QLatin1String("WinTerminalLog"))
            content = logs.TerminalLogPane;
        else if (name == QLatin1String("WinPacketInspect"))
            content = logs.TreePacketInspector;
        else {
            content = new QWidget;
            content->setObjectName(name + QStringLiteral("Content"));
        }
        dock->setWidget(content);
        dock->hide();
        FDocks[i] = dock;
    }
}

QDockWidget* TDockPanes::DockByName(const QString& name) const {
    for (QDockWidget* d : FDocks)
        if (d && d->objectName() == name)
            return d;
    return nullptr;
}

void TDockPanes::HideAll() {
    for (QDockWidget* d : FDocks)
        if (d)
            d->hide();
}

void TDockPanes::ShowDock(int index) {
    if (index < 0 || index >= int(FDocks.size()))
        return;
    if (QDockWidget* d = FDocks[size_t(index)]) {
        // A window no layout has placed yet docks on the right, as a tab beside the windows there,
        // at half the main window's width, instead of lying as a bare frame in the window's corner.
        const bool unplaced = !d->isFloating() && FWindow.dockWidgetArea(d) == Qt::NoDockWidgetArea;
        if (unplaced) {
            FWindow.addDockWidget(Qt::RightDockWidgetArea, d);
            for (QDockWidget* other : FDocks)
                if (other && other != d && other->isVisible() && !other->isFloating() &&
                    FWindow.dockWidgetArea(other) == Qt::RightDockWidgetArea) {
                    FWindow.tabifyDockWidget(other, d);
                    break;
                }
        }
        d->show();
        d->raise();
        if (unplaced)
            FWindow.resizeDocks({d}, {FWindow.width() / 2}, Qt::Horizontal);
    } else {
        WinDocument->show();
    }
}

void TDockPanes::ApplyDesignLayout() {
    HideAll();
    const auto place = [this](const char* name, Qt::DockWidgetArea area) {
        QDockWidget* d = DockByName(QString::fromLatin1(name));
        FWindow.addDockWidget(area, d);
        d->setFloating(false);
        d->show();
        return d;
    };
    place("WinProject", Qt::LeftDockWidgetArea);
    QDockWidget* out = place("WinOutput", Qt::BottomDockWidgetArea);
    for (const char* name : {"WinBuild", "WinUploadLog", "WinUSBLog", "WinTerminalLog"})
        FWindow.tabifyDockWidget(out, place(name, Qt::BottomDockWidgetArea));
    QDockWidget* inspect = place("WinPacketInspect", Qt::RightDockWidgetArea);
    out->raise();
    FWindow.resizeDocks({out}, {170}, Qt::Vertical);
    FWindow.resizeDocks({DockByName(QStringLiteral("WinProject")), inspect}, {200, 240}, Qt::Horizontal);
}
