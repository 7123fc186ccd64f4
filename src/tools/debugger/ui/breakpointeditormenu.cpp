/*
 * Builds the breakpoint submenu once and adjusts it to the caret line before it is shown. Prepare
 * finds the breakpoint and stores its key in PopupBreakpoint; the action handlers later use that
 * key to change the list and then report through OnChanged. Prepare must therefore run before each
 * popup, or the commands would act on an earlier breakpoint.
 */
#include "tools/debugger/ui/breakpointeditormenu.h"

#include "state/project.h"
#include "tools/debugger/breakpointlist.h"
#include "tools/debugger/ui/breakpointmarks.h"

#include <Qsci/qsciscintilla.h>

TBreakpointEditorMenu::TBreakpointEditorMenu(TProject& project, TBreakpointList& list, QWidget* parent)
    : QMenu(QStringLiteral("Breakpoint"), parent), P(project), L(list) {
    setObjectName(QStringLiteral("BreakpointsPopup"));
    const auto add = [this](const char* name, const QString& caption, bool checkable) {
        QAction* a = addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    Toggle = add("ActionBreakToggle", QStringLiteral("Toggle Breakpoint"), true);
    AutoSkip = add("ActionBreakAutoSkip", QStringLiteral("Auto Skip"), true);
    ReadData = add("ActionBreakReadData", QStringLiteral("Read Data"), true);
    Condition = add("ActionBreakCondition", QStringLiteral("Condition ..."), false);
    HitCount = add("ActionBreakHitCount", QStringLiteral("Hit Count ..."), true);
    // Breakpoints come from the listing: toggling one and conditions have nothing to change.
    Condition->setEnabled(false);
    // The triggered signal answers user actions but not setChecked, so the check marks set in
    // Prepare do not write back into the list.
    connect(AutoSkip, &QAction::triggered, this, [this](bool on) {
        L.SetBreakpointAutoSkip(PopupBreakpoint, on);
        if (OnChanged)
            OnChanged(PopupBreakpoint);
    });
    connect(ReadData, &QAction::triggered, this, [this](bool on) {
        L.SetBreakpointReadData(PopupBreakpoint, on);
        if (OnChanged)
            OnChanged(PopupBreakpoint);
    });
    // The edited breakpoint is set before OnHitCount because the dialog takes it from the list.
    // OnChanged follows whatever the dialog's outcome.
    connect(HitCount, &QAction::triggered, this, [this] {
        if (!L.Find(PopupBreakpoint))
            return;
        L.EditedBreakpoint = PopupBreakpoint;
        if (OnHitCount)
            OnHitCount();
        if (OnChanged)
            OnChanged(PopupBreakpoint);
    });
}

void TBreakpointEditorMenu::Prepare(QsciScintilla& editor, bool listing, const QString& file, bool internalEditor) {
    int line = 0, index = 0;
    editor.getCursorPosition(&line, &index);
    const int32_t key = BreakpointKeyAtLine(editor, P, listing, file, line);
    menuAction()->setVisible(true);
    bool enabled = key >= 0;
    if (enabled)
        PopupBreakpoint = key;
    else if (!listing) {
        // The listing viewer keeps the breakpoint of its last marked line.
        PopupBreakpoint = -1;
        // A C line without a breakpoint still opens the submenu in the internal editor, but with
        // its settings greyed.
        enabled = internalEditor;
    }
    menuAction()->setEnabled(enabled);
    const TBreakpoint* b = L.HasTable() ? L.Find(PopupBreakpoint) : nullptr;
    Toggle->setVisible(internalEditor);
    Toggle->setChecked(b);
    // Auto skip and a hit count exclude each other: any mode other than hitAlways disables Auto
    // Skip and ticks Hit Count.
    AutoSkip->setEnabled(b && b->HitCountMode == hitAlways);
    AutoSkip->setChecked(b && b->AutoSkip);
    HitCount->setEnabled(b);
    HitCount->setChecked(b && b->HitCountMode != hitAlways);
    ReadData->setEnabled(b);
    ReadData->setChecked(b && b->ReadData);
}
