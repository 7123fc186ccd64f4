/*
 * Shows the RF scanner's record as settings, a chart and a table, and writes the user's settings
 * back into that record. The page starts as an empty layout: Make() builds the controls when the
 * page is first shown or a method needs them, and settings that arrive earlier go into the record
 * at once and are replayed on the controls later. Reports reach the views through
 * UpdateScannerData(), which limits the rate and ends in Refresh() for the chart, the visible
 * table, the alarm and the hint. The page and the chart share the record and one Paging, so
 * whoever moves the position has to bring the other's view up to date. A change of the channel
 * range must go through SetScannerRun(), which sizes bars and rows anew before they are refreshed.
 */
#include "tools/servicetool/ui/rfscannerpage.h"

#include "common/messagesink.h"
#include "common/soundplayer.h"
#include "common/ui/deleteshortcut.h"
#include "state/rakt.h"
#include "tools/servicetool/ui/rfscannerchart.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The views are refreshed at most this often while reports arrive.
constexpr int kRefreshIntervalMs = 40;

// The toolbar takes its buttons in this order, and a name without an action gets no button.
// ActionScannerSetChannel is left out because its button stands beside the channel edits in the
// settings.
const char* const kToolbarActions[] = {
    "ActionScannerRunStop",  "ActionScannerFreeze",  "ActionScannerClear",  "ActionScannerClearMAX",
    "ActionScannerClearMIN", "ActionScannerFilter",  "ActionScannerSound",  "ActionScannerFit",
    "ActionScannerZoomIn",   "ActionScannerZoomOut", "ActionScannerExport", "ActionScannerScreenshot"};

// Red is the low byte: 50274 is 0x00C462, which gives red 0x62, green 0xC4 and blue 0.
// Transparency is kept apart from the colour and is not applied here.
QColor ColorOf(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of ColorOf(): red 98 and green 196 give 98 + 196 * 256 = 50274. An alpha value in
// the QColor is dropped.
uint32_t StoredColor(const QColor& q) {
    return uint32_t(q.red()) | uint32_t(q.green()) << 8 | uint32_t(q.blue()) << 16;
}

QSpinBox* Spin(const char* name, int min, int max) {
    auto* s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    // Without keyboard tracking a half-typed number such as the "-1" of "-100" is not taken as a
    // value; it counts once the editing is finished.
    s->setKeyboardTracking(false);
    GuardDeleteShortcut(s);
    return s;
}

QCheckBox* Check(const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromLatin1(caption));
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// The range is a percentage, as TColorGraph's Transparency is: 0 is opaque and 100 invisible in
// the chart.
QSlider* Track(const char* name) {
    auto* t = new QSlider(Qt::Horizontal);
    t->setObjectName(QString::fromLatin1(name));
    t->setRange(0, 100);
    return t;
}

} // namespace

// Keeps a reference to the scanner's record, which therefore has to outlive the page. No control
// exists after this, only the layout, the timer and the connected commands.
TRFScannerPage::TRFScannerPage(TRFScanner& scanner, std::function<QAction*(const QString&)> actionOf,
                               QWidget* parent)
    : QWidget(parent), S(scanner), FActionOf(std::move(actionOf)),
      FSinceRefresh(std::make_unique<QElapsedTimer>()) {
    setObjectName(QStringLiteral("RFScannerPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FRefreshTimer = new QTimer(this);
    // Single shot, so one pending refresh covers all reports that arrive until it fires.
    FRefreshTimer->setSingleShot(true);
    connect(FRefreshTimer, &QTimer::timeout, this, [this] { Refresh(); });
    FSinceRefresh->start();
    // The commands work before the page is built, which is why their handlers call Make() before
    // they touch a control.
    ConnectActions();
    // Ctrl with the numeric pad's 0, + and - fits and zooms the chart while the Graph page shows.
    qApp->installEventFilter(this);
}

// Building comes before the base class handles the event, so the first show already has its
// controls. Later shows find the page made and cost nothing.
void TRFScannerPage::showEvent(QShowEvent* event) {
    Make();
    QWidget::showEvent(event);
}

// Does its work once and may be called from anywhere in the page. Build() has to leave Made()
// true: otherwise the two setters replayed below would take their unmade path and mark themselves
// pending again.
void TRFScannerPage::Make() {
    if (Made())
        return;
    Build();
    // The settings shown before the page existed are shown now; the record already took them.
    if (FPropertiesPending || FBandPending >= 0) {
        // While this is set Modified() stays silent. ApplyPropertiesUnmade() reported the change
        // when the settings came in, and merely opening the page must not mark the project as
        // changed again.
        FReplaying = true;
        // The pending marks are cleared before the calls. The properties go first and the band
        // second, so the band's channel limit has the last word; -1 stands for no band.
        if (std::exchange(FPropertiesPending, false))
            SetRFScannerProperties();
        if (const int band = std::exchange(FBandPending, -1); band >= 0)
            SetViewScannerProperties(uint8_t(band));
        FReplaying = false;
    }
}

// Creates the tabs in the order Settings, Graph, Table. The page compares the current index with
// pgSettings, pgGraph and pgTable, so these constants and the order of the addTab() calls must
// agree.
void TRFScannerPage::Build() {
    auto* layout = this->layout();
    ToolBar = new QToolBar;
    ToolBar->setObjectName(QStringLiteral("ScannerToolBar"));
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* name : kToolbarActions)
        if (QAction* a = Action(name))
            ToolBar->addAction(a);
    layout->addWidget(ToolBar);

    ScannerPager = new QTabWidget;
    ScannerPager->setObjectName(QStringLiteral("ScannerPager"));
    layout->addWidget(ScannerPager);
    BuildSettings();

    auto* graphPage = new QWidget;
    graphPage->setObjectName(QStringLiteral("ScannerPageGraph"));
    auto* graphLayout = new QVBoxLayout(graphPage);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    // The chart works on the page's own Paging: dragging and paging keys in the chart change the
    // same position that the scroll bar and the zoom commands use.
    ScannerGraph = NewScannerChart(S, Paging);
    ScrollBarScannerGraph = new QScrollBar(Qt::Horizontal);
    ScrollBarScannerGraph->setObjectName(QStringLiteral("ScrollBarScannerGraph"));
    ScrollBarScannerGraph->setPageStep(10);
    graphLayout->addWidget(ScannerGraph, 1);
    graphLayout->addWidget(ScrollBarScannerGraph);
    ScannerPager->addTab(graphPage, QStringLiteral("  Graph"));

    // The seven columns are fixed. The rows come from RebuildTable(), which makes the two heading
    // rows ordinary table rows, so channel i of the range stands in row i + 2 throughout.
    ScannerGrid = new QTableWidget(0, 7);
    ScannerGrid->setObjectName(QStringLiteral("ScannerGrid"));
    // The hidden header still does the layout: it stretches the columns and holds their least
    // width.
    ScannerGrid->horizontalHeader()->hide();
    ScannerGrid->verticalHeader()->hide();
    ScannerGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ScannerGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ScannerGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ScannerPager->addTab(ScannerGrid, QStringLiteral("  Table"));

    ScannerGraph->Running = [this] { return S.Run; };
    // Gives the threshold as dBm from before a drag: the edit is left alone until the drop, so the
    // chart can draw the old line beside the moving one.
    ScannerGraph->EditedThreshold = [this] { return EditLimit->value(); };
    // During a drag the chart writes S.FilterValue itself. The edit catches up here with its
    // signals blocked, and the project is reported as changed once per drag instead of at each
    // mouse move.
    ScannerGraph->OnThresholdDropped = [this] {
        const QSignalBlocker block(EditLimit);
        EditLimit->setValue(ScannerDBm(S.FilterValue));
        Modified();
        UpdateScannerChart();
    };
    ScannerGraph->OnFit = [this] { ActionScannerFitExecute(); };
    ScannerGraph->OnZoom = [this](bool in) {
        if (in)
            ActionScannerZoomInExecute();
        else
            ActionScannerZoomOutExecute();
    };
    // The chart has already moved Paging and its axis. Unblocked, the scroll bar would send the
    // same position back through valueChanged and page the chart a second time.
    ScannerGraph->OnPositionChanged = [this] {
        const QSignalBlocker block(ScrollBarScannerGraph);
        ScrollBarScannerGraph->setValue(Paging.Position);
    };
    // The other direction: the user moves the scroll bar, and the chart follows without calling
    // OnPositionChanged.
    connect(ScrollBarScannerGraph, &QScrollBar::valueChanged, this, [this](int v) {
        Paging.SetPosition(v);
        ScannerGraph->ApplyPaging();
    });
    connect(ScannerGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // Rows 0 and 1 are headings and stand for no channel.
        if (row < 2)
            return;
        Paging.ShowRow(row);
        ScannerGraph->ApplyPaging();
        ApplyScrollRange();
        ScannerPager->setCurrentIndex(pgGraph);
    });
    // Connected last on purpose: adding the first tab already changes the current index, and
    // ScannerPagerChange() would then run on a half-built page.
    connect(ScannerPager, &QTabWidget::currentChanged, this, [this] { ScannerPagerChange(); });
}

TRFScannerPage::~TRFScannerPage() {
    // qApp is null when the application object has gone before the page.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Gives null for a command the host does not offer, or when no lookup was passed in, so callers
// test the result before using it.
QAction* TRFScannerPage::Action(const char* name) const {
    return FActionOf ? FActionOf(QString::fromLatin1(name)) : nullptr;
}

void TRFScannerPage::BuildSettings() {
    ElScrollBox5 = new QScrollArea;
    ElScrollBox5->setObjectName(QStringLiteral("ElScrollBox5"));
    ElScrollBox5->setWidgetResizable(true);
    ElScrollBox5->setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);

    auto* channels = new QGroupBox(QStringLiteral(" RF Channels "));
    channels->setObjectName(QStringLiteral("GroupBoxChannels"));
    auto* ch = new QHBoxLayout(channels);
    // 0 to 67 is the range until a band is set; SetViewScannerProperties() then changes the upper
    // limit.
    EditRFChannelMin = Spin("EditRFChannelMin", 0, 67);
    EditRFChannelMax = Spin("EditRFChannelMax", 0, 67);
    ch->addWidget(new QLabel(QStringLiteral("From:")));
    ch->addWidget(EditRFChannelMin);
    ch->addWidget(new QLabel(QStringLiteral("To:")));
    ch->addWidget(EditRFChannelMax);
    auto* set = new QPushButton;
    set->setObjectName(QStringLiteral("ButtonScannerSetChannel"));
    if (QAction* a = Action("ActionScannerSetChannel")) {
        set->setText(a->text());
        // The click goes through the action, so the button and any other place that offers the
        // command end in the one handler bound in ConnectActions().
        connect(set, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::enabledChanged, set, &QPushButton::setEnabled);
    }
    ch->addWidget(set);
    v->addWidget(channels);

    GroupBoxFilter = new QGroupBox(QStringLiteral(" RSSI Notification "));
    GroupBoxFilter->setObjectName(QStringLiteral("GroupBoxFilter"));
    GroupBoxFilter->setCheckable(true);
    auto* f = new QFormLayout(GroupBoxFilter);
    // The edit is in dBm while the record holds raw values 130 higher: -130 to 0 dBm is 0 to 130
    // raw, which fits the uint8_t FilterValue.
    EditLimit = Spin("EditLimit", -130, 0);
    EditLimit->setSuffix(QStringLiteral(" dBm"));
    CheckBoxViewSublimit = Check("CheckBoxViewSublimit", "  Hide below threshold");
    CheckBoxSoundOverflow = Check("CheckBoxSoundOverflow", "  Beep above threshold");
    f->addRow(QStringLiteral("Notification threshold:"), EditLimit);
    f->addRow(CheckBoxViewSublimit);
    f->addRow(CheckBoxSoundOverflow);
    v->addWidget(GroupBoxFilter);

    auto* colors = new QGroupBox(QStringLiteral(" Graph Colors "));
    colors->setObjectName(QStringLiteral("GroupBoxColors"));
    auto* c = new QFormLayout(colors);
    // Fills the members passed in by reference or pointer, so the controls can be connected
    // further down. A null track makes a row without a slider, as the selection colour has it.
    const auto colorRow = [&](QPushButton*& button, const char* name, QSlider** track, const char* trackName,
                              const char* caption) {
        button = new QPushButton;
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedWidth(60);
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        if (track) {
            *track = Track(trackName);
            row->addWidget(*track);
        }
        c->addRow(QString::fromLatin1(caption), row);
    };
    colorRow(ColorComboMax, "ColorComboMax", &TrackBarTransMax, "TrackBarTransMax", "Maximal value:");
    colorRow(ColorComboValue, "ColorComboValue", &TrackBarTransValue, "TrackBarTransValue", "Value:");
    colorRow(ColorComboMin, "ColorComboMin", &TrackBarTransMin, "TrackBarTransMin", "Minimal value:");
    colorRow(ColorComboFilter, "ColorComboFilter", &TrackBarTransFilter, "TrackBarTransFilter",
             "Above threshold:");
    colorRow(ColorComboSelect, "ColorComboSelect", nullptr, nullptr, "Selection:");
    ButtonDefaultColor = new QPushButton(QStringLiteral("Default"));
    ButtonDefaultColor->setObjectName(QStringLiteral("ButtonDefaultColor"));
    c->addRow(ButtonDefaultColor);
    v->addWidget(colors);

    auto* display = new QGroupBox(QStringLiteral(" Display "));
    display->setObjectName(QStringLiteral("GroupBoxDisplay"));
    auto* d = new QFormLayout(display);
    // The axis top is this value + 130 in raw units, so -100 to 0 keeps it between 30 and 130 and
    // the level axis never collapses.
    EditOffsetRSSI = Spin("EditOffsetRSSI", -100, 0);
    EditOffsetRSSI->setSuffix(QStringLiteral(" dBm"));
    CheckBoxMaxValueView = Check("CheckBoxMaxValueView", "  Maximal RSSI value");
    CheckBoxMinValueView = Check("CheckBoxMinValueView", "  Minimal RSSI value");
    CheckBoxAbsMaxValueView = Check("CheckBoxAbsMaxValueView", "  Absolute maximal RSSI horizontal marker");
    CheckBoxGridView = Check("CheckBoxGridView", "  Grid");
    ComboBoxViewValue = new QComboBox;
    ComboBoxViewValue->setObjectName(QStringLiteral("ComboBoxViewValue"));
    ComboBoxViewValue->addItems({QStringLiteral("Current"), QStringLiteral("Average")});
    d->addRow(QStringLiteral("Maximum RSSI axis value:"), EditOffsetRSSI);
    d->addRow(CheckBoxMaxValueView);
    d->addRow(CheckBoxMinValueView);
    d->addRow(CheckBoxAbsMaxValueView);
    d->addRow(CheckBoxGridView);
    d->addRow(QStringLiteral("RSSI value type:"), ComboBoxViewValue);
    v->addWidget(display);
    v->addStretch(1);
    ElScrollBox5->setWidget(content);
    ScannerPager->addTab(ElScrollBox5, QStringLiteral("  Settings"));

    // Escape puts the stored value back, Enter applies; both keys stay in the edit.
    for (QSpinBox* s : {EditRFChannelMin, EditRFChannelMax, EditLimit, EditOffsetRSSI})
        s->installEventFilter(this);
    // Clicks on the groups take the focus away from the editors.
    for (QGroupBox* g : content->findChildren<QGroupBox*>())
        g->installEventFilter(this);

    connect(EditLimit, &QSpinBox::editingFinished, this, [this] { EditLimitApplied(); });
    connect(EditOffsetRSSI, &QSpinBox::editingFinished, this, [this] { EditOffsetApplied(); });
    // Keeps "To" from lying below "From": raising the minimum also lifts a smaller value already
    // in the edit. The record's range is not touched here; the two edits go out through
    // OnSetChannel.
    connect(EditRFChannelMin, &QSpinBox::editingFinished, this,
            [this] { EditRFChannelMax->setMinimum(EditRFChannelMin->value()); });
    // toggled also fires when the program sets the box. The Filter command relies on that, while
    // SetRFScannerProperties() raises FFilling so that filling the box is not taken for a user's
    // change.
    connect(GroupBoxFilter, &QGroupBox::toggled, this, [this](bool on) {
        if (FFilling)
            return;
        S.Filter = on;
        Modified();
        if (!S.Run)
            ResetScannerGraph();
        else
            UpdateScannerChart();
        // Setting the action's check mark emits toggled but not triggered, and the command is
        // bound to triggered, so this does not come back to the box.
        if (QAction* a = Action("ActionScannerFilter"))
            a->setChecked(on);
        if (QAction* a = Action("ActionScannerSound"))
            a->setEnabled(on);
    });
    // Ties a check box to a bool of the record. It listens to clicked, which setChecked() does not
    // emit, so filling the boxes from the record never writes back; a user's click and click() do.
    const auto flag = [this](QCheckBox* box, bool TRFScanner::*field, std::function<void()> after) {
        connect(box, &QCheckBox::clicked, this, [this, field, after](bool on) {
            S.*field = on;
            Modified();
            if (after)
                after();
        });
    };
    flag(CheckBoxViewSublimit, &TRFScanner::FilterSublimitShow, [this] { UpdateScannerChart(); });
    // The chart update ends in UpdateAlarm(), so unchecking the box silences a sounding alarm at
    // once instead of at the next report.
    flag(CheckBoxSoundOverflow, &TRFScanner::SoundOverflow, [this] {
        if (QAction* a = Action("ActionScannerSound"))
            a->setChecked(S.SoundOverflow);
        UpdateScannerChart();
    });
    flag(CheckBoxAbsMaxValueView, &TRFScanner::ViewAbsMax, [this] {
        ScannerGraph->UpdateBars();
        UpdateScannerGrid();
    });
    flag(CheckBoxMinValueView, &TRFScanner::ViewMin, [this] { UpdateScannerChart(); });
    flag(CheckBoxMaxValueView, &TRFScanner::ViewMax, [this] { UpdateScannerChart(); });
    flag(CheckBoxGridView, &TRFScanner::ViewGrid, [this] { ScannerGraph->ApplyLook(); });
    // activated comes from the user's choice alone; setCurrentIndex() in SetRFScannerProperties()
    // does not trigger it.
    connect(ComboBoxViewValue, &QComboBox::activated, this, [this](int index) {
        S.ViewTypeValue = uint8_t(std::max(index, 0));
        Modified();
        UpdateScannerChart();
    });
    const auto colour = [this](QPushButton* b, TColorGraph TRFScanner::*field) {
        connect(b, &QPushButton::clicked, this, [this, b, field] { PickColor(b, S.*field); });
    };
    colour(ColorComboMax, &TRFScanner::ColorMax);
    colour(ColorComboValue, &TRFScanner::ColorValue);
    colour(ColorComboMin, &TRFScanner::ColorMin);
    colour(ColorComboFilter, &TRFScanner::ColorFilter);
    colour(ColorComboSelect, &TRFScanner::ColorSelect);
    // valueChanged also fires for values set by the program. FFilling and the signal blockers in
    // ShowColors() keep those from being written back.
    const auto track = [this](QSlider* t, TColorGraph TRFScanner::*field) {
        connect(t, &QSlider::valueChanged, this, [this, field](int v) {
            if (FFilling)
                return;
            (S.*field).Transparency = uint8_t(v);
            ScannerGraph->ApplyLook();
        });
    };
    track(TrackBarTransMax, &TRFScanner::ColorMax);
    track(TrackBarTransValue, &TRFScanner::ColorValue);
    track(TrackBarTransMin, &TRFScanner::ColorMin);
    track(TrackBarTransFilter, &TRFScanner::ColorFilter);
    connect(ButtonDefaultColor, &QPushButton::clicked, this, [this] { ButtonDefaultColorClick(); });
}

void TRFScannerPage::ConnectActions() {
    // A missing command is skipped. The inner lambda drops the checked flag that triggered
    // carries, since the handlers take their state from the record or from the controls.
    const auto bind = [this](const char* name, std::function<void()> run) {
        if (QAction* a = Action(name))
            connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    };
    // The button keeps its caption "Run/Stop"; its pressed state shows the measurement running,
    // also when the command could not start or stop it.
    bind("ActionScannerRunStop", [this] {
        if (OnRunStop)
            OnRunStop();
        if (QAction* a = Action("ActionScannerRunStop"))
            a->setChecked(S.Run);
    });
    bind("ActionScannerSetChannel", [this] {
        // The channel edits are read next and do not exist until the page is built.
        Make();
        if (OnSetChannel)
            OnSetChannel(EditRFChannelMin->value(), EditRFChannelMax->value());
    });
    bind("ActionScannerClear", [this] { ActionScannerClearExecute(); });
    bind("ActionScannerClearMAX", [this] { ActionScannerClearMAXExecute(); });
    bind("ActionScannerClearMIN", [this] { ActionScannerClearMINExecute(); });
    bind("ActionScannerFit", [this] { ActionScannerFitExecute(); });
    bind("ActionScannerZoomIn", [this] { ActionScannerZoomInExecute(); });
    bind("ActionScannerZoomOut", [this] { ActionScannerZoomOutExecute(); });
    bind("ActionScannerExport", [this] { ActionScannerExportExecute(); });
    bind("ActionScannerScreenshot", [this] { ActionScannerScreenshotExecute(); });
    bind("ActionScannerFilter", [this] {
        Make();
        // The box is what changes the setting: its toggled handler writes S.Filter, updates the
        // views and sets the check marks of the commands.
        GroupBoxFilter->setChecked(!GroupBoxFilter->isChecked());
    });
    bind("ActionScannerSound", [this] {
        Make();
        // click() and not setChecked(), because the handler that writes S.SoundOverflow hangs on
        // clicked.
        CheckBoxSoundOverflow->click();
    });
    // Freezing stops the views, not the accumulation; unfreezing shows the present state at once.
    if (QAction* a = Action("ActionScannerFreeze"))
        connect(a, &QAction::toggled, this, [this](bool frozen) {
            // ShowRunning() unchecks the command too and so can lead here. Without a running
            // measurement there is no newer state to show, and a page not yet made should not be
            // built for it.
            if (!frozen && S.Run && Made())
                Refresh();
        });
}

// Handlers call this after writing to the record. During the replay in Make() nothing is reported,
// as the record does not change for the project then.
void TRFScannerPage::Modified() {
    if (OnModified && !FReplaying)
        OnModified();
}

// ---- run state and refreshes

void TRFScannerPage::ShowRunning(bool run) {
    // Only shows the state and leaves S.Run as it is. Freezing starts switched off in each run and
    // is available only while one is going. A start moves the user from Settings to the graph, but
    // leaves an open table in front.
    Make();
    if (QAction* a = Action("ActionScannerRunStop"))
        a->setChecked(run);
    if (QAction* a = Action("ActionScannerFreeze")) {
        a->setChecked(false);
        a->setEnabled(run);
    }
    if (run && ScannerPager->currentIndex() == pgSettings)
        ScannerPager->setCurrentIndex(pgGraph);
}

// Sets the run state and starts from an empty measurement, for a stop as well as for a start. The
// caller must have put the channel range into the record before: the clearing sizes the chart's
// bars and the table's rows by it.
void TRFScannerPage::SetScannerRun(bool run) {
    Make();
    ScannerGraph->SetAxisTop(S.OffsetRSSI + 130);
    S.Run = run;
    if (QAction* a = Action("ActionScannerRunStop"))
        a->setChecked(run);
    if (QAction* a = Action("ActionScannerFreeze"))
        a->setEnabled(false);
    UpdateScannerTitle();
    ActionScannerClearExecute();
    ScannerGrid->clearSelection();
    // Both ends belong to the range: 0 to 67 makes 68 channels. A range whose end lies before its
    // start by one or more gives 0 and not a negative count.
    Paging.N = std::max(0, S.RFChannelMax - S.RFChannelMin + 1);
    ApplyScrollRange();
}

// Clears the current values alone; the recorded maxima and minima stay in the record. Passing true
// makes the chart take its bars from the figures for a reset.
void TRFScannerPage::ResetScannerGraph() {
    Make();
    S.Data.fill(0);
    ScannerGraph->Refresh(true);
    ScannerGraph->UpdateBars();
    if (QAction* a = Action("ActionScannerFreeze"))
        a->setEnabled(false);
    UpdateScannerGrid();
}

void TRFScannerPage::UpdateScannerData() {
    // Until the page is made the record alone takes the reports; the page shows it when made.
    if (!Made())
        return;
    if (QAction* a = Action("ActionScannerFreeze"); a && a->isChecked())
        return;
    // With 40 ms between refreshes, a report 15 ms after the last one starts the timer for the
    // remaining 25 ms. Further reports in that time do nothing, because the pending refresh reads
    // the record as it is then. A report after 40 ms or more is drawn at once.
    const qint64 since = FSinceRefresh->elapsed();
    if (since >= kRefreshIntervalMs && !FRefreshTimer->isActive())
        Refresh();
    else if (!FRefreshTimer->isActive())
        FRefreshTimer->start(int(std::max<qint64>(kRefreshIntervalMs - since, 1)));
}

bool TRFScannerPage::RefreshPending() const {
    return FRefreshTimer->isActive();
}

void TRFScannerPage::Refresh() {
    // Restarted before the drawing, so the time the drawing takes counts towards the interval.
    FSinceRefresh->restart();
    ++FRefreshes;
    UpdateScannerChart();
    // The table is filled while it can be seen; showing its page fills it.
    if (ScannerPager->currentIndex() == pgTable)
        UpdateScannerGrid();
    // Comes after the chart, so the hint is placed and judged by the new bars.
    GetScannerHint();
}

// The chart reports whether any channel of the whole range lies above the threshold, also one
// paged out of view, and that result drives the alarm.
void TRFScannerPage::UpdateScannerChart() {
    Make();
    const bool above = ScannerGraph->Refresh(false);
    ScannerGraph->UpdateBars();
    UpdateAlarm(above);
}

// Acts on changes of state: the sound starts at the first update with a channel above the
// threshold and goes on until none is above or the sound is switched off. Updates in between leave
// it alone.
void TRFScannerPage::UpdateAlarm(bool above) {
    if (above && S.SoundOverflow && !FAlarmPlaying) {
        // Set before the source and the device are looked up. When there is nothing to play, the
        // lookup is thus made once per alarm and not again at each refresh.
        FAlarmPlaying = true;
        const QString source = AlarmSource ? AlarmSource() : QString();
        // Without an audio device the alarm stays silent.
        if (source.isEmpty() || !HasAudioOutput())
            return;
        // The player is made for the first alarm and kept for later ones; it may be null.
        if (!FAlarm)
            FAlarm = NewSoundPlayer();
        if (FAlarm)
            FAlarm->Play(source, 0); // until stopped
    } else if (FAlarmPlaying && (!above || !S.SoundOverflow)) {
        StopAlarm();
    }
}

void TRFScannerPage::StopAlarm() {
    // With the flag down, the next update that finds a channel above the threshold starts the
    // sound again.
    FAlarmPlaying = false;
    if (FAlarm)
        FAlarm->Stop();
}

// Brings texts and backgrounds up to date in the existing items. It adds no rows: a changed
// channel range needs RebuildTable() first.
void TRFScannerPage::UpdateScannerGrid() {
    Make();
    const int first = S.RFChannelMin;
    // The smaller of table and range counts, as the record may already hold a new range while the
    // table still has the old rows. A table without rows gives -2, and the loop does not run.
    const int n = std::min(ScannerGrid->rowCount() - 2, std::max(0, S.RFChannelMax - first + 1));
    QLinearGradient marker(0, 0, 0, ScannerGrid->verticalHeader()->defaultSectionSize());
    marker.setColorAt(0, QColor(0x7D, 0xBE, 0xFF));
    marker.setColorAt(1, QColor(0x8A, 0xC5, 0xFF));
    marker.setCoordinateMode(QGradient::ObjectMode);
    // Each changed cell would tell the view on its own: over the 256 rows that is thousands of
    // signals at each refresh. The model is quiet while the rows change, and the view repaints the
    // rows from the first changed one to the last once.
    int firstChanged = -1, lastChanged = -1;
    // Blocked until the end of the method. Rows must not be inserted or removed in here, since the
    // view would not hear of it.
    const QSignalBlocker quiet(ScannerGrid->model());
    for (int i = 0; i < n; ++i) {
        const int c = first + i;
        const QStringList cells = ScannerRow(S, c);
        bool changed = false;
        QBrush brush;
        // The channels that hold the absolute maximum take the marker, even when they also lie
        // above the threshold. A value of 0 counts as no reading in both tests.
        if (S.ViewAbsMax && S.AbsoluteMax != 0 && S.DataMax[size_t(c)] == S.AbsoluteMax)
            brush = QBrush(marker);
        else if (S.Filter && S.Data[size_t(c)] != 0 && S.Data[size_t(c)] >= S.FilterValue)
            brush = QBrush(ColorOf(S.ColorFilter.Color));
        // Starts at 1 because the text of column 0 is settled when the table is built; that column
        // gets just its background, after this loop.
        for (int col = 1; col < 7; ++col) {
            QTableWidgetItem* item = ScannerGrid->item(i + 2, col);
            if (!item)
                continue;
            if (item->text() != cells[col]) {
                item->setText(cells[col]);
                changed = true;
            }
            if (item->background() != brush) {
                item->setBackground(brush);
                changed = true;
            }
        }
        if (QTableWidgetItem* item = ScannerGrid->item(i + 2, 0); item && item->background() != brush) {
            item->setBackground(brush);
            changed = true;
        }
        if (changed) {
            if (firstChanged < 0)
                firstChanged = i + 2;
            lastChanged = i + 2;
        }
    }
    // The view heard nothing from the blocked model, so it has to be told what to repaint. With
    // changes in rows 5 and 9 one rectangle covers rows 5 to 9.
    if (firstChanged >= 0) {
        const int top = ScannerGrid->rowViewportPosition(firstChanged);
        const int bottom =
            ScannerGrid->rowViewportPosition(lastChanged) + ScannerGrid->rowHeight(lastChanged);
        ScannerGrid->viewport()->update(0, top, ScannerGrid->viewport()->width(), bottom - top);
    }
}

void TRFScannerPage::GetScannerHint() {
    if (!Made())
        return;
    // A refresh renews a hint that is open but never opens one; that is left to the mouse in the
    // chart.
    if (!ScannerGraph->PanelVisible())
        return;
    ScannerGraph->ShowPanelAt(ScannerGraph->mapFromGlobal(QCursor::pos()));
}

void TRFScannerPage::UpdateScannerTitle() {
    Make();
    // Without a ToolBand hook the title is made for band 0.
    ScannerGraph->SetTitle(ScannerTitle(S, ToolBand ? ToolBand() : 0));
}

// ---- table

void TRFScannerPage::RebuildTable() {
    const int n = std::max(0, S.RFChannelMax - S.RFChannelMin + 1);
    // The spans are dropped before the row count changes and set again below, so none is left over
    // from the previous table.
    ScannerGrid->clearSpans();
    ScannerGrid->setRowCount(n + 2);
    // setItem() hands the item to the table, which deletes the one it replaces. Rebuilding
    // therefore needs no clean-up of old cells.
    const auto cell = [this](int row, int col, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (row < 2) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setBackground(ScannerGrid->palette().button());
        }
        ScannerGrid->setItem(row, col, item);
    };
    for (int row = 0; row < 2; ++row) {
        const QStringList header = ScannerHeader(row);
        for (int col = 0; col < 7; ++col)
            cell(row, col, header[col]);
    }
    // The upper heading row has three groups: columns 0 to 2, 3 and 4, and 5 and 6.
    // ClearTableColumns() is called with the last two of these groups.
    ScannerGrid->setSpan(0, 0, 1, 3);
    ScannerGrid->setSpan(0, 3, 1, 2);
    ScannerGrid->setSpan(0, 5, 1, 2);
    // The columns share the table's width but none gets narrower than its heading: a narrow table
    // scrolls sideways rather than cutting "RF channel" to "RF chan...".
    if (QTableWidgetItem* heading = ScannerGrid->item(1, 0)) {
        // Measured with the heading cell's own bold font, as the normal one would come out too
        // narrow.
        const QFontMetrics metrics(heading->font());
        int widest = 0;
        for (const QString& text : ScannerHeader(1))
            widest = std::max(widest, metrics.horizontalAdvance(text));
        // The room left and right of the text, plus 8 pixels: a focus frame margin of 2 gives 2 *
        // (2 + 1) + 8 = 14.
        const int margin = 2 * (ScannerGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                                    ScannerGrid) + 1) + 8;
        ScannerGrid->horizontalHeader()->setMinimumSectionSize(widest + margin);
    }
    for (int i = 0; i < n; ++i) {
        const QStringList cells = ScannerRow(S, S.RFChannelMin + i);
        for (int col = 0; col < 7; ++col)
            cell(i + 2, col, cells[col]);
    }
}

// Empties the columns first to last, both included, below the headings, and writes the heading
// texts of these columns anew. The items themselves stay, so backgrounds are kept until the next
// UpdateScannerGrid().
void TRFScannerPage::ClearTableColumns(int first, int last) {
    for (int row = 2; row < ScannerGrid->rowCount(); ++row)
        for (int col = first; col <= last; ++col)
            if (QTableWidgetItem* item = ScannerGrid->item(row, col))
                item->setText(QString());
    for (int row = 0; row < 2; ++row)
        for (int col = first; col <= last; ++col)
            if (QTableWidgetItem* item = ScannerGrid->item(row, col))
                item->setText(ScannerHeader(row)[col]);
}

// Seven texts for each row, with the two heading rows first. A cell without an item gives an empty
// text so the columns stay aligned, and a page not yet made gives an empty list.
QList<QStringList> TRFScannerPage::TableCells() const {
    QList<QStringList> rows;
    if (!Made())
        return rows;
    for (int row = 0; row < ScannerGrid->rowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < 7; ++col)
            cells << (ScannerGrid->item(row, col) ? ScannerGrid->item(row, col)->text() : QString());
        rows << cells;
    }
    return rows;
}

// ---- clearing

void TRFScannerPage::ActionScannerClearExecute() {
    Make();
    // The record is cleared first because RebuildTable() reads its rows from it. Rebuild() makes
    // empty bars for the present range, so this is also how chart and table adapt to a new range.
    ScannerClear(S);
    ScannerGraph->Rebuild();
    RebuildTable();
}

void TRFScannerPage::ActionScannerClearMAXExecute() {
    Make();
    ScannerClearMax(S);
    // The chart numbers its bars 0 for the minimum, 1 for the value and 2 for the maximum; columns
    // 3 and 4 are the table's side of the maximum.
    ScannerGraph->SetBars(2, [](int) { return 0; });
    ClearTableColumns(3, 4);
    ScannerGraph->UpdateBars();
}

void TRFScannerPage::ActionScannerClearMINExecute() {
    Make();
    ScannerClearMin(S);
    ScannerGraph->SetBars(0, [](int) { return 0; });
    // The upper bar is set again as well: to 0 during a run, where the next refresh works it out
    // anew, and to the recorded maximum when stopped, where no refresh would follow.
    ScannerGraph->SetBars(2, [this](int c) { return S.Run ? 0 : int(S.DataMax[size_t(c)]); });
    ClearTableColumns(5, 6);
    ScannerGraph->UpdateBars();
}

// ---- paging

void TRFScannerPage::ApplyScrollRange() {
    // Narrowing the range can cut the scroll bar's value and emit valueChanged, which would
    // overwrite Paging.Position with the cut value. The range is set before the value, since
    // setValue() keeps to the range in force.
    const QSignalBlocker block(ScrollBarScannerGraph);
    ScrollBarScannerGraph->setRange(0, Paging.ScrollMax());
    ScrollBarScannerGraph->setVisible(Paging.ScrollVisible());
    ScrollBarScannerGraph->setValue(Paging.Position);
}

// The common end of fitting and zooming: Paging has changed, and the scroll bar, the chart and the
// two zoom commands follow. The zoom commands are enabled on the Graph page alone.
void TRFScannerPage::AfterZoom() {
    ApplyScrollRange();
    ScannerGraph->ApplyPaging();
    const bool graph = ScannerPager->currentIndex() == pgGraph;
    if (QAction* a = Action("ActionScannerZoomIn"))
        a->setEnabled(graph && Paging.ZoomInEnabled());
    if (QAction* a = Action("ActionScannerZoomOut"))
        a->setEnabled(graph && Paging.ZoomOutEnabled());
}

void TRFScannerPage::ActionScannerFitExecute() {
    Make();
    // Counted again here because the range may have changed since the last fit, and Fit() works on
    // N.
    Paging.N = std::max(0, S.RFChannelMax - S.RFChannelMin + 1);
    Paging.Fit();
    // The zoom state is copied into the record, which thus stays in step with Paging after each
    // fit or zoom.
    S.ZoomMax = Paging.ZoomMax;
    S.ZoomMin = Paging.ZoomMin;
    AfterZoom();
}

void TRFScannerPage::ActionScannerZoomInExecute() {
    Make();
    // At the end of the zoom range nothing has changed, and record and views are left alone.
    if (!Paging.ZoomIn())
        return;
    S.ZoomMax = Paging.ZoomMax;
    S.ZoomMin = Paging.ZoomMin;
    AfterZoom();
}

void TRFScannerPage::ActionScannerZoomOutExecute() {
    Make();
    if (!Paging.ZoomOut())
        return;
    S.ZoomMax = Paging.ZoomMax;
    S.ZoomMin = Paging.ZoomMin;
    AfterZoom();
}

void TRFScannerPage::ScannerPagerChange() {
    Make();
    const int page = ScannerPager->currentIndex();
    // Refresh() skips the table while it is hidden, so it is filled here when its tab opens.
    if (page == pgTable)
        UpdateScannerGrid();
    const bool graph = page == pgGraph;
    const auto enable = [this](const char* name, bool on) {
        if (QAction* a = Action(name))
            a->setEnabled(on);
    };
    enable("ActionScannerFit", graph);
    // The screenshot, fit and zoom commands belong to the graph; the export serves the graph and
    // the table, and Settings offers none of them.
    enable("ActionScannerZoomIn", graph && !Paging.ZoomMax);
    enable("ActionScannerZoomOut", graph && !Paging.ZoomMin);
    enable("ActionScannerScreenshot", graph);
    enable("ActionScannerExport", graph || page == pgTable);
}

// ---- export and screenshot

void TRFScannerPage::ActionScannerExportExecute() {
    Make();
    QAction* a = Action("ActionScannerExport");
    ScannerPager->setFocus();
    if (a)
        a->setEnabled(false);
    // Override cursors are stacked, so this call needs its restore below on each way out; an
    // exception passing through would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A file that cannot be written is reported here, and the cursor and the command come back.
    try {
        // The graph goes out on white, as the screenshot does.
        if (ScannerPager->currentIndex() == pgGraph && OnExportGraph)
            OnExportGraph(ScannerGraph->GrabWithoutBackground());
        else if (ScannerPager->currentIndex() == pgTable && OnExportTable)
            OnExportTable(TableCells());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    QApplication::restoreOverrideCursor();
    if (a)
        a->setEnabled(true);
}

void TRFScannerPage::ActionScannerScreenshotExecute() {
    Make();
    const QImage image = ScannerGraph->GrabWithoutBackground();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(image);
}

// ---- settings

void TRFScannerPage::EditLimitApplied() {
    // From dBm to raw: -90 dBm becomes 40. In a run the repaint moves the line at once, while the
    // bars' own above-threshold state is worked out at the next refresh.
    S.FilterValue = uint8_t(EditLimit->value() + 130);
    Modified();
    if (!S.Run)
        ResetScannerGraph();
    else
        ScannerGraph->UpdateBars();
}

void TRFScannerPage::EditOffsetApplied() {
    S.OffsetRSSI = EditOffsetRSSI->value();
    // Lowering the maximum may pull the threshold down, so it is read back afterwards. With a
    // threshold of -30 dBm and a new top of -50, the edit drops to -50, and both FilterValue and
    // the axis top become 80.
    EditLimit->setMaximum(S.OffsetRSSI);
    S.FilterValue = uint8_t(EditLimit->value() + 130);
    Modified();
    ScannerGraph->SetAxisTop(S.OffsetRSSI + 130);
}

// Shows the record's colours on the buttons and sliders. The sliders are blocked because their
// handlers would write the values back and redraw the chart for each one.
void TRFScannerPage::ShowColors() {
    const QSignalBlocker b1(TrackBarTransMax), b2(TrackBarTransValue), b3(TrackBarTransMin),
        b4(TrackBarTransFilter);
    const std::pair<QPushButton*, const TColorGraph*> buttons[] = {{ColorComboMax, &S.ColorMax},
                                                                   {ColorComboValue, &S.ColorValue},
                                                                   {ColorComboMin, &S.ColorMin},
                                                                   {ColorComboFilter, &S.ColorFilter},
                                                                   {ColorComboSelect, &S.ColorSelect}};
    for (const auto& [button, color] : buttons)
        button->setStyleSheet(QStringLiteral("background: %1").arg(ColorOf(color->Color).name()));
    TrackBarTransMax->setValue(S.ColorMax.Transparency);
    TrackBarTransValue->setValue(S.ColorValue.Transparency);
    TrackBarTransMin->setValue(S.ColorMin.Transparency);
    TrackBarTransFilter->setValue(S.ColorFilter.Transparency);
    ScannerGraph->ApplyLook();
}

void TRFScannerPage::PickColor(QPushButton* button, TColorGraph& color) {
    // The dialog's custom colours are shared by all five choosers.
    const QColor chosen = QColorDialog::getColor(ColorOf(color.Color), this, button->objectName());
    // The colour is invalid when the dialog was cancelled; the old one stays.
    if (!chosen.isValid())
        return;
    // The transparency is left as it is, since it belongs to the slider. The table is updated
    // below because it marks rows with the filter colour.
    color.Color = StoredColor(chosen);
    ShowColors();
    UpdateScannerGrid();
}

void TRFScannerPage::ButtonDefaultColorClick() {
    Make();
    // Each pair is a stored colour and its transparency in percent: 12955772 is red 124, green
    // 176, blue 197, and 60 percent leaves an alpha of 102. The selection colour has no slider, so
    // only its colour is reset.
    S.ColorMax = {12955772, 60};
    S.ColorValue = {9794560, 0};
    S.ColorMin = {12492343, 30};
    S.ColorFilter = {50274, 0};
    S.ColorSelect.Color = 11922687;
    ShowColors();
}

void TRFScannerPage::SetViewScannerProperties(uint8_t hwBand) {
    if (!Made())
        return ApplyBandUnmade(hwBand);
    // A record with channels 0 to 200 is cut to 0 to 16 when hwBand is 2. ApplyBandUnmade() uses
    // the same limits, and the two must be changed together or the replay in Make() would end in
    // another range.
    const int limit = hwBand == 1 ? 255 : hwBand == 2 ? 16 : 67;
    for (QSpinBox* s : {EditRFChannelMin, EditRFChannelMax})
        s->setMaximum(limit);
    S.RFChannelMin = uint8_t(std::min<int>(S.RFChannelMin, limit));
    S.RFChannelMax = uint8_t(std::min<int>(S.RFChannelMax, limit));
    EditRFChannelMin->setValue(S.RFChannelMin);
    EditRFChannelMax->setValue(S.RFChannelMax);
    // Needs the range already cut, as it rebuilds bars and rows by it. The fit comes last and sets
    // paging, scroll bar and zoom for the new number of channels.
    SetScannerRun(false);
    ActionScannerFitExecute();
}

void TRFScannerPage::SetRFScannerProperties() {
    if (!Made())
        return ApplyPropertiesUnmade();
    // The handlers of the group box and the sliders would take the values set here for the user's
    // and write them back to a record that is only half shown.
    FFilling = true;
    EditRFChannelMin->setValue(S.RFChannelMin);
    EditRFChannelMax->setValue(S.RFChannelMax);
    EditOffsetRSSI->setValue(S.OffsetRSSI);
    CheckBoxMaxValueView->setChecked(S.ViewMax);
    CheckBoxMinValueView->setChecked(S.ViewMin);
    CheckBoxAbsMaxValueView->setChecked(S.ViewAbsMax);
    CheckBoxGridView->setChecked(S.ViewGrid);
    // The maximum goes before the value: with the previous, lower maximum still in force the new
    // threshold would be cut to it.
    EditLimit->setMaximum(S.OffsetRSSI);
    EditLimit->setValue(ScannerDBm(S.FilterValue));
    CheckBoxViewSublimit->setChecked(S.FilterSublimitShow);
    CheckBoxSoundOverflow->setChecked(S.SoundOverflow);
    if (QAction* a = Action("ActionScannerSound")) {
        a->setChecked(S.SoundOverflow);
        a->setEnabled(S.Filter);
    }
    if (QAction* a = Action("ActionScannerFilter"))
        a->setChecked(S.Filter);
    GroupBoxFilter->setChecked(S.Filter);
    // The box has two entries, so a larger stored number selects the last one.
    ComboBoxViewValue->setCurrentIndex(std::min<int>(S.ViewTypeValue, 1));
    FFilling = false;
    ShowColors();
    ResetScannerGraph();
    // These two read the edits back into the record. A stored value outside an edit's range was
    // cut when it was shown, and in this way the record gets the cut value too.
    EditOffsetApplied();
    EditLimitApplied();
    ActionScannerFitExecute();
    // Runs last, so the commands end up as the current tab allows.
    ScannerPagerChange();
}

void TRFScannerPage::ApplyPropertiesUnmade() {
    FPropertiesPending = true;
    // As the settings' controls take the record: the axis top within its range, the threshold below
    // the axis top, the current values cleared, the chart fitted; the project is changed.
    S.OffsetRSSI = std::clamp<int32_t>(S.OffsetRSSI, -100, 0);
    // The axis top had to be brought into its range first, as the clamp needs an upper bound not
    // below -130. A raw threshold of 100 is -30 dBm; with a top of -50 it becomes 80.
    S.FilterValue = uint8_t(std::clamp<int>(ScannerDBm(S.FilterValue), -130, S.OffsetRSSI) + 130);
    S.Data.fill(0);
    Modified();
    if (QAction* a = Action("ActionScannerSound")) {
        a->setChecked(S.SoundOverflow);
        a->setEnabled(S.Filter);
    }
    if (QAction* a = Action("ActionScannerFilter"))
        a->setChecked(S.Filter);
    if (QAction* a = Action("ActionScannerFreeze"))
        a->setEnabled(false);
    Paging.N = std::max(0, S.RFChannelMax - S.RFChannelMin + 1);
    Paging.Fit();
    S.ZoomMax = Paging.ZoomMax;
    S.ZoomMin = Paging.ZoomMin;
    // The Settings page comes first: the chart's commands wait for the Graph page.
    for (const char* name : {"ActionScannerFit", "ActionScannerZoomIn", "ActionScannerZoomOut",
                             "ActionScannerScreenshot", "ActionScannerExport"})
        if (QAction* a = Action(name))
            a->setEnabled(false);
}

// Does to the record what SetViewScannerProperties() does, without building the page. The pending
// number is shown by Make(); a later band replaces it.
void TRFScannerPage::ApplyBandUnmade(uint8_t hwBand) {
    FBandPending = hwBand;
    // The channel range within the band, a stopped and cleared measurement, the chart fitted.
    const int limit = hwBand == 1 ? 255 : hwBand == 2 ? 16 : 67;
    S.RFChannelMin = uint8_t(std::min<int>(S.RFChannelMin, limit));
    S.RFChannelMax = uint8_t(std::min<int>(S.RFChannelMax, limit));
    S.Run = false;
    if (QAction* a = Action("ActionScannerRunStop"))
        a->setChecked(false);
    // Follows the cut of the range and the stop, in the order the made page uses.
    ScannerClear(S);
    Paging.N = std::max(0, S.RFChannelMax - S.RFChannelMin + 1);
    Paging.Fit();
    S.ZoomMax = Paging.ZoomMax;
    S.ZoomMin = Paging.ZoomMin;
    for (const char* name : {"ActionScannerFreeze", "ActionScannerZoomIn", "ActionScannerZoomOut"})
        if (QAction* a = Action(name))
            a->setEnabled(false);
}

// Serves two installations: on the application for the zoom keys, and on the page's spin boxes and
// groups for their own keys and clicks.
bool TRFScannerPage::eventFilter(QObject* watched, QEvent* event) {
    // The application's filter sees a key again for each widget it is passed up to. Acting only
    // where the focus is makes one release one zoom step.
    if (event->type() == QEvent::KeyRelease && watched == QApplication::focusWidget()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier tells the numeric pad's 0, + and - from the same keys of the main
        // keyboard.
        const bool ctrlPad =
            (key->modifiers() & Qt::ControlModifier) && (key->modifiers() & Qt::KeypadModifier);
        // A visible page has been through showEvent(), so ScannerPager exists when it is asked for
        // its tab.
        if (ctrlPad && isVisible() && ScannerPager->currentIndex() == pgGraph && window()->isActiveWindow()) {
            // In a dock widget the focus must lie within that same dock, so the keys do not zoom
            // the chart while the user works in another one. Without a dock the active window is
            // enough.
            QWidget* dock = parentWidget();
            while (dock && !dock->inherits("QDockWidget"))
                dock = dock->parentWidget();
            if (!dock || dock->isAncestorOf(QApplication::focusWidget())) {
                if (key->key() == Qt::Key_0)
                    ActionScannerFitExecute();
                else if (key->key() == Qt::Key_Plus)
                    ActionScannerZoomInExecute();
                else if (key->key() == Qt::Key_Minus)
                    ActionScannerZoomOutExecute();
            }
        }
        return false;
    }
    // The keys and clicks below are those of this page's own editors and groups; the filter also sees
    // every other window's.
    // While the page is being made its box is not there yet.
    if (!Made() || !ElScrollBox5 || !ElScrollBox5->isAncestorOf(qobject_cast<QWidget*>(watched)))
        return QWidget::eventFilter(watched, event);
    if (auto* spin = qobject_cast<QSpinBox*>(watched); spin && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Escape) {
            const QSignalBlocker block(spin);
            // The value comes from the record, which the editing has not changed yet. The signals
            // are blocked because going back is no edit.
            spin->setValue(spin == EditRFChannelMin   ? S.RFChannelMin
                           : spin == EditRFChannelMax ? S.RFChannelMax
                           : spin == EditLimit        ? ScannerDBm(S.FilterValue)
                                                      : S.OffsetRSSI);
            return true;
        }
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            // The typed text must become the value before the signal, since the handlers read
            // value(). The signal is sent by hand because the key is swallowed here and the spin
            // box never sees it.
            spin->interpretText();
            emit spin->editingFinished();
            return true;
        }
    }
    // Losing the focus ends the editing in a spin box, so a click on a group applies the typed
    // value.
    if (qobject_cast<QGroupBox*>(watched) && event->type() == QEvent::MouseButtonPress)
        ElScrollBox5->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}
