/*
 * Runs the gateway tool's dialog: the elements described in the session's model become tab pages
 * of Qt controls, next to fixed pages for the record log and the modem dialogue. Widgets are
 * registered under integer tags, and that tag is the common key between a control, its model
 * element and the session. An edit travels from a control's signal to the TGWSession, which reads,
 * sets, enables or warns at controls through this class's tag methods. Long commands run on the
 * window's own thread and let events through, so busy counting, the FReady state and the deferred
 * close in done() must stay in step. SetGateway has to fix the device type before BuildPages,
 * since the type decides which controls and tabs apply.
 */
#include "tools/gwtool/ui/formgwtool.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/messagesink.h"
#include "common/ui/balloonhint.h"
#include "common/ui/forminfo.h"
#include "common/ui/mainwindowowner.h"
#include "common/ui/windowfocus.h"
#include "logs/logfile.h"
#include "tools/gwtool/gwlog.h"
#include "tools/gwtool/ui/formlogin.h"
#include "tools/gwtool/ui/formwirelessnet.h"
#include "tools/gwtool/ui/gwcontrols.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <algorithm>

#include <numeric>
#include <utility>

using enum TGWElementKind;

// Set by the constructor to the newest window; the destructor clears it if it still points at the
// window being destroyed, so a later window's pointer survives the end of an earlier one.
TFormGWTool* FormGWTool = nullptr;

namespace {

// Name of the dynamic property that carries a widget's number. Pages, controls and the log's
// format buttons share it, and TagOf reads it back.
const char* const kTag = "Tag";
const QColor kCaptionBlue(0x29, 0x39, 0x55);
const QColor kBackground(0xBC, 0xC7, 0xD8);
const QColor kLink(0x00, 0x69, 0xD2);
const QColor kWarningRed(0xC1, 0x28, 0x20);
const QColor kHeadingText(0x42, 0x5C, 0x88);

// 998 and 999 are put on the two fixed pages by BuildFixedPages. 900 has to arrive as a group ID
// from the description, as do 901 to 920, the configuration pages ConfigPagerChange knows.
constexpr int kPageTagInfo = 900;
constexpr int kPageTagGSMLog = 998;
constexpr int kPageTagLog = 999;
// ShowOnline compares with "greater than" before it adds a line, so the list settles at 10001:
// with 10001 lines in it, one is taken from the top and one is added at the end.
constexpr int kMaxGSMLines = 10000;

// A widget without the property gives 0, so 0 means "no tag" to the callers and must not be used
// as a real one.
int TagOf(const QObject* o) {
    const QVariant v = o->property(kTag);
    return v.isValid() ? v.toInt() : 0;
}

QFont Tahoma(int size, bool bold = false, bool underline = false) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(size);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

// Changes the WindowText role in the widget's own palette and leaves its other colours alone;
// labels draw their text with that role.
void Colour(QWidget* w, const QColor& text) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
}

// Windows colour values of the status panel (blue-green-red order) by the status's colour code.
QColor StatusColor(int code, bool& known) {
    // For a code outside the table, such as 3, known becomes false and the returned colour is
    // invalid. Callers must test known first; they then keep the colour shown before.
    known = true;
    uint32_t v = 0;
    switch (code) {
    case 0:
        v = 9336829;
        break;
    case 1:
        v = 9233151;
        break;
    case 2:
        v = 10213258;
        break;
    case 4:
        v = 15260885;
        break;
    default:
        known = false;
        return QColor();
    }
    // The lowest byte is red. For code 0, 9336829 is 142 * 65536 + 119 * 256 + 253, which gives
    // red 253, green 119 and blue 142.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

// The log list's rows: the records of the kinds the filter shows, in download order until a header
// click sorts them by time, kind or stored length. The filter leaves its rows out of the model: a
// view that hid them one by one took longer than a frame for a full log.
class TGWLogModel : public QAbstractTableModel {
public:
    // The model keeps record numbers, not copies of records: texts are made from the session's
    // LogRecords when the view asks. Code that changes those records must therefore follow up with
    // Reset, or rows and records no longer match.
    explicit TGWLogModel(TGWSession& session, QObject* parent)
        : QAbstractTableModel(parent), FSession(session) {}
    // The list is flat, so a valid parent (a row asked for its children) has none. Without this a
    // tree view would take the rows to be nested in each other without end.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FOrder.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 5; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const char* const titles[] = {"", "Date Time", "Rx/Tx", "Length", "Data"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return QString::fromLatin1(titles[section]);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // An invalid index has row -1, for which Record returns -1, so the lookup is harmless
        // before the validity test below it. The UserRole answer is given for whichever column is
        // asked.
        const int record = Record(index.row());
        if (!index.isValid() || record < 0)
            return {};
        const TLogData& r = FSession.LogRecords[size_t(record)];
        if (role == Qt::UserRole)
            return record; // the row's tag
        // Despite its name, EventIcon returns a colour, and that colour is the decoration of the
        // first column.
        if (role == Qt::DecorationRole && index.column() == 0)
            return EventIcon(GWLogImageIndex(r, FSession.Model));
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 1:
            return GWLogTimeText(r.Time);
        case 2:
            return GWLogKindText(r);
        case 3:
            return GWLogLengthText(r);
        case 4:
            // The format is read from the session at each call, so switching between Hex, DEC and
            // ASCII needs no new rows, just the Redraw that makes the view ask again.
            return GWLogDataText(r, FSession.LogFormat, FSession.Model);
        default:
            return {};
        }
    }
    // The records anew (none sorted yet), shown by the kinds the filter holds.
    void Reset(int records) {
        // FSortColumn goes back to -1, which makes Arranged return download order, while the
        // filter flags stay. Reset(0) empties the list without touching the session's records, and
        // a later filter change keeps it empty because Arranged counts to FRecords. Unlike
        // Rearrange, a model reset drops the selection and the current row.
        FRecords = records;
        FSortColumn = -1;
        beginResetModel();
        FOrder = Arranged();
        endResetModel();
    }
    // Which kinds show; the current row stays on its record where the record still shows.
    void SetFilter(bool rx, bool tx, bool events) {
        // With unchanged flags nothing is rebuilt and no layout signal goes out, so a repeated
        // ApplyLogFilter costs the view nothing.
        if (rx == FRx && tx == FTx && events == FEvents)
            return;
        FRx = rx;
        FTx = tx;
        FEvents = events;
        Rearrange();
    }
    // The record a row shows; -1 for none.
    int Record(int row) const {
        // The second test covers a session whose records have become fewer since the last Reset:
        // such a row reads as -1, and data() shows it blank instead of reading past the end.
        if (row < 0 || size_t(row) >= FOrder.size() ||
            size_t(FOrder[size_t(row)]) >= FSession.LogRecords.size())
            return -1;
        return FOrder[size_t(row)];
    }
    // Records of equal keys stand in download order.
    void sort(int column, Qt::SortOrder order) override {
        // The icon column 0 and the data column 4 have no sort key. A header click on them leaves
        // the rows and the remembered sort as they were.
        if (column < 1 || column > 3)
            return;
        FSortColumn = column;
        FSortOrder = order;
        Rearrange();
    }
    void Redraw() {
        // An empty model has no valid index for its first row, so no range could be announced; the
        // test keeps the signal from carrying invalid indexes.
        if (!FOrder.empty())
            emit dataChanged(index(0, 0), index(int(FOrder.size()) - 1, 4));
    }
    static QColor EventIcon(int code) {
        static const QColor colours[] = {QColor(0xAC, 0xAC, 0xAC), QColor(0x38, 0xA7, 0xA7),
                                         QColor(0xCA, 0x02, 0x11), QColor(0xC5, 0x95, 0x0A),
                                         QColor(0x95, 0x6F, 0xE0)};
        // A code outside 0 to 4 takes the colour at position 2: code 7, for example, looks the
        // same as code 2.
        return colours[code >= 0 && code < 5 ? code : 2];
    }

private:
    bool Shown(int record) const {
        // A record number past the session's list counts as hidden. Arranged relies on this,
        // because its sort key indexes LogRecords without a test of its own.
        if (size_t(record) >= FSession.LogRecords.size())
            return false;
        const int kind = FSession.LogRecords[size_t(record)].Kind;
        return (kind == TLogData::kRx && FRx) || (kind == TLogData::kTx && FTx) ||
               (kind == TLogData::kEvent && FEvents);
    }
    // Collects the shown records in ascending number, which is download order, and sorts them
    // afterwards if a column is chosen. Filter and sort are worked out afresh from the records
    // here, so the result does not depend on the previous order of the rows.
    std::vector<int> Arranged() const {
        std::vector<int> order;
        order.reserve(size_t(FRecords));
        for (int record = 0; record < FRecords; ++record)
            if (Shown(record))
                order.push_back(record);
        if (FSortColumn < 1)
            return order;
        // One key type serves the three columns: time, kind and stored length are compared as
        // doubles. The length compared is StoredLength, while the column's text comes from
        // GWLogLengthText.
        auto key = [this](int record) -> double {
            const TLogData& r = FSession.LogRecords[size_t(record)];
            switch (FSortColumn) {
            case 1:
                return r.Time;
            case 2:
                return r.Kind;
            default:
                return r.StoredLength;
            }
        };
        // Descending order swaps the comparison instead of reversing the result, which is what
        // keeps equal keys in download order. With stored lengths 5, 9, 5 for records 0, 1, 2,
        // ascending gives 0, 2, 1 and descending gives 1, 0, 2.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return FSortOrder == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
        });
        return order;
    }
    // A new order of the rows: the selection and the current row stay on their records; a record
    // the filter now leaves out leaves the selection.
    void Rearrange() {
        // This signal must come before the persistent indexes are read: the selection model turns
        // its selection into persistent indexes when it hears it, and a list fetched earlier would
        // miss them. FOrder may change only after the old rows have been translated to records.
        emit layoutAboutToBeChanged();
        const std::vector<int> before = FOrder;
        const QModelIndexList from = persistentIndexList();
        std::vector<int> records;
        records.reserve(size_t(from.size()));
        for (const QModelIndex& i : from)
            records.push_back(i.row() >= 0 && size_t(i.row()) < before.size() ? before[size_t(i.row())] : -1);
        FOrder = Arranged();
        // The inverse of FOrder, so each kept index finds its new row without a search. With five
        // records and FOrder {4, 1} it holds {-1, 1, -1, -1, 0}: record 4 is in row 0, and records
        // 0, 2 and 3 are filtered out.
        std::vector<int> rowOf(size_t(std::max(FRecords, 0)), -1);
        for (size_t row = 0; row < FOrder.size(); ++row)
            rowOf[size_t(FOrder[row])] = int(row);
        QModelIndexList to;
        for (int i = 0; i < from.size(); ++i) {
            const int record = records[size_t(i)];
            const int row = record >= 0 && record < FRecords ? rowOf[size_t(record)] : -1;
            // An invalid target index tells Qt that the old one no longer exists, and so a
            // filtered record drops out of the selection. The column is kept, since the selection
            // covers cells and not just rows.
            to << (row >= 0 ? index(row, from[i].column()) : QModelIndex());
        }
        // The indexes have to be moved before layoutChanged, because the view and the selection
        // model read their persistent indexes again on that signal.
        changePersistentIndexList(from, to);
        emit layoutChanged();
    }

    TGWSession& FSession;
    int FRecords = 0;
    std::vector<int> FOrder; // record index by row
    // Start values that let the three kinds through. FillLogList replaces them with the check
    // boxes' states by way of ApplyLogFilter.
    bool FRx = true, FTx = true, FEvents = true;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

// The port is kept as a reference and must outlive the window, as the destructor still calls it.
// The progress host and the login form are kept as plain pointers that may be null; the methods
// using them test for that.
TFormGWTool::TFormGWTool(TGWPort& port, TGatewayHost* progress, TFormLogin* login,
                         const QString& configFolder, QWidget* parent)
    : QDialog(parent ? parent : MainWindowOwner()), FPort(port), FProgress(progress), FLogin(login) {
    FormGWTool = this;
    setObjectName(QStringLiteral("FormGWTool"));
    // The session has to exist before BuildFixedPages, which binds the log model to it. The window
    // passes itself as the session's way back to the controls, though none of them is built yet at
    // this point.
    FSession = std::make_unique<TGWSession>(port, *this, configFolder);
    // The transfers show their waits here and let the window's events (Alt+X) through.
    port.SetTransferHost(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(700, 600);
    Balloon = new TBalloonHint(this);
    // The program-wide break key (Alt+X): the main window's own is out of reach under this modal
    // window, and the log download arms it.
    auto* breakAction = new QAction(this);
    breakAction->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    connect(breakAction, &QAction::triggered, this, [this] { FPort.Break(); });
    addAction(breakAction);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 4, 6, 6);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("AdvToolBar1"));
    auto tool = [bar, this](QToolButton*& b, const char* name, const QString& hint,
                            QStyle::StandardPixmap icon) {
        b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        bar->addWidget(b);
    };
    tool(ToolButtonSave, "ToolButtonSave", QStringLiteral("Save current Configuration"),
         QStyle::SP_DialogSaveButton);
    tool(ToolButtonSaveAs, "ToolButtonSaveAs", QStringLiteral("Save current Configuration as"),
         QStyle::SP_DriveFDIcon);
    tool(ToolButtonOpen, "ToolButtonOpen", QStringLiteral("Open Configuration"), QStyle::SP_DialogOpenButton);
    tool(ToolButtonDiscard, "ToolButtonDiscard", QStringLiteral("Discard changes"),
         QStyle::SP_DialogResetButton);
    bar->addSeparator();
    tool(ToolButtonClear, "ToolButtonClear", QStringLiteral("Clear log"), QStyle::SP_DialogDiscardButton);
    tool(ToolButtonExport, "ToolButtonExport", QStringLiteral("Export log"),
         QStyle::SP_FileDialogDetailedView);
    bar->addSeparator();
    tool(AdvToolBarButton1, "AdvToolBarButton1", QStringLiteral("What is this"),
         QStyle::SP_TitleBarContextHelpButton);
    bar->addSeparator();
    LabelFile = new QLabel(QStringLiteral("File:"), bar);
    LabelFile->setObjectName(QStringLiteral("LabelFile"));
    CnfgFileName = new QLabel(QStringLiteral("none"), bar);
    CnfgFileName->setObjectName(QStringLiteral("CnfgFileName"));
    CnfgFileName->setMinimumWidth(260);
    CnfgFileName->setFont(Tahoma(9, true));
    bar->addWidget(LabelFile);
    bar->addWidget(CnfgFileName);
    root->addWidget(bar);
    // Both stay off until ModifiedChanged finds changes in the session; saving further needs a
    // file name other than "none".
    ToolButtonSave->setEnabled(false);
    ToolButtonDiscard->setEnabled(false);

    ConfigPager = new QTabWidget(this);
    ConfigPager->setObjectName(QStringLiteral("ConfigPager"));
    root->addWidget(ConfigPager, 1);
    BuildFixedPages();
    root->addWidget(BuildButtons());

    TimerUpdate = new QTimer(this);
    TimerUpdate->setInterval(100);
    connect(TimerUpdate, &QTimer::timeout, this, &TFormGWTool::TimerUpdateTimer);
    // Connected after the pages and buttons are built: adding the first tab already emits
    // currentChanged, and ConfigPagerChange shows and moves buttons that BuildButtons creates
    // later than the tabs.
    connect(ConfigPager, &QTabWidget::currentChanged, this, &TFormGWTool::ConfigPagerChange);
    connect(ToolButtonSave, &QToolButton::clicked, this, &TFormGWTool::ToolButtonSaveClick);
    connect(ToolButtonSaveAs, &QToolButton::clicked, this, &TFormGWTool::ToolButtonSaveAsClick);
    connect(ToolButtonOpen, &QToolButton::clicked, this, &TFormGWTool::ToolButtonOpenClick);
    connect(ToolButtonDiscard, &QToolButton::clicked, this, &TFormGWTool::ToolButtonDiscardClick);
    connect(ToolButtonClear, &QToolButton::clicked, this, &TFormGWTool::ToolButtonClearClick);
    connect(ToolButtonExport, &QToolButton::clicked, this, &TFormGWTool::ToolButtonExportClick);
    // "What is this": the next click opens the help topic of the control clicked.
    connect(AdvToolBarButton1, &QToolButton::clicked, this, [] { QWhatsThis::enterWhatsThisMode(); });
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, [this] {
        if (OnCopy)
            OnCopy();
    });
}

TFormGWTool::~TFormGWTool() {
    // The port outlives the window, so it must let go of the transfer host before the window's
    // parts are gone; otherwise a later transfer would report to a destroyed object.
    FPort.SetTransferHost(nullptr);
    delete FWait;
    if (FormGWTool == this)
        FormGWTool = nullptr;
}

QString TFormGWTool::ModelName() const {
    return DeviceTypeToStr(uint8_t(FSession->GWType));
}

// Call this before BuildPages. The type stored here is what later decides the GSM Log tab, the
// meaning of control states in GetControlState, the caption moved into a frame and the typed
// characters that are refused. The Sleep button is shown for GSM types alone, and
// ConfigPagerChange moves it but leaves its visibility to this method.
void TFormGWTool::SetGateway(int32_t id, int type, const QString& user, const QString& password) {
    FSession->GatewayID = id;
    FSession->GWType = type;
    FSession->SetLogin(user, password);
    ButtonSleep->setVisible(IsGSMType(type));
    setWindowTitle(ModelName() + QStringLiteral(" Tool"));
}

bool TFormGWTool::LoadFromGW() {
    const bool ok = FSession->LoadFromGW();
    // The button row is brought into line by hand, because currentChanged comes when the page
    // index changes and a load can end on the page that was already current.
    if (ok)
        ConfigPagerChange();
    return ok;
}

// ---- Fixed pages and buttons

void TFormGWTool::BuildFixedPages() {
    // "Log": filters, data format and the virtual list of records.
    AdvPageLog = new QWidget;
    // Created without a parent; the tab widget takes ownership when the page is added at the end
    // of this method.
    AdvPageLog->setObjectName(QStringLiteral("AdvPageLog"));
    AdvPageLog->setProperty(kTag, kPageTagLog);
    auto* v = new QVBoxLayout(AdvPageLog);
    auto* row = new QHBoxLayout;
    CheckLogLastRec = new QCheckBox(QStringLiteral("Last Record "));
    CheckLogLastRec->setObjectName(QStringLiteral("CheckLogLastRec"));
    CheckLogLastRec->setChecked(true);
    CheckLogLastRec->setToolTip(QStringLiteral("Show always last item"));
    LogInCheckBox = new QCheckBox(QStringLiteral("ORVA Rx"));
    LogInCheckBox->setObjectName(QStringLiteral("LogInCheckBox"));
    LogOutCheckBox = new QCheckBox(QStringLiteral("ORVA Tx"));
    LogOutCheckBox->setObjectName(QStringLiteral("LogOutCheckBox"));
    LogSysCheckBox = new QCheckBox(QStringLiteral("System"));
    LogSysCheckBox->setObjectName(QStringLiteral("LogSysCheckBox"));
    LogSysCheckBox->setChecked(true);
    RadioButtonHex = new QRadioButton(QStringLiteral("Hex"));
    RadioButtonHex->setObjectName(QStringLiteral("RadioButtonHex"));
    // The format buttons carry 100000 to 100002 so that their number modulo 4 is the session's
    // LogFormat: 100000 gives 0 for Hex, 100001 gives 1 for DEC and 100002 gives 2 for ASCII. A
    // new base number would have to stay a multiple of 4.
    RadioButtonHex->setProperty(kTag, 100000);
    RadioButtonDEC = new QRadioButton(QStringLiteral("DEC"));
    RadioButtonDEC->setObjectName(QStringLiteral("RadioButtonDEC"));
    RadioButtonDEC->setProperty(kTag, 100001);
    RadioButtonASCII = new QRadioButton(QStringLiteral("ASCII"));
    RadioButtonASCII->setObjectName(QStringLiteral("RadioButtonASCII"));
    RadioButtonASCII->setProperty(kTag, 100002);
    RadioButtonASCII->setChecked(true);
    auto* filters = new QGroupBox(QStringLiteral("View"));
    auto* fl = new QHBoxLayout(filters);
    for (QCheckBox* c : {LogInCheckBox, LogOutCheckBox, LogSysCheckBox}) {
        fl->addWidget(c);
        // The clicked signal follows the user and not setChecked, so setting a box from code does
        // not filter the list; ApplyLogFilter must then be called as well.
        connect(c, &QCheckBox::clicked, this, &TFormGWTool::LogCheckBoxClick);
    }
    auto* format = new QGroupBox(QStringLiteral("Data"));
    auto* rl = new QHBoxLayout(format);
    for (QRadioButton* r : {RadioButtonHex, RadioButtonDEC, RadioButtonASCII}) {
        rl->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, r] { RadioButtonFormatClick(TagOf(r)); });
    }
    row->addWidget(filters);
    row->addWidget(format);
    row->addStretch();
    row->addWidget(CheckLogLastRec);
    v->addLayout(row);
    LogList = new QTreeView;
    LogList->setObjectName(QStringLiteral("LogList"));
    LogList->setRootIsDecorated(false);
    LogList->setUniformRowHeights(true);
    LogList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LogList->setItemDelegate(new TGWHtmlDelegate(LogList));
    FLogModel = new TGWLogModel(*FSession, this);
    LogList->setModel(FLogModel);
    LogList->header()->resizeSection(0, 24);
    LogList->header()->resizeSection(1, 130);
    LogList->header()->resizeSection(2, 50);
    LogList->header()->resizeSection(3, 60);
    LogList->header()->setStretchLastSection(true);
    // Sorting is still off here, so this just marks the column. When FillLogList enables sorting
    // for the first time, Qt sorts by the marked one, which makes ascending time the order of the
    // first list.
    LogList->header()->setSortIndicator(1, Qt::AscendingOrder);
    // sliderMoved comes while the thumb is dragged, not when the list is scrolled by wheel, key or
    // code, so the time hint stays away from the automatic scroll to the last record.
    connect(LogList->verticalScrollBar(), &QScrollBar::sliderMoved, this,
            [this] { LogListVertScrollHintNeeded(); });
    v->addWidget(LogList, 1);
    connect(CheckLogLastRec, &QCheckBox::clicked, this, &TFormGWTool::CheckLogLastRecClick);

    // "GSM Log": the modem dialogue of the online polling.
    AdvPageATlog = new QWidget;
    AdvPageATlog->setObjectName(QStringLiteral("AdvPageATlog"));
    AdvPageATlog->setProperty(kTag, kPageTagGSMLog);
    auto* g = new QVBoxLayout(AdvPageATlog);
    auto* top = new QHBoxLayout;
    PanelStatusGW = new QWidget;
    PanelStatusGW->setObjectName(QStringLiteral("PanelStatusGW"));
    // Without the automatic fill the panel would not paint its Window brush, and the status
    // gradient that ShowOnline puts there would stay invisible.
    PanelStatusGW->setAutoFillBackground(true);
    auto* pl = new QHBoxLayout(PanelStatusGW);
    pl->setContentsMargins(8, 2, 8, 2);
    LabelGWStatus = new QLabel(QStringLiteral("N/A"));
    LabelGWStatus->setObjectName(QStringLiteral("LabelGWStatus"));
    LabelGWStatus->setFont(Tahoma(10, true));
    pl->addWidget(LabelGWStatus);
    CheckLogGSMLastRec = new QCheckBox(QStringLiteral("Last Record "));
    CheckLogGSMLastRec->setObjectName(QStringLiteral("CheckLogGSMLastRec"));
    CheckLogGSMLastRec->setChecked(true);
    CheckLogGSMLastRec->setToolTip(QStringLiteral("Show always last item"));
    top->addWidget(PanelStatusGW, 1);
    top->addWidget(CheckLogGSMLastRec);
    g->addLayout(top);
    LogGSMList = new QListWidget;
    LogGSMList->setObjectName(QStringLiteral("LogGSMList"));
    LogGSMList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LogGSMList->setItemDelegate(new TGWHtmlDelegate(LogGSMList));
    LogGSMList->setUniformItemSizes(true);
    g->addWidget(LogGSMList, 1);
    connect(CheckLogGSMLastRec, &QCheckBox::clicked, this, &TFormGWTool::CheckLogGSMLastRecClick);
    ConfigPager->addTab(AdvPageLog, QStringLiteral("Log"));
    ConfigPager->addTab(AdvPageATlog, QStringLiteral("GSM Log"));
}

// The buttons stand at fixed places, and two pairs share one: Copy ID and Erase Log at 20, Update
// and Sleep at 115. ConfigPagerChange keeps them apart by hiding one or moving Sleep. A new or
// wider button has to be checked against the layout of each kind of page there.
QWidget* TFormGWTool::BuildButtons() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelButtons"));
    panel->setFixedHeight(40);
    auto make = [panel](QPushButton*& b, const char* name, const QString& caption, int left) {
        b = new QPushButton(caption, panel);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 6, 90, 28);
        // In a dialog an auto-default button is pressed by Enter. Switched off, Enter in an input
        // field does not start a gateway command.
        b->setAutoDefault(false);
    };
    make(ButtonCopy, "ButtonCopy", QStringLiteral("Copy ID"), 20);
    make(ButtonClearLog, "ButtonClearLog", QStringLiteral("Erase Log"), 20);
    make(ButtonUpdate, "ButtonUpdate", QStringLiteral("Update"), 115);
    make(ButtonSleep, "ButtonSleep", QStringLiteral("Sleep"), 115);
    make(ButtonRestart, "ButtonRestart", QStringLiteral("Restart"), 210);
    make(ButtonDefault, "ButtonDefault", QStringLiteral("Default"), 305);
    make(ButtonDownload, "ButtonDownload", QStringLiteral("Download"), 400);
    make(ButtonUpload, "ButtonUpload", QStringLiteral("Upload"), 495);
    make(ButtonClose, "ButtonClose", QStringLiteral("Close"), 598);
    ButtonDefault->setToolTip(QStringLiteral("Set default GW configuration"));
    ButtonClearLog->setToolTip(QStringLiteral("Erase all records in GW and clear window."));
    connect(ButtonDownload, &QPushButton::clicked, this, &TFormGWTool::ButtonDownloadClick);
    connect(ButtonUpload, &QPushButton::clicked, this, &TFormGWTool::ButtonUploadClick);
    connect(ButtonDefault, &QPushButton::clicked, this, &TFormGWTool::ButtonDefaultClick);
    connect(ButtonRestart, &QPushButton::clicked, this, &TFormGWTool::ButtonRestartClick);
    connect(ButtonSleep, &QPushButton::clicked, this, &TFormGWTool::ButtonSleepClick);
    connect(ButtonUpdate, &QPushButton::clicked, this, &TFormGWTool::ButtonUpdateClick);
    connect(ButtonClearLog, &QPushButton::clicked, this, &TFormGWTool::ButtonClearLogClick);
    connect(ButtonCopy, &QPushButton::clicked, this, &TFormGWTool::ButtonCopyClick);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { reject(); });
    return panel;
}

// The first widget registered under a tag stays the one FindControl returns. A later widget with
// the same number still gets the property, so TagOf works on it, but it cannot be reached by
// number.
void TFormGWTool::Register(QWidget* w, int tag) {
    w->setProperty(kTag, tag);
    if (!FTags.contains(tag))
        FTags.insert(tag, w);
}

QWidget* TFormGWTool::FindControl(int tag) const {
    return FTags.value(tag, nullptr);
}

// Bit-list boxes are looked up by the Address in their object name, not by element ID, because a
// bit names its list by that number in BitList. The search covers the pages built so far and gives
// null when the box is not among them.
QWidget* TFormGWTool::FindGroupBox(int number) const {
    return ConfigPager->findChild<QWidget*>(QStringLiteral("AdvGroupBox") + QString::number(number));
}

// ---- Pages from the description

QWidget* TFormGWTool::Labelled(QWidget* page, const TElementGWCnfg& e, int g, QWidget* control, int width) {
    // Places the caption at the element's Left and the control behind it. The caption is as wide
    // as its text plus 10 pixels: with Left 10, a text of 60 pixels and Space 5, the control
    // starts at 10 + 70 + 5 = 85. An element without a name has no caption, and its control starts
    // at Left + Space.
    int offset = 0;
    if (!e.Name.isEmpty()) {
        auto* label = new QLabel(e.Name + QLatin1Char(':'), page);
        label->setObjectName(QStringLiteral("Label%1%2").arg(g).arg(e.ID));
        label->setFont(Tahoma(10));
        label->setToolTip(e.Hint);
        label->setEnabled(!e.ReadOnly);
        label->setGeometry(e.Left, e.Top + 4, e.Width, e.Height);
        // The caption is registered apart from its control under a shifted number, so it can be
        // found, enabled or hidden without touching the control.
        Register(label, e.ID + kCaptionIDOffset);
        // Measured after setFont and after the colon was added; measuring earlier would use
        // another font or text and the control could overlap its caption.
        offset = label->fontMetrics().horizontalAdvance(label->text()) + 10;
        label->resize(offset, e.Height);
    }
    control->setParent(page);
    control->setGeometry(e.Left + offset + e.Space, e.Top, width, e.Height);
    return control;
}

void TFormGWTool::BuildPages() {
    // Group g is inserted at tab position g, which puts the description's pages in front of the
    // two fixed ones and pushes those to the right. That is why the GSM Log tab is looked up by
    // its widget below and not by a fixed index.
    for (int g = 0; g < FSession->Model.ElementGroup.size(); ++g)
        BuildGroup(g);
    ConfigPager->setCurrentIndex(0);
    ConfigPager->setTabVisible(ConfigPager->indexOf(AdvPageATlog), IsGSMType(FSession->GWType));
}

// Builds one tab from the elements of group g. Frames, bit lists and texts come first, because the
// input controls of the second pass look up their bit-list box as a parent. Afterwards a caption
// may move into a frame, the tab order is chained and the page gets its minimum size. Handlers
// capture the element's ID and not its pointer, so they ask the session afresh on each signal.
void TFormGWTool::BuildGroup(int g) {
    const TElementGWGroup& group = FSession->Model.ElementGroup[g];
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ELScrollBox%1").arg(100 + g));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows with the window and scrolls when the window is smaller than its controls.
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Page%1").arg(group.ID));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, kBackground);
    page->setPalette(pal);
    scroll->setWidget(page);
    // The tag goes on the scroll area and not on the inner page, because the scroll area is the
    // tab's widget: currentWidget() returns it to TagOf, and WarnAt passes it to setCurrentWidget.
    scroll->setProperty(kTag, group.ID);
    scroll->setProperty("HelpContext", group.HelpContext);
    scroll->setToolTip(QString());
    ConfigPager->insertTab(g, scroll, group.Name);
    ConfigPager->setTabToolTip(g, group.Hint);
    if (group.Name == QLatin1String("Status"))
        ConfigPager->tabBar()->setTabTextColor(g, kCaptionBlue);
    if (!FTags.contains(group.ID))
        FTags.insert(group.ID, scroll);
    QHash<int, QButtonGroup*> radioGroups;
    int right = 0, bottom = 0;
    // Collects the page's extent with a margin of 10 pixels. A control at x 20 with width 100 has
    // its right edge at 119, so right becomes at least 129. The widget's geometry must be in page
    // coordinates for this to hold.
    auto grow = [&](const QWidget* w) {
        right = std::max(right, w->geometry().right() + 10);
        bottom = std::max(bottom, w->geometry().bottom() + 10);
    };
    auto common = [&](QWidget* w, const TElementGWCnfg& e) {
        // Keeps the point size set before and replaces the rest of the font, so a control's size
        // must be set ahead of this call, and bold does not survive it. Where the font has no
        // point size, 9 is taken. A special tooltip has to be set after the call, since the
        // element's hint is written here.
        w->setFont(Tahoma(w->font().pointSize() > 0 ? w->font().pointSize() : 9));
        w->setToolTip(e.Hint);
        w->setProperty("HelpContext", group.HelpContext);
    };
    // The pointers refer into the session's model and are used inside this method alone; nothing
    // may add or remove elements while the page is being built.
    std::vector<const TElementGWCnfg*> elements;
    for (const auto& [id, e] : FSession->Model.Element)
        if (e.GroupIndex == g)
            elements.push_back(&e);
    // This order drives both passes and the tab chain. The sort is not stable, so elements with
    // equal TabIndex come in no defined order.
    std::sort(elements.begin(), elements.end(),
              [](const TElementGWCnfg* a, const TElementGWCnfg* b) { return a->TabIndex < b->TabIndex; });

    // Pass 1: frames, bit lists and texts.
    for (const TElementGWCnfg* pe : elements) {
        const TElementGWCnfg& e = *pe;
        const QString gs = QString::number(g), ids = QString::number(e.ID);
        if (e.Kind == ConfigBitList || e.Kind == ConfigFrame) {
            auto* box = new QGroupBox(page);
            box->setObjectName(e.Kind == ConfigBitList
                                   ? QStringLiteral("AdvGroupBox") + QString::number(e.Address)
                                   : QStringLiteral("Frame") + ids);
            if (e.Kind == ConfigBitList || !e.Name.isEmpty())
                box->setTitle(QLatin1Char(' ') + e.Name + QLatin1Char(' '));
            box->setFont(Tahoma(9, true));
            box->setStyleSheet(
                QStringLiteral("QGroupBox { border: 1px solid #7B93B7; margin-top: 8px; }"
                               "QGroupBox::title { color: #293955; subcontrol-origin: margin; left: 8px; }"));
            box->setGeometry(e.Left, e.Top, e.Width, e.Height);
            // The box goes beneath its siblings: controls described inside the frame's rectangle
            // are children of the page and would otherwise be covered by it and miss their clicks.
            box->lower();
            Register(box, e.ID);
            grow(box);
        } else if (e.Kind == ConfigFrameCheck) {
            auto* box = new QGroupBox(e.Name + QLatin1Char(' '), page);
            box->setObjectName(QStringLiteral("Frame") + ids);
            box->setCheckable(true);
            box->setChecked(e.Checked);
            box->setEnabled(!e.ReadOnly);
            box->setFont(Tahoma(9, true));
            box->setStyleSheet(
                QStringLiteral("QGroupBox { border: 1px solid #7B93B7; margin-top: 8px; }"
                               "QGroupBox::title { color: #293955; subcontrol-origin: margin; left: 8px; }"));
            box->setGeometry(e.Left, e.Top, e.Width, e.Height);
            box->lower();
            common(box, e);
            Register(box, e.ID);
            const int id = e.ID;
            // The clicked signal reports the user's click alone, so ShowConfigValues and
            // SetChecked can set the frame without running the session's handler.
            connect(box, &QGroupBox::clicked, this,
                    [this, id](bool on) { FSession->FrameCheckClick(id, on); });
            grow(box);
        } else if (e.Kind == ConfigText) {
            // Texts of format 10 and above get no widget, so FindControl returns null for them,
            // and the methods that show values must cope with that.
            if (e.TextFormat >= 10)
                continue;
            if (e.TextFormat == 1) {
                auto* heading = new TGWHeadingLabel(e.Name, page);
                heading->setObjectName(QStringLiteral("Label") + ids);
                heading->setFont(Tahoma(11));
                heading->setToolTip(e.Hint);
                heading->setGeometry(e.Left, e.Top, e.Width, e.Height + 4);
                Register(heading, e.ID);
                grow(heading);
                continue;
            }
            auto* caption = new QLabel(e.Name, page);
            caption->setObjectName(QStringLiteral("Label_%1_%2").arg(gs, ids));
            caption->setToolTip(e.Hint);
            caption->setGeometry(e.Left, e.Top, e.Width, e.Height);
            // Formats 2, 7 and 9 have a bold blue caption, 5 and 6 a red one. In format 8 the
            // caption itself is the link and opens with https; in format 7 the value beside it is
            // the link and opens with http. The Link property set here is how eventFilter
            // recognises such labels and picks the scheme.
            switch (e.TextFormat) {
            case 2:
            case 7:
            case 9:
                caption->setFont(Tahoma(9, true));
                Colour(caption, kCaptionBlue);
                break;
            case 6:
                caption->setFont(Tahoma(9, true));
                Colour(caption, kWarningRed);
                break;
            case 5:
                caption->setFont(Tahoma(9));
                Colour(caption, kWarningRed);
                break;
            case 8: {
                caption->setFont(Tahoma(9, true, true));
                Colour(caption, kLink);
                caption->setCursor(Qt::PointingHandCursor);
                caption->installEventFilter(this);
                caption->setProperty("Link", QStringLiteral("https"));
                break;
            }
            default:
                caption->setFont(Tahoma(9));
                Colour(caption, Qt::black);
                break;
            }
            Register(caption, e.ID + kCaptionIDOffset);
            grow(caption);
            // In format 9 a picture stands where the value would be and takes over the element's
            // own ID, so ShowInfoText reaches it in the same way as a text.
            if (e.TextFormat == 9) {
                auto* picture = new QLabel(page);
                picture->setObjectName(QStringLiteral("Image_%1_%2").arg(gs, ids));
                picture->setGeometry(e.Left + e.Space, e.Top - 4, 20, 20);
                Register(picture, e.ID);
                continue;
            }
            auto* value = new QLabel(page);
            value->setObjectName(QStringLiteral("Label") + ids);
            value->setFont(Tahoma(9));
            value->setToolTip(e.Hint);
            // Values are shown as they are written; with Qt's automatic detection a text that
            // looks like markup would be drawn as rich text.
            value->setTextFormat(Qt::PlainText);
            if (e.TextFormat == 7) {
                value->setFont(Tahoma(9, false, true));
                Colour(value, kLink);
                value->setCursor(Qt::PointingHandCursor);
                value->installEventFilter(this);
                value->setProperty("Link", QStringLiteral("http"));
            }
            // These values sit in a frame of their own. The frame starts one pixel to the left and
            // above, and the label at 1, 1 inside it, so the text lands exactly where it would
            // stand without the frame.
            static const int panelled[] = {20, 21, 22, 304, 307};
            if (std::find(std::begin(panelled), std::end(panelled), e.ID) != std::end(panelled)) {
                auto* panel = new QFrame(page);
                panel->setObjectName(QStringLiteral("ElPanel_%1_%2").arg(gs, ids));
                panel->setGeometry(e.Left + e.Space - 1, e.Top - 1, e.Width + 2, e.Height);
                value->setParent(panel);
                value->setGeometry(1, 1, e.Width, e.Height);
                grow(panel);
            } else {
                value->setGeometry(e.Left + e.Space, e.Top, e.Width, e.Height);
                grow(value);
            }
            Register(value, e.ID);
        }
    }

    // Pass 2: the input controls.
    for (const TElementGWCnfg* pe : elements) {
        const TElementGWCnfg& e = *pe;
        const QString gs = QString::number(g), ids = QString::number(e.ID);
        const int id = e.ID;
        QWidget* made = nullptr;
        switch (e.Kind) {
        case ConfigBit: {
            QWidget* holder = page;
            // A bit whose list box cannot be found is put on the page itself, and its coordinates
            // then count from the page instead of the box.
            if (e.BitList != 0)
                if (QWidget* list = FindGroupBox(e.BitList))
                    holder = list;
            auto* panel = new QFrame(holder);
            panel->setObjectName(QStringLiteral("ElPanel_%1_%2").arg(gs, ids));
            panel->setGeometry(e.Left - 1, e.Top - 1, e.Width + 2, e.Height);
            Register(panel, e.ID + kCaptionIDOffset);
            auto* box = new QCheckBox(QLatin1Char(' ') + e.Name + QLatin1Char(' '), panel);
            box->setObjectName(QStringLiteral("CheckBox_%1_%2").arg(gs, ids));
            box->setGeometry(3, -1, e.Width, e.Height);
            box->setChecked(e.Value != 0);
            box->setEnabled(!e.ReadOnly);
            common(box, e);
            Register(box, e.ID);
            connect(box, &QCheckBox::clicked, this, [this, id](bool on) { FSession->CheckBoxClick(id, on); });
            // Inside a bit list the panel's coordinates count from the box and would distort the
            // page's extent; the box itself was already counted in the first pass.
            if (holder == page)
                grow(panel);
            break;
        }
        case ConfigBitRadio: {
            auto* radio = new QRadioButton(QLatin1Char(' ') + e.Name + QLatin1Char(' '), page);
            radio->setObjectName(QStringLiteral("RadioButton_%1_%2").arg(gs, ids));
            // Radio buttons stand on the page, also those of a bit list, which groups them.
            radio->setGeometry(e.Left - 1, e.Top - 1, e.Width + 2, e.Height);
            radio->setChecked(e.Value != 0);
            radio->setEnabled(!e.ReadOnly);
            common(radio, e);
            // One button group per BitList number. Without it Qt would treat the radio buttons on
            // the page as a single exclusive set, as they share a parent, and choosing in one list
            // would clear the choice in another.
            QButtonGroup*& bg = radioGroups[e.BitList];
            if (!bg) {
                bg = new QButtonGroup(page);
                bg->setExclusive(true);
            }
            bg->addButton(radio);
            Register(radio, e.ID);
            connect(radio, &QRadioButton::clicked, this,
                    [this, id](bool on) { FSession->RadioButtonClick(id, on); });
            made = radio;
            break;
        }
        case ConfigBits: {
            auto* combo = new TGWComboBox;
            combo->setObjectName(QStringLiteral("ComboBox_%1_%2").arg(gs, ids));
            for (int i = 0; i < e.ValueItems.size(); ++i)
                combo->addItem(e.ValueItems[i].Text, i);
            // The value is set before the signal is connected, so building the page does not look
            // like an edit to the session. The other input controls below keep the same order.
            combo->setCurrentIndex(e.Value);
            combo->setEnabled(!e.ReadOnly);
            combo->setFont(Tahoma(10));
            common(combo, e);
            Labelled(page, e, g, combo, e.Width);
            Register(combo, e.ID);
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, id](int i) { FSession->ComboBoxChange(id, i); });
            made = combo;
            break;
        }
        case ConfigInt: {
            auto* spin = new TGWSpinEdit;
            spin->setObjectName(QStringLiteral("SpinEdit_%1_%2").arg(gs, ids));
            // The limits go before the value, because a spin box clamps to the range in force:
            // under Qt's default range of 0 to 99, a value of 200 would turn into 99.
            spin->SetLimits(e.Min, e.Max);
            spin->setValue(e.Value);
            spin->setEnabled(!e.ReadOnly);
            spin->setFont(Tahoma(10));
            common(spin, e);
            Labelled(page, e, g, spin, e.Width);
            Register(spin, e.ID);
            connect(spin, &QSpinBox::valueChanged, this,
                    [this, id](int v) { FSession->SpinEditChange(id, v); });
            connect(spin, &TGWSpinEdit::Left, this, [this, id] { FSession->SpinEditExit(id); });
            connect(spin, &TGWSpinEdit::DownClicked, this, [this, id] { FSession->SpinEditDownClick(id); });
            made = spin;
            break;
        }
        case ConfigEdit:
        case ConfigEditPwd: {
            auto* edit = new QLineEdit;
            edit->setObjectName(
                (e.Kind == ConfigEdit ? QStringLiteral("ComboBox_%1_%2") : QStringLiteral("MaskEdit_%1_%2"))
                    .arg(gs, ids));
            // The length must be set before the text, which is cut to it. At least one character
            // is allowed, so a Size of 0 does not make a field that accepts nothing.
            edit->setMaxLength(std::max(e.Size, 1));
            edit->setText(e.Text);
            edit->setFont(Tahoma(10));
            common(edit, e);
            if (e.Kind == ConfigEditPwd) {
                edit->setEchoMode(QLineEdit::Password);
                // The padlock marks the field as a secret one.
                edit->addAction(QIcon(TGWLockIcon()), QLineEdit::LeadingPosition);
                edit->setReadOnly(e.ReadOnly);
                edit->setEnabled(!e.ReadOnly);
                // Replaces the element's hint that common() has just written, so it has to come
                // after that call.
                edit->setToolTip(GWHintHtml(QStringLiteral(
                    "<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-Z a-z ! \" # $ % & '' ( ) * + "
                    ", - . / : ; < = > ? @ [ \\ ] ^ _ ` { } ~ [Space]</p>")));
                connect(edit, &QLineEdit::textChanged, this,
                        [this, id](const QString& t) { FSession->MaskEditChange(id, t); });
                connect(edit, &QLineEdit::editingFinished, this, [this, id] { FSession->MaskEditExit(id); });
            } else {
                connect(edit, &QLineEdit::textChanged, this,
                        [this, id](const QString& t) { FSession->EditChange(id, t); });
                // Sends key presses through eventFilter to EditKeyPress, which can refuse a
                // character before the edit receives it.
                edit->installEventFilter(this);
            }
            Labelled(page, e, g, edit, e.Width);
            Register(edit, e.ID);
            made = edit;
            break;
        }
        case ConfigEditIP: {
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("EditIP_%1_%2").arg(gs, ids));
            // Lets a partial address through, so it can be typed from left to right: an empty
            // field, "10." and "10.20" match, while "256" and "01" are refused. A match therefore
            // does not mean that the address is complete.
            static const QRegularExpression ip(QStringLiteral(
                "^((25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)\\.){0,3}(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)?$"));
            edit->setValidator(new QRegularExpressionValidator(ip, edit));
            edit->setText(e.IPText);
            edit->setEnabled(!e.ReadOnly);
            edit->setFont(Tahoma(10));
            common(edit, e);
            Labelled(page, e, g, edit, 120);
            Register(edit, e.ID);
            connect(edit, &QLineEdit::textChanged, this,
                    [this, id](const QString& t) { FSession->IPEditChange(id, t); });
            made = edit;
            break;
        }
        case ConfigEditList: {
            auto* combo = new QComboBox;
            combo->setObjectName(QStringLiteral("ComboBox_%1_%2").arg(gs, ids));
            combo->setEditable(true);
            combo->addItems(e.ListItems);
            // Filling an empty list selects its first entry, so the element's own text must be
            // written after the items. The signal is connected later still, and neither step
            // reaches the session.
            combo->setEditText(e.Text);
            combo->lineEdit()->setMaxLength(std::max(e.Size, 1));
            combo->setFont(Tahoma(10));
            common(combo, e);
            Labelled(page, e, g, combo, e.Width);
            Register(combo, e.ID);
            connect(combo, &QComboBox::editTextChanged, this,
                    [this, id](const QString& t) { FSession->EditChange(id, t); });
            combo->lineEdit()->installEventFilter(this); // typed characters as in a plain edit
            made = combo;
            break;
        }
        case ConfigDateTime: {
            auto* picker = new QDateTimeEdit;
            picker->setObjectName(QStringLiteral("DateTime_%1_%2").arg(gs, ids));
            picker->setCalendarPopup(true);
            picker->setDateTimeRange(QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                     QDateTime(QDate(2099, 1, 31), QTime(23, 59, 59)));
            const QDateTime utc = QDateTime::currentDateTimeUtc();
            // The digits of UTC go into a date-time of local kind, so the picker shows them
            // without converting: at 12:00 UTC it shows 12:00 also on a PC two hours ahead.
            // Reading the picker gives those digits back as local kind.
            picker->setDateTime(QDateTime(utc.date(), utc.time()));
            picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            picker->setFont(Tahoma(10));
            common(picker, e);
            Labelled(page, e, g, picker, e.Width);
            Register(picker, e.ID);
            connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this] { FSession->DateTimeChange(); });
            made = picker;
            break;
        }
        case ConfigButton: {
            auto* button = new QPushButton(e.Name, page);
            button->setObjectName(QStringLiteral("Button_%1_%2").arg(gs, ids));
            button->setGeometry(e.Left, e.Top, e.Width, e.Height);
            button->setEnabled(!e.ReadOnly);
            button->setFont(Tahoma(10));
            button->setAutoDefault(false);
            common(button, e);
            Register(button, e.ID);
            connect(button, &QPushButton::clicked, this, [this, id] { ElementButtonClick(id); });
            made = button;
            break;
        }
        default:
            break;
        }
        // Check boxes leave made at null because they count their panel themselves, and so do
        // kinds handled in the first pass.
        if (made)
            grow(made);
    }

    // Captions that belong inside a frame of another element.
    const bool ethOrWifi = IsEthernetType(FSession->GWType) || IsWifiType(FSession->GWType);
    // Ethernet and WiFi types move caption 1218 into frame 209, GSM types move 1115 into 106.
    // Other types have nothing to move, and the 0 skips the block.
    const int moved = ethOrWifi ? 1218 : IsGSMType(FSession->GWType) ? 1115 : 0;
    const int into = ethOrWifi ? 209 : 106;
    // This runs for each page, but both widgets must be direct children of the page being built.
    // On other pages, or where one of the two was not described, nothing happens.
    if (moved && FindControl(moved) && FindControl(into) && FindControl(into)->window() == this &&
        FindControl(moved)->parentWidget() == page && FindControl(into)->parentWidget() == page) {
        QWidget* label = FindControl(moved);
        QWidget* frame = FindControl(into);
        // The description gives the caption's place inside the frame: the position is kept.
        const QPoint at = label->pos();
        label->setParent(frame);
        label->move(at);
        // Changing a widget's parent hides it, so it must be shown again, and raised above what
        // the frame already holds.
        label->show();
        label->raise();
    }
    // Tab order: the file's order of the elements.
    QWidget* previous = nullptr;
    for (const TElementGWCnfg* pe : elements) {
        QWidget* w = FindControl(pe->ID);
        // Labels and frames without tab focus are left out of the chain, so the next input is
        // joined to the last one that can take the focus.
        if (!w || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    // The extent becomes the minimum size of the page. With a resizable scroll area this is what
    // brings up scroll bars in a small window; without it the controls would simply be cut off.
    page->setMinimumSize(right, bottom);
}

// ---- Values into controls

void TFormGWTool::ShowConfigValues() {
    for (const auto& [id, e] : FSession->Model.Element) {
        // The fields with these three numbers keep what they show; the model's values for them are
        // not written here.
        if (id >= 402 && id <= 404)
            continue;
        QWidget* w = FindControl(id);
        if (!w)
            continue;
        // Signals are blocked while the value is written, so the session's change handlers do not
        // run for values that came from the session itself. Text kinds fall through to the default
        // case; ShowInfoText fills those.
        const QSignalBlocker block(w);
        switch (e.Kind) {
        case ConfigBit:
        case ConfigBitRadio:
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                b->setChecked(e.Value != 0);
            break;
        case ConfigBits:
            if (auto* c = qobject_cast<QComboBox*>(w))
                c->setCurrentIndex(e.Value);
            break;
        case ConfigInt:
            if (auto* s = qobject_cast<QSpinBox*>(w))
                s->setValue(e.Value);
            break;
        case ConfigEdit:
        case ConfigEditPwd:
            if (auto* l = qobject_cast<QLineEdit*>(w))
                l->setText(e.Text);
            break;
        case ConfigEditList:
            if (auto* c = qobject_cast<QComboBox*>(w))
                c->setEditText(e.Text);
            break;
        case ConfigEditIP:
            if (auto* l = qobject_cast<QLineEdit*>(w))
                l->setText(e.IPText);
            break;
        case ConfigFrameCheck:
            if (auto* g = qobject_cast<QGroupBox*>(w))
                g->setChecked(e.Checked);
            break;
        default:
            break;
        }
    }
}

// A picture element shows a signal icon, or nothing when WifiIcon is negative; caption 1028 is
// then hidden with it and comes back with the next icon. An empty text leaves the old one
// standing, so a label cannot be cleared through this method.
void TFormGWTool::ShowInfoText(const TElementGWCnfg& e, const TGWInfoText& t) {
    auto* label = qobject_cast<QLabel*>(FindControl(e.ID));
    if (!label)
        return;
    if (t.WifiPicture) {
        label->clear();
        QWidget* caption = FindControl(1028);
        if (t.WifiIcon >= 0) {
            label->setPixmap(TGWSignalIcon(t.WifiIcon));
            if (caption)
                caption->show();
        } else if (caption) {
            caption->hide();
        }
        return;
    }
    if (!t.Text.isEmpty())
        label->setText(t.Text);
}

void TFormGWTool::ShowOnline(const QString& status, int colorCode, const QString& error,
                             const QString& modemLine) {
    // Labels 21 and 22 exist only if the description has them, so each is tested by itself. For
    // GSM types the fixed GSM Log page is updated as well, also while its tab is not in front.
    if (auto* l = qobject_cast<QLabel*>(FindControl(22)))
        l->setText(error);
    if (auto* l = qobject_cast<QLabel*>(FindControl(21))) {
        l->setText(status);
        bool known = false;
        const QColor c = StatusColor(colorCode, known);
        if (known) {
            l->setAutoFillBackground(true);
            QPalette p = l->palette();
            p.setColor(QPalette::Window, c);
            l->setPalette(p);
        }
    }
    if (!IsGSMType(FSession->GWType))
        return;
    LabelGWStatus->setText(status);
    bool known = false;
    const QColor c = StatusColor(colorCode, known);
    if (known) {
        QPalette p = PanelStatusGW->palette();
        QLinearGradient gradient(0, 0, 1, 0);
        // In object mode the gradient's 0 to 1 spans the panel's own width, so it needs no
        // adjustment when the window is resized. In the default mode the same coordinates would
        // mean a single pixel.
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, c);
        gradient.setColorAt(1, Qt::white);
        p.setBrush(QPalette::Window, QBrush(gradient));
        PanelStatusGW->setPalette(p);
    }
    if (modemLine.isEmpty())
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here to be freed.
    if (LogGSMList->count() > kMaxGSMLines)
        delete LogGSMList->takeItem(0);
    // The item's text is markup for the delegate, so the modem's line is passed through TextToHTML
    // before it is joined to the tags.
    LogGSMList->addItem(QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\">") +
                        QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) +
                        QStringLiteral("</FONT>  ") + TextToHTML(modemLine));
    if (CheckLogGSMLastRec->isChecked())
        LogGSMList->setCurrentRow(LogGSMList->count() - 1);
}

void TFormGWTool::ModifiedChanged() {
    // Discard needs a change; Save needs a change and a file to write to, for which "none" stands
    // as long as there is no name. Call this after anything that alters the session's Modified
    // flag or its file name.
    ToolButtonDiscard->setEnabled(FSession->Modified);
    ToolButtonSave->setEnabled(FSession->Modified && FSession->FileName() != QLatin1String("none"));
}

// ---- Controls by Tag

bool TFormGWTool::HasControl(int id) const {
    return FindControl(id) != nullptr;
}

bool TFormGWTool::IsControlEnabled(int tag) const {
    const QWidget* w = FindControl(tag);
    // Asks whether the control itself was switched off. isEnabled() would also be false when just
    // a parent, such as an unchecked frame, is disabled, and a control's own state would then seem
    // to change with its frame.
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void TFormGWTool::EnableControl(int tag, bool enabled) {
    if (QWidget* w = FindControl(tag))
        w->setEnabled(enabled);
}

bool TFormGWTool::GetControlState(int id) const {
    const QWidget* w = FindControl(id);
    if (!w)
        return false;
    // What "on" means depends on the device type and the number: a checkable frame that is
    // checked, a selected radio button, a field that is not empty, or else a ticked check box. The
    // same number can be read differently for GSM types, as 109 and 209 show. A control of another
    // class than expected, or a type outside the three families, gives false.
    const int type = FSession->GWType;
    auto box = [w] {
        auto* g = qobject_cast<const QGroupBox*>(w);
        return g && g->isCheckable() && g->isChecked();
    };
    auto check = [w] {
        auto* c = qobject_cast<const QCheckBox*>(w);
        return c && c->isChecked();
    };
    auto text = [w] {
        auto* l = qobject_cast<const QLineEdit*>(w);
        return l && !l->text().isEmpty();
    };
    if (IsGSMType(type)) {
        if (id == 106)
            return box();
        if (id == 402)
            return text();
        return check();
    }
    if (IsEthernetType(type) || IsWifiType(type)) {
        if (id == 201 || id == 202 || id == 501 || id == 502) {
            auto* r = qobject_cast<const QRadioButton*>(w);
            return r && r->isChecked();
        }
        if (id == 109 || id == 209)
            return box();
        if (id == 402)
            return text();
        return check();
    }
    return false;
}

QString TFormGWTool::ControlText(int id) const {
    const QWidget* w = FindControl(id);
    if (auto* l = qobject_cast<const QLineEdit*>(w))
        return l->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    return QString();
}

void TFormGWTool::SetControlText(int id, const QString& text) {
    QWidget* w = FindControl(id);
    if (auto* l = qobject_cast<QLineEdit*>(w)) {
        // setText emits nothing when the text is unchanged, yet the caller counts on the handler
        // having run, so it is called directly in that case. The echo mode tells which of the two
        // handlers belongs to the field.
        if (l->text() == text) {
            // The handler runs as for a change.
            if (l->echoMode() == QLineEdit::Password)
                FSession->MaskEditChange(id, text);
            else
                FSession->EditChange(id, text);
        } else {
            l->setText(text);
        }
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setEditText(text);
    }
}

void TFormGWTool::SetListIndex(int id, int index) {
    auto* c = qobject_cast<QComboBox*>(FindControl(id));
    if (!c)
        return;
    // As with texts, Qt stays silent when the index is the same, so the session's handler is
    // called by hand; a changed index reaches it through the signal. Either way it runs.
    if (c->currentIndex() == index)
        FSession->ComboBoxChange(id, index);
    else
        c->setCurrentIndex(index);
}

int TFormGWTool::SpinValue(int id) const {
    auto* s = qobject_cast<const QSpinBox*>(FindControl(id));
    return s ? s->value() : 0;
}

void TFormGWTool::SetSpinValue(int id, int value) {
    if (auto* s = qobject_cast<QSpinBox*>(FindControl(id))) {
        // Unlike SetListIndex, this does not come back to the session as a change, which lets the
        // session correct a value from within its own handler.
        const QSignalBlocker block(s);
        s->setValue(value);
    }
}

void TFormGWTool::SetSpinRange(int id, int minimum, int maximum) {
    if (auto* s = qobject_cast<QSpinBox*>(FindControl(id))) {
        const QSignalBlocker block(s);
        // Narrowing the range can change the value, and the block hides that too: a value of 50
        // becomes 60 under a range of 60 to 100 without SpinEditChange being called. A caller that
        // needs the new value must read it with SpinValue.
        s->setRange(minimum, maximum);
    }
}

void TFormGWTool::SetKeyEdit(int id, const TWifiKeyEdit& edit) {
    auto* l = qobject_cast<QLineEdit*>(FindControl(id));
    if (!l)
        return;
    // setMaxLength cuts a longer text, and the block keeps that cut from running the session's
    // change handler.
    const QSignalBlocker block(l);
    l->setMaxLength(edit.MaxLength);
    static const QRegularExpression hex(QStringLiteral("[0-9A-Fa-f]*"));
    // The field does not free a replaced validator, so the old one is deleted before the new one
    // is set; otherwise they would pile up as its children at each change of key type. Outside hex
    // mode null lifts the limit on characters. A new validator does not alter text already in the
    // field.
    delete l->validator();
    l->setValidator(edit.Hex ? new QRegularExpressionValidator(hex, l) : nullptr);
    l->setToolTip(GWHintHtml(edit.Hint));
}

void TFormGWTool::FocusControl(int id) {
    if (QWidget* w = FindControl(id))
        w->setFocus();
}

bool TFormGWTool::IsChecked(int id) const {
    const QWidget* w = FindControl(id);
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->isChecked();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->isChecked();
    return false;
}

void TFormGWTool::SetChecked(int id, bool checked) {
    QWidget* w = FindControl(id);
    // A blocker built on null does nothing, and the casts below yield null as well, so an unknown
    // number is simply ignored.
    const QSignalBlocker block(w);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(checked);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setChecked(checked);
}

void TFormGWTool::ShowWarningHint(QWidget* control, const QString& text, int offset) {
    if (!control)
        return;
    // The warning points just below the control, wherever its page and group put it: its place is
    // taken where it really is, so no allowance for the pages and groups above it (the offset each
    // caller gives for that) is added.
    Q_UNUSED(offset);
    // The point is 90 pixels in from the left, or at the right edge of a narrower control: a width
    // of 60 gives 60. The balloon thus still points at the control itself.
    const QPoint anchor(std::min(90, control->width()), control->height());
    Balloon->ShowBalloon(control->mapToGlobal(anchor), QStringLiteral("Warning!"),
                         text + QStringLiteral("  \n"), 0, 3000);
}

void TFormGWTool::WarnAt(int id, int pageTag, const QString& text, int offset, bool selectAll) {
    QWidget* w = FindControl(id);
    if (!w)
        return;
    // The page must change before the balloon is shown: the switch runs ConfigPagerChange, whose
    // HideWarning would take the new balloon away, and a control on a hidden page has no useful
    // place on the screen. A pageTag of 0 stays on the current page.
    if (pageTag)
        if (QWidget* page = FindControl(pageTag))
            ConfigPager->setCurrentWidget(page);
    w->setFocus();
    if (auto* l = qobject_cast<QLineEdit*>(w)) {
        if (selectAll)
            l->selectAll();
        else
            l->end(false);
    }
    ShowWarningHint(w, text, offset);
}

void TFormGWTool::WarnHint(int id, const QString& text, int offset) {
    ShowWarningHint(FindControl(id), text, offset);
}

void TFormGWTool::HideWarning() {
    if (Balloon->Showing())
        Balloon->HideBalloon();
}

// ---- Log list

void TFormGWTool::ClearLogList() {
    // Empties the view alone; the session's LogRecords are left to the session.
    FLogModel->Reset(0);
}

void TFormGWTool::ApplyLogFilter() {
    FLogModel->SetFilter(LogInCheckBox->isChecked(), LogOutCheckBox->isChecked(),
                         LogSysCheckBox->isChecked());
    // Scrolling comes after the filter, because the last row may be another one once the filter
    // has changed.
    if (CheckLogLastRec->isChecked())
        LogList->scrollToBottom();
}

void TFormGWTool::FillLogList() {
    // Reset drops the sort, and enabling sorting below applies the header's column again, so an
    // order by length chosen earlier survives a new download. The filter comes last and rearranges
    // the rows if the check boxes differ from what the model holds.
    FLogModel->Reset(int(FSession->LogRecords.size()));
    // From now on a header click sorts; enabling it sorts the list once by the header's sort column.
    LogList->setSortingEnabled(true);
    ApplyLogFilter();
    if (FWait)
        FWait->ProgressBarInfo->setValue(FWait->ProgressBarInfo->maximum());
}

void TFormGWTool::LogListVertScrollHintNeeded() {
    // While the thumb is dragged: the time of the record the list now starts with.
    const int record = FLogModel->Record(LogList->indexAt(QPoint(0, 0)).row());
    if (record >= 0)
        QToolTip::showText(QCursor::pos(), GWLogTimeText(FSession->LogRecords[size_t(record)].Time),
                           LogList->verticalScrollBar());
}

int TFormGWTool::LogRecordAt(int row) const {
    return FLogModel->Record(row);
}

std::vector<int> TFormGWTool::SelectedLogRecords() const {
    // Gives the selected records from top to bottom as the list shows them. The rows are sorted
    // before they are turned into records, since Qt returns them in the order of selection: with
    // rows 5 and 2 selected, the result is the record of row 2 and then that of row 5. An entry
    // can be -1 if the session has lost the record.
    std::vector<int> rows;
    for (const QModelIndex& i : LogList->selectionModel()->selectedRows())
        if (!LogList->isRowHidden(i.row(), QModelIndex()))
            rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    for (int& row : rows)
        row = FLogModel->Record(row);
    return rows;
}

void TFormGWTool::LogCheckBoxClick() {
    SetBusy(true);
    ApplyLogFilter();
    SetBusy(false);
}

void TFormGWTool::RadioButtonFormatClick(int tag) {
    // The base of the tags is a multiple of 4, so the remainder is the format's number: 100002 % 4
    // is 2.
    FSession->LogFormat = tag % 4;
    FLogModel->Redraw();
}

// ---- Dialogs

bool TFormGWTool::AskPIN(int attempts) {
    if (!FLogin)
        return false;
    FLogin->SetPagePIN(&FSession->LoginPort(), attempts);
    // The PIN's write holds the device thread; outside an operation the hold ends with the dialog.
    const bool held = FPort.Held();
    const bool ok = FLogin->ShowFormMain() == 1;
    if (!held && FPort.Held())
        FPort.Release();
    if (ok)
        FLogin->EditPIN->clear();
    return ok;
}

bool TFormGWTool::AskLogin() {
    if (!FLogin)
        return false;
    FLogin->SetPagePassword(&FSession->LoginPort(), ModelName());
    FLogin->EditUserName->setText(FSession->LoginUserName());
    const bool ok = FLogin->ShowFormMain() == 1;
    // The session must take the password before the field is emptied below. The field is emptied
    // after a cancel too, so the password does not wait there for the next showing.
    if (ok)
        FSession->SetLogin(FLogin->EditUserName->text(), FLogin->EditPassword->text());
    FLogin->EditPassword->clear();
    return ok;
}

bool TFormGWTool::SaveAs() {
    const QString folder = ConfigFolder ? ConfigFolder() : QString();
    // Qt's own overwrite question is switched off because the name may still change: the extension
    // is set below, and the question must be about the file that is really written.
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save GW Configuration to file"), folder,
                                                QStringLiteral("GW Configuration (*.gwcnfg)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return false;
    const QFileInfo chosen(name);
    // Whatever follows the last dot is replaced, so "site.v2.txt" becomes "site.v2.gwcnfg".
    name = chosen.path() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".gwcnfg");
    if (QFileInfo::exists(name) &&
        InfoShow(0, mtConfirmation,
                 QStringLiteral("File configuration \"") + QFileInfo(name).fileName() +
                     QStringLiteral("\" already exists.\rReplace it?"),
                 cbYesNo, 380, 1) != 1)
        return false;
    if (SetConfigFolder)
        SetConfigFolder(QFileInfo(name).absolutePath());
    // The session takes the new name after the file was written. If writing fails, Save keeps
    // going to the former file and the name on the toolbar stays.
    if (!FSession->SaveConfigFile(name))
        return false;
    FSession->SetFileName(name);
    ShowFileName(name, QFileInfo(name).completeBaseName());
    ModifiedChanged();
    return true;
}

void TFormGWTool::ShowFileName(const QString& fullName, const QString& shown) {
    const QFontMetrics m(CnfgFileName->font());
    QString text = shown;
    const int width = CnfgFileName->width();
    if (m.horizontalAdvance(text) > width) {
        // The mark is measured along with the text. If a letter is 10 pixels wide and so is the
        // mark, "abcdef" in a width of 50 is cut to "abcd~". The full name stays readable in the
        // tooltips.
        while (!text.isEmpty() && m.horizontalAdvance(text + QLatin1Char('~')) > width)
            text.chop(1);
        text += QLatin1Char('~');
    }
    CnfgFileName->setText(text);
    CnfgFileName->setToolTip(fullName);
    LabelFile->setToolTip(fullName);
}

void TFormGWTool::CloseWindow() {
    // The handler that asked ends first; the window closes when the event loop gets back.
    QTimer::singleShot(0, this, [this] {
        // The window may have been closed in another way between the request and this call;
        // without the test it would be closed a second time.
        if (isVisible())
            reject();
    });
}

void TFormGWTool::SetBusy(bool busy) {
    // Calls nest, and each call with true needs one with false: Qt stacks override cursors, and
    // the window cannot close while the count is above 0. Paths that leave early must make up for
    // it too, as the export does in its catch block.
    if (busy) {
        ++FBusy;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    QApplication::restoreOverrideCursor();
    // FCloseAsked holds the result that done() put aside, or -1 for none. With two nested commands
    // and a close asked for with result 0, the first end brings the count to 1 and returns, and
    // the second brings it to 0 and queues done(0). The exchange back to -1 keeps the close from
    // being repeated.
    if (--FBusy > 0 || FCloseAsked < 0)
        return;
    // The close the user asked for while the command ran, once the command's handler has ended.
    const int result = std::exchange(FCloseAsked, -1);
    QTimer::singleShot(0, this, [this, result] {
        if (isVisible())
            done(result);
    });
}

void TFormGWTool::WaitText(const QString& text) {
    // The wait window is made on first use and kept for later texts until WaitClose deletes it, so
    // a series of texts runs in the same window.
    if (!FWait) {
        FWait = new TFormInfo(this);
        FWait->ProgressBarInfo->setRange(0, 100);
        FWait->ProgressBarInfo->setValue(0);
    }
    FWait->LabelInfo->setText(text);
}

void TFormGWTool::WaitShow(int maximum) {
    if (!FWait)
        WaitText(QString());
    // When no window of the program is active, this one is brought back first, also from being
    // minimized, so that the wait window does not open out of sight.
    if (!qApp->activeWindow()) {
        window()->showNormal();
        window()->activateWindow();
    }
    FWait->ProgressBarInfo->setRange(0, maximum);
    FWait->ProgressBarInfo->setValue(0);
    FWait->ShowFormGWTool(this);
    // The command that follows keeps this thread busy, so the wait window has to be painted now or
    // it would stay blank.
    QCoreApplication::processEvents();
}

void TFormGWTool::WaitStep() {
    if (FWait)
        FWait->ProgressBarInfo->setValue(FWait->ProgressBarInfo->value() + 1);
}

void TFormGWTool::WaitClose() {
    delete FWait;
    // The null is what lets WaitText create a new window next time, and what turns WaitStep into a
    // no-op until then.
    FWait = nullptr;
}

void TFormGWTool::Pause(int ms) {
    QElapsedTimer t;
    t.start();
    // Events are handled during the wait, so clicks and timers run their handlers inside this
    // call, and callers must be ready for changed state afterwards. The loop is needed because
    // processEvents returns as soon as no event is waiting. If time runs out between the test and
    // the subtraction, the remainder would be 0 or less, and 1 is passed instead.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, std::max<int>(1, ms - int(t.elapsed())));
}

void TFormGWTool::PlayUploadSound() {
    // Both callbacks may be unset, so they are tested before they are called; the setting itself
    // is asked anew at each upload.
    if (OnPlayUploadSound && UploadSoundOn && UploadSoundOn())
        OnPlayUploadSound();
}

void TFormGWTool::RememberUser(int32_t gatewayID, const QString& userName) {
    if (OnRememberUser)
        OnRememberUser(gatewayID, userName);
    if (FLogin)
        FLogin->EditUserName->setText(userName);
}

void TFormGWTool::Later(const std::function<void()>& fn) {
    // The function runs once the current handler has returned to the event loop. With the window
    // as context, a call still waiting when the window is destroyed is dropped.
    QTimer::singleShot(0, this, fn);
}

// ---- Progress of the transfers

void TFormGWTool::ProgressStart(int maximum) {
    // The progress host is optional: without one, these four calls do nothing and the transfer
    // runs unseen. The LogWindow calls use the window's own wait form instead.
    if (FProgress)
        FProgress->ProgressStart(maximum);
}
void TFormGWTool::ProgressMaximum(int maximum) {
    if (FProgress)
        FProgress->ProgressMaximum(maximum);
}
void TFormGWTool::ProgressStep() {
    if (FProgress)
        FProgress->ProgressStep();
}
void TFormGWTool::ProgressDone() {
    if (FProgress)
        FProgress->ProgressDone();
}
void TFormGWTool::LogWindowShow(int maximum) {
    WaitShow(maximum);
}
void TFormGWTool::LogWindowStep() {
    WaitStep();
}
void TFormGWTool::ProcessMessages() {
    // Called between steps of a transfer, this is where Alt+X and a request to close get in.
    QCoreApplication::processEvents();
}

// ---- Buttons

void TFormGWTool::Operation(QPushButton* button, const std::function<void()>& work) {
    // The button is off while its command runs, so events let through meanwhile cannot start it
    // again. Afterwards it takes the state in FReady and not simply "on", because the device's
    // states may have changed during the work.
    button->setEnabled(false);
    work();
    button->setEnabled(FReady);
}

void TFormGWTool::ButtonDownloadClick() {
    // Download keeps the Upload button off while it runs.
    ButtonUpload->setEnabled(false);
    FSession->Download();
    ButtonUpload->setEnabled(FReady);
}

void TFormGWTool::ButtonUploadClick() {
    Operation(ButtonUpload, [this] { FSession->Upload(); });
}
void TFormGWTool::ButtonDefaultClick() {
    FSession->Default();
}
void TFormGWTool::ToolButtonDiscardClick() {
    FSession->Discard();
}

void TFormGWTool::ButtonRestartClick() {
    if (InfoShow(0, mtWarning, QStringLiteral("Are you sure?"), cbYesNo, 280, 0) != 1)
        return;
    Operation(ButtonRestart, [this] { FSession->RestartGateway(); });
}

void TFormGWTool::ButtonSleepClick() {
    Operation(ButtonSleep, [this] { FSession->SleepGateway(); });
}

void TFormGWTool::ButtonUpdateClick() {
    // The same button refreshes the information page or downloads the log, depending on the page
    // in front; on other pages a click does nothing.
    const int tag = TagOf(ConfigPager->currentWidget());
    if (tag == kPageTagInfo)
        Operation(ButtonUpdate, [this] { FSession->RefreshInformation(); });
    else if (tag == kPageTagLog)
        Operation(ButtonUpdate, [this] {
            FSession->DownloadLogs();
            if (CheckLogLastRec->isChecked())
                LogList->scrollToBottom();
        });
}

void TFormGWTool::ButtonClearLogClick() {
    Operation(ButtonClearLog, [this] { FSession->EraseLog(); });
}

void TFormGWTool::ButtonCopyClick() {
    // What is copied is the device's SN, taken from the port and not from a label on the page, so
    // it does not depend on what the page shows.
    QApplication::clipboard()->setText(FPort.Device().SN);
}

void TFormGWTool::ToolButtonSaveClick() {
    if (FSession->FileName() != QLatin1String("none"))
        FSession->SaveConfigFile(FSession->FileName());
    ModifiedChanged();
}

void TFormGWTool::ToolButtonSaveAsClick() {
    SaveAs();
}

void TFormGWTool::ToolButtonOpenClick() {
    const QString folder = ConfigFolder ? ConfigFolder() : QString();
    QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open GW Configuration to file"), folder,
                                                QStringLiteral("GW Configuration (*.gwcnfg)"));
    if (name.isEmpty())
        return;
    const QFileInfo chosen(name);
    name = chosen.path() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".gwcnfg");
    if (SetConfigFolder)
        SetConfigFolder(QFileInfo(name).absolutePath());
    // On failure the session keeps its former file name and the steps below are left out. The
    // chosen folder is already remembered by then.
    if (!FSession->OpenConfigFile(name))
        return;
    // Save writes over the opened file.
    FSession->SetFileName(name);
    ShowFileName(name, QFileInfo(name).completeBaseName());
    FSession->ShowConfigElements();
    FSession->ApplyAllRules();
    FSession->UpdateIntervalLimits(false);
    FSession->BuildConfigImage();
    FSession->UpdateModified();
    // These two come last on purpose: they override whatever the steps above made of the buttons,
    // since a file that has just been opened has nothing to save yet.
    ToolButtonSave->setEnabled(false);
    ToolButtonDiscard->setEnabled(false);
}

void TFormGWTool::ToolButtonClearClick() {
    const int tag = TagOf(ConfigPager->currentWidget());
    // For the GSM log the lines are really deleted. For the record log just the view is emptied:
    // the session keeps its records, and the log in the gateway is left alone, which is what
    // separates this from Erase Log.
    if (tag == kPageTagGSMLog)
        LogGSMList->clear();
    else if (tag == kPageTagLog)
        FLogModel->Reset(0);
}

void TFormGWTool::ToolButtonExportClick() {
    const QString folder = LogFolder ? LogFolder() : QString();
    QString filter;
    const QString filters =
        QStringLiteral("Text files (*.txt);;HTML files (*.html);;CSV files (*.csv);;XML files (*.xml)");
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save log to file"), folder, filters,
                                                &filter, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return;
    static const char* const extensions[] = {".txt", ".html", ".csv", ".xml"};
    // The chosen filter's position picks the extension, so the filter string and the array must
    // keep the same order: "CSV files (*.csv)" is at position 2 and gives ".csv". A filter that is
    // not found gives -1, which is raised to 0, and the log is saved as text.
    const int index = std::max<int>(0, int(filters.split(QStringLiteral(";;")).indexOf(filter)));
    const QFileInfo chosen(name);
    name =
        chosen.path() + QLatin1Char('/') + chosen.completeBaseName() + QString::fromLatin1(extensions[index]);
    if (QFileInfo::exists(name) && InfoShow(0, mtConfirmation,
                                            QStringLiteral("File \"") + QFileInfo(name).fileName() +
                                                QStringLiteral("\" already exists.\rReplace it?"),
                                            cbYesNo, 380, 1) != 1)
        return;
    const bool gsm = TagOf(ConfigPager->currentWidget()) == kPageTagGSMLog;
    if (OnExportLog) {
        // A folder that cannot be written is the user's to hear of, as with the logs' Save As.
        SetBusy(true);
        try {
            OnExportLog(gsm ? QStringLiteral("Log: GSM") : QStringLiteral("Log: ") + ModelName(), name);
        } catch (const ELogSaveError& e) {
            // The busy state must end before the message opens; otherwise the wait cursor would
            // lie over it and a close would stay put off. The return also leaves the remembered
            // log folder unchanged.
            SetBusy(false);
            InfoShow(0, mtError, QString::fromUtf8(e.what()), cbOK, 380, 2);
            return;
        }
        SetBusy(false);
    }
    if (SetLogFolder)
        SetLogFolder(QFileInfo(name).absolutePath());
}

void TFormGWTool::ElementButtonClick(int id) {
    QWidget* button = FindControl(id);
    if (id == 305) {
        if (button)
            button->setEnabled(false);
        // Stays null if the page has no control 302; ClockToSet is then handed an empty time.
        QDateTime picker;
        if (auto* p = qobject_cast<QDateTimeEdit*>(FindControl(302)))
            picker = p->dateTime();
        FSession->SetClock(FSession->ClockToSet(picker));
        if (button)
            button->setEnabled(true);
    } else if (id == 508) {
        if (button)
            button->setEnabled(false);
        // Busy goes on before the hold, so that a close asked for during the hold's wait is put
        // aside by done() and seen through CloseAsked, instead of closing the window under this
        // running handler.
        SetBusy(true);
        FPort.Hold();
        // The hold waits for a running poll and lets the events through meanwhile: a close asked
        // then reads nothing and opens no dialog over a window that is going.
        const bool read = !CloseAsked() && FSession->ReadWifiList();
        SetBusy(false);
        if (read) {
            TFormWirelessNet dialog(*FSession, this, ShowHints);
            // Looks up the byte of element 32 in the device's image, after checking that the
            // element exists and its address lies inside the image. The cast keeps bytes above 127
            // from comparing as negative. With the value 4 the dialog opens with Scan switched
            // off.
            if (const TElementGWCnfg* mode = FSession->Model.Find(32);
                mode && mode->Address >= 0 && mode->Address < FSession->DeviceImage().size() &&
                uint8_t(FSession->DeviceImage()[mode->Address]) == 4) {
                dialog.ButtonScan->setEnabled(false);
                dialog.ButtonScan->setToolTip(QStringLiteral("Only in client mode"));
            }
            BringToFront();
            dialog.exec();
        }
        // The hold covers both the reading and the dialog, and is given back on the path where
        // nothing was read as well, so that it matches the Hold above.
        FPort.Release();
        if (button)
            button->setEnabled(true);
    }
}

void TFormGWTool::BringToFront() {
    // Only while another program is in front (the user turned away during a slow read).
    if (QApplication::activeWindow())
        return;
    BringWindowToFront(this);
}

void TFormGWTool::HttpsLabelClick(const QLabel* label) {
    OpenLink(QStringLiteral("https"), label->text());
}

void TFormGWTool::HttpLabelClick(const QLabel* label) {
    OpenLink(QStringLiteral("http"), label->text());
}

bool TFormGWTool::OpenLink(const QString& scheme, const QString& text) {
    // Label texts come without a scheme, so one is put in front. Strict parsing refuses malformed
    // text, an empty label leaves no host, and the scheme test keeps other kinds of link from
    // being passed to the desktop.
    const QUrl url(scheme + QStringLiteral("://") + text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

// ---- Page changes, clocks, keys, show and close

void TFormGWTool::ConfigPagerChange() {
    // A warning belongs to a control of the page being left, so it goes first. Then the page's tag
    // decides which buttons show, and Sleep and Restart slide into the gaps: on a configuration
    // page Sleep takes place 115 from the hidden Update, on the log page it stands at 210 behind
    // it. A tag outside the four cases leaves the row as it was.
    HideWarning();
    const int tag = TagOf(ConfigPager->currentWidget());
    auto place = [](QPushButton* b, int left) { b->move(left, b->y()); };
    auto show = [](std::initializer_list<QPushButton*> on, std::initializer_list<QPushButton*> off) {
        for (QPushButton* b : on)
            b->setVisible(true);
        for (QPushButton* b : off)
            b->setVisible(false);
    };
    if (tag == kPageTagInfo) {
        show({ButtonUpdate, ButtonCopy}, {ButtonDefault, ButtonDownload, ButtonClearLog, ButtonUpload});
        place(ButtonSleep, 305);
        place(ButtonRestart, 400);
        ToolButtonClear->setEnabled(false);
        ToolButtonExport->setEnabled(false);
    } else if (tag >= 901 && tag <= 920) {
        show({ButtonDefault, ButtonDownload, ButtonUpload}, {ButtonUpdate, ButtonClearLog, ButtonCopy});
        place(ButtonSleep, 115);
        place(ButtonRestart, 210);
        place(ButtonDefault, 305);
        ToolButtonClear->setEnabled(false);
        ToolButtonExport->setEnabled(false);
    } else if (tag == kPageTagGSMLog) {
        show({}, {ButtonUpdate, ButtonClearLog, ButtonCopy, ButtonDefault, ButtonDownload, ButtonUpload});
        place(ButtonSleep, 400);
        place(ButtonRestart, 495);
        ToolButtonClear->setEnabled(true);
        ToolButtonExport->setEnabled(true);
    } else if (tag == kPageTagLog) {
        show({ButtonClearLog, ButtonUpdate}, {ButtonCopy, ButtonDefault, ButtonDownload, ButtonUpload});
        place(ButtonSleep, 210);
        place(ButtonRestart, 305);
        ToolButtonClear->setEnabled(true);
        ToolButtonExport->setEnabled(true);
    }
}

void TFormGWTool::TimerUpdateTimer() {
    // Update is off while its own command runs or the device is not ready, and the clocks then
    // stand still instead of counting on from an offset that may be about to change.
    if (!ButtonUpdate->isEnabled())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The clocks are not read from the gateway at each tick but computed from the PC's time plus
    // the stored offset: with an offset of -2500 ms, 12:00:05 on the PC shows 12:00:02. Labels
    // that are empty or say "N/A" have no time yet and are left alone.
    for (int id : {20, 307})
        if (auto* l = qobject_cast<QLabel*>(FindControl(id));
            l && l->text() != QLatin1String("N/A") && !l->text().isEmpty())
            l->setText(GWTimeText(now.addMSecs(FSession->GatewayClockOffsetMs)));
    if (auto* l = qobject_cast<QLabel*>(FindControl(304)))
        l->setText(GWTimeText(now.addMSecs(FSession->UtcOffsetMs)));
}

void TFormGWTool::DeviceReady(bool ready) {
    // Also remembered for commands still running, since Operation sets its button by FReady when
    // it ends.
    FReady = ready;
    for (QPushButton* b :
         {ButtonDownload, ButtonUpload, ButtonRestart, ButtonSleep, ButtonUpdate, ButtonClearLog})
        b->setEnabled(ready);
}

void TFormGWTool::ApplyDeviceStates(const QHash<QString, bool>& enabled, bool relogin) {
    const std::pair<const char*, QPushButton*> buttons[] = {
        {"GWDownload", ButtonDownload}, {"GWUpload", ButtonUpload}, {"GWRestart", ButtonRestart},
        {"GWSleep", ButtonSleep},       {"GWUpdate", ButtonUpdate}, {"GWClearLog", ButtonClearLog}};
    for (const auto& [name, button] : buttons) {
        // A button whose name is missing from the table of states keeps its present state.
        const auto it = enabled.constFind(QLatin1String(name));
        if (it != enabled.cend())
            button->setEnabled(it.value());
    }
    // Every operation gives its button back in this state when it ends.
    FReady = enabled.value(QStringLiteral("GWUpload"), FReady);
    // Raised here and not lowered: relogin being false leaves an earlier request standing.
    if (relogin)
        FSession->ReloginRequested = true;
}

void TFormGWTool::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* main = MainWindowOwner()) {
        const QRect m = main->frameGeometry();
        // Centres the window over the main one: with the main window at left 100 and 1200 wide, a
        // window 700 wide goes to 100 + 250 = 350.
        move(m.left() + (m.width() - frameGeometry().width()) / 2,
             m.top() + (m.height() - frameGeometry().height()) / 2);
    }
    TimerUpdate->start();
    // Polling is switched on before the hold is given up, so it is already wanted when the device
    // thread is free to go on.
    FPort.SetPolling(true);
    FPort.Release();
    // With hints off, the filter on the child widgets swallows their tooltip events. Qt does not
    // call a filter twice if it is installed again, so the edits and link labels that already have
    // it keep working as before.
    if (!ShowHints)
        for (QWidget* w : findChildren<QWidget*>())
            w->installEventFilter(this);
}

void TFormGWTool::done(int result) {
    // Close button, Escape and the window's close box end up here by way of reject(). FClosing is
    // set while CanClose runs, so a second close arriving meanwhile returns at once and the
    // question is not asked twice.
    if (FClosing)
        return;
    // A command that lets the events through (a log download, a restart's wait) still runs inside
    // this window: it breaks off what it can, and the window closes once it has ended.
    if (FBusy > 0) {
        FCloseAsked = result;
        FPort.Break();
        return;
    }
    TimerUpdate->stop();
    FClosing = true;
    const bool close = FSession->CanClose();
    FClosing = false;
    if (!close) {
        // The user or the session refused the close, so the clocks stopped above have to run
        // again.
        TimerUpdate->start();
        return;
    }
    QDialog::done(result);
}

void TFormGWTool::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormGWTool::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && !ShowHints)
        return true;
    // Links open on release, and the event ends here. A label without the Link property goes on to
    // the normal handling.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->property("Link").isValid()) {
            if (label->property("Link").toString() == QLatin1String("https"))
                HttpsLabelClick(label);
            else
                HttpLabelClick(label);
            return true;
        }
    }
    // Returning true keeps a refused character from ever reaching the edit, so textChanged does
    // not fire for it.
    if (event->type() == QEvent::KeyPress)
        if (auto* edit = qobject_cast<QLineEdit*>(watched);
            edit && !EditKeyPress(edit, static_cast<QKeyEvent*>(event)))
            return true;
    return QDialog::eventFilter(watched, event);
}

bool TFormGWTool::EditKeyPress(const QLineEdit* edit, const QKeyEvent* key) const {
    // The edit of an editable list carries no Tag: its list does.
    const QWidget* owner = qobject_cast<const QComboBox*>(edit->parentWidget()) ? edit->parentWidget() : edit;
    const int id = TagOf(owner);
    const bool filtered =
        (id == 101 || id == 111) && (IsEthernetType(FSession->GWType) || IsWifiType(FSession->GWType));
    const QString t = key->text();
    // Just fields 101 and 111 of Ethernet and WiFi types are filtered. Keys without text, such as
    // the arrows, and control characters, such as Backspace, pass, so editing keeps working. For
    // the rest EditCharAccepted decides on the first character.
    return !filtered || t.isEmpty() || !t[0].isPrint() || EditCharAccepted(id, t[0]);
}

void TFormGWTool::CheckLogLastRecClick(bool checked) {
    if (checked)
        LogList->scrollToBottom();
}

void TFormGWTool::CheckLogGSMLastRecClick(bool checked) {
    // An empty list has no last row, and the test avoids asking for row -1.
    if (checked && LogGSMList->count())
        LogGSMList->setCurrentRow(LogGSMList->count() - 1);
}
