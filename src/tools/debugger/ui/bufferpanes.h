#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QTabWidget;
class QTableView;
class QToolButton;
class TDebugBufferViews;
class TBufferGridModel;
class TProject;
class TPanelHider;

// One debug buffer's page: its tool panel (selected-cell label, "Clear Table", "HEX", "DEC") and
// its grid.
class TBufferPage : public QWidget {
    Q_OBJECT
public:
    TBufferPage(TProject& project, TDebugBufferViews& buffers, int tag, QWidget* parent = nullptr);

    QLabel* Label = nullptr;
    QTableView* Grid = nullptr;
    QToolButton* ButtonClear = nullptr;
    QToolButton* ButtonHEX = nullptr;
    QToolButton* ButtonDEC = nullptr;
    QLabel* ValuePanel = nullptr; // the four notations of a byte (right click)
    TBufferGridModel* Model = nullptr;
    int Tag() const { return FTag; }

    void Reload();
    // Edit > Clear: the grid set up afresh over its buffer and view, its label from the selected
    // cell again.
    void SetUpAfresh();
    // Grid events by cell (column and row of the grid, labels included).
    void CellSelected(int col, int row);
    void LeftClick(int col, int row);
    void RightClick(int col, int row, const QPoint& at);
    void SetFormat(bool dec);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TProject& P;
    TDebugBufferViews& B;
    int FTag;
    TPanelHider* FPanelHider = nullptr;
};

// The buffer windows' contents: INFO, COM, RF, AUX, the three EEPROM pages, user RAM and the 13
// RAM bank pages. A page and its grid are made when its place is first shown (or when Page asks for
// it): most sessions never open a buffer window, and 21 grids are a good part of the window's memory.
class TBufferPanes : public QObject {
    Q_OBJECT
public:
    TBufferPanes(TProject& project, TDebugBufferViews& buffers, QObject* parent = nullptr);
    ~TBufferPanes() override;

    std::array<TBufferPage*, 22> Pages{}; // index = tag; null until the page is made
    QTabWidget* EepromPages = nullptr;
    QTabWidget* RamPages = nullptr;
    // Called with each page as it is made.
    std::function<void(TBufferPage* page)> OnPageMade;

    // The page of a buffer, made now if it was not yet.
    TBufferPage* Page(int tag);
    // The widget a buffer window shows, by the window's object name; nullptr for others.
    QWidget* Content(const QString& dockName) const;
    void Reload();

private:
    TProject& P;
    TDebugBufferViews& B;
    std::array<QWidget*, 22> FPlaces{}; // index = tag: where the page goes when it is made
    bool FReloaded = false;             // a page made later shows what a reload would have shown
    int FPlacementsShown = 0;           // the buffers' placement the RAM pages were last set for
};
