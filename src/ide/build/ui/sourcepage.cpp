/*
 * Joins a source editor with a four-panel status bar and keeps the bar in step with it. The
 * editor's signals, and an event filter for the Insert key, lead to UpdateEditorStatusBar, which
 * rewrites the panels from the editor's state. Clicks on the panels pass through the same filter
 * to StatusBarEditorPanelClick, which switches overwrite mode or opens the tab-width menu. The
 * listing variant is read-only and ignores those clicks. The page's owner is told of changes
 * through optional callbacks, tested before each call.
 */
#include "ide/build/ui/sourcepage.h"

#include "ide/build/editorstatus.h"
#include "ide/build/ui/sourceeditor.h"

#include <QActionGroup>
#include <algorithm>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Marker numbers of the two marked-line colour pairs.
constexpr int kMarkRed = 1;
// Marker numbers are shared by the whole editor widget: another marker using 1 or 2 would be
// deleted by MarkLine as well. They equal the values of its pair argument.
constexpr int kMarkBlue = 2;
} // namespace

TSourcePage::TSourcePage(bool listing, QWidget* parent) : QWidget(parent), FListing(listing) {
    setObjectName(listing ? QStringLiteral("PageLST") : QStringLiteral("PageSource"));
    Editor = new TSourceEditor(this);
    if (listing) {
        Editor->setObjectName(QStringLiteral("MemoLST"));
        Editor->setReadOnly(true);
        Editor->setTabWidth(2);
    }
    // The marked lines: black on light red, white on blue.
    Editor->markerDefine(QsciScintilla::Background, kMarkRed);
    Editor->setMarkerBackgroundColor(QColor(0xFC, 0x9D, 0x9F), kMarkRed);
    Editor->setMarkerForegroundColor(Qt::black, kMarkRed);
    Editor->markerDefine(QsciScintilla::Background, kMarkBlue);
    Editor->setMarkerBackgroundColor(QColor(0x1C, 0x7C, 0xD8), kMarkBlue);
    Editor->setMarkerForegroundColor(Qt::white, kMarkBlue);
    Editor->setCaretLineVisible(true);
    Editor->setCaretLineBackgroundColor(QColor(0xFF, 0xEC, 0xB5));

    StatusBarEditor = new QWidget(this);
    StatusBarEditor->setObjectName(QStringLiteral("StatusBarEditor"));
    auto* bar = new QHBoxLayout(StatusBarEditor);
    bar->setContentsMargins(2, 0, 2, 0);
    const int widths[4] = {115, 70, 70, 60};
    const char* initial[4] = {"Ln:    Col: ", "Insert", "", "Spaces: 2"};
    // The widest text of each panel fits whatever the font.
    const char* widest[4] = {"Ln: 00000  Col: 000", "Owerwrite", "Modified", "Spaces: 8"};
    // The width is fixed so that panels do not shift as their texts change. For panel 0, a widest
    // text of 130 pixels gives 142, while one of 90 leaves the preset 115.
    for (int i = 0; i < 4; ++i) {
        FPanels[i] = new QLabel(QString::fromLatin1(initial[i]), StatusBarEditor);
        FPanels[i]->setFixedWidth(std::max(
            widths[i], FPanels[i]->fontMetrics().horizontalAdvance(QString::fromLatin1(widest[i])) + 12));
        FPanels[i]->setFrameShape(QFrame::StyledPanel);
        // A QLabel has no click signal for this, so presses are picked up in eventFilter.
        FPanels[i]->installEventFilter(this);
        bar->addWidget(FPanels[i]);
    }
    bar->addStretch(1);

    SpacesPopupMenu = new QMenu(this);
    SpacesPopupMenu->setObjectName(QStringLiteral("SpacesPopupMenu"));
    // An action group is exclusive by default: checking one width unchecks the others.
    auto* group = new QActionGroup(SpacesPopupMenu);
    for (int n = 1; n <= 8; ++n) {
        QAction* a = SpacesPopupMenu->addAction(QStringLiteral("Tab Width:  &") + QString::number(n));
        a->setObjectName(QStringLiteral("TabWidth") + QString::number(n));
        a->setCheckable(true);
        // Only a starting state; SpacesPopupMenuPopup checks the editor's real width whenever the
        // menu is about to show.
        a->setChecked(n == 4);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { TabWidthClick(n); });
    }
    connect(SpacesPopupMenu, &QMenu::aboutToShow, this, &TSourcePage::SpacesPopupMenuPopup);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Editor, 1);
    layout->addWidget(StatusBarEditor);

    connect(Editor, &QsciScintilla::cursorPositionChanged, this, [this](int line, int) {
        UpdateEditorStatusBar();
        if (OnCaretMoved)
            OnCaretMoved(line);
    });
    // The Insert key switches the editor between insert and overwrite: the status bar says which.
    Editor->installEventFilter(this);
    // A listing updates its status bar too, but does not report its modified state to the owner.
    connect(Editor, &QsciScintilla::modificationChanged, this, [this](bool modified) {
        if (!FListing && OnModifiedChanged)
            OnModifiedChanged(modified);
        UpdateEditorStatusBar();
    });
    // No signal has come yet, so the panels get their first real texts here.
    UpdateEditorStatusBar();
}

void TSourcePage::UpdateEditorStatusBar() {
    int line = 0, col = 0;
    Editor->getCursorPosition(&line, &col);
    // The tab width is clamped before the cast to a byte, so 256 would become 255 and not 0. A
    // listing passes 0 in place of its width.
    const TEditorStatusTexts t =
        EditorStatusTexts(col, line, Editor->overwriteMode(), Editor->isReadOnly(), Editor->isModified(),
                          FListing ? 0 : uint8_t(std::clamp(Editor->tabWidth(), 0, 255)));
    FPanels[0]->setText(t.Position);
    FPanels[1]->setText(t.Mode);
    FPanels[2]->setText(t.Modified);
    FPanels[3]->setText(t.Spaces);
    FPanels[3]->setEnabled(t.SpacesEnabled);
}

// Panels 0 and 2 only display; a click on them does nothing.
void TSourcePage::StatusBarEditorPanelClick(int panel) {
    if (FListing)
        return;
    if (panel == 1 && !Editor->isReadOnly()) {
        Editor->setOverwriteMode(!Editor->overwriteMode());
        UpdateEditorStatusBar();
    } else if (panel == 3) {
        SpacesPopupMenu->popup(QCursor::pos());
    }
}

void TSourcePage::TabWidthClick(int width) {
    Editor->setTabWidth(width);
    // A read-only source is drawn anew from its file; one with edits is left as it is, so that no
    // change is lost.
    if (Editor->isReadOnly() && !Editor->isModified() && !Path.isEmpty())
        ReloadFile();
    UpdateEditorStatusBar();
}

// Returns what LoadFile returned. The callback and the restoring of caret and view also happen
// after a failed load.
bool TSourcePage::ReloadFile() {
    if (Path.isEmpty())
        return false;
    const int first = Editor->firstVisibleLine();
    int line = 0, col = 0;
    Editor->getCursorPosition(&line, &col);
    // Painting is held back so that the emptied editor and the moving view do not flicker.
    Editor->setUpdatesEnabled(false);
    const QString path = Path;
    Editor->CloseFile();
    const bool loaded = Editor->LoadFile(path);
    // Called before the caret and view are restored, so a caret move made while marks are drawn,
    // as MarkLine makes, does not last.
    if (OnReloaded)
        OnReloaded();
    Editor->setCursorPosition(std::min(line, std::max(0, Editor->lines() - 1)), col);
    Editor->setFirstVisibleLine(first);
    Editor->setUpdatesEnabled(true);
    UpdateEditorStatusBar();
    return loaded;
}

// Items are matched by the object names the constructor gave them, so both places must change
// together.
void TSourcePage::SpacesPopupMenuPopup() {
    const int n = Editor->tabWidth();
    for (QAction* a : SpacesPopupMenu->actions())
        a->setChecked(a->objectName() == QStringLiteral("TabWidth") + QString::number(n));
}

// Both colours are cleared first, so these pairs mark one line at most. A pair other than 1 or 2
// only clears the marks and moves the caret.
void TSourcePage::MarkLine(int line, int pair) {
    Editor->markerDeleteAll(kMarkRed);
    Editor->markerDeleteAll(kMarkBlue);
    if (pair == 1)
        Editor->markerAdd(line, kMarkRed);
    else if (pair == 2)
        Editor->markerAdd(line, kMarkBlue);
    // A caret move raises cursorPositionChanged and with it OnCaretMoved, so a callback that calls
    // MarkLine comes back here.
    Editor->setCursorPosition(line, 0);
    Editor->ensureLineVisible(line);
}

bool TSourcePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
        // The filter sees the key before the editor does. The update waits for the event loop, so
        // it reads the mode after the switch, and false lets the key go on.
        QTimer::singleShot(0, this, [this] { UpdateEditorStatusBar(); });
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress)
        for (int i = 0; i < 4; ++i)
            if (watched == FPanels[i]) {
                // Any mouse button counts, and the press is consumed even when the panel has no
                // action.
                StatusBarEditorPanelClick(i);
                return true;
            }
    return QWidget::eventFilter(watched, event);
}
