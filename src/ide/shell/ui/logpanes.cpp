#include "ide/shell/ui/logpanes.h"

#include "common/ui/htmldelegate.h"
#include "common/ui/pageplace.h"
#include "ide/terminal/ui/inspectorpane.h"
#include "ide/terminal/ui/inspectortree.h"
#include "ide/terminal/ui/terminallogpane.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "logs/packetinspector.h"
#include "state/project.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QListView* NewList(const char* name) {
    auto* view = new QListView;
    view->setObjectName(QString::fromLatin1(name));
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setItemDelegate(new THtmlItemDelegate(view));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    return view;
}

} // namespace

TLogPanes::TLogPanes(TLogTerminal& terminal, QObject* parent) : QObject(parent), FTerminal(terminal) {
    TOutputLogs& logs = OutputLogs();
    SPILog = new TLineLog(1000, this);
    LogOutList = MakeLineList("LogOutList", logs.LogOut);
    LogBuildList = MakeLineList("LogBuildList", logs.LogBuild);
    LogUploadList = MakeLineList("LogUploadList", logs.LogUpload);
    LogSPIList = MakeLineList("LogSPIList", *SPILog);

    FTerminalLogPlace = new TPagePlace([this] { MakeTerminalLogPane(); });
    FTerminalLogPlace->setObjectName(QStringLiteral("TerminalLogPlace"));
    TerminalLogPane = FTerminalLogPlace;

    FInspectorPlace = new TPagePlace([this] { MakeInspectorPane(); });
    FInspectorPlace->setObjectName(QStringLiteral("PacketInspectorPlace"));
    PacketInspectorPane = FInspectorPlace;
    connect(&terminal, &TLogTerminal::ShowPacketInspector, this, [this](int record) {
        ShowPacketInspector(record);
        FillPacketInspector();
    });
    connect(&terminal, &TLogTerminal::ClearPacketInspector, this, [this] {
        ShowPacketInspector(-1);
        FillPacketInspector();
    });
}

void TLogPanes::MakeInspectorPane() {
    TreePacketInspector = new QTreeWidget;
    TreePacketInspector->setObjectName(QStringLiteral("TreePacketInspector"));
    TreePacketInspector->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SetUpInspectorTree(*TreePacketInspector, PacketInspector());
    TreePacketInspector->setContextMenuPolicy(Qt::CustomContextMenu);
    FInspector = new TInspectorPane(*TreePacketInspector, FInspectorPlace);
    FInspectorPlace->layout()->addWidget(FInspector);
    // What the inspector holds by now: the shown record's rows and the "Last Record:" choice.
    FInspector->Fill();
    if (FLastDataShown)
        FInspector->ShowLastData();
    emit PacketInspectorMade();
}

void TLogPanes::MakeTerminalLogPane() {
    TerminalLog = new TTerminalLogPane(FTerminal, FTerminalLogPlace);
    FTerminalLogPlace->layout()->addWidget(TerminalLog);
    LogTerminalList = TerminalLog->LogTerminalList;
    ProgressBarTerm = TerminalLog->ProgressBarTerm;
    // The occupancy the log has reached by now (a step per 2000 records, as the device reports it).
    ProgressBarTerm->setValue(LogTerminalCount() / 2000);
    // A selected terminal-log row shows its record in the inspector.
    TerminalLog->OnRecordSelected = [this](int record) { InspectRecord(record); };
    emit TerminalLogMade();
}

TLogPanes::~TLogPanes() = default;

bool TLogPanes::eventFilter(QObject* watched, QEvent* event) {
    // A line log shown again (its window was hidden or behind another tab while lines came) shows
    // its selected line, the newest one reported, once its rows are laid out.
    if (event->type() == QEvent::Show) {
        if (auto* view = qobject_cast<QListView*>(watched)) {
            if (const auto* model = qobject_cast<const TLineLog*>(view->model());
                model && model->SelectedRow() >= 0)
                QTimer::singleShot(0, view, [view, model] {
                    if (model->SelectedRow() >= 0)
                        view->scrollTo(model->index(model->SelectedRow()));
                });
        }
    }
    return QObject::eventFilter(watched, event);
}

QListView* TLogPanes::MakeLineList(const char* name, TLineLog& model) {
    QListView* view = NewList(name);
    view->setModel(&model);
    view->installEventFilter(this);
    connect(&model, &TLineLog::SelectRow, view, [view, &model](int row) {
        const QModelIndex index = model.index(row);
        // The new line alone is selected: keys held down by then (Shift, Ctrl, as in the dialog
        // that saved the log) and the drag state of a press whose release went to a popup must not
        // extend or toggle the selection, as they would for the user's own click.
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view->scrollTo(index);
    });
    return view;
}

void TLogPanes::InspectRecord(int record) {
    if (CurrentProject)
        CurrentProject->Terminal.Inspector.LastData = 0;
    ShowPacketInspector(record);
    FillPacketInspector();
    // The "Last Record:" boxes follow: the inspector now stays on this record.
    FLastDataShown = true;
    if (FInspector)
        FInspector->ShowLastData();
}

void TLogPanes::FillPacketInspector() {
    // A pane made later fills itself from the inspector's rows.
    if (FInspector)
        FInspector->Fill();
}
