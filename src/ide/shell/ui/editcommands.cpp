#include "ide/shell/ui/editcommands.h"

#include "common/messagesink.h"
#include "ide/shell/clipboardformats.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "logs/logfile.h"
#include "logs/logsavers.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "logs/packetinspector.h"
#include "logs/packetinspectorsaver.h"
#include "network/meshkro.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

namespace {

std::vector<int> SelectedRows(const QAbstractItemView* view) {
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(i.row());
    SortIndexes(rows);
    return rows;
}

// The selected rows of a tree in the tree's order (its absolute index order).
QList<QTreeWidgetItem*> SelectedInOrder(QTreeWidget* tree) {
    QList<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Selected); *it; ++it)
        out << *it;
    return out;
}

std::optional<QString> ClipboardText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

// The terminal log's shown columns in their order on screen.
std::vector<int> ShownTerminalColumns() {
    const TTerminalColumns visible = CurrentTerminalColumns();
    std::vector<int> out;
    for (int c = 0; c < TerminalColumnCount; ++c)
        if (visible[size_t(c)])
            out.push_back(c);
    return out;
}

} // namespace

TEditCommands::TEditCommands(TMainActions& actions, TLogPanes& logs, TLogTerminal& terminal,
                             std::function<bool()> manual, QObject* parent)
    : QObject(parent), FActions(actions), FLogs(logs), FTerminal(terminal), FManual(std::move(manual)) {
    const auto bind = [this](const char* name, void (TEditCommands::*slot)()) {
        connect(FActions.Action(QString::fromLatin1(name)), &QAction::triggered, this, slot);
    };
    bind("ActionPopupCopy", &TEditCommands::Copy);
    bind("ActionPopupCut", &TEditCommands::Cut);
    bind("ActionPopupPaste", &TEditCommands::Paste);
    bind("ActionPopupClear", &TEditCommands::Clear);
    bind("ActionPopupSelectAll", &TEditCommands::SelectAll);
    bind("ActionClearAll", &TEditCommands::ClearAll);
    bind("ActionPopupSave", &TEditCommands::SaveAs);
    connect(FActions.Menu(QStringLiteral("Edit1")), &QMenu::aboutToShow, this,
            &TEditCommands::UpdateEditMenu);
    // The shortcuts act without the menu being opened: the rules also follow the focus.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateEditMenu(); });

    FLogPopup = std::make_unique<QMenu>();
    FLogPopup->setObjectName(QStringLiteral("LogPopupMenu"));
    for (const char* name : {"ActionPopupInspect", "", "ActionPopupResent", "ActionPopupCopyToTerminal", "",
                             "ActionPopupClear", "ActionPopupCopy", "ActionPopupCopyToHistory",
                             "ActionPopupPrint", "ActionPopupSave", "", "ActionPopupSelectAll"}) {
        if (*name)
            FLogPopup->addAction(FActions.Action(QString::fromLatin1(name)));
        else
            FLogPopup->addSeparator();
    }
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{
             logs.LogOutList, logs.LogBuildList, logs.LogUploadList, logs.LogSPIList, logs.LogTerminalList,
             logs.TreePacketInspector}) {
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& pos) { ShowLogPopup(view, pos); });
    }
}

TEditCommands::~TEditCommands() = default;

QWidget* TEditCommands::Focused() const {
    return QApplication::focusWidget();
}

TEditControl TEditCommands::ControlKind(const QWidget* w) const {
    if (!w)
        return ecNone;
    if (w == FLogs.LogOutList || w == FLogs.LogBuildList || w == FLogs.LogUploadList || w == FLogs.LogSPIList)
        return ecLineLog;
    if (w == FLogs.LogTerminalList)
        return ecTerminalLog;
    if (w == FLogs.TreePacketInspector)
        return ecPacketInspector;
    return ecNone;
}

TEditFacts TEditCommands::Facts(QWidget* w) const {
    TEditFacts f;
    f.Clipboard = ClipboardText();
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        f.SelectedRows = int(view->selectionModel() ? view->selectionModel()->selectedRows().size() : 0);
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            int all = 0;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                ++all;
            f.RowCount = all;
            f.SelectedRows = int(tree->selectedItems().size());
        } else if (view->model()) {
            f.RowCount = view->model()->rowCount();
        }
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        f.SelectionLength = int(edit->selectedText().size());
        f.TextLength = int(edit->text().size());
        f.ReadOnly = edit->isReadOnly();
    }
    if (CurrentProject) {
        f.TerminalMode = CurrentProject->Terminal.Mode;
        f.TerminalModeText = f.TerminalMode == mTerminal;
        f.AutoRepeat = CurrentProject->Terminal.AutoRepeat;
    }
    if (w == FLogs.LogTerminalList && f.SelectedRows == 1) {
        const QModelIndex i = FLogs.LogTerminalList->selectionModel()->selectedRows().first();
        const TData& r = LogTerminalData(i.data(TLogTerminalModel::RecordIndexRole).toInt());
        f.RecordMode = r.TerminalMode;
        f.RecordSent = !r.RX_TX;
    }
    return f;
}

void TEditCommands::ApplyState() {
    const auto set = [this](const char* name, const TEditFlag& flag) {
        if (QAction* a = FActions.Action(QString::fromLatin1(name))) {
            a->setEnabled(flag.Enabled);
            a->setVisible(flag.Visible);
        }
    };
    set("ActionPopupClear", State.Clear);
    set("ActionPopupCut", State.Cut);
    set("ActionPopupCopy", State.Copy);
    set("ActionPopupPaste", State.Paste);
    set("ActionPopupSelectAll", State.SelectAll);
    set("ActionPopupClearHistory", State.ClearHistory);
    set("ActionPopupSave", State.SaveAs);
    set("ActionPopupInspect", State.Inspect);
    set("ActionPopupResent", State.Resend);
    set("ActionPopupCopyToTerminal", State.CopyToTerminal);
    set("ActionPopupCopyToHistory", State.CopyToHistory);
    FActions.Action(QStringLiteral("ActionPopupCopy"))->setText(State.CopyCaption);
}

void TEditCommands::UpdateEditMenu() {
    QWidget* w = Focused();
    EditMenuRules(State, ControlKind(w), Facts(w));
    State.CopyCaption = QStringLiteral("Copy");
    State.Copy.Visible = true;
    State.Cut.Visible = true;
    ApplyState();
}

void TEditCommands::ShowLogPopup(QAbstractItemView* view, const QPoint& pos) {
    view->setFocus(Qt::PopupFocusReason);
    LogPopupMenuRules(State, ControlKind(view), Facts(view));
    ApplyState();
    FLogPopup->exec(view->viewport()->mapToGlobal(pos));
    // The shortcuts follow the focused control again.
    UpdateEditMenu();
}

void TEditCommands::Copy() {
    QWidget* w = Focused();
    if (FManual && FManual())
        return; // only the MID scan windows copy during a manual operation, and they are not here
    const QString s = ClipboardSeparatorText(SetupIDE.ClipBoardSeparator);
    QStringList lines;
    if (ToolCopy && ToolCopy(w, s, lines)) {
        if (!lines.isEmpty())
            QApplication::clipboard()->setText(ClipboardLines(lines));
        return;
    }
    if (auto* list = qobject_cast<QListView*>(w); list && ControlKind(w) == ecLineLog) {
        const auto* model = static_cast<const TLineLog*>(list->model());
        for (const int row : SelectedRows(list))
            lines << CopyLineLogRow(model->Lines().value(row), w == FLogs.LogBuildList);
    } else if (w == FLogs.LogTerminalList) {
        std::vector<int> records;
        for (const QModelIndex& i : FLogs.LogTerminalList->selectionModel()->selectedRows())
            records.push_back(i.data(TLogTerminalModel::RecordIndexRole).toInt());
        SortIndexes(records);
        const std::vector<int> columns = ShownTerminalColumns();
        for (const int r : records)
            lines << CopyTerminalRow(LogTerminalData(r), columns, s);
    } else if (w == FLogs.TreePacketInspector) {
        for (QTreeWidgetItem* item : SelectedInOrder(FLogs.TreePacketInspector))
            lines << CopyInspectorRow(item->text(0), item->toolTip(0), s);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->copy();
        return;
    }
    if (lines.isEmpty())
        return;
    QApplication::clipboard()->setText(ClipboardLines(lines));
}

void TEditCommands::Cut() {
    if (FManual && FManual())
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(Focused()))
        edit->cut();
}

void TEditCommands::Paste() {
    if (FManual && FManual())
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(Focused()))
        edit->paste();
}

void TEditCommands::Clear() {
    if (FManual && FManual())
        return;
    QWidget* w = Focused();
    TOutputLogs& logs = OutputLogs();
    if (w == FLogs.LogOutList)
        logs.LogOut.Clear();
    else if (w == FLogs.LogSPIList)
        FLogs.SPILog->Clear();
    else if (w == FLogs.LogBuildList)
        logs.LogBuild.Clear();
    else if (w == FLogs.LogUploadList)
        logs.ClearUploadLog();
    else if (w == FLogs.LogTerminalList)
        FTerminal.Clear();
    else if (w == FLogs.TreePacketInspector) {
        ShowPacketInspector(-1);
        FLogs.FillPacketInspector();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->clear();
}

void TEditCommands::SelectAll() {
    QWidget* w = Focused();
    if (FManual && FManual())
        return;
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && ControlKind(w) != ecNone)
        view->selectAll();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->selectAll();
}

void TEditCommands::ClearAll() {
    if (FManual && FManual())
        return;
    TOutputLogs& logs = OutputLogs();
    logs.LogOut.Clear();
    FLogs.SPILog->Clear();
    logs.LogBuild.Clear();
    logs.LogUpload.Clear();
    FTerminal.Clear();
    logs.UploadCounter = 0;
    // The network manager's selection, then its model with the table and statistics.
    MeshKRO.Selected.clear();
    FreeNetworkModel();
}

void TEditCommands::SaveAs() {
    QWidget* w = Focused();
    QString title;
    if (w == FLogs.LogOutList)
        title = QStringLiteral("Log: Output");
    else if (w == FLogs.LogBuildList)
        title = QStringLiteral("Log: Build");
    else if (w == FLogs.LogSPIList)
        title = QStringLiteral("Log: USB");
    else if (w == FLogs.LogTerminalList)
        title = QStringLiteral("Log: Terminal");
    else if (w == FLogs.LogUploadList)
        title = QStringLiteral("Log: Upload");
    else if (w == FLogs.TreePacketInspector)
        title = QStringLiteral("Log: Packet Inspector");
    else
        return;
    static const QStringList filters{
        QStringLiteral("Text files (*.txt)"), QStringLiteral("HTML files (*.html)"),
        QStringLiteral("CSV files (*.csv)"), QStringLiteral("XML files (*.xml)")};
    QString filter = filters.first();
    const QString dir = CurrentProject ? CurrentProject->FLogDir : QString();
    QString file = QFileDialog::getSaveFileName(w->window(), QStringLiteral("Save log to file"), dir,
                                                filters.join(QStringLiteral(";;")), &filter,
                                                QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    if (CurrentProject)
        CurrentProject->FProjectDir = QFileInfo(file).absolutePath() + u'/';
    file = LogSaveFileName(file, int(filters.indexOf(filter)) + 1);
    if (QFileInfo::exists(file) && InfoShow(0, mtConfirmation,
                                            QStringLiteral("File \"") + QFileInfo(file).fileName() +
                                                QStringLiteral("\" already exists.\rReplace it?"),
                                            cbYesNo, 380, 1) != 1)
        return;
    if (CurrentProject) {
        CurrentProject->FLogDir = QFileInfo(file).absolutePath();
        CurrentProject->Modifi();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TOutputLogs& logs = OutputLogs();
        if (w == FLogs.LogOutList)
            SaveListLog(title, logs.LogOut, file, true);
        else if (w == FLogs.LogBuildList)
            SaveListLog(title, logs.LogBuild, file, true);
        else if (w == FLogs.LogSPIList)
            SaveListLog(title, *FLogs.SPILog, file, true);
        else if (w == FLogs.LogUploadList)
            SaveListLog(title, logs.LogUpload, file, true);
        else if (w == FLogs.LogTerminalList)
            SaveTerminalLog(title, file, true, FTerminal.ViewIndexLog());
        else
            SavePacketInspectorLog(title, file);
    } catch (const ELogSaveError& e) {
        QApplication::restoreOverrideCursor();
        InfoShow(0, mtError, QString::fromUtf8(e.what()), cbOK, 380, 2);
        return;
    }
    QApplication::restoreOverrideCursor();
}
