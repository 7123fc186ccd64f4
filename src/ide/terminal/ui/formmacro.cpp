/*
 * Shows one modal dialog whose stacked pages serve four tasks: editing a macro, renaming a macro
 * set, and exporting or importing macro sets as a wizard. The pages hold no rules of their own: a
 * handler passes the user's action to Editor or Wizard, and ShowEditor, ShowExport or ShowImport
 * then writes the resulting state back to the widgets. Each task is entered through its own
 * method, which prepares Editor or Wizard, picks the page, runs exec() and returns the dialog's
 * result. An event filter adds the keys and clicks that the widgets would not handle in this way
 * themselves.
 */
#include "ide/terminal/ui/formmacro.h"

#include "state/project.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The values are indexes into both Notebook1 and kPageSizes, so the order here, the order of the
// addWidget calls in the constructor and the order of the sizes must stay the same.
enum TPage { pgEdit, pgRename, pgExport, pgExport2, pgImport, pgImport2, pgImport3 };

// Dialog size for each TPage value, width first: pgImport2 is 5 and gives 743 by 638.
const QSize kPageSizes[] = {{570, 239}, {354, 166}, {633, 339}, {467, 434},
                            {633, 339}, {743, 638}, {633, 311}};
// Captions of the kind check boxes on the export and the import page. The index is also the one
// used for Wizard.Checked, so the order cannot change alone.
const char* const kKinds[3] = {"Terminal", "SPI Test", "KRO Test"};

// The button is made without a parent; it gets one when the layout it is added to is installed on
// a page, and is deleted with that page.
QPushButton* NewButton(const QString& text, const QString& name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

} // namespace

// The file dialogs sit behind replaceable functions, so a caller can supply a path without a
// dialog being shown. The result is empty when the user cancels.
std::function<QString(QWidget*, const QString&)> TFormMacro::AskSaveFile = [](QWidget* owner,
                                                                              const QString& folder) {
    // The wizard asks about an existing file itself (after the extension is added), once.
    return QFileDialog::getSaveFileName(owner, QStringLiteral("Save macro to file"), folder,
                                        QStringLiteral("ORVA macro file (*.orvamcr)"), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
};
std::function<QString(QWidget*, const QString&)> TFormMacro::AskOpenFile = [](QWidget* owner,
                                                                              const QString& folder) {
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Open macro file"), folder,
                                        QStringLiteral("ORVA macro file (*.orvamcr)"));
};
// The dialog built last, or null when that one has been destroyed.
TFormMacro* TFormMacro::Current = nullptr;

// All seven pages are built before any is shown. ShowExport and ShowImport depend on this, because
// each of them writes to widgets on more than one page.
TFormMacro::TFormMacro(TProject& project, TMacroPanel* panel, const TTerminalFields& terminal, QWidget* owner)
    : QDialog(owner), Editor(project, panel, terminal), Wizard(project, panel), FProject(project) {
    setObjectName(QStringLiteral("FormMacro"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    Notebook1 = new QStackedWidget;
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Notebook1->addWidget(BuildEditPage());
    Notebook1->addWidget(BuildRenamePage());
    Notebook1->addWidget(BuildExportPage());
    Notebook1->addWidget(BuildExport2Page());
    Notebook1->addWidget(BuildImportPage());
    Notebook1->addWidget(BuildImport2Page());
    Notebook1->addWidget(BuildImport3Page());
    root->addWidget(Notebook1);
    Current = this;
}

TFormMacro::~TFormMacro() {
    // Only the dialog that is still registered clears the pointer: if a second one was built in
    // the meantime, destroying the first leaves the second in place.
    if (Current == this)
        Current = nullptr;
}

// Switches to a page, gives the dialog that page's size and centres it over the owner's window.
// The wizard steps call it while exec() is running, passing windowTitle() to keep the caption.
void TFormMacro::ShowPage(int page, const QString& caption) {
    setWindowTitle(caption);
    // The form stays shown while its page changes: hiding a dialog ends its modal run, which would
    // close a wizard on its way to the next page. Updates wait instead, so the page and the size
    // change at once.
    setUpdatesEnabled(false);
    Notebook1->setCurrentIndex(page);
    resize(kPageSizes[page]);
    // The move comes after the resize because it uses the new width and height. With an owner at
    // left 100 and 1000 wide, the 570 wide edit page goes to 100 + 430 / 2 = 315. Without an owner
    // the position is not set here.
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->window()->geometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    setUpdatesEnabled(true);
}

// ---- editor ----

QWidget* TFormMacro::BuildEditPage() {
    // The page gets its parent when the constructor adds it to Notebook1; the widgets placed in
    // its layouts become its children and are deleted with it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("EditMacro"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Name:")), 0, 0);
    EditMacroName = new QLineEdit;
    EditMacroName->setObjectName(QStringLiteral("EditMacroName"));
    EditMacroName->setMaxLength(100);
    EditMacroName->installEventFilter(this);
    // The editor shows its fields again after each change of the data: a name typed first is
    // already the editor's then.
    connect(EditMacroName, &QLineEdit::textChanged, this, [this](const QString& text) {
        // textChanged also fires when ShowEditor sets the text, so FFilling keeps that from being
        // taken for typing.
        if (!FFilling)
            Editor.EditMacroName = text;
    });
    grid->addWidget(EditMacroName, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Data:")), 1, 0);
    EditMacroData = new QLineEdit;
    EditMacroData->setObjectName(QStringLiteral("EditMacroData"));
    EditMacroData->installEventFilter(this);
    // textEdited fires for the user's edits only, not for setText, so ShowEditor can write the
    // field from inside this handler without calling it again.
    connect(EditMacroData, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The editor gets the whole new text together with the caret and may settle on a different
        // text, caret or selection, which ShowEditor then puts into the field.
        Editor.DataChanged(Editor.UpperCase ? text.toUpper() : text, EditMacroData->cursorPosition());
        ShowEditor();
    });
    grid->addWidget(EditMacroData, 1, 1);
    ButtonTxData = new QToolButton;
    ButtonTxData->setObjectName(QStringLiteral("ButtonTxData"));
    ButtonTxData->setText(QStringLiteral("Tx Data"));
    ButtonTxData->setToolTip(QStringLiteral("Copy from Data to send entry field"));
    connect(ButtonTxData, &QToolButton::clicked, this, [this] {
        Editor.ButtonTxDataClick();
        ShowEditor();
        // The click may have taken the focus from the data field; giving it back lets the user go
        // on typing.
        EditMacroData->setFocus();
    });
    grid->addWidget(ButtonTxData, 1, 2);
    ButtonBase = new QToolButton;
    // Named after its field: the edit commands read the entry's base from "<field>Base".
    ButtonBase->setObjectName(QStringLiteral("EditMacroDataBase"));
    ButtonBase->setText(QStringLiteral("H"));
    connect(ButtonBase, &QToolButton::clicked, this, [this] {
        Editor.ButtonBaseClick();
        ShowEditor();
        EditMacroData->setFocus();
    });
    grid->addWidget(ButtonBase, 1, 3);
    CheckBoxConfirm = new QCheckBox(QStringLiteral(" Confirmation"));
    CheckBoxConfirm->setObjectName(QStringLiteral("CheckBoxConfirm"));
    // ShowEditor's setChecked can trigger this too, which is harmless: it stores the value that
    // was just read from the editor.
    connect(CheckBoxConfirm, &QCheckBox::toggled, this, [this](bool on) { Editor.CheckBoxConfirm = on; });
    grid->addWidget(CheckBoxConfirm, 2, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* clear = NewButton(QStringLiteral("Clear"), QStringLiteral("ButtonClear"));
    clear->setToolTip(QStringLiteral("Clear Data"));
    connect(clear, &QPushButton::clicked, this, [this] {
        Editor.ButtonClearClick();
        ShowEditor();
        EditMacroData->setFocus();
    });
    buttons->addWidget(clear);
    buttons->addStretch(1);
    ButtonOK = NewButton(QStringLiteral("OK"), QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        Editor.EditMacroName = EditMacroName->text();
        // The editor decides whether the data can be accepted. If not, the dialog stays open and
        // shows the editor's state again, with the focus on the data.
        if (Editor.ButtonOKClick()) {
            accept();
        } else {
            ShowEditor();
            EditMacroData->setFocus();
        }
    });
    buttons->addWidget(ButtonOK);
    QPushButton* cancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("ButtonCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 4);
    return page;
}

// Copies the editor's state into the widgets of the edit page. It has to follow each call that may
// change the editor, since the widgets do not watch it.
void TFormMacro::ShowEditor() {
    FFilling = true;
    // Equal text is not set again, because setText would move the cursor to the end and drop the
    // undo history.
    if (EditMacroName->text() != Editor.EditMacroName)
        EditMacroName->setText(Editor.EditMacroName);
    if (EditMacroData->text() != Editor.EditMacroData)
        EditMacroData->setText(Editor.EditMacroData);
    // A limit of zero or less means no limit of the editor's own; 32767 is what QLineEdit uses by
    // default.
    EditMacroData->setMaxLength(Editor.MaxLength > 0 ? Editor.MaxLength : 32767);
    // The selection or caret is set last, since setting the text or cutting it to a shorter limit
    // moves the cursor. A selection takes precedence over the plain caret position.
    if (Editor.SelLength > 0)
        EditMacroData->setSelection(Editor.SelStart, Editor.SelLength);
    else
        EditMacroData->setCursorPosition(Editor.Caret);
    ButtonBase->setVisible(Editor.BaseVisible);
    ButtonBase->setText(Editor.BaseHex ? QStringLiteral("H") : QStringLiteral("D"));
    CheckBoxConfirm->setChecked(Editor.CheckBoxConfirm);
    FFilling = false;
}

// Runs the editor for one macro of a set and returns the dialog result. The data is stored only
// after OK; Cancel leaves Store uncalled.
int TFormMacro::EditMacro(int setNumber, int macroNumber, const TTermDataLimitInput& limit) {
    // The limit input is handed over before the macro is opened, so that it is already there for
    // Editor.EditMacro.
    Editor.LimitInput = limit;
    // When the editor refuses the macro, no dialog appears and the caller gets the same result as
    // for Cancel.
    if (!Editor.EditMacro(setNumber, macroNumber))
        return QDialog::Rejected;
    ShowPage(pgEdit, QStringLiteral("Edit Macro"));
    ShowEditor();
    const int result = exec();
    if (result == QDialog::Accepted) {
        Editor.EditMacroName = EditMacroName->text();
        Editor.Store();
    }
    return result;
}

// ---- rename ----

QWidget* TFormMacro::BuildRenamePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("RenameMacro"));
    auto* v = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Name:")));
    EditNameMacros = new QLineEdit;
    EditNameMacros->setObjectName(QStringLiteral("EditNameMacros"));
    EditNameMacros->setMaxLength(100);
    // Enter in the name field accepts the dialog just as the OK button does.
    connect(EditNameMacros, &QLineEdit::returnPressed, this, &QDialog::accept);
    row->addWidget(EditNameMacros);
    v->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = NewButton(QStringLiteral("OK"), QStringLiteral("ButtonOKRename"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QPushButton* cancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("ButtonCancelRename"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    return page;
}

// The name is both input and output: it is shown for editing and is replaced only when the dialog
// is accepted. What the caller gets back is the editor's RenamedName(), not the raw text of the
// field.
int TFormMacro::RenameMacroSet(QString& name) {
    Editor.RenameMacroSet(name);
    EditNameMacros->setText(name);
    ShowPage(pgRename, QStringLiteral("Rename Macro Set"));
    const int result = exec();
    if (result == QDialog::Accepted) {
        Editor.EditNameMacros = EditNameMacros->text();
        name = Editor.RenamedName();
        // An accepted rename marks the project as modified even if the name is unchanged, as the
        // two are not compared.
        FProject.Modifi();
    }
    return result;
}

// ---- export ----

QWidget* TFormMacro::BuildExportPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ExportMacro"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Description:")), 0, 0);
    EditDescription = new QLineEdit;
    EditDescription->setObjectName(QStringLiteral("EditDescription"));
    EditDescription->setMaxLength(50);
    grid->addWidget(EditDescription, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File location:")), 1, 0);
    EditPathExport = new QLineEdit;
    EditPathExport->setObjectName(QStringLiteral("EditPathExport"));
    EditPathExport->setReadOnly(true);
    grid->addWidget(EditPathExport, 1, 1);
    QPushButton* browse = NewButton(QStringLiteral("Browse"), QStringLiteral("ButtonBrowseExport"));
    connect(browse, &QPushButton::clicked, this, [this] {
        // The path field changes only if the wizard takes the file. The page is refreshed in both
        // cases, because ShowExport asks the wizard again whether Next is allowed.
        if (Wizard.ButtonBrowseExport(AskSaveFile(this, FProject.FMacroDir)))
            EditPathExport->setText(Wizard.FileName);
        ShowExport();
    });
    grid->addWidget(browse, 1, 2);
    auto* kinds = new QGroupBox(QStringLiteral("Exported Macro Sets:"));
    auto* kindRow = new QHBoxLayout(kinds);
    const char* const names[3] = {"CheckTerminalExp", "CheckSPITestExp", "CheckKROTestExp"};
    for (int k = 0; k < 3; ++k) {
        auto* box = new QCheckBox(QString::fromLatin1(kKinds[k]));
        box->setObjectName(QString::fromLatin1(names[k]));
        // clicked comes from the user only, while toggled would also fire for the setChecked calls
        // in ShowExport and bring it back into itself.
        connect(box, &QCheckBox::clicked, this, [this, k](bool on) {
            Wizard.Checked[size_t(k)] = on;
            ShowExport();
        });
        FExportKinds[size_t(k)] = box;
        kindRow->addWidget(box);
    }
    grid->addWidget(kinds, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonNextExp = NewButton(TMacroWizard::Next, QStringLiteral("ButtonNextExp"));
    connect(ButtonNextExp, &QPushButton::clicked, this, [this] {
        // The description is read when Next is pressed, not while it is typed, so it must reach
        // the wizard before the wizard moves on.
        Wizard.FDescription = EditDescription->text();
        Wizard.ButtonNextExpClick();
        ShowPage(pgExport2, windowTitle());
        ShowExport();
    });
    QPushButton* cancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("ButtonCancelExp"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ButtonNextExp);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    return page;
}

QWidget* TFormMacro::BuildExport2Page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ExportMacro2"));
    auto* v = new QVBoxLayout(page);
    GroupBoxExport = new QGroupBox;
    GroupBoxExport->setObjectName(QStringLiteral("GroupBoxExport"));
    auto* g = new QVBoxLayout(GroupBoxExport);
    TreeExport = new QListWidget;
    TreeExport->setObjectName(QStringLiteral("TreeExport"));
    // A set is toggled by a click on its row (its box or its caption) and by Enter or Space on the
    // current row; the rows toggle here only, so a click on a box does not toggle twice.
    TreeExport->installEventFilter(this);
    TreeExport->viewport()->installEventFilter(this);
    g->addWidget(TreeExport);
    auto* choose = new QHBoxLayout;
    QPushButton* none = NewButton(QStringLiteral("Clear"), QStringLiteral("ButtonClearT"));
    none->setToolTip(QStringLiteral("Unselect all Macro Sets "));
    QPushButton* all = NewButton(QStringLiteral("All"), QStringLiteral("ButtonAllT"));
    all->setToolTip(QStringLiteral("Select all Macro Sets "));
    connect(none, &QPushButton::clicked, this, [this] {
        Wizard.ButtonClearAllT(false);
        ShowExport();
    });
    connect(all, &QPushButton::clicked, this, [this] {
        Wizard.ButtonClearAllT(true);
        ShowExport();
    });
    choose->addWidget(none);
    choose->addWidget(all);
    choose->addStretch(1);
    g->addLayout(choose);
    v->addWidget(GroupBoxExport);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* back = NewButton(QStringLiteral("< Back"), QStringLiteral("ButtonBackExp"));
    connect(back, &QPushButton::clicked, this, [this] {
        // One page serves several wizard steps. False means there is no earlier step on it and the
        // first page returns; true keeps the page, and ShowExport fills it for the step the wizard
        // is now at.
        if (!Wizard.ButtonBackExpClick())
            ShowPage(pgExport, windowTitle());
        ShowExport();
    });
    ButtonFinishExp = NewButton(TMacroWizard::Next, QStringLiteral("ButtonFinishExp"));
    connect(ButtonFinishExp, &QPushButton::clicked, this, [this] {
        // The same button is Next and Finish. True ends the dialog as accepted; otherwise the page
        // is filled again from the wizard's state.
        if (Wizard.ButtonFinishExpClick())
            accept();
        else
            ShowExport();
    });
    QPushButton* cancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("ButtonCancelExp2"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(back);
    buttons->addWidget(ButtonFinishExp);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    return page;
}

// Writes the wizard's state to both export pages, whichever is visible, and rebuilds the list of
// sets from scratch.
void TFormMacro::ShowExport() {
    FFilling = true;
    for (int k = 0; k < 3; ++k)
        FExportKinds[size_t(k)]->setChecked(Wizard.Checked[size_t(k)]);
    ButtonNextExp->setEnabled(Wizard.NextEnabled());
    GroupBoxExport->setTitle(Wizard.ExportGroupCaption());
    // clear() loses the current row, so it is remembered here and restored after the refill.
    // Otherwise a set toggled from the keyboard would leave the next key press without a row.
    const int current = TreeExport->currentRow();
    TreeExport->clear();
    for (const TExportTreeItem& i : Wizard.ExportTree()) {
        auto* item = new QListWidgetItem(i.Caption, TreeExport);
        // Qt::ItemIsUserCheckable is left out on purpose: the box is drawn from the check state,
        // but the list does not toggle it itself. A disabled set has no flags, which
        // ToggleExportRow tests.
        item->setFlags(i.Enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
        item->setCheckState(i.Checked ? Qt::Checked : Qt::Unchecked);
        if (!i.Enabled)
            item->setForeground(QColor(0xC0, 0xC0, 0xC0));
    }
    // The new list can be shorter than the old one, and the row is -1 if there was none.
    if (current >= 0 && current < TreeExport->count())
        TreeExport->setCurrentRow(current);
    ButtonFinishExp->setText(Wizard.FinishCaption);
    // As long as the caption is not Finish the button only leads onward and stays enabled;
    // FinishExpEnabled() counts for the last step alone.
    ButtonFinishExp->setEnabled(Wizard.FinishCaption != TMacroWizard::Finish || Wizard.FinishExpEnabled());
    FFilling = false;
}

// The wizard is set up from the popup's kind and the active set first, because ShowExport reads
// the check boxes and the tree from it.
int TFormMacro::ExportMacros(uint8_t popupKind, int activeSet) {
    Wizard.ExportMacros(popupKind, activeSet);
    ShowPage(pgExport, QStringLiteral("Export Macros"));
    ShowExport();
    return exec();
}

// ---- import ----

QWidget* TFormMacro::BuildImportPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ImportMacro"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Description:")), 0, 0);
    InfoDescription = new QLineEdit;
    InfoDescription->setObjectName(QStringLiteral("InfoDescription"));
    InfoDescription->setReadOnly(true);
    grid->addWidget(InfoDescription, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File location:")), 1, 0);
    EditPathImport = new QLineEdit;
    EditPathImport->setObjectName(QStringLiteral("EditPathImport"));
    EditPathImport->setReadOnly(true);
    grid->addWidget(EditPathImport, 1, 1);
    QPushButton* browse = NewButton(QStringLiteral("Browse"), QStringLiteral("ButtonBrowseImport"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = AskOpenFile(this, FProject.FMacroDir);
        // A cancelled file dialog leaves the page and the previously chosen file as they were.
        if (file.isEmpty())
            return;
        // A file the wizard does not take closes the whole dialog as rejected; the user does not
        // stay on the page to pick another.
        if (!Wizard.ButtonBrowseImport(file)) {
            reject();
            return;
        }
        EditPathImport->setText(Wizard.FileName);
        InfoDescription->setText(Wizard.FDescription);
        ShowImport();
    });
    grid->addWidget(browse, 1, 2);
    auto* kinds = new QGroupBox(QStringLiteral("Imported Macro Sets:"));
    auto* kindRow = new QHBoxLayout(kinds);
    const char* const names[3] = {"CheckTerminal", "CheckSPITest", "CheckKROTest"};
    for (int k = 0; k < 3; ++k) {
        auto* box = new QCheckBox(QString::fromLatin1(kKinds[k]));
        box->setObjectName(QString::fromLatin1(names[k]));
        connect(box, &QCheckBox::clicked, this, [this, k](bool on) {
            Wizard.Checked[size_t(k)] = on;
            ShowImport();
        });
        FImportKinds[size_t(k)] = box;
        kindRow->addWidget(box);
    }
    grid->addWidget(kinds, 2, 0, 1, 3);
    RadioComplete = new QRadioButton(QStringLiteral(" Complete  "));
    RadioComplete->setObjectName(QStringLiteral("RadioComplete"));
    RadioComplete->setToolTip(QStringLiteral("Import all, overwrite possible existing Macro Sets."));
    RadioComplete->setChecked(true);
    RadioUserSelect = new QRadioButton(QStringLiteral(" User Selection  "));
    RadioUserSelect->setObjectName(QStringLiteral("RadioUserSelect"));
    RadioUserSelect->setToolTip(QStringLiteral("Import selected Macro Sets only."));
    // The two radio buttons share a parent and so exclude each other. Choosing User Selection
    // switches this one off, which makes a single connection enough for both.
    connect(RadioComplete, &QRadioButton::toggled, this, [this](bool on) { Wizard.RadioComplete = on; });
    grid->addWidget(RadioComplete, 3, 0);
    grid->addWidget(RadioUserSelect, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonNext = NewButton(TMacroWizard::Next, QStringLiteral("ButtonNext"));
    // Next stays off until ShowImport finds a file name in the wizard and NextEnabled() agrees.
    ButtonNext->setEnabled(false);
    connect(ButtonNext, &QPushButton::clicked, this, [this] {
        // True from the wizard leads to the page of counts, false to the page where imported sets
        // are matched with project sets row by row.
        ShowPage(Wizard.ButtonNextClick() ? pgImport3 : pgImport2, windowTitle());
        ShowImport();
    });
    QPushButton* cancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("ButtonCancelImp"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ButtonNext);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 3);
    return page;
}

QWidget* TFormMacro::BuildImport2Page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ImportMacro2"));
    auto* v = new QVBoxLayout(page);
    LabelMacroSets = new QLabel;
    LabelMacroSets->setObjectName(QStringLiteral("LabelMacroSets"));
    v->addWidget(LabelMacroSets);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral(" Imported Macro Sets ")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral(" Project Macro Sets ")), 0, 1);
    // Rows are counted from 0 in the arrays but from 1 in the object names, in the grid (row 0
    // holds the headings) and in the call to the wizard: i = 0 is MacroImp1, MacroPrj1 and
    // MacroPrjChange(1, choice).
    for (int i = 0; i < 10; ++i) {
        auto* imported = new QLabel;
        imported->setObjectName(QStringLiteral("MacroImp%1").arg(i + 1));
        imported->setFrameShape(QFrame::StyledPanel);
        MacroImp[size_t(i)] = imported;
        grid->addWidget(imported, i + 1, 0);
        auto* project = new QComboBox;
        project->setObjectName(QStringLiteral("MacroPrj%1").arg(i + 1));
        // activated reports the user's choice only. ShowImport refills these boxes and sets their
        // index, and with currentIndexChanged that would call the wizard for changes nobody made.
        connect(project, qOverload<int>(&QComboBox::activated), this, [this, i](int choice) {
            Wizard.MacroPrjChange(i + 1, choice);
            ShowImport();
        });
        MacroPrj[size_t(i)] = project;
        grid->addWidget(project, i + 1, 1);
    }
    v->addLayout(grid);
    // The page's spare height goes below the rows, not around the heading.
    v->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* back = NewButton(QStringLiteral("< Back"), QStringLiteral("ButtonBack"));
    connect(back, &QPushButton::clicked, this, [this] {
        // As on the export side, false returns to the first page and true stays here with another
        // step.
        if (!Wizard.ButtonBackClick())
            ShowPage(pgImport, windowTitle());
        ShowImport();
    });
    ButtonFinish = NewButton(TMacroWizard::Next, QStringLiteral("ButtonFinish"));
    connect(ButtonFinish, &QPushButton::clicked, this, [this] {
        if (Wizard.ButtonFinishClick())
            accept();
        else
            ShowImport();
    });
    QPushButton* cancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("ButtonCancelImp2"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(back);
    buttons->addWidget(ButtonFinish);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    return page;
}

QWidget* TFormMacro::BuildImport3Page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ImportMacro3"));
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Imported")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cleared Existing")), 0, 2);
    const char* const headings[3] = {"Terminal Macro Sets:", "SPI Test Macro Sets:", "KRO Test Macro Sets:"};
    // Two names for each kind, imported before cleared, indexed by k * 2 + c. The cleared count of
    // SPI Test has k = 1 and c = 1, so it is entry 3, LabelSPIClr. FCounts uses the same index.
    const char* const names[6] = {"LabelTermImp", "LabelTermClr", "LabelSPIImp",
                                  "LabelSPIClr",  "LabelKROImp",  "LabelKROClr"};
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(new QLabel(QString::fromLatin1(headings[k])), k + 1, 0);
        for (int c = 0; c < 2; ++c) {
            auto* label = new QLabel(QStringLiteral("0"));
            label->setObjectName(QString::fromLatin1(names[k * 2 + c]));
            FCounts[size_t(k * 2 + c)] = label;
            grid->addWidget(label, k + 1, c + 1);
        }
    }
    auto* caution = new QLabel(
        QStringLiteral("Caution! After importing all existing Macro Sets will be replaced or cleared."));
    caution->setStyleSheet(QStringLiteral("color:#CA0211;"));
    grid->addWidget(caution, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* back = NewButton(QStringLiteral("< Back"), QStringLiteral("ButtonBack2"));
    connect(back, &QPushButton::clicked, this, [this] {
        // This page is reached from the first import page only, so Back goes straight there
        // without asking the wizard.
        ShowPage(pgImport, windowTitle());
        ShowImport();
    });
    QPushButton* finish = NewButton(TMacroWizard::Finish, QStringLiteral("Button3"));
    connect(finish, &QPushButton::clicked, this, [this] {
        Wizard.Button3Click();
        accept();
    });
    QPushButton* cancel = NewButton(QStringLiteral("Cancel"), QStringLiteral("ButtonCancelImp3"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(back);
    buttons->addWidget(finish);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    return page;
}

// Writes the wizard's state to all three import pages at once, so a handler can call it without
// knowing which page is shown.
void TFormMacro::ShowImport() {
    FFilling = true;
    for (int k = 0; k < 3; ++k) {
        FImportKinds[size_t(k)]->setChecked(Wizard.Checked[size_t(k)]);
        FImportKinds[size_t(k)]->setEnabled(Wizard.KindEnabled[size_t(k)]);
    }
    ButtonNext->setEnabled(!Wizard.FileName.isEmpty() && Wizard.NextEnabled());
    LabelMacroSets->setText(Wizard.LabelMacroSets());
    const std::array<TImportMapRow, 10> rows = Wizard.ImportRows();
    for (int i = 0; i < 10; ++i) {
        const TImportMapRow& r = rows[size_t(i)];
        MacroImp[size_t(i)]->setText(r.Imported);
        QComboBox* box = MacroPrj[size_t(i)];
        // The choices are built anew on each call, since a choice made in one row may change what
        // the wizard offers in the others.
        box->clear();
        box->addItems(r.ProjectSets);
        box->setItemData(0, QColor(0x29, 0x39, 0x55), Qt::ForegroundRole);
        // Bold is checked against its own size as well, so a list shorter than the choices leaves
        // the remaining entries in normal weight.
        for (int j = 0; j < box->count() && j < int(r.Bold.size()); ++j)
            if (r.Bold[size_t(j)]) {
                // Starting from the box's own font changes the weight and nothing else.
                QFont f = box->font();
                f.setBold(true);
                box->setItemData(j, f, Qt::FontRole);
            }
        box->setCurrentIndex(r.ItemIndex);
        box->setEnabled(!r.ReadOnly);
    }
    ButtonFinish->setText(Wizard.FinishCaption);
    // The rule is the same as for the export button: only a Finish caption makes the button depend
    // on the wizard's check.
    ButtonFinish->setEnabled(Wizard.FinishCaption != TMacroWizard::Finish || Wizard.FinishImportEnabled());
    const auto counts = Wizard.CompleteCounts();
    for (int k = 0; k < 3; ++k) {
        // The first number of a pair is the imported count and the second the cleared one,
        // matching the page's columns. KRO Test, k = 2, fills labels 4 and 5.
        FCounts[size_t(k * 2)]->setText(QString::number(counts[size_t(k)].first));
        FCounts[size_t(k * 2 + 1)]->setText(QString::number(counts[size_t(k)].second));
    }
    FFilling = false;
}

int TFormMacro::ImportMacros() {
    Wizard.ImportMacros();
    ShowPage(pgImport, QStringLiteral("Import Macros"));
    ShowImport();
    return exec();
}

// Common end of the mouse and keyboard paths for switching a set on or off. The wizard holds the
// check state, and the list is only redrawn from it.
void TFormMacro::ToggleExportRow(int row) {
    QListWidgetItem* item = TreeExport->item(row);
    // item() gives null for row -1, so Enter or Space without a current row does nothing. Disabled
    // sets cannot be toggled either.
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    // The row is made current before ShowExport, which restores the current row after its rebuild.
    // The wizard numbers sets from 1, so row 0 is set 1.
    TreeExport->setCurrentRow(row);
    Wizard.ToggleExportSet(row + 1);
    ShowExport();
}

// Watches the name and data fields, the export list and the list's viewport. Returning true
// swallows the event; returning false lets the widget handle it as usual.
bool TFormMacro::eventFilter(QObject* watched, QEvent* event) {
    // Mouse events of a list arrive at its viewport, key events at the list itself, which is why
    // both are watched. The null test covers events that the edit fields send before the export
    // page has been built.
    if (TreeExport && watched == TreeExport->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            if (QListWidgetItem* item = TreeExport->itemAt(mouse->position().toPoint()))
                ToggleExportRow(TreeExport->row(item));
        // The release is passed on, so the list can finish its own mouse handling.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    if (watched == TreeExport) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
            ToggleExportRow(TreeExport->currentRow());
            return true;
        }
        // Other keys, such as the arrows, keep their normal effect in the list.
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter in the name moves on to the data. Swallowing the key keeps it from reaching the
    // dialog, where it would press the default OK button.
    if (watched == EditMacroName && enter) {
        EditMacroData->setFocus();
        return true;
    }
    if (watched == EditMacroData) {
        // Pasting into the data field is the Paste command's, which checks the text for the
        // kind (or sets the length for it) first; the field's own paste would take any text.
        if (key->matches(QKeySequence::Paste)) {
            // The command is looked up by object name among the actions added to this dialog.
            for (QAction* a : actions())
                if (a->objectName() == QLatin1String("ActionPopupPaste")) {
                    a->trigger();
                    return true;
                }
        }
        if (enter) {
            // Enter runs the same check as OK.
            ButtonOK->click();
            return true;
        }
        if (key->key() == Qt::Key_Backspace) {
            // The editor is told of the key, but its answer is not used: the field deletes the
            // character itself, and the change then arrives through textEdited.
            Editor.DataKeyPress(QChar(u'\b'));
            return false;
        }
        const QString text = key->text();
        // Each printable character is put to the editor before the field sees it. If DataKeyPress
        // returns false, the filter returns true and the character never appears. Keys without
        // printable text, such as the arrows, go on to the field.
        if (!text.isEmpty() && text[0].isPrint())
            return !Editor.DataKeyPress(text[0]);
    }
    return QDialog::eventFilter(watched, event);
}
