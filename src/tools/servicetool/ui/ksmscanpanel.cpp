/*
 * Builds a collapsible panel with two tables, the current project's KSM log and the MID list, and
 * keeps their selections in step by module ID. The log model holds no records, just a row count;
 * the cells are read from the project's live log, so Sync has to run after that log grows or is
 * cleared. New records reach the view through a short timer, while clearing the log syncs at once.
 * A selection in one table is carried to the other under the FSyncing flag, which stops the echo.
 * Both tables draw their small markup through one delegate.
 */
#include "tools/servicetool/ui/ksmscanpanel.h"

#include "network/midscanlist.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/servicetool/midscan.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelection>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns the project's live vector, or a static empty one without a project, so callers need no
// null check. Take the reference afresh in each call and do not keep it: the log is cleared and
// the project may change.
const std::vector<TLogKSMData>& KSMLog() {
    static const std::vector<TLogKSMData> none;
    return CurrentProject ? CurrentProject->RAKT.KSM.LogData : none;
}

// A cell of the log or the list in the little markup its texts use: one colour (<FONT color>), bold
// (<B>), the alignment of <P align>, and escaped characters.
struct TCellLook {
    QString Text;
    // Stays invalid when the markup names no colour; paint then falls back to the palette's text
    // colour.
    QColor Color;
    bool Bold = false;
    Qt::Alignment Align = Qt::AlignLeft;
};

// Scans the text once from left to right. A tag sets the look of the whole cell, not just of the
// text after it, and unknown or closing tags are skipped without effect. A right-aligned paragraph
// around a bold 12 therefore gives Text "12", Bold true and AlignRight.
TCellLook CellLook(const QString& html) {
    TCellLook look;
    QString text;
    text.reserve(html.size());
    for (qsizetype i = 0; i < html.size();) {
        if (html[i] == u'<') {
            const qsizetype end = html.indexOf(u'>', i);
            // A tag that is never closed ends the scan; the text from there on is dropped and what
            // was gathered before it is shown.
            if (end < 0)
                break;
            const QStringView tag = QStringView(html).mid(i + 1, end - i - 1);
            if (tag.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0) {
                look.Bold = true;
            } else if (tag.startsWith(QLatin1String("FONT"), Qt::CaseInsensitive)) {
                // Takes the hash sign and the six characters after it, with or without quotes
                // around them. A colour given by name has no hash and leaves Color as it was.
                const qsizetype hash = tag.indexOf(u'#');
                if (hash >= 0)
                    look.Color = QColor(tag.mid(hash, 7).toString());
            } else if (tag.startsWith(QLatin1String("P "), Qt::CaseInsensitive)) {
                if (tag.contains(QLatin1String("right"), Qt::CaseInsensitive))
                    look.Align = Qt::AlignRight;
                else if (tag.contains(QLatin1String("center"), Qt::CaseInsensitive))
                    look.Align = Qt::AlignHCenter;
            }
            i = end + 1;
        } else if (html[i] == u'&') {
            // Without a semicolon further on, the entity is an empty view, matches none of the
            // names and is handled as plain text.
            const qsizetype end = html.indexOf(u';', i);
            const QStringView entity = end > i ? QStringView(html).mid(i + 1, end - i - 1) : QStringView();
            if (entity == QLatin1String("lt"))
                text += u'<';
            else if (entity == QLatin1String("gt"))
                text += u'>';
            else if (entity == QLatin1String("amp"))
                text += u'&';
            else if (entity == QLatin1String("quot"))
                text += u'"';
            else if (entity == QLatin1String("#39"))
                text += u'\'';
            else if (entity == QLatin1String("nbsp"))
                text += u' ';
            else {
                // Only the ampersand is taken over and the scan goes on with the next character,
                // so "R&D" comes out unchanged and a tag after a lone ampersand is still
                // recognized.
                text += u'&';
                ++i;
                continue;
            }
            i = end + 1;
        } else {
            text += html[i++];
        }
    }
    look.Text = text;
    return look;
}

// Paints the cells straight from their markup: a scan delivers hundreds of rows a second, and a text
// document a cell would make each paint cost more than the announcement itself.
class TCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws in two layers: the style paints the background, selection and focus for an item
    // without text, then the stripped text goes on top in the look found in its markup.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const TCellLook look = CellLook(opt.text);
        // Left in place, the style would print the raw markup beneath the text drawn below.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QRect r =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
        // The painter is shared by the cells of the view; without save and restore this cell's
        // font and pen would carry over to the next one.
        painter->save();
        QFont font = opt.font;
        font.setBold(look.Bold);
        painter->setFont(font);
        // On the highlight the text takes the highlight's colour, as in the other logs.
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(selected ? opt.palette.color(QPalette::Active, QPalette::HighlightedText)
                        : look.Color.isValid() ? look.Color
                                               : opt.palette.color(QPalette::Text));
        // The text is shortened with the metrics of the font actually used, since bold text is
        // wider than opt.font would suggest.
        painter->drawText(r, int(look.Align | Qt::AlignVCenter) | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(look.Text, Qt::ElideRight, r.width()));
        painter->restore();
    }
    // Measures the text without its markup; the base class would count the characters of the tags
    // and make columns far too wide.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const TCellLook look = CellLook(opt.text);
        QFont font = opt.font;
        font.setBold(look.Bold);
        return QSize(QFontMetrics(font).horizontalAdvance(look.Text) + 8, opt.fontMetrics.height() + 4);
    }
};

// The setup shared by both tables. The caller still has to set a model, and must do so before it
// uses the selection model or the column widths.
QTableView* LogView(QWidget* parent, const char* name, int helpTopic) {
    auto* v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    // A view does not take ownership of its delegate, so the delegate is given the view as parent.
    v->setItemDelegate(new TCellDelegate(v));
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setWordWrap(false);
    v->setShowGrid(false);
    v->verticalHeader()->hide();
    // Rows of one height keep a long log fast to scroll and to extend.
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setHighlightSections(false);
    // With this policy the view emits customContextMenuRequested instead of opening a menu; the
    // constructor routes that signal to ContextPopup.
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->setProperty("HelpContext", helpTopic);
    return v;
}

QToolButton* ClearButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("Clear Table"));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// Reports the rows announced to the views, not the size of the log, which may already be larger.
// Qt requires the count to change only between the begin and end calls, as Sync does.
int TMIDScanLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRows;
}

int TMIDScanLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : MIDScanLogColumns;
}

QVariant TMIDScanLogModel::data(const QModelIndex& index, int role) const {
    const auto& log = KSMLog();
    // Both limits are needed: FRows is what the view knows, and the log may have become shorter
    // since the last Sync. With FRows at 500 and the log just emptied, every cell is blank until
    // Sync catches up.
    if (!index.isValid() || index.row() >= FRows || size_t(index.row()) >= log.size())
        return {};
    if (role == Qt::UserRole) // the log record of the row
        return index.row();
    if (role != Qt::DisplayRole)
        return {};
    return MIDScanLogText(log[size_t(index.row())], index.column(), SetupIDE.TypeModule);
}

QVariant TMIDScanLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The order is that of the log's columns, and there must be at least MIDScanLogColumns
    // captions, because the check below tests against that constant.
    static const char* const captions[] = {"Line",      "Time",    "\u0394Time", "MID",
                                           "TR Module", "OS Ver.", "OS Build"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < MIDScanLogColumns)
        return QString::fromUtf8(captions[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Compares sizes only. Going from 100 to 130 records inserts rows 100 to 129 and keeps the
// selection; a smaller log resets the model, which drops it; an equal size does nothing. A cleared
// log therefore has to be synced before new records refill it.
void TMIDScanLogModel::Sync() {
    const int n = int(KSMLog().size());
    if (n < FRows) {
        beginResetModel();
        FRows = n;
        endResetModel();
    } else if (n > FRows) {
        // FRows must still hold the old count here and the new one by endInsertRows, or the views
        // lose track of the rows.
        beginInsertRows(QModelIndex(), FRows, n - 1);
        FRows = n;
        endInsertRows();
    }
}

// The module list belongs to the caller and is held by reference, so it must outlive its use here;
// the log model is made here and belongs to its view.
TKSMScanPanel::TKSMScanPanel(TMIDScanList& list, QWidget* parent) : QWidget(parent), FList(list) {
    setObjectName(QStringLiteral("KSMPanelScan"));
    FLogFollow.setSingleShot(true);
    // One update runs 40 ms after the first waiting announcement, so at most about 25 a second
    // however fast they arrive.
    FLogFollow.setInterval(40);
    connect(&FLogFollow, &QTimer::timeout, this, &TKSMScanPanel::FollowLog);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Caption = new QToolButton(this);
    Caption->setObjectName(QStringLiteral("KSMPanelScanCaption"));
    Caption->setText(QStringLiteral("KSM Scanner"));
    Caption->setCheckable(true);
    Caption->setChecked(true);
    Caption->setArrowType(Qt::DownArrow);
    Caption->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(Caption);
    Body = new QWidget(this);
    outer->addWidget(Body);
    // Connected after the caption was checked above, so the initial state does not run
    // SetExpanded.
    connect(Caption, &QToolButton::toggled, this, [this](bool on) { SetExpanded(on); });

    auto* body = new QVBoxLayout(Body);
    body->setContentsMargins(0, 2, 0, 0);
    auto* logGroup = new QGroupBox(QStringLiteral(" Log "), Body);
    logGroup->setObjectName(QStringLiteral("GroupBoxMIDScanLog"));
    auto* logLayout = new QVBoxLayout(logGroup);
    ToolButtonClearLogMID = ClearButton(logGroup, "ToolButtonClearLogMID");
    logLayout->addWidget(ToolButtonClearLogMID, 0, Qt::AlignLeft);
    MIDScanLog = LogView(logGroup, "MIDScanLog", 266);
    LogModel = new TMIDScanLogModel(MIDScanLog);
    MIDScanLog->setModel(LogModel);
    MIDScanLog->setMinimumHeight(160);
    // One width per column, in the order of the model's captions; a further column needs an entry
    // here too.
    const int logWidths[] = {60, 95, 100, 80, 150, 60, 65};
    for (int c = 0; c < MIDScanLogColumns; ++c)
        MIDScanLog->setColumnWidth(c, logWidths[c]);
    logLayout->addWidget(MIDScanLog);
    body->addWidget(logGroup, 3);

    auto* listGroup = new QGroupBox(QStringLiteral(" MID List "), Body);
    listGroup->setObjectName(QStringLiteral("GroupBoxMIDList"));
    auto* listLayout = new QVBoxLayout(listGroup);
    ToolButtonClearMIDlist = ClearButton(listGroup, "ToolButtonClearMIDlist");
    listLayout->addWidget(ToolButtonClearMIDlist, 0, Qt::AlignLeft);
    MIDScanTree = LogView(listGroup, "MIDScanTree", 267);
    // The model comes before the widths: without it the header has no sections to resize.
    MIDScanTree->setModel(&FList);
    MIDScanTree->setMinimumHeight(120);
    MIDScanTree->setColumnWidth(0, 50);
    MIDScanTree->setColumnWidth(1, 70);
    MIDScanTree->setColumnWidth(2, 100);
    MIDScanTree->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    listLayout->addWidget(MIDScanTree);
    body->addWidget(listGroup, 2);

    MIDPopupMenu = new QMenu(this);
    MIDPopupMenu->setObjectName(QStringLiteral("MIDPopupMenu"));
    QAction* clearAll = MIDPopupMenu->addAction(QStringLiteral("Clear All Counts"));
    clearAll->setObjectName(QStringLiteral("ActionPopupClearCountAll"));
    QAction* restoreAll = MIDPopupMenu->addAction(QStringLiteral("Restore All Counts"));
    restoreAll->setObjectName(QStringLiteral("ActionPopupRestoreCountAll"));
    connect(clearAll, &QAction::triggered, this, &TKSMScanPanel::ClearCountAll);
    connect(restoreAll, &QAction::triggered, this, &TKSMScanPanel::RestoreCountAll);
    // aboutToShow comes before the menu appears, so the actions are enabled or greyed by the
    // list's present state.
    connect(MIDPopupMenu, &QMenu::aboutToShow, this, &TKSMScanPanel::MIDPopupMenuPopup);
    connect(MIDScanTree->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                MIDPopupMenu->popup(MIDScanTree->horizontalHeader()->mapToGlobal(pos));
            });

    connect(ToolButtonClearLogMID, &QToolButton::clicked, this, &TKSMScanPanel::ToolButtonClearLogMIDClick);
    connect(ToolButtonClearMIDlist, &QToolButton::clicked, this, &TKSMScanPanel::ToolButtonClearMIDlistClick);
    // setModel creates the selection model, so this connection has to come after it; setting
    // another model later would replace the selection model and lose the connection.
    connect(MIDScanLog->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { MIDScanLogAfterSelectionChange(); });
    // The item last selected is remembered for Connect, however it came to be selected (a click,
    // the keys, or a selection in the log): Connect must reach the module the list shows selected.
    connect(MIDScanTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                MIDScanTreeAfterSelectionChange();
                // This part also runs when the log made the selection, since FSyncing only ends
                // the call above early. A single selected row is remembered as it is; with
                // several, the last of the newly selected ones counts. Adding row 5 to row 2
                // remembers 5, and deselecting everything leaves the remembered row alone.
                const QModelIndexList rows = MIDScanTree->selectionModel()->selectedRows();
                if (rows.size() == 1)
                    FMIDListIndex = rows.first().row();
                else if (!selected.isEmpty())
                    FMIDListIndex = selected.indexes().last().row();
            });
    // After a reset the old row numbers mean nothing, so no module is remembered.
    connect(&FList, &QAbstractItemModel::modelReset, this, [this] { FMIDListIndex = -1; });
    connect(&FList, &QAbstractItemModel::rowsInserted, this, [this] {
        if (FList.TopRow >= 0)
            MIDScanTree->scrollTo(FList.index(FList.TopRow, 0));
    });
    for (QTableView* v : {MIDScanLog, MIDScanTree}) {
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& pos) { ContextPopup(v, pos); });
        // Tooltip events of a header arrive at its viewport, so the filter has to sit there and
        // not on the header itself.
        v->horizontalHeader()->viewport()->installEventFilter(this);
    }
}

// The section is a logical index and is -1 when the mouse is beyond the last column, which gives
// an empty hint like the other columns do.
QString TKSMScanPanel::HeaderHint(const QTableView* view, int section) const {
    // The first section of each view counts its rows.
    if (section != 0 || !view->model())
        return QString();
    return QStringLiteral("Lines: %1").arg(view->model()->rowCount());
}

bool TKSMScanPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        for (QTableView* v : {MIDScanLog, MIDScanTree}) {
            if (watched != v->horizontalHeader()->viewport())
                continue;
            auto* help = static_cast<QHelpEvent*>(event);
            const QString hint = HeaderHint(v, v->horizontalHeader()->logicalIndexAt(help->pos()));
            // Hides the row count of the first column when the mouse has moved on to another one.
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, v->horizontalHeader());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A child of a hidden panel is never visible, so while the panel itself is hidden the caption's
// check state answers instead.
bool TKSMScanPanel::Expanded() const {
    return Body->isVisible() || (!isVisible() && Caption->isChecked());
}

// Called both by the caption's toggled signal and directly. In the direct case the caption is
// adjusted with its signals blocked, so that the method does not call itself again.
void TKSMScanPanel::SetExpanded(bool expanded) {
    Body->setVisible(expanded);
    Caption->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (Caption->isChecked() != expanded) {
        const QSignalBlocker block(Caption);
        Caption->setChecked(expanded);
    }
}

// The position is relative to the view's viewport, as Qt delivers it for scroll areas, so the
// handler must map it from there.
void TKSMScanPanel::ContextPopup(QAbstractItemView* view, const QPoint& pos) {
    // No menu on an empty view (the header has its own).
    if (!view->model() || view->model()->rowCount() == 0)
        return;
    if (OnLogPopup)
        OnLogPopup(view, pos);
}

// A running timer is not restarted: in a steady stream, restarting it with every announcement
// would put the update off for as long as the stream lasts.
void TKSMScanPanel::LogRowAdded() {
    // The rows heard meanwhile join the view together, a few times a second: one scroll and one
    // paint for many announcements.
    if (!FLogFollow.isActive())
        FLogFollow.start();
}

// Sync first, because scrollToBottom can only reach rows the model has already announced.
void TKSMScanPanel::FollowLog() {
    LogModel->Sync();
    MIDScanLog->scrollToBottom();
}

// Stops the waiting update, empties the records together with their time counter, lets the view
// drop its rows and only then tells the module list. The modules' list itself is not emptied here.
void TKSMScanPanel::ToolButtonClearLogMIDClick() {
    FLogFollow.stop();
    if (CurrentProject) {
        TKSM& k = CurrentProject->RAKT.KSM;
        k.TimeCount = 0;
        k.LogData.clear();
    }
    LogModel->Sync();
    FList.LogCleared();
}

void TKSMScanPanel::ToolButtonClearMIDlistClick() {
    FList.Clear();
    FMIDListIndex = -1;
}

QList<int> TKSMScanPanel::SelectedListRows() const {
    QList<int> rows;
    for (const QModelIndex& i : MIDScanTree->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model gives the rows in the order they were selected; selecting row 7 and then
    // row 2 must still yield 2, 7.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Works on the selected rows, and only while the list table has the keyboard focus; otherwise the
// call has no effect.
void TKSMScanPanel::ActionPopupClearCountExecute() {
    if (!MIDScanTree->hasFocus())
        return;
    FList.ClearCounts(SelectedListRows(), !KSMLog().empty());
}

void TKSMScanPanel::ActionPopupRestoreCountExecute() {
    if (!MIDScanTree->hasFocus())
        return;
    FList.RestoreCounts(SelectedListRows(), FList.LogCounts, KSMLog());
}

// Reached from the header's menu, so unlike the variant for selected rows it does not ask for the
// focus, which a click on the header need not give to the table.
void TKSMScanPanel::ClearCountAll() {
    FList.ClearCounts(FList.AllRows(), !KSMLog().empty());
}

void TKSMScanPanel::RestoreCountAll() {
    FList.RestoreCounts(FList.AllRows(), FList.LogCounts, KSMLog());
}

void TKSMScanPanel::MIDPopupMenuPopup() {
    for (QAction* a : MIDPopupMenu->actions())
        a->setEnabled(FList.Count() > 0);
}

QStringList TKSMScanPanel::SelectedMIDs() const {
    QStringList mids;
    for (const int r : SelectedListRows())
        mids << FList.MID(r);
    return mids;
}

// Ignores a row outside the list. Otherwise it selects just that row, and the selection handler
// then marks its log records and remembers it for Connect.
void TKSMScanPanel::SelectListRow(int row) {
    if (row < 0 || row >= FList.Count())
        return;
    MIDScanTree->selectionModel()->setCurrentIndex(FList.index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                            QItemSelectionModel::Rows);
}

// Carries the log's selection to the list. The set merges repeats, so ten selected records of one
// module mark a single list row. An empty log selection leaves the list's selection as it is.
void TKSMScanPanel::MIDScanLogAfterSelectionChange() {
    if (FSyncing)
        return;
    const QModelIndexList rows = MIDScanLog->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const auto& log = KSMLog();
    QSet<int> found;
    for (const QModelIndex& i : rows) {
        // The view can still show rows of a log that has become shorter since the last Sync.
        if (size_t(i.row()) >= log.size())
            continue;
        // Negative when the list has no such module, for instance after the list was cleared and
        // the log kept.
        const int r = FList.IndexOf(log[size_t(i.row())].ModuleInfo.ID);
        if (r >= 0)
            found.insert(r);
    }
    // The last of the items found in list order goes to the top.
    const int last = found.isEmpty() ? -1 : *std::max_element(found.begin(), found.end());
    // Selecting below calls the list's handler at once; without the flag it would widen the user's
    // log selection to every record of the found modules.
    FSyncing = true;
    QItemSelection selection;
    for (const int r : found)
        selection.select(FList.index(r, 0), FList.index(r, FList.columnCount() - 1));
    // When no module was found the selection is empty, and ClearAndSelect then clears the list's
    // selection.
    MIDScanTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (last >= 0)
        MIDScanTree->scrollTo(FList.index(last, 0), QAbstractItemView::PositionAtTop);
    FSyncing = false;
}

// The opposite direction: every shown log record whose module is selected in the list gets
// selected, and the view scrolls to the last of them.
void TKSMScanPanel::MIDScanTreeAfterSelectionChange() {
    if (FSyncing)
        return;
    const QStringList mids = SelectedMIDs();
    if (mids.isEmpty())
        return;
    const QSet<QString> wanted(mids.begin(), mids.end());
    const auto& log = KSMLog();
    // Records that arrived after the last Sync have no row yet, so the loop is bounded by the
    // model's count as well as by the log's size.
    const int shown = LogModel->rowCount();
    const int columns = LogModel->columnCount() - 1;
    // Runs of neighbouring rows become one range: a long log selects quickly.
    QItemSelection selection;
    int last = -1;
    for (int r = 0; r < shown && size_t(r) < log.size(); ++r) {
        if (!wanted.contains(log[size_t(r)].ModuleInfo.ID))
            continue;
        // Extends the run as long as the next record also belongs to a wanted module. Matches in
        // rows 3, 4, 5 and 9 give the ranges 3 to 5 and 9 to 9, and last ends as 9.
        int end = r;
        while (end + 1 < shown && size_t(end + 1) < log.size() &&
               wanted.contains(log[size_t(end + 1)].ModuleInfo.ID))
            ++end;
        selection.select(LogModel->index(r, 0), LogModel->index(end, columns));
        last = end;
        // Continues behind the run; the loop's increment then steps to the first row after it.
        r = end;
    }
    FSyncing = true;
    MIDScanLog->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (last >= 0)
        MIDScanLog->scrollTo(LogModel->index(last, 0), QAbstractItemView::PositionAtTop);
    FSyncing = false;
}
