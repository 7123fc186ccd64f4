#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class TSourceEditor;

// A page of the Documents window that shows one file: the source editor (MemoEdit) or the
// read-only listing (MemoLST), with the editor status bar below it.
class TSourcePage : public QWidget {
    Q_OBJECT
public:
    // listing: the listing page, read-only with tab size 2 and no tab-width menu.
    explicit TSourcePage(bool listing, QWidget* parent = nullptr);

    TSourceEditor* Editor = nullptr;
    // The file's full path while the page shows it (the page's tab hint); empty once hidden.
    QString Path;

    // The status bar's panels: caret, mode, modified mark, tab width.
    QWidget* StatusBarEditor = nullptr;
    QLabel* Panel(int index) const { return FPanels[index]; }
    QMenu* SpacesPopupMenu = nullptr;

    // Unsaved changes of the source (the project's flag follows it).
    std::function<void(bool modified)> OnModifiedChanged;
    // The tab-width change read the file again (its marks are gone with the old text).
    std::function<void()> OnReloaded;
    // The caret moved to a place on this line (counted from 0).
    std::function<void(int line)> OnCaretMoved;

    // Shows the caret, mode, modified mark and tab width.
    void UpdateEditorStatusBar();
    // A click on a panel: 1 toggles overwrite on a writable source, 3 opens the tab-width menu.
    void StatusBarEditorPanelClick(int panel);
    // A tab width from the menu. A read-only source is reloaded from its file with the view kept;
    // a source with edits is never reloaded.
    void TabWidthClick(int width);
    // Reads the file again with the view and the caret kept where they were (its marks go with
    // the old text: OnReloaded draws them anew).
    bool ReloadFile();
    // Checks the menu's item of the current tab width.
    void SpacesPopupMenuPopup();
    // Marks a line (0-based) in one of two colour pairs, or puts the caret on it.
    void MarkLine(int line, int pair);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FListing;
    QLabel* FPanels[4] = {};
};
