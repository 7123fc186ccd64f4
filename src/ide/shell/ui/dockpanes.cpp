#include "ide/shell/ui/dockpanes.h"

#include "common/namedlookup.h"
#include "ide/shell/dockwindows.h"
#include "ide/shell/ui/homepage.h"
#include "ide/shell/ui/logpanes.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The width a dock window takes when it is floated, where one was set.
const char* const kUndockWidth = "undockWidth";
} // namespace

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
            content = logs.PacketInspectorPane;
        else {
            content = new QWidget;
            content->setObjectName(name + QStringLiteral("Content"));
        }
        dock->setWidget(content);
        // Every window belongs to a dock area from the start, so that showing one that no desktop
        // placed docks it there instead of leaving it a bare child over the menu bar.
        window.addDockWidget(HomeArea(name), dock);
        dock->hide();
        connect(dock, &QDockWidget::topLevelChanged, dock, [dock](bool floating) {
            // After Qt has given the floated window its first geometry.
            if (const QVariant width = dock->property(kUndockWidth); floating && width.isValid())
                QTimer::singleShot(0, dock, [dock, width] { dock->resize(width.toInt(), dock->height()); });
        });
        FDocks[i] = dock;
        dock->installEventFilter(this);
    }
    connect(qApp, &QApplication::focusChanged, this, &TDockPanes::FocusChanged);
}

int TDockPanes::DockOf(const QWidget* w) const {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QDockWidget*>(w))
            for (size_t i = 0; i < FDocks.size(); ++i)
                if (FDocks[i] == w)
                    return int(i);
    return -1;
}

void TDockPanes::FocusChanged(QWidget* old, QWidget* now) {
    if (!now)
        return;
    // Between two windows the keyboard passes through no widget: the one before is the last one.
    QWidget* from = old ? old : FLastFocus.data();
    FLastFocus = now;
    const int into = DockOf(now);
    if (into >= 0 && DockOf(from) != into)
        FKeyboardBefore[size_t(into)] = from;
}

bool TDockPanes::eventFilter(QObject* watched, QEvent* event) {
    // Closed (hidden on its own, not with the main window) while the keyboard is in it.
    if (event->type() == QEvent::Hide && !event->spontaneous())
        if (auto* dock = qobject_cast<QDockWidget*>(watched); dock && dock->isHidden()) {
            const int index = DockOf(dock);
            if (index >= 0 && DockOf(QApplication::focusWidget()) == index)
                GiveKeyboardBack(index);
        }
    return QObject::eventFilter(watched, event);
}

void TDockPanes::GiveKeyboardBack(int index) {
    // Left alone the toolkit moves the keyboard to the next control of the window's tab order, which
    // may be one that takes no typing (a tab row, a status panel), or (a floating window) to none:
    // the keys reach nothing until a click. They go back to where the user typed before, else to the
    // Documents window's page.
    if (!FWindow.isVisible())
        return;
    QWidget* target = FKeyboardBefore[size_t(index)];
    const auto usable = [this, index](const QWidget* w) {
        return w && w->isVisible() && w->isEnabled() && DockOf(w) != index;
    };
    if (!usable(target)) {
        target = nullptr;
        if (QWidget* page = WinDocument->isVisible() ? WinDocument->currentWidget() : nullptr) {
            target = page->focusWidget();
            if (!usable(target) || !page->isAncestorOf(target)) {
                target = page;
                for (QWidget* w : page->findChildren<QWidget*>())
                    if (usable(w) && (w->focusPolicy() & Qt::TabFocus)) {
                        target = w;
                        break;
                    }
            }
        }
    }
    if (!target)
        target = &FWindow;
    target->setFocus(Qt::OtherFocusReason);
    // A floating window going away leaves the window manager to choose the next window.
    if (QWidget* window = target->window(); !window->isActiveWindow())
        window->activateWindow();
}

void TDockPanes::DockBesideDocuments(QDockWidget* dock) {
    // The Documents window is the central area, which holds no dock window: the window docks at its
    // side, in the area that holds the tool windows.
    FWindow.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->setFloating(false);
    dock->setProperty(kUndockWidth, 780);
}

Qt::DockWidgetArea TDockPanes::HomeArea(const QString& name) {
    // The project tree on the left, the logs and the terminal below, the network manager, the
    // debugger's views and the service tools on the right.
    static const char* const left[] = {"WinProject"};
    static const char* const bottom[] = {"WinOutput", "WinBuild",    "WinUploadLog",
                                         "WinUSBLog", "WinTerminal", "WinTerminalLog"};
    for (const char* n : left)
        if (name == QLatin1String(n))
            return Qt::LeftDockWidgetArea;
    for (const char* n : bottom)
        if (name == QLatin1String(n))
            return Qt::BottomDockWidgetArea;
    return Qt::RightDockWidgetArea;
}

QDockWidget* TDockPanes::DockByName(const QString& name) const {
    for (QDockWidget* d : FDocks)
        if (d && d->objectName() == name)
            return d;
    // The Documents window is the central area, not a dock.
    if (name != QLatin1String("WinDocument"))
        ReportUnknownName("Dock window", name);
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
        const bool first = !FEverShown[size_t(index)];
        FEverShown[size_t(index)] = true;
        // Shown for the first time, a window joins the shown windows of its dock area as a tab.
        const Qt::DockWidgetArea area = FWindow.dockWidgetArea(d);
        const bool side = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        // The widths of the windows of the other side now: they keep them, or most of them.
        QList<QDockWidget*> others;
        QList<int> otherWidths;
        int otherWidth = 0;
        if (first && side && !d->isFloating())
            for (QDockWidget* other : FDocks) {
                const Qt::DockWidgetArea a = other ? FWindow.dockWidgetArea(other) : Qt::NoDockWidgetArea;
                if (other && other != d && other->isVisible() && !other->isFloating() && a != area &&
                    (a == Qt::LeftDockWidgetArea || a == Qt::RightDockWidgetArea)) {
                    others << other;
                    otherWidths << other->width();
                    otherWidth = std::max(otherWidth, other->width());
                }
            }
        if (first && !d->isFloating())
            for (QDockWidget* other : FDocks)
                if (other && other != d && other->isVisible() && !other->isFloating() &&
                    FWindow.dockWidgetArea(other) == area) {
                    FWindow.tabifyDockWidget(other, d);
                    break;
                }
        d->show();
        d->raise();
        // ... and gets a usable share of the main window.
        if (first && !d->isFloating()) {
            if (side) {
                // As wide as its content asks (the network manager's Control page), as far as the
                // document window keeps its smallest width; the windows of the other side give up to a
                // fifth of theirs for it.
                const QWidget* central = FWindow.centralWidget();
                const int need = d->sizeHint().width();
                int room = FWindow.width() - otherWidth - (central ? central->minimumSizeHint().width() : 0) -
                           2 * FWindow.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
                int keep = otherWidth;
                if (need > room) {
                    const int give = std::min(need - room, otherWidth / 5);
                    keep -= give;
                    room += give;
                }
                for (int& w : otherWidths)
                    w = std::min(w, keep);
                others << d;
                // Qt's first placement may be wider still (its content laid out for that): it stays
                // as far as there is room.
                otherWidths << std::max(FWindow.width() * 2 / 5, std::min(std::max(d->width(), need), room));
                FWindow.resizeDocks(others, otherWidths, Qt::Horizontal);
                FWindow.resizeDocks({d}, {std::max(d->height(), FWindow.height() * 3 / 5)}, Qt::Vertical);
            } else if (area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea)
                FWindow.resizeDocks({d}, {std::max(d->height(), FWindow.height() / 3)}, Qt::Vertical);
        }
    } else {
        WinDocument->show();
    }
}

void TDockPanes::ApplyDesignLayout() {
    HideAll();
    WinDocument->show();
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
    // The windows of the design have their sizes.
    for (size_t i = 0; i < FDocks.size(); ++i)
        if (FDocks[i] && !FDocks[i]->isHidden())
            FEverShown[i] = true;
}
