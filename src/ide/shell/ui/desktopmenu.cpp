#include "ide/shell/ui/desktopmenu.h"

#include "ide/shell/ui/mainactions.h"
#include "project/desktoplayouts.h"
#include "project/desktopnames.h"
#include "project/ui/desktophost.h"
#include "project/ui/formdesktop.h"
#include "state/project.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QMenu>

TDesktopMenu::TDesktopMenu(TMainActions& actions, TDesktopHost& host, QWidget* window)
    : QObject(window), FActions(actions), FHost(host), FWindow(window) {
    FMenu = actions.Menu(QStringLiteral("MDesktop"));
    FGroup = new QActionGroup(this);
    FGroup->setExclusive(true);
    ComboBoxLayout = new QComboBox;
    ComboBoxLayout->setObjectName(QStringLiteral("ComboBoxLayout"));
    ComboBoxLayout->setMinimumContentsLength(22);
    ComboBoxLayout->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxLayout->setEnabled(false);
    connect(ComboBoxLayout, &QComboBox::activated, this, &TDesktopMenu::ComboBoxLayoutChange);
    host.OnNamesChanged = [this] { Refill(); };
    connect(actions.Action(QStringLiteral("ActionDesktopSave")), &QAction::triggered, this,
            &TDesktopMenu::DesktopSave);
    connect(actions.Action(QStringLiteral("ActionDesktopDelete")), &QAction::triggered, this,
            &TDesktopMenu::DesktopDelete);
    connect(actions.Action(QStringLiteral("ActionDesktopRestore")), &QAction::triggered, this,
            &TDesktopMenu::DesktopRestore);
    connect(actions.Action(QStringLiteral("ActionRestoreDesktop")), &QAction::triggered, this,
            [this] {
                if (!(Manual && Manual()))
                    ComboBoxLayoutChange(ComboBoxLayout->currentIndex());
            });
    Refill();
}

void TDesktopMenu::Refill() {
    FFilling = true;
    ComboBoxLayout->clear();
    ComboBoxLayout->addItems(FHost.Names);
    ComboBoxLayout->setCurrentIndex(FHost.Current);
    for (QAction* a : FGroup->actions()) {
        FMenu->removeAction(a);
        delete a;
    }
    // Entry 0 is "<none>": it is ticked while no desktop is chosen (after a delete, for one).
    for (int i = 0; i < FHost.Names.size(); ++i) {
        QAction* a = FMenu->addAction(FHost.Names.at(i));
        a->setCheckable(true);
        a->setChecked(i == FHost.Current);
        a->setShortcut(QKeySequence(TDesktopNames::MenuShortcut(i)));
        FGroup->addAction(a);
        // The menu's pick is remembered for the mode as the box's pick is: the project opens again
        // with the desktop last chosen, whichever of the two chose it.
        connect(a, &QAction::triggered, this, [this, i] {
            ComboBoxLayout->setCurrentIndex(i);
            ComboBoxLayoutChange(i);
        });
    }
    ShareDesktopKeys();
    FFilling = false;
}

void TDesktopMenu::ShareDesktopKeys() {
    // A key two commands hold fires neither of them. A desktop's key wins over a window command's
    // (the project tree's Upload has Shift+F5, the fourth desktop's key): the command gives the
    // key up while a desktop holds it and takes it back once no desktop does.
    const char* const own = "desktopFreedShortcut";
    QList<QKeySequence> taken;
    for (QAction* a : FGroup->actions())
        if (!a->shortcut().isEmpty())
            taken << a->shortcut();
    const QList<QAction*> desktops = FGroup->actions();
    for (QAction* a : FWindow->findChildren<QAction*>()) {
        if (desktops.contains(a))
            continue;
        const QVariant freed = a->property(own);
        const QKeySequence key = freed.isValid() ? freed.value<QKeySequence>() : a->shortcut();
        if (key.isEmpty())
            continue;
        if (taken.contains(key)) {
            a->setProperty(own, QVariant::fromValue(key));
            a->setShortcut(QKeySequence());
        } else if (freed.isValid()) {
            a->setProperty(own, QVariant());
            a->setShortcut(key);
        }
    }
}

void TDesktopMenu::ComboBoxLayoutChange(int index) {
    if (FFilling || index < 0)
        return;
    const QString name = FHost.Names.value(index);
    for (QAction* a : FGroup->actions())
        a->setChecked(a->text() == name);
    FHost.Current = index;
    if (index > 0) {
        // A built-in desktop that was never stored still arranges the window.
        if (!FHost.LoadLayout(name) && TDesktopLayouts::IsBuiltIn(name) && FHost.ApplyFactoryLayout)
            FHost.ApplyFactoryLayout(name);
        FHost.LoadToolBar(name);
        if (FHost.Project) {
            if (FHost.Project->FDebug)
                FHost.Project->FLastDebugLayout = uint16_t(index);
            else
                FHost.Project->FLastEditLayout = uint16_t(index);
        }
    }
}

void TDesktopMenu::SelectEntry(int index) {
    const QString name = FHost.Names.value(index);
    for (QAction* a : FGroup->actions())
        a->setChecked(a->text() == name);
    FHost.Current = index;
    const QSignalBlocker block(ComboBoxLayout);
    ComboBoxLayout->setCurrentIndex(index);
}

void TDesktopMenu::DesktopRestore() {
    TDesktopLayouts::SetDefaultLayout();
    const int i = ComboBoxLayout->currentIndex();
    if (i >= 1 && i <= 3)
        ComboBoxLayoutChange(i);
}

TFormDesktop& TDesktopMenu::Form() {
    // The Save and Delete Desktop dialog is made the first time one of them is asked for.
    if (!FForm)
        FForm = new TFormDesktop(FHost, FWindow);
    return *FForm;
}

void TDesktopMenu::DesktopSave() {
    if (BringToFront)
        BringToFront();
    Form().ShowSave();
    Form().exec();
}

void TDesktopMenu::DesktopDelete() {
    if (BringToFront)
        BringToFront();
    Form().ShowDelete();
    Form().exec();
}
