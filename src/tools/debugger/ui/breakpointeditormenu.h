#pragma once

#include <QMenu>

#include <functional>

class QsciScintilla;
class TBreakpointList;
class TProject;

// The "Breakpoint" submenu of the source and listing editors' popup: the settings of the
// breakpoint on the line that was right-clicked.
class TBreakpointEditorMenu : public QMenu {
    Q_OBJECT
public:
    TBreakpointEditorMenu(TProject& project, TBreakpointList& list, QWidget* parent = nullptr);

    QAction* Toggle = nullptr;
    QAction* AutoSkip = nullptr;
    QAction* ReadData = nullptr;
    QAction* Condition = nullptr;
    QAction* HitCount = nullptr;

    // The breakpoint the commands act on (-1: none).
    int32_t PopupBreakpoint = -1;
    // The hit-count dialog for PopupBreakpoint (made the list's edited breakpoint first).
    std::function<void()> OnHitCount;
    // A breakpoint's settings changed: its grid row and the editors' marks follow.
    std::function<void(int32_t key)> OnChanged;

    // Sets the submenu up for the caret line of an editor (listing: the listing viewer, whose marks
    // stand for every breakpoint; else the C editor showing file).
    void Prepare(QsciScintilla& editor, bool listing, const QString& file, bool internalEditor);

private:
    TProject& P;
    TBreakpointList& L;
};
