/*
 * Shows the results of a build in a window of tabs over pages, and a dialog with a Cancel button
 * while a run lasts. A chosen tab leads to ShowNotebookPage, which switches the notebook or, while
 * the window is hidden, remembers the page for showEvent. The three grids are made late, so code
 * that touches them asks GridsMade first. A double click or Enter on a grid row goes through Jump,
 * which turns it into the OpenSourceLine signal. The progress part is driven by SetBusy alone: a
 * timer delays the dialog, and an expose event may delay its removal.
 */
#include "ide/build/ui/buildwindow.h"

#include "common/ui/pageplace.h"
#include "ide/build/compilermessages.h"
#include "ide/build/processrunner.h"
#include "logs/outputlogs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

// Draws the HTML of a cell, or the severity picture in the first column of a grid.
class TBuildCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style first draws the cell with its text blanked, which gives background and selection
    // without the raw markup; the picture or the rendered HTML then goes on top.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString html = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QVariant picture = index.data(Qt::UserRole);
        // A missing or negative value means no picture, and the cell falls through to its text.
        if (index.column() == 0 && picture.isValid() && picture.toInt() >= 0) {
            static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxCritical,
                                                            QStyle::SP_MessageBoxWarning,
                                                            QStyle::SP_MessageBoxInformation};
            // 0 is critical, 1 is warning, and 2 or more is capped to information, so a larger
            // value cannot read past the array.
            const QIcon icon = style->standardIcon(kIcons[std::min(picture.toInt(), 2)]);
            const QSize size(16, 16);
            // In a cell 25 wide and 20 high at 0,0 the centre is 12,9, so the 16 pixel picture
            // starts at 5,2.
            icon.paint(painter, QRect(opt.rect.center() - QPoint(7, 7), size));
            return;
        }
        if (html.isEmpty())
            return;
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(1);
        doc.setHtml(html);
        painter->save();
        // A document 16 high in a row of 20 starts 2 pixels down; one higher than the row starts
        // at its top, so its beginning stays visible.
        const int y =
            opt.rect.top() + std::max(0, (opt.rect.height() - static_cast<int>(doc.size().height())) / 2);
        int x = opt.rect.left() + 2;
        if (index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter)
            x = opt.rect.left() + std::max(0, (opt.rect.width() - static_cast<int>(doc.idealWidth())) / 2);
        painter->translate(x, y);
        // The painter has been moved to x,y, so the clip is given from there: a cell from 100 to
        // 139 with x at 102 leaves 37 pixels.
        painter->setClipRect(QRect(0, 0, opt.rect.right() - x, opt.rect.height()));
        doc.drawContents(painter);
        painter->restore();
    }

    // A row is as high and as wide as the HTML it draws: the base measures the markup as plain text,
    // a row too low for the document's margins lost the descenders of its line.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (opt.text.isEmpty())
            return size;
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setDocumentMargin(1);
        doc.setHtml(opt.text);
        // The 4 extra pixels match the left offset of 2 in paint and leave as much on the right:
        // an ideal width of 100.3 gives 101 + 4 = 105. Font and document margin must stay the same
        // as in paint, or the measure no longer fits the drawing.
        return QSize(static_cast<int>(std::ceil(doc.idealWidth())) + 4,
                     std::max(size.height(), static_cast<int>(std::ceil(doc.size().height()))));
    }
};

// Indexed by grid column in MakeGrid, so a grid may have at most six columns. The width of a
// grid's last column is only a start, since FitLastColumns replaces it.
constexpr int kColumnWidths[] = {25, 25, 25, 395, 40, 300};

} // namespace

// The messages are kept by reference and their log is the list's model, so they must outlive the
// window.
TBuildWindow::TBuildWindow(TBuildMessages& messages, QWidget* parent) : QWidget(parent), FMessages(messages) {
    setObjectName(QStringLiteral("WinBuild"));
    setWindowTitle(QStringLiteral("Build"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    HeaderBuild = new QTabBar(this);
    HeaderBuild->setObjectName(QStringLiteral("HeaderBuild"));
    HeaderBuild->setExpanding(false);
    HeaderBuild->setDrawBase(true);
    // The section of the page shown stands out in yellow from the grey-blue of the others.
    HeaderBuild->setStyleSheet(QStringLiteral("QTabBar::tab { background: #D5DCE8; padding: 3px 8px; }"
                                              "QTabBar::tab:selected { background: #FFE496; }"));
    for (int i = 0; i < 4; ++i)
        HeaderBuild->addTab(BuildHeaderText(i, FMessages));
    layout->addWidget(HeaderBuild);

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    LogBuildList = new QListView(Notebook1);
    LogBuildList->setObjectName(QStringLiteral("LogBuildList"));
    LogBuildList->setModel(&FMessages.BuildLog);
    LogBuildList->setItemDelegate(new TBuildCellDelegate(LogBuildList));
    // The list measures one row and uses its size for the others, which keeps a long log quick to
    // lay out.
    LogBuildList->setUniformItemSizes(true);
    LogBuildList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(&FMessages.BuildLog, &TLineLog::SelectRow, LogBuildList, [this](int row) {
        const QModelIndex index = FMessages.BuildLog.index(row);
        LogBuildList->setCurrentIndex(index);
        LogBuildList->scrollTo(index);
    });
    Notebook1->addWidget(LogBuildList);
    layout->addWidget(Notebook1, 1);

    // A click on a header section shows its page; a press focuses the window.
    connect(HeaderBuild, &QTabBar::tabBarClicked, this, [this](int index) {
        setFocus();
        // A click beside the tabs arrives with index -1, which the range check there drops.
        SelectBuildNotebookPage(index);
    });
    // Catches tab changes made without a click, such as by keyboard. It is connected after the
    // tabs are added, because adding the first one already changes the current index, before
    // Notebook1 exists.
    connect(HeaderBuild, &QTabBar::currentChanged, Notebook1, [this](int index) { ShowNotebookPage(index); });
}

void TBuildWindow::ShowNotebookPage(int index) {
    // A grid's page chosen while the window is hidden (the start chooses the errors page) shows, and
    // so is made, when the window shows.
    if (index > 0 && !GridsMade() && !isVisible()) {
        // The notebook keeps its old page for now, though the header already marks the new
        // section.
        FPendingPage = index;
        return;
    }
    // A page that can be shown now cancels one still waiting: Errors and then Info chosen while
    // hidden ends on Info.
    FPendingPage = 0;
    if (index > 0)
        MakeGrids();
    Notebook1->setCurrentIndex(index);
}

// Qt already counts the widget as visible inside its show event, so ShowNotebookPage does not
// postpone the page a second time.
void TBuildWindow::showEvent(QShowEvent* event) {
    // Behind another window's tab the page waits for this window's tab to be chosen.
    if (FPendingPage > 0 && !MakeWhenDockTabShown(this, FWaitingForTab, [this] {
            // By the time the tab is chosen another page may have been shown, which set the
            // pending page back to 0.
            if (FPendingPage > 0)
                ShowNotebookPage(FPendingPage);
        }))
        ShowNotebookPage(FPendingPage);
    QWidget::showEvent(event);
}

void TBuildWindow::MakeGrids() {
    // Most builds end on the Info page: the grids are made when one of their pages is first shown.
    if (GridsMade())
        return;
    // The order of these calls sets the page numbers: the log list is page 0, so the grids become
    // 1, 2 and 3, in step with the header.
    StringGridError = MakeGrid(FMessages.Errors, "StringGridError");
    StringGridWarning = MakeGrid(FMessages.Warnings, "StringGridWarning");
    StringGridMessage = MakeGrid(FMessages.Messages, "StringGridMessage");
    // As the last build's end left them.
    for (QTableView* view : {StringGridError, StringGridWarning})
        view->selectRow(view->model()->rowCount() - 1);
    // Earlier resize events passed over grids that did not exist yet.
    FitLastColumns();
}

// The view belongs to the notebook, while the grid stays the property of its owner, as setModel
// does not take it over.
QTableView* TBuildWindow::MakeGrid(TBuildGrid& grid, const char* name) {
    auto* view = new QTableView(Notebook1);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(&grid);
    view->setItemDelegate(new TBuildCellDelegate(view));
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setMouseTracking(true);
    for (int c = 0; c < grid.columnCount(); ++c)
        view->setColumnWidth(c, kColumnWidths[c]);
    // The picture column does not jump. The view counts rows from 0 and Jump from 1, so the first
    // row is passed as 1.
    connect(view, &QTableView::doubleClicked, this, [this, view](const QModelIndex& index) {
        if (index.column() > 0)
            Jump(view, index.row() + 1);
    });
    view->installEventFilter(this);
    Notebook1->addWidget(view);
    return view;
}

bool TBuildWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* view = qobject_cast<QTableView*>(watched);
    if (view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view->currentIndex().isValid()) {
            Jump(view, view->currentIndex().row() + 1);
            // Enter is used up here, so the view does not handle it as well; without a current row
            // the key goes on to the view.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The cast holds because MakeGrid gives each view a TBuildGrid as its model. A row for which
// BuildRowJump returns false emits nothing.
void TBuildWindow::Jump(QTableView* view, int row) {
    TBuildJump jump;
    if (BuildRowJump(*static_cast<TBuildGrid*>(view->model()), row, jump))
        emit OpenSourceLine(jump.File, jump.Line, jump.Mark);
}

void TBuildWindow::SelectBuildNotebookPage(int index) {
    if (index < 0 || index > 3)
        return;
    HeaderBuild->setCurrentIndex(index);
    // The tab bar reports only a real change, so a section that is already current needs this
    // direct call. After a change it is the second call and alters nothing.
    ShowNotebookPage(index);
}

void TBuildWindow::BuildFinished() {
    for (int i = 0; i < 4; ++i)
        HeaderBuild->setTabText(i, BuildHeaderText(i, FMessages));
    if (!GridsMade())
        return;
    // In an empty grid this asks for row -1, which the view ignores.
    for (QTableView* view : {StringGridError, StringGridWarning})
        view->selectRow(view->model()->rowCount() - 1);
    // New rows can make the vertical scroll bar come or go, which changes the room left.
    FitLastColumns();
}

void TBuildWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitLastColumns();
}

// Gives the last column of each grid the room the others leave. With the starting widths of a
// six-column grid, others is 25 + 25 + 25 + 395 + 40 = 510; columns the user has resized count
// with their present width.
void TBuildWindow::FitLastColumns() {
    if (!GridsMade())
        return;
    for (QTableView* view : {StringGridError, StringGridWarning, StringGridMessage}) {
        const int last = view->model()->columnCount() - 1;
        int others = 0;
        for (int c = 0; c < last; ++c)
            others += view->columnWidth(c);
        const int scroll = view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->width() : 0;
        // The notebook's width is used because a page that is not in front may not have been given
        // its current size yet.
        view->setColumnWidth(last, BuildLastColumnWidth(Notebook1->width(), others, scroll));
    }
}

// The range 0 to 0 makes the bar show activity without a percentage. The dialog is a child of
// parent, not of this object.
TBuildProgress::TBuildProgress(TRunControl& control, QWidget* parent)
    : QObject(parent),
      FDialog(new QProgressDialog(QStringLiteral("Building..."), QStringLiteral("Cancel"), 0, 0, parent)),
      FShowTimer(new QTimer(this)) {
    FDialog->setWindowTitle(QStringLiteral("Build"));
    FDialog->setWindowModality(Qt::WindowModal);
    FDialog->setAutoReset(false);
    FDialog->setAutoClose(false);
    FDialog->setMinimumWidth(300);
    FDialog->reset(); // no showing by itself: only while something runs
    connect(FDialog, &QProgressDialog::canceled, &control, &TRunControl::Cancel);
    // A window put up and taken down at once (a compiler that is not there, a quick step) would only
    // flicker, and the window system may still give it the keyboard after it went: a run shows the
    // window only once it has lasted a moment.
    FShowTimer->setSingleShot(true);
    FShowTimer->setInterval(kShowDelayMs);
    connect(FShowTimer, &QTimer::timeout, this, [this] {
        if (!FBusy)
            return;
        FHideWhenExposed = false;
        FDialog->show();
        // The native window exists only once the dialog has been shown, so the filter cannot be
        // installed earlier. Installing it again at a later show does not make it run twice.
        if (QWindow* window = FDialog->windowHandle())
            window->installEventFilter(this);
    });
}

TBuildProgress::~TBuildProgress() = default;

void TBuildProgress::SetBusy(bool busy, bool upload) {
    // Repeated calls with the same state stop here, which keeps each override cursor paired with
    // one restore; an unpaired one would leave the wait cursor on.
    if (busy == FBusy)
        return;
    FBusy = busy;
    if (busy) {
        FDialog->setWindowTitle(upload ? QStringLiteral("Upload") : QStringLiteral("Build"));
        FDialog->setLabelText(upload ? QStringLiteral("Running the pre-upload step...")
                                     : QStringLiteral("Building..."));
        // A dialog still waiting to be taken down after the last run is kept for this one.
        FHideWhenExposed = false;
        if (!FDialog->isVisible())
            FShowTimer->start();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        // A run of 300 ms ends here before the 400 ms are up, and no dialog appears.
        FShowTimer->stop();
        QApplication::restoreOverrideCursor();
        // Visible but not yet exposed means the window is still being put up, so eventFilter hides
        // it later.
        if (FDialog->isVisible() && FDialog->windowHandle() && !FDialog->windowHandle()->isExposed())
            FHideWhenExposed = true;
        else
            Hide();
    }
}

void TBuildProgress::Hide() {
    FHideWhenExposed = false;
    FDialog->hide();
}

bool TBuildProgress::eventFilter(QObject* watched, QEvent* event) {
    // An expose event also comes when a window stops being exposed, hence the check of the state
    // itself.
    if (event->type() == QEvent::Expose && FHideWhenExposed && watched == FDialog->windowHandle() &&
        FDialog->windowHandle()->isExposed())
        // Taken down once the window system has finished putting it up.
        QTimer::singleShot(0, this, [this] {
            // Checked again because a new run may have started since the call was queued, or an
            // earlier queued call may have hidden the dialog already.
            if (FHideWhenExposed && !FBusy)
                Hide();
        });
    return QObject::eventFilter(watched, event);
}
