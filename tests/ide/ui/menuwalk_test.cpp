// Every enabled entry of every menu of the main window, chosen as the user chooses it, does something
// the user can see: a dialog or window opens, a dock shows or hides, a check mark or the enabled
// entries change, a log gets a line, a page opens, the caption, status bar, desktop or document
// changes. It walks the menus at the first start with the shipped settings, again with the
// simulated programmer connected, and once more with no project. It runs
// itself again under a real X server (Xvfb); build/screenshots/menus_*.png show what opened and
// menus_entries_xcb.txt what each entry did. Every window and page the walk brings up is looked at
// for what is not drawn whole (menus_clipping_<platform>.txt), under the X server and offscreen.
#include "device/myusbdevice.h"
#include "ide/build/ui/buildsettingspage.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/shell/commandline.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "logs/outputlogs.h"
#include "openedurls.h"
#include "state/project.h"
#include "state/setupide.h"
#include "support/ui/clipcheck.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QWhatsThis>

#include <Qsci/qsciscintilla.h>

namespace {

const char kChild[] = "ORVA_MENU_WALK_CHILD";

// Entries the walk does not choose, with the reason. A trailing "*" covers a whole submenu.
struct TSkip {
    const char* Path;
    const char* Why;
};
const TSkip kSkip[] = {
    {"File > Exit", "ends the program"},
    {"File > Close Project", "chosen on its own between the walks: it ends the project the walk needs"},
    {"File > Recent Projects > Clear Recent History", "forgets the recent projects"},
    {"File > Recent Projects > *", "opens another project; the first-hour road reopens one from the list"},
    {"Project > Remove Item", "removes the selected file from the project"},
    {"Project > Remove Missing Files", "removes files from the project"},
    {"Programming > Erase > Erase", "erases the module's memories"},
    {"Programming > Erase Flash", "erases the module's memories"},
    {"Programming > Erase Extended Flash", "erases the module's memories"},
    {"Programming > Erase Internal EEPROM", "erases the module's memories"},
    {"Programming > Erase External EEPROM", "erases the module's memories"},
    {"Programming > Erase Application Info", "erases the module's memories"},
    {"Device > Release USB Device", "lets the programmer go: the rest of the walk needs it"},
    {"Device > Switch to CDC ORVA mode", "the programmer leaves and comes back as another kind of device"},
    {"Device > Switch to CDC SPI mode", "the programmer leaves and comes back as another kind of device"},
    {"Device > Switch to CDC UART mode", "the programmer leaves and comes back as another kind of device"},
    {"Device > Switch to Custom Device mode",
     "the programmer leaves and comes back as another kind of device"},
    {"Help > Check for Update", "asks the update server on the internet"},
    {"RAKT Service Tool > Remove RAKT", "removes the service plug-in from the module"},
    {"RAKT Service Tool > RF Programmer > Remove RF Programmer", "removes the plug-in from the module"},
};

const char* SkipReason(const QString& path) {
    for (const TSkip& s : kSkip) {
        const QString p = QString::fromLatin1(s.Path);
        if (p == path || (p.endsWith(QLatin1Char('*')) && path.startsWith(p.chopped(1))))
            return s.Why;
    }
    return nullptr;
}

QString Caption(const QAction* a) {
    return a->text().remove(QLatin1Char('&'));
}

// Closes what a chosen entry opened: the modal dialogs while their command waits for them, and the
// popups. It keeps what it saw.
class TWindowCloser : public QObject {
public:
    explicit TWindowCloser(std::function<void(QWidget*)> shot) : FShot(std::move(shot)) {
        FTimer.setInterval(40);
        connect(&FTimer, &QTimer::timeout, this, [this] { Close(); });
        FTimer.start();
    }
    QStringList Seen;

private:
    void Close() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            Seen << QStringLiteral("popup %1").arg(QString::fromLatin1(popup->metaObject()->className()));
            popup->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // A dialog kept for the next use is seen again when it shows again.
            FLast = nullptr;
            return;
        }
        // Seen once: it drew for a while (its picture), then goes.
        if (modal != FLast) {
            FLast = modal;
            FTries = 0;
            Seen << QStringLiteral("dialog %1 \"%2\"")
                        .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle());
            FShot(modal);
            return;
        }
        if (auto* d = qobject_cast<QDialog*>(modal); d && FTries < 5)
            d->reject();
        else if (FTries < 10)
            modal->close();
        else
            modal->hide();
        ++FTries;
    }
    std::function<void(QWidget*)> FShot;
    QTimer FTimer;
    QPointer<QWidget> FLast;
    int FTries = 0;
};

class MenuWalk : public TUserRoadFixture {
protected:
    MenuWalk() : TUserRoadFixture(kChild) { ShotPrefix = QStringLiteral("menus_"); }

    // What the user sees of the window, one line a thing, to compare before and after an entry.
    QStringList Seen() const {
        QStringList s;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip)
                s << QStringLiteral("window %1 \"%2\"")
                         .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
        for (QDockWidget* d : Window->findChildren<QDockWidget*>())
            s << QStringLiteral("dock %1 visible=%2 floating=%3 in front=%4")
                     .arg(d->objectName())
                     .arg(d->isVisible())
                     .arg(d->isFloating())
                     .arg(d->isVisible() && !d->visibleRegion().isEmpty());
        for (QToolBar* t : Window->findChildren<QToolBar*>())
            s << QStringLiteral("toolbar %1 visible=%2").arg(t->objectName()).arg(t->isVisible());
        for (QAction* a : Window->findChildren<QAction*>())
            if (!a->isSeparator())
                s << QStringLiteral("entry %1 \"%2\" enabled=%3 checked=%4 visible=%5")
                         .arg(a->objectName(), Caption(a))
                         .arg(a->isEnabled())
                         .arg(a->isChecked())
                         .arg(a->isVisible());
        const auto log = [&s](const char* name, const TLineLog& l) {
            s << QStringLiteral("%1 lines=%2 last=%3")
                     .arg(QString::fromLatin1(name))
                     .arg(l.Lines().size())
                     .arg(l.Lines().isEmpty() ? QString() : l.Lines().last());
        };
        log("Output", OutputLogs().LogOut);
        log("Build log", OutputLogs().LogBuild);
        log("Upload log", OutputLogs().LogUpload);
        s << QStringLiteral("opened pages %1").arg(TOpenedUrls::Instance().Urls.size());
        s << QStringLiteral("message boxes %1").arg(Messages.Messages.size());
        s << QStringLiteral("caption %1").arg(Window->windowTitle());
        for (int i = 0; i < TMainStatusBar::PanelCount; ++i)
            s << QStringLiteral("status %1 %2").arg(i).arg(Window->Status->Text(i));
        s << QStringLiteral("status progress %1").arg(Window->Status->ProgressShown());
        s << QStringLiteral("desktop %1").arg(Window->Desktop.Current);
        QTabWidget* documents = Window->Docks->WinDocument;
        s << QStringLiteral("documents %1 of %2 visible=%3")
                 .arg(documents->currentIndex())
                 .arg(documents->count())
                 .arg(documents->isVisible());
        // The page a panel shows (the service tool's pages are chosen from its menu).
        for (QTabWidget* t : Window->findChildren<QTabWidget*>())
            if (t != documents && t->isVisible())
                s << QStringLiteral("pages %1 at %2").arg(t->objectName()).arg(t->currentIndex());
        s << QStringLiteral("clipboard %1").arg(QApplication::clipboard()->text());
        if (QWidget* f = QApplication::focusWidget()) {
            QString text;
            if (auto* e = qobject_cast<QLineEdit*>(f))
                text = e->text() + QStringLiteral(" sel=") + e->selectedText();
            else if (auto* e = qobject_cast<QPlainTextEdit*>(f))
                text = e->toPlainText() + QStringLiteral(" sel=") + e->textCursor().selectedText();
            else if (auto* e = qobject_cast<QTextEdit*>(f))
                text = e->toPlainText() + QStringLiteral(" sel=") + e->textCursor().selectedText();
            else if (auto* e = qobject_cast<QsciScintilla*>(f)) {
                int line = 0, index = 0;
                e->getCursorPosition(&line, &index);
                text = e->text() + QStringLiteral(" sel=") + e->selectedText() +
                       QStringLiteral(" at %1:%2").arg(line).arg(index);
            }
            s << QStringLiteral("focus %1 %2").arg(QString::fromLatin1(f->metaObject()->className()), text);
        }
        if (const QCursor* cursor = QApplication::overrideCursor())
            s << QStringLiteral("cursor %1").arg(int(cursor->shape()));
        // The source editor's marks (bookmarks, breakpoints) by line.
        for (auto* e : Window->findChildren<QsciScintilla*>())
            if (e->isVisible())
                for (int line = 0; line < e->lines(); ++line)
                    if (const unsigned marks = e->markersAtLine(line))
                        s << QStringLiteral("marks %1 line %2: %3").arg(e->objectName()).arg(line).arg(marks);
        s << QStringLiteral("on the desktop %1")
                 .arg(QDir(Data.File("Desktop")).entryList(QDir::Files).join(','));
        s << QStringLiteral("project %1 modified=%2")
                 .arg(CurrentProject->FFileName)
                 .arg(CurrentProject->FModifi);
        return s;
    }

    // Chooses an entry and waits a little for what it does; returns what changed (empty: nothing).
    QStringList ChooseAndWatch(QAction* entry, const QString& path) {
        const QStringList before = Seen();
        QSet<QWidget*> windowsBefore;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                windowsBefore.insert(w);
        const qsizetype seenBefore = Closer->Seen.size();
        const QRect frameBefore = Window->frameGeometry();
        FPath = path;
        entry->trigger();
        QStringList changed;
        const auto differs = [&] {
            const QStringList after = Seen();
            changed.clear();
            for (qsizetype i = seenBefore; i < Closer->Seen.size(); ++i)
                changed << Closer->Seen[i];
            const QSet<QString> was(before.cbegin(), before.cend());
            const QSet<QString> is(after.cbegin(), after.cend());
            for (const QString& line : after)
                if (!was.contains(line))
                    changed << line;
            for (const QString& line : before)
                if (!is.contains(line))
                    changed << QStringLiteral("gone: ") + line;
            return !changed.isEmpty();
        };
        // Work handed to the device thread or a process shows a little later.
        WaitUntil(differs, 5000);
        Settle(150);
        differs();
        // A pane that came up inside the main window is looked at there.
        if (Clip && changed.filter(QRegularExpression(QStringLiteral("^(dock .* visible=1|pages |documents )"))).size())
            Clip->Check(Window.get());
        // Windows the entry opened beside the main window: a picture, then closed again.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !windowsBefore.contains(w) && !qobject_cast<QMenu*>(w) &&
                w->windowType() != Qt::ToolTip) {
                ShotOf(w);
                w->close();
            }
        WaitUntil([] { return !QApplication::activeModalWidget(); }, 5000);
        // A pane that grows the main window can push it past the screen's edge.
        if (Window->frameGeometry() != frameBefore)
            for (const QString& f : ScreenFindings(Window.get()))
                Grown << FPhase + QStringLiteral(": ") + path + QStringLiteral(": ") + f;
        return changed;
    }

    void ShotOf(QWidget* w) {
        if (NoShots)
            return;
        QString name = FPath;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        Settle(100);
        w->grab().save(ShotDir() + QStringLiteral("/menus_%1_%2.png").arg(FPhase, name));
    }

    // A left click as the user clicks, into the active window.
    void ClickAt(QWidget* w, const QPoint& at) {
        Window->activateWindow();
        QApplication::setActiveWindow(Window.get());
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        Settle(100);
    }
    // What the user does before some entries so that their effect can show: the windows are
    // closed before one is shown, the view an edit command acts on gets the focus first.
    void Prepare(const QString& path) {
        const auto is = [&path](const char* p) { return path == QLatin1String(p); };
        if (path.startsWith(QLatin1String("Edit > ")) || is("Window > Close")) {
            // The source from the tree, then a click into its text.
            TTreeNode* source = Window->ProjectTree->Model.Top(TProjectTree::SourceRoot)->Child(0);
            DoubleClick(source);
            Settle();
            ClickDocumentTab(CurrentProject->SourceFile.front().Name);
            QsciScintilla* editor = Window->Documents->PageSource()->Editor;
            ClickAt(editor->viewport(), QPoint(150, 8));
            // Bookmarks are visited and cleared from another line than the one that holds one.
            if (is("Edit > Next Bookmark") || is("Edit > Previous Bookmark") ||
                is("Edit > Clear Bookmarks")) {
                if (!Window->Documents->PageSource()->Editor->HasBookmark(0))
                    Choose(*Window, "Edit", "Toggle Bookmark");
                ClickAt(editor->viewport(),
                        QPoint(150, editor->textHeight(0) * 3 + editor->textHeight(0) / 2));
            }
        } else if ((path.startsWith(QLatin1String("View > ")) &&
                    !path.startsWith(QLatin1String("View > Toolbar"))) ||
                   (path.startsWith(QLatin1String("Desktop > ")) && !path.endsWith(QLatin1String(" ...")))) {
            Choose(*Window, "Window", "Close All");
            Settle();
        } else if (is("File > Create Desktop Shortcut")) {
            // The launcher of an earlier walk is gone from the desktop first.
            for (const QString& f : QDir(Data.File("Desktop")).entryList(QDir::Files))
                QFile::remove(Data.File("Desktop/" + f));
        } else if (is("Project > File Properties")) {
            QTreeWidgetItem* item =
                TreeItem(Window->ProjectTree->Model.Top(TProjectTree::SourceRoot)->Child(0));
            Window->ProjectTree->scrollToItem(item);
            ClickAt(Window->ProjectTree->viewport(), Window->ProjectTree->visualItemRect(item).center());
        } else if (is("Project > Properties ...")) {
            QTabBar* tabs = Window->Docks->WinDocument->tabBar();
            ClickAt(tabs, tabs->tabRect(0).center());
        }
    }
    // The help mode ends by Escape as the user ends it.
    void Finish(const QString& path) {
        if (path == QLatin1String("Help > What is this")) {
            QTest::keyClick(Window.get(), Qt::Key_Escape);
            if (QWhatsThis::inWhatsThisMode())
                QWhatsThis::leaveWhatsThisMode();
        }
    }

    // Opens each menu as the user does (its entries are brought up to date as it shows) and chooses
    // its enabled entries one by one.
    void WalkMenu(QMenu* menu, const QString& path) {
        emit menu->aboutToShow();
        QList<QPointer<QAction>> entries;
        for (QAction* a : menu->actions())
            entries << a;
        for (const QPointer<QAction>& a : entries) {
            if (!a || a->isSeparator() || !a->isVisible())
                continue;
            const QString p = path + QStringLiteral(" > ") + Caption(a);
            if (!a->menu() && !SkipReason(p)) {
                Prepare(p);
                emit menu->aboutToShow();
                if (!a)
                    continue;
            }
            if (!a->isEnabled()) {
                Table << QStringLiteral("%1 | %2 | disabled").arg(FPhase, p);
                continue;
            }
            if (const char* why = SkipReason(p)) {
                Table << QStringLiteral("%1 | %2 | skipped: %3").arg(FPhase, p, QString::fromLatin1(why));
                continue;
            }
            if (a->menu()) {
                WalkMenu(a->menu(), p);
                continue;
            }
            const QStringList changed = ChooseAndWatch(a, p);
            Finish(p);
            Table << QStringLiteral("%1 | %2 | %3")
                         .arg(FPhase, p, changed.mid(0, 3).join(QStringLiteral("; ")));
            if (changed.isEmpty())
                Faults << FPhase + QStringLiteral(": ") + p;
        }
    }

    void Walk(const QString& phase) {
        FPhase = phase;
        QList<QPointer<QAction>> tops;
        for (QAction* top : Window->menuBar()->actions())
            tops << top;
        for (const QPointer<QAction>& top : tops)
            if (top && top->menu() && top->isEnabled() && top->isVisible())
                WalkMenu(top->menu(), Caption(top));
        if (!NoShots)
            Shot(phase + QStringLiteral("_after"));
    }

    void WalkAll(TClipWatch& clipping);

    std::unique_ptr<TWindowCloser> Closer;
    TClipWatch* Clip = nullptr;
    bool NoShots = false; // the offscreen walk leaves the pictures to the walk under the X server
    QStringList Table;
    QStringList Faults;
    QStringList Grown; // entries after which the main window ran past the screen
    QString FileTag;    // tells the walks' files apart
    QString FPhase;
    QString FPath;
};

} // namespace

// The walk of the three states; what it found stays in Faults and in the clipping watch.
void MenuWalk::WalkAll(TClipWatch& clipping) {
    Clip = &clipping;
    Closer = std::make_unique<TWindowCloser>([this](QWidget* w) { ShotOf(w); });
    // The user's desktop folder, where Create Desktop Shortcut puts its launcher.
    qputenv("HOME", Data.Path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir().mkpath(Data.File("Desktop")));
    // The first start: the default project (the fixture's copy of the shipped one, which the walk
    // builds and saves) with its source open in the editor.
    Window = std::make_unique<TFormMain>(QStringList{});
    Window->show();
    ASSERT_TRUE(WaitUntil([&] { return Window->isVisible(); }));
    ASSERT_TRUE(Window->OpenProject(StartProject(Window->CommandLineProject(), SetupIDE.OpenProject,
                                                 Window->LastProject(), SetupIDE.DefaultProject)));
    TTreeNode* sources = Window->ProjectTree->Model.Top(TProjectTree::SourceRoot);
    ASSERT_EQ(sources->Count(), 1);
    DoubleClick(sources->Child(0));
    Settle();
    Walk(QStringLiteral("first_start"));

    // The simulated programmer connected.
    Messages.Messages.clear();
    TScopedClock clock(VirtualClock);
    TmyUSBDevice* device = Window->USBDevice();
    device->SetDevice(TThreadDevice{Programmer->Key(), Programmer->GetIdentity().DType, 0x0312, false});
    ASSERT_EQ(device->ReOpen(), USB_OK);
    Window->UpdateDeviceActions(true, false);
    Settle();
    Walk(QStringLiteral("programmer"));

    // No project.
    Choose(*Window, "File", "Close Project");
    Settle();
    Walk(QStringLiteral("no_project"));
    clipping.CheckShown();

    const QString platform = QGuiApplication::platformName();
    QFile table(ShotDir() + "/menus_entries_" + platform + FileTag + ".txt");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(Table.join('\n').toUtf8() + "\n");
    QFile clipped(ShotDir() + "/menus_clipping_" + platform + FileTag + ".txt");
    ASSERT_TRUE(clipped.open(QIODevice::WriteOnly));
    clipped.write(("windows looked at: " + clipping.WindowsSeen().join(", ") + "\n" +
                   clipping.Findings().join('\n') + "\n")
                      .toUtf8());
}

// The walks under the X server run on a laptop's screen with a window manager framing and placing
// the windows, as the user sees them.
TEST_F(MenuWalk, EveryEnabledEntryDoesSomethingVisible) {
    if (!IsChild()) {
        TXvfb x(true, "1280x800x24");
        if (x.Display.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        EXPECT_TRUE(x.StartWindowManager()) << "openbox is not installed";
        for (const QString& old : QDir(ShotDir()).entryList({"menus_*"}))
            QFile::remove(ShotDir() + "/" + old);
        const TXvfbRun child =
            x.RunTest(kChild, QStringLiteral("MenuWalk.EveryEnabledEntryDoesSomethingVisible"), 400000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    TClipWatch clipping;
    WalkAll(clipping);
    EXPECT_TRUE(Faults.isEmpty()) << "entries that did nothing visible:\n" << Faults.join('\n').toStdString();
    EXPECT_TRUE(Grown.isEmpty()) << "the main window ran past the screen:\n" << Grown.join('\n').toStdString();
    EXPECT_TRUE(clipping.Findings().isEmpty()) << "windows not drawn whole:\n"
                                               << clipping.Findings().join('\n').toStdString();
}

// The same walk on a wide screen of few lines: every window and page the menus open fits it whole.
TEST_F(MenuWalk, EveryWindowTheMenusOpenFitsAWideLowScreen) {
    if (!IsChild()) {
        TXvfb x(true, "1366x768x24");
        if (x.Display.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        EXPECT_TRUE(x.StartWindowManager()) << "openbox is not installed";
        const TXvfbRun child =
            x.RunTest(kChild, QStringLiteral("MenuWalk.EveryWindowTheMenusOpenFitsAWideLowScreen"), 400000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    NoShots = true;
    FileTag = QStringLiteral("_1366x768");
    TClipWatch clipping;
    WalkAll(clipping);
    EXPECT_TRUE(Grown.isEmpty()) << "the main window ran past the screen:\n" << Grown.join('\n').toStdString();
    EXPECT_TRUE(clipping.Findings().isEmpty()) << "windows not drawn whole:\n"
                                               << clipping.Findings().join('\n').toStdString();
}

// Every window and page the menus open, looked at on no window system too: the offscreen platform
// has other fonts and sizes than the X server's, and a cut shows on one and not the other.
TEST_F(MenuWalk, EveryWindowTheMenusOpenOffscreen) {
    if (!IsChild()) {
        const TXvfb x(false); // offscreen, the child needs no display
        const TXvfbRun child =
            x.RunTest(kChild, QStringLiteral("MenuWalk.EveryWindowTheMenusOpenOffscreen"), 400000, true);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    NoShots = true;
    TClipWatch clipping;
    WalkAll(clipping);
    EXPECT_TRUE(clipping.Findings().isEmpty()) << "windows not drawn whole:\n"
                                               << clipping.Findings().join('\n').toStdString();
}
