/*
 * Carries out the edit commands on the widget that has the keyboard focus and decides which of
 * their actions are enabled and shown there. ControlKind classifies the widget, Facts gathers what
 * is true of it, the rule functions turn both into the shared State, and ApplyState copies State
 * onto the actions. The menus share the same action objects, so a popup rewrites State before it
 * opens and UpdateEditMenu rewrites it once the popup has closed. The command handlers ask for the
 * focus again when they run, so a popup has to move the focus to its widget first. Further views
 * join through AddView, which keeps their own callbacks for clearing, copying and saving.
 */
#include "ide/shell/ui/editcommands.h"

#include "common/messagesink.h"
#include "common/ui/forminfo.h"
#include "ide/shell/clipboardformats.h"
#include "ide/shell/pastechecks.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "logs/infologsavers.h"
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

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The selection model reports rows in the order of its selection ranges, which follows the user's
// clicks, so the rows pass through SortIndexes before anyone copies them.
std::vector<int> SelectedRows(const QAbstractItemView* view) {
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(i.row());
    SortIndexes(rows);
    return rows;
}

// The selected rows of a tree in the tree's order (its absolute index order).
QList<QTreeWidgetItem*> SelectedInOrder(QTreeWidget* tree) {
    // The iterator walks the tree from the top, parents before children, so the result does not
    // depend on the order of selecting; selectedItems() promises no order.
    QList<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::Selected); *it; ++it)
        out << *it;
    return out;
}

// No value means that the clipboard has no text at all, for instance only an image; an empty
// string means it has a text format with nothing in it. The paste rules receive this difference as
// it is.
std::optional<QString> ClipboardText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

// The terminal log's shown columns in the order the user sees them (columns can be moved); section
// 0 is the row's icon, sections 1 to 14 the record's columns.
std::vector<int> ShownTerminalColumns(const QHeaderView& header) {
    std::vector<int> shown;
    // Walks visual positions and translates each to its logical section. With section 3 dragged to
    // the front of sections 0 to 3 and section 1 hidden, the list becomes 3, 0, 2.
    for (int v = 0; v < header.count(); ++v)
        if (const int section = header.logicalIndex(v); !header.isSectionHidden(section))
            shown.push_back(section);
    return TerminalCopyColumns(shown, CurrentTerminalColumns());
}

// The edit fields the commands serve, by name, with their kind for the availability rules.
const QHash<QString, TEditControl>& FieldKinds() {
    // Built once, on the first call. Widgets are matched by object name alone, so a field renamed
    // in its form silently drops out of this table: its kind becomes ecNone and it loses its
    // special paste, clear and history handling.
    static const QHash<QString, TEditControl> kinds = [] {
        QHash<QString, TEditControl> k;
        const auto add = [&k](std::initializer_list<const char*> names, TEditControl kind) {
            for (const char* n : names)
                k.insert(QString::fromLatin1(n), kind);
        };
        add({"EditPassword"}, ecPassword);
        add({"ComboBoxTermSend"}, ecTermSend);
        add({"EditTermNAdr", "EditTermPNum", "EditTermPCmd"}, ecTermField);
        add({"EditComentWatch"}, ecWatchComment);
        // A kind may mix widget classes: handlers must not assume a combo box from the kind, but
        // go through LineEditOf or a cast.
        add({"ComboOptionsCompiler", "EditCompiler", "ComboPreBuild", "ComboPostBuild", "ComboPreUpload"},
            ecCompilerField);
        add({"EditVID", "EditUserSec"}, ecServiceField);
        add({"EditMID"}, ecEditMID);
        add({"ComboBoxUploadFile", "ComboBoxEEAddress", "ComboBoxNAddress", "ComboBoxCfgFile",
             "ComboBoxCfgNAddress"},
            ecUploadNumber);
        add({"ComboBoxLength", "ComboBoxCheckSum", "ComboBoxHWPID", "ComboBoxCfgHWPID"}, ecLengthField);
        add({"TextMIDC", "TextUploadHEXProject", "TextUploadPluginProject", "TextCfgXMLProject"},
            ecProjectText);
        add({"MemoPrjDescription"}, ecMemoDescription);
        add({"EditBonded", "EditDiscovered", "EditBondedInterval", "EditDiscoveredInterval", "EditZones",
             "EditNodes", "EditDiscoveredNodes", "EditFRCSelect"},
            ecNetworkField);
        add({"EditFRCSelectInterval"}, ecFRCSelectInterval);
        // The macro editor's fields while the macro form is open.
        add({"EditMacroName", "EditNameMacros"}, ecMacroName);
        // Kept apart from the macro names because Paste sends this kind through PasteTermSend, the
        // same path as the terminal's send field.
        add({"EditMacroData"}, ecMacroData);
        return k;
    }();
    return kinds;
}

// Gives the editor behind a field, whether the field is a line edit or an editable combo box. A
// combo box that is not editable has no line edit and yields nullptr, as does a null field, so
// callers have to test the result.
QLineEdit* LineEditOf(QWidget* field) {
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        return edit;
    if (auto* combo = qobject_cast<QComboBox*>(field))
        return combo->lineEdit();
    return nullptr;
}

// A null field gives null, which lets the handlers call this at the end of their chains without
// testing the field again.
QPlainTextEdit* MemoOf(QWidget* field) {
    return qobject_cast<QPlainTextEdit*>(field);
}

// The field's alternate button ("<field>Base") reads "H": hexadecimal entry.
bool CaptionH(const QWidget* field) {
    // The search starts at the field's window, so the button need not be a sibling: for
    // ComboBoxTermSend it looks for ComboBoxTermSendBase. A field without such a button counts as
    // not hexadecimal.
    const auto* button =
        field->window()->findChild<QAbstractButton*>(field->objectName() + QStringLiteral("Base"));
    return button && button->text() == QLatin1String("H");
}

// Replaces the whole text as a user's edit would, so that the field's owner hears of it.
void ReplaceText(QLineEdit* edit, const QString& text) {
    // insert() and del() emit textEdited and can be undone, whereas setText() would emit just
    // textChanged and throw away the undo history. Selecting everything first makes the new text
    // replace the old one instead of joining it.
    edit->selectAll();
    if (text.isEmpty())
        edit->del();
    else
        edit->insert(text);
}

} // namespace

// The actions, the logs and the terminal are kept by reference and have to outlive this object.
// `manual` is not evaluated here but each time a guarded command runs; while it returns true,
// those commands do nothing.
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
    // The rules are worked out again just before the menu is drawn, because selections and text
    // change without any of the signals connected below.
    connect(FActions.Menu(QStringLiteral("Edit1")), &QMenu::aboutToShow, this,
            &TEditCommands::UpdateEditMenu);
    // The shortcuts act without the menu being opened: the rules also follow the focus.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateEditMenu(); });
    // Paste depends on what the clipboard holds, which a field's own copy or cut changes.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { UpdateEditMenu(); });

    // The popup gets the very actions of the main menu, not copies, so one change of State reaches
    // both. An empty name in the list stands for a separator; QMenu by default merges separators
    // that meet when the actions between them are hidden.
    FLogPopup = std::make_unique<QMenu>();
    FLogPopup->setObjectName(QStringLiteral("LogPopupMenu"));
    for (const char* name :
         {"ActionPopupInspect", "PopupKSMConnect", "ActionPopupClearCount", "ActionPopupRestoreCount", "",
          "ActionPopupResent", "ActionPopupCopyToTerminal", "", "ActionPopupClear", "ActionPopupCopy",
          "ActionPopupCopyToHistory", "ActionPopupPrint", "ActionPopupSave", "", "ActionPopupSelectAll"}) {
        if (*name)
            FLogPopup->addAction(FActions.Action(QString::fromLatin1(name)));
        else
            FLogPopup->addSeparator();
    }
    // This popup serves text fields, so it has Cut, Paste and the history command but none of the
    // record commands of the log popup.
    FEditPopup = std::make_unique<QMenu>();
    FEditPopup->setObjectName(QStringLiteral("PopupEditMenu"));
    for (const char* name : {"ActionPopupClear", "ActionPopupCut", "ActionPopupCopy", "ActionPopupPaste", "",
                             "ActionPopupSelectAll", "", "ActionPopupClearHistory"}) {
        if (*name)
            FEditPopup->addAction(FActions.Action(QString::fromLatin1(name)));
        else
            FEditPopup->addSeparator();
    }
    bind("ActionPopupClearHistory", &TEditCommands::ClearHistory);
    // A filter on the application sees context menu events before their widgets do, also for
    // fields in windows created later, so no form has to register its fields here.
    qApp->installEventFilter(this);
    // These four views must exist already when this object is constructed; the two views handled
    // after them may come later.
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{
             logs.LogOutList, logs.LogBuildList, logs.LogUploadList, logs.LogSPIList})
        AddLogView(view);
    // The packet inspector's tree is made with its window.
    if (logs.TreePacketInspector)
        AddLogView(logs.TreePacketInspector);
    else
        connect(&logs, &TLogPanes::PacketInspectorMade, this, [this] { AddLogView(FLogs.TreePacketInspector); });
    // The terminal log's view is made with its window.
    if (logs.LogTerminalList)
        AddLogView(logs.LogTerminalList);
    else
        connect(&logs, &TLogPanes::TerminalLogMade, this, [this] { AddLogView(FLogs.LogTerminalList); });
}

// The signal is emitted only by a view whose context menu policy is Qt::CustomContextMenu. This
// method does not set the policy, unlike AddInfoTree, so it has to be set on the view elsewhere.
void TEditCommands::AddLogView(QAbstractItemView* view) {
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& pos) { ShowLogPopup(view, pos); });
}

TEditCommands::~TEditCommands() = default;

QWidget* TEditCommands::Field(QWidget* w) const {
    // Looks at the widget, its parent and its grandparent, no further. The focus or an event often
    // lands on an inner part, such as the line edit within a combo box or the viewport of a memo,
    // while the known name belongs to the outer widget. A null widget gives nullptr.
    for (int depth = 0; w && depth < 3; ++depth, w = w->parentWidget())
        if (!w->objectName().isEmpty() && FieldKinds().contains(w->objectName()))
            return w;
    return nullptr;
}

QStringList TEditCommands::FieldNames() {
    // The names come out of a hash, so their order is arbitrary and must not be relied on.
    return FieldKinds().keys();
}

void TEditCommands::AddView(QWidget* view, TEditControl kind, std::function<void()> clear,
                            std::function<QStringList(const QString&)> copy, const QString& title,
                            std::function<void(const QString&, const QString&)> save) {
    // Adding the same view again replaces its earlier entry. Each callback may be empty, and the
    // handlers test for that before calling.
    FViews.insert(view, TView{kind, std::move(clear), std::move(copy), title, std::move(save)});
    // The entry goes with the view: a later widget could be allocated at the same address and
    // would otherwise inherit the old kind and callbacks, which may hold a pointer to the dead
    // view.
    connect(view, &QObject::destroyed, this, [this, view] { FViews.remove(view); });
}

namespace {
// The caption of an information tree's row: a caption drawn beside a bar is kept as the item's data.
QString InfoCaption(const QTreeWidgetItem* item) {
    const QString text = item->text(0);
    return text.isEmpty() ? item->data(0, Qt::UserRole).toString() : text;
}
} // namespace

// Registers a tree with copy and save callbacks but an empty clear one, so Clear finds the view
// and then leaves it as it is. The callbacks hold the plain tree pointer, which is valid as long
// as AddView's entry is.
void TEditCommands::AddInfoTree(QTreeWidget* tree, TEditControl kind) {
    const bool deviceInfo = kind == ecDeviceInfoTree;
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& pos) { ShowLogPopup(tree, pos); });
    // Rows in tree order, expanded or not; the value of every row is in the second column (the
    // saved forms and the copy read it there also for the RSSI and supply voltage rows).
    const auto copy = [tree, deviceInfo](const QString& separator) {
        QStringList lines;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->isSelected())
                lines << CopyInfoTreeRow(InfoCaption(*it), (*it)->text(1), (*it)->text(1), deviceInfo,
                                         separator);
        return lines;
    };
    const auto save = [tree, deviceInfo](const QString& title, const QString& file) {
        // Saving takes every row, while the copy above takes just the selected ones.
        TLogTree rows;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            rows.push_back(TLogTreeRow{InfoCaption(*it), {(*it)->text(1), (*it)->text(1)}});
        if (deviceInfo)
            SaveDeviceInfoLog(title, file, rows);
        else
            SaveTableViewLog(title, file, rows);
    };
    AddView(tree, kind, {}, copy, QStringLiteral("Log: Device Info"), save);
}

// Returning true swallows the event, so the field's built-in menu does not open as well; false
// lets it travel on. The filter also sees objects that are not widgets, hence the type test before
// the cast.
bool TEditCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu || !watched->isWidgetType())
        return false;
    QWidget* field = Field(static_cast<QWidget*>(watched));
    // The terminal header fields keep their own menu of predefined values.
    if (!field || ControlKind(field) == ecTermField)
        return false;
    ShowEditPopup(field, static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
}

void TEditCommands::ShowEditPopup(QWidget* field, const QPoint& globalPos) {
    // The commands act on the focused control: the field the menu opens on takes the focus.
    if (field)
        field->setFocus(Qt::PopupFocusReason);
    // This has to follow setFocus: the focus change runs UpdateEditMenu through focusChanged,
    // which would overwrite State with the main menu's rules if the popup's rules had been applied
    // before it.
    PopupEditMenuRules(State, field ? ControlKind(field) : ecNone, Facts(field));
    ApplyState();
    // exec() returns once the menu has closed, and a chosen action is triggered before that, so
    // its handler still runs with the popup's State. UpdateEditMenu then sets the actions for the
    // shortcuts again.
    FEditPopup->exec(globalPos);
    UpdateEditMenu();
}

QWidget* TEditCommands::Focused() const {
    return QApplication::focusWidget();
}

bool TEditCommands::IsTerminalLog(const QWidget* w) const {
    // The null test matters: until the terminal window is made LogTerminalList is null too, and
    // having no focus would otherwise count as the terminal log.
    return w && w == FLogs.LogTerminalList;
}

TEditControl TEditCommands::ControlKind(const QWidget* w) const {
    // Tested first, because a log view that is not made yet is a null pointer and would compare
    // equal to a null widget.
    if (!w)
        return ecNone;
    if (w == FLogs.LogOutList || w == FLogs.LogBuildList || w == FLogs.LogUploadList || w == FLogs.LogSPIList)
        return ecLineLog;
    if (IsTerminalLog(w))
        return ecTerminalLog;
    if (w == FLogs.TreePacketInspector)
        return ecPacketInspector;
    if (const auto it = FViews.constFind(w); it != FViews.cend())
        return it->Kind;
    // Names are tried last, after the views known by their pointers. Field takes a non-const
    // widget but does not change it, so the cast does no harm.
    if (QWidget* field = Field(const_cast<QWidget*>(w)))
        return FieldKinds().value(field->objectName());
    return ecNone;
}

// Collects what the rule functions need to know about a widget. Facts that do not apply, such as
// text lengths for a log, keep the defaults of TEditFacts, and a null widget still gets the
// clipboard and project facts.
TEditFacts TEditCommands::Facts(QWidget* w) const {
    TEditFacts f;
    f.Clipboard = ClipboardText();
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        f.SelectedRows = int(view->selectionModel() ? view->selectionModel()->selectedRows().size() : 0);
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // The model's rowCount() would count top-level items alone. Two top items with three
            // children each are 8 rows here, not 2.
            int all = 0;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                ++all;
            f.RowCount = all;
            // Replaces the count from the selection model with the tree's own list of selected
            // items, on all levels.
            f.SelectedRows = int(tree->selectedItems().size());
        } else if (view->model()) {
            f.RowCount = view->model()->rowCount();
        }
    }
    // Text facts are gathered for known fields and also for a line edit missing from the table;
    // memos and fixed combo boxes count only when they are known fields.
    QWidget* field = Field(w);
    if (auto* edit = field ? LineEditOf(field) : qobject_cast<QLineEdit*>(w)) {
        f.SelectionLength = int(edit->selectedText().size());
        f.TextLength = int(edit->text().size());
        f.ReadOnly = edit->isReadOnly();
    } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
        // Reached by a combo box without a line edit: its text can be chosen but not typed, so it
        // is reported as read-only with no selection.
        f.TextLength = int(combo->currentText().size());
        f.ReadOnly = true;
    } else if (auto* memo = MemoOf(field)) {
        f.SelectionLength = int(memo->textCursor().selectedText().size());
        f.TextLength = int(memo->toPlainText().size());
        f.ReadOnly = memo->isReadOnly();
    }
    if (field) {
        f.CaptionH = CaptionH(field);
        // The type selector is looked for in the window of whatever field is asked about. Where a
        // window has none, PasswordHex keeps its default.
        if (const auto* type = field->window()->findChild<QComboBox*>(QStringLiteral("EditPasswordType")))
            f.PasswordHex = type->currentIndex() != 1; // item 1 is "ASCII"
    }
    // Without an open project the terminal facts stay at their defaults.
    if (CurrentProject) {
        f.TerminalMode = CurrentProject->Terminal.Mode;
        f.TerminalModeText = f.TerminalMode == mTerminal;
        f.AutoRepeat = CurrentProject->Terminal.AutoRepeat;
    }
    // The record facts describe a single record, so they are filled in for exactly one selected
    // row; that count also guarantees that first() has an element. The row is translated to a
    // record number by the model's role, since LogTerminalData expects the record and not the view
    // row.
    if (IsTerminalLog(w) && f.SelectedRows == 1) {
        const QModelIndex i = FLogs.LogTerminalList->selectionModel()->selectedRows().first();
        const TData& r = LogTerminalData(i.data(TLogTerminalModel::RecordIndexRole).toInt());
        f.RecordMode = r.TerminalMode;
        f.RecordSent = !r.RX_TX;
    }
    // Runs last, so the hook can overrule anything gathered above. It is called for views
    // registered through AddView and for no others.
    if (ViewFacts && w && FViews.contains(w))
        ViewFacts(w, f);
    return f;
}

void TEditCommands::ApplyState() {
    // A disabled or hidden action ignores its shortcut too, so these flags decide about the keys
    // as well as about the look of the menus. A name without an action is passed over.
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
    set("ActionPopupClearCount", State.ClearCount);
    set("ActionPopupRestoreCount", State.RestoreCount);
    set("PopupKSMConnect", State.Connect);
    // The caption belongs to the shared action: one set by a popup's rules would also show in the
    // main menu until UpdateEditMenu puts "Copy" back.
    FActions.Action(QStringLiteral("ActionPopupCopy"))->setText(State.CopyCaption);
}

void TEditCommands::UpdateEditMenu() {
    QWidget* w = Focused();
    TEditFacts f = Facts(w);
    // While the wait window is up the focus may be anywhere: the commands keep their last state.
    f.InfoWindow = FormInfo != nullptr;
    if (f.InfoWindow)
        return;
    const TEditControl kind = ControlKind(w);
    // The macro form is modal: its fields are served by their own menu's rules, which their keys
    // follow as well.
    if (kind == ecMacroName || kind == ecMacroData) {
        // Saved and put back around the call, so that the popup's rules can change whether the
        // history command is enabled but not whether it is shown.
        const bool history = State.ClearHistory.Visible;
        PopupEditMenuRules(State, kind, f);
        State.ClearHistory.Visible = history;
    } else {
        EditMenuRules(State, kind, f);
    }
    // State still carries what the last popup left in it. The main menu shows Copy under its plain
    // name, and both Copy and Cut even when they are disabled.
    State.CopyCaption = QStringLiteral("Copy");
    State.Copy.Visible = true;
    State.Cut.Visible = true;
    ApplyState();
}

// Does everything except open the menu, so State and the actions are exactly as the popup would
// show them. The focus moves first, both because the commands act on the focused view and because
// the focus change itself recomputes State.
void TEditCommands::PrepareLogPopup(QAbstractItemView* view) {
    view->setFocus(Qt::PopupFocusReason);
    LogPopupMenuRules(State, ControlKind(view), Facts(view));
    ApplyState();
}

void TEditCommands::ShowLogPopup(QAbstractItemView* view, const QPoint& pos) {
    PrepareLogPopup(view);
    // For scrolling views Qt reports the position in viewport coordinates, so it is mapped from
    // the viewport; mapping from the view would be off by its header and frame.
    FLogPopup->exec(view->viewport()->mapToGlobal(pos));
    // The shortcuts follow the focused control again.
    UpdateEditMenu();
}

// Tries three sources in turn: the copy callback of a registered view, the ToolCopy hook, then the
// built-in logs and text fields. The first one that takes the widget ends the search, even when it
// has no lines, and in that case the clipboard keeps its content.
void TEditCommands::Copy() {
    QWidget* w = Focused();
    // The MID scan's views copy also while their scan holds the device; the other views wait.
    const TEditControl kind = ControlKind(w);
    const bool scanView = kind == ecMIDScanTree || kind == ecMIDScanLog;
    if (FManual && FManual() && !scanView)
        return;
    // A registered view without a copy callback is not finished here; it goes on to ToolCopy and
    // the branches after it.
    if (const auto view = FViews.constFind(w); view != FViews.cend() && view->Copy) {
        const QStringList lines = view->Copy(ClipboardSeparatorText(SetupIDE.ClipBoardSeparator));
        // A watch grid's row goes to the clipboard as one line without a line break.
        if (!lines.isEmpty())
            QApplication::clipboard()->setText(view->Kind == ecWatchGrid ? lines.first() : ClipboardLines(lines));
        return;
    }
    // Scan views were let past the FManual test above, so one without a copy callback stops here
    // instead of reaching code meant to run only when FManual allows it.
    if (scanView)
        return;
    const QString s = ClipboardSeparatorText(SetupIDE.ClipBoardSeparator);
    QStringList lines;
    // The hook returns true when the widget is its own and puts the lines to copy into the list.
    if (ToolCopy && ToolCopy(w, s, lines)) {
        if (!lines.isEmpty())
            QApplication::clipboard()->setText(ClipboardLines(lines));
        return;
    }
    if (auto* list = qobject_cast<QListView*>(w); list && ControlKind(w) == ecLineLog) {
        // The cast relies on ecLineLog being given to the four line logs alone, whose lists show a
        // TLineLog model.
        const auto* model = static_cast<const TLineLog*>(list->model());
        for (const int row : SelectedRows(list))
            lines << CopyLineLogRow(model->Lines().value(row), w == FLogs.LogBuildList);
    } else if (IsTerminalLog(w)) {
        // View rows are first turned into record numbers and those are put through SortIndexes, so
        // the order follows the records and not the way they were selected.
        std::vector<int> records;
        for (const QModelIndex& i : FLogs.LogTerminalList->selectionModel()->selectedRows())
            records.push_back(i.data(TLogTerminalModel::RecordIndexRole).toInt());
        SortIndexes(records);
        const std::vector<int> columns = ShownTerminalColumns(*FLogs.LogTerminalList->horizontalHeader());
        for (const int r : records)
            lines << CopyTerminalRow(LogTerminalData(r), columns, s);
    } else if (w == FLogs.TreePacketInspector) {
        for (QTreeWidgetItem* item : SelectedInOrder(FLogs.TreePacketInspector))
            lines << CopyInspectorRow(item->text(0), item->toolTip(0), s);
    } else if (QWidget* field = Field(w);
               QLineEdit* edit = field ? LineEditOf(field) : qobject_cast<QLineEdit*>(w)) {
        // QLineEdit copies only selected text, and only in normal echo mode, so a field that masks
        // its characters does not give them to the clipboard.
        edit->copy();
        return;
    } else if (QPlainTextEdit* memo = MemoOf(field)) {
        memo->copy();
        return;
    }
    if (lines.isEmpty())
        return;
    QApplication::clipboard()->setText(ClipboardLines(lines));
}

void TEditCommands::Cut() {
    if (FManual && FManual())
        return;
    QWidget* w = Focused();
    QWidget* field = Field(w);
    // A widget outside the table has no field and takes the default path, so an ordinary line edit
    // can still be cut.
    switch (field ? ControlKind(field) : ecNone) {
    case ecPassword:
    case ecProjectText:
    case ecNetworkField:
    case ecFRCSelectInterval:
        return; // display fields and the password have no Cut
    default:
        break;
    }
    if (QLineEdit* edit = field ? LineEditOf(field) : qobject_cast<QLineEdit*>(w))
        edit->cut();
    else if (QPlainTextEdit* memo = MemoOf(field))
        memo->cut();
}

// Pastes into the terminal's send field and into the macro data field, which share their rules. In
// terminal mode any text is accepted within a length limit; otherwise CanPasteText has to approve
// the clipboard first.
void TEditCommands::PasteTermSend(QWidget* field) {
    QLineEdit* edit = LineEditOf(field);
    if (!edit)
        return;
    if (CurrentProject && CurrentProject->Terminal.Mode == mTerminal) {
        const QString text = ClipboardText().value_or(QString());
        // The macro editor's data field has no send button of its own.
        auto* send = field->window()->findChild<QAbstractButton*>(QStringLiteral("ButtonTermSend"));
        // The send button is looked for in the field's window and changed only for the send field
        // itself. It is enabled when there is text to paste and the project is not being debugged.
        if (send && field->objectName() == QLatin1String("ComboBoxTermSend"))
            send->setEnabled(!text.isEmpty() && !CurrentProject->FDebug);
        // The limit depends on the text being pasted and must be set before the paste, since
        // paste() cuts the text at the current maximum. Lowering the maximum also shortens text
        // the field already holds.
        if (TermSendLimit)
            edit->setMaxLength(TermSendLimit(text));
        edit->paste();
        return;
    }
    // SPI and KRO test: digits (and dots) of the chosen entry only.
    if (CanPasteText(ClipboardText(), pcHexOrDecWithDot, CaptionH(field)))
        edit->paste();
}

void TEditCommands::Paste() {
    if (FManual && FManual())
        return;
    QWidget* w = Focused();
    QWidget* field = Field(w);
    switch (field ? ControlKind(field) : ecNone) {
    case ecTermSend:
    case ecMacroData:
        PasteTermSend(field);
        return;
    case ecPassword:
        // The clipboard is judged as a whole before pasting, so refused text leaves the field as
        // it was. PasswordHex comes from the window's type selector: with its item 1 chosen the
        // flag is false.
        if (!CanPasteText(ClipboardText(), pcHexOrPrintable, Facts(field).PasswordHex))
            return;
        break;
    case ecProjectText:
    case ecNetworkField:
    case ecFRCSelectInterval:
        return;
    default:
        break;
    }
    if (QLineEdit* edit = field ? LineEditOf(field) : qobject_cast<QLineEdit*>(w))
        edit->paste();
    else if (QPlainTextEdit* memo = MemoOf(field))
        memo->paste();
}

// A log is emptied at its source, the log object or the model behind it, and not in the widget,
// which merely shows it. Text fields are cleared in the widget itself.
void TEditCommands::Clear() {
    QWidget* w = Focused();
    // The MID scan's views are cleared also while their scan holds the device.
    const TEditControl kind = ControlKind(w);
    if (FManual && FManual() && kind != ecMIDScanTree && kind != ecMIDScanLog)
        return;
    TOutputLogs& logs = OutputLogs();
    if (w == FLogs.LogOutList)
        logs.LogOut.Clear();
    else if (w == FLogs.LogSPIList)
        FLogs.SPILog->Clear();
    else if (w == FLogs.LogBuildList)
        logs.LogBuild.Clear();
    else if (w == FLogs.LogUploadList)
        logs.ClearUploadLog();
    else if (IsTerminalLog(w))
        FTerminal.Clear();
    else if (w == FLogs.TreePacketInspector) {
        // The shown record is dropped before the tree is filled again; the other way round the
        // tree would be filled from the old record.
        ShowPacketInspector(-1);
        FLogs.FillPacketInspector();
    } else if (const auto view = FViews.constFind(w); view != FViews.cend()) {
        // A registered view without a clear callback is left alone, and the search ends here for
        // it.
        if (view->Clear)
            view->Clear();
    } else if (QWidget* field = Field(w)) {
        ClearField(field);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->clear();
    }
}

// What clearing means depends on the kind: display fields keep their text, header fields return to
// zeros and the others become empty.
void TEditCommands::ClearField(QWidget* field) {
    const QString name = field->objectName();
    QLineEdit* edit = LineEditOf(field);
    switch (ControlKind(field)) {
    case ecProjectText:
    case ecNetworkField:
    case ecFRCSelectInterval:
        return; // display fields keep their text
    case ecTermField: {
        // The header fields go back to zero in their view's width.
        const TTerminal* t = CurrentProject ? &CurrentProject->Terminal : nullptr;
        QString zero;
        // With the view set to vHEX the address becomes four zeros, otherwise five; the other two
        // header fields get two or three. Without a project t is null, the comparison is skipped
        // and the longer, non-hexadecimal form is used.
        if (name == QLatin1String("EditTermNAdr"))
            zero = t && t->EditNAdrKRO == vHEX ? QStringLiteral("0000") : QStringLiteral("00000");
        else
            zero = t && (name == QLatin1String("EditTermPNum") ? t->EditPNumKRO : t->EditPCmdKRO) == vHEX
                       ? QStringLiteral("00")
                       : QStringLiteral("000");
        if (edit)
            ReplaceText(edit, zero);
        return;
    }
    default:
        break;
    }
    if (edit) {
        // Goes through ReplaceText so that code listening for user edits takes notice. A combo box
        // without a line edit gets neither this branch nor the memo's and stays unchanged.
        ReplaceText(edit, QString());
        // The file fields show their path as their hint.
        if (name == QLatin1String("ComboBoxUploadFile") || name == QLatin1String("ComboBoxCfgFile"))
            field->setToolTip(QString());
    } else if (QPlainTextEdit* memo = MemoOf(field)) {
        // Removing the text through the cursor keeps the step undoable; the memo's clear() would
        // also discard its undo history.
        memo->selectAll();
        memo->textCursor().removeSelectedText();
    }
}

void TEditCommands::ClearHistory() {
    QWidget* field = Field(Focused());
    const TEditControl kind = field ? ControlKind(field) : ecNone;
    // The kinds whose history can be dropped. A kind says nothing about the widget class, so the
    // cast below still filters out fields that are plain line edits.
    const bool listed = kind == ecCompilerField || kind == ecTermSend || kind == ecEditMID ||
                        kind == ecFRCSelectInterval || kind == ecUploadNumber || kind == ecLengthField;
    // When the hook is set it takes over completely for the send field, and the combo box is not
    // touched here.
    if (listed && kind == ecTermSend && ClearTermSendHistory) {
        ClearTermSendHistory();
    } else if (auto* combo = listed ? qobject_cast<QComboBox*>(field) : nullptr) {
        // The list is forgotten; the text the field shows stays.
        const QString text = combo->currentText();
        // clear() also empties the edit text of an editable combo box, and adding an item to an
        // empty list selects it, which is why the text is saved beforehand and written back after
        // the list is rebuilt.
        combo->hidePopup();
        combo->clear();
        if (kind == ecEditMID) {
            combo->addItem(QStringLiteral("First available"));
            // The entry's list is the project's MID history.
            if (CurrentProject)
                CurrentProject->Histories.MID.clear();
        }
        if (combo->isEditable())
            combo->setEditText(text);
    }
    if (CurrentProject)
        CurrentProject->Modifi();
}

// Works through views, line edits, memos and source editors in turn; a widget that is none of
// these is left alone.
void TEditCommands::SelectAll() {
    QWidget* w = Focused();
    // The MID scan's views select also while their scan holds the device.
    if (FManual && FManual() && ControlKind(w) != ecMIDScanTree && ControlKind(w) != ecMIDScanLog)
        return;
    QWidget* field = Field(w);
    // An item view of unknown kind is not selected here, so lists and trees outside these commands
    // keep their selection.
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && ControlKind(w) != ecNone) {
        if (ControlKind(w) != ecWatchGrid) // the watch grids have no Select All
            view->selectAll();
    } else if (QLineEdit* edit = field ? LineEditOf(field) : qobject_cast<QLineEdit*>(w)) {
        edit->selectAll();
    } else if (QPlainTextEdit* memo = MemoOf(field)) {
        memo->selectAll();
    } else if (auto* source = qobject_cast<QsciScintilla*>(w)) {
        // The source editor and the listing: the menu's Select All does what their Ctrl+A does.
        source->selectAll();
    }
}

// Unlike Clear it ignores the focus and empties all the logs at once, together with the debug data
// and the network model. It is refused as a whole while FManual returns true.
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
    if (ClearDebugData)
        ClearDebugData();
    // The network manager's selection, then its model with the table and statistics.
    MeshKRO.Selected.clear();
    // Comes after the selection has been emptied, so Selected does not outlive the model it was
    // made in.
    FreeNetworkModel();
}

void TEditCommands::SaveAs() {
    // The widget is remembered for the whole save: the dialogs take the focus away, so asking for
    // it again later would find a different widget.
    QWidget* w = Focused();
    // Finding a title doubles as the test whether the widget can be saved at all; one without a
    // title returns before any dialog opens.
    QString title;
    if (w == FLogs.LogOutList)
        title = QStringLiteral("Log: Output");
    else if (w == FLogs.LogBuildList)
        title = QStringLiteral("Log: Build");
    else if (w == FLogs.LogSPIList)
        title = QStringLiteral("Log: USB");
    else if (IsTerminalLog(w))
        title = QStringLiteral("Log: Terminal");
    else if (w == FLogs.LogUploadList)
        title = QStringLiteral("Log: Upload");
    else if (w == FLogs.TreePacketInspector)
        title = QStringLiteral("Log: Packet Inspector");
    else if (const auto view = FViews.constFind(w); view != FViews.cend() && view->Save)
        title = view->Title;
    else
        return;
    // The order is significant: the position of the chosen filter, counted from 1, is handed to
    // LogSaveFileName as the format. Choosing CSV gives index 2 and so format 3.
    static const QStringList filters{
        QStringLiteral("Text files (*.txt)"), QStringLiteral("HTML files (*.html)"),
        QStringLiteral("CSV files (*.csv)"), QStringLiteral("XML files (*.xml)")};
    QString filter = filters.first();
    const QString dir = CurrentProject ? CurrentProject->FLogDir : QString();
    // The dialog's own overwrite question is turned off because LogSaveFileName may still alter
    // the name; the question is asked below for the final file.
    QString file = QFileDialog::getSaveFileName(w->window(), QStringLiteral("Save log to file"), dir,
                                                filters.join(QStringLiteral(";;")), &filter,
                                                QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    if (CurrentProject)
        CurrentProject->FProjectDir = QFileInfo(file).absolutePath() + u'/';
    file = LogSaveFileName(file, int(filters.indexOf(filter)) + 1);
    // Only the answer 1 goes on to write; any other result leaves the existing file as it is.
    if (QFileInfo::exists(file) && InfoShow(0, mtConfirmation,
                                            QStringLiteral("File \"") + QFileInfo(file).fileName() +
                                                QStringLiteral("\" already exists.\rReplace it?"),
                                            cbYesNo, 380, 1) != 1)
        return;
    if (CurrentProject) {
        // Remembered once the user has settled on the file, but before it is written, so the next
        // dialog starts in this folder even when the save fails.
        CurrentProject->FLogDir = QFileInfo(file).absolutePath();
        CurrentProject->Modifi();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A registered view is looked up afresh and not through the earlier iterator: the dialogs
        // run event loops, in which a view may be destroyed and its entry removed.
        TOutputLogs& logs = OutputLogs();
        if (w == FLogs.LogOutList)
            SaveListLog(title, logs.LogOut, file, true);
        else if (w == FLogs.LogBuildList)
            SaveListLog(title, logs.LogBuild, file, true);
        else if (w == FLogs.LogSPIList)
            SaveListLog(title, *FLogs.SPILog, file, true);
        else if (w == FLogs.LogUploadList)
            SaveListLog(title, logs.LogUpload, file, true);
        else if (IsTerminalLog(w))
            SaveTerminalLog(title, file, true, FTerminal.ViewIndexLog());
        else if (w == FLogs.TreePacketInspector)
            SavePacketInspectorLog(title, file);
        else if (const auto view = FViews.constFind(w); view != FViews.cend() && view->Save)
            view->Save(title, file);
    } catch (const ELogSaveError& e) {
        // Restored before the message appears, so that the user does not answer it under a wait
        // cursor. Override cursors stack, so each exit must undo the one set above exactly once.
        QApplication::restoreOverrideCursor();
        InfoShow(0, mtError, QString::fromUtf8(e.what()), cbOK, 380, 2);
        return;
    }
    QApplication::restoreOverrideCursor();
}
