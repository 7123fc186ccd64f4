/*
 * Builds a tree beside a stack of option pages and edits a working copy of the settings, Pending,
 * until Apply or OK writes it into the global SetupIDE. BuildPages makes the widgets and connects
 * them; FormCreate then fills them from SetupIDE, so that order is fixed. Choices reach Pending by
 * two routes: most radio groups and tables write it at the click, while check boxes and text
 * fields just enable Apply and are read together in ButtonApplyClick. That method also stores the
 * settings through the save callback and then tells the main window. Cancel drops whatever was not
 * applied.
 */
#include "project/ui/formsetupide.h"

#include "common/messagesink.h"
#include "common/sound.h"
#include "common/ui/folderbrowser.h"
#include "common/ui/mainwindowowner.h"
#include "state/setupide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The position in this list is the page number: a click on entry 2, Editors, shows stack page 2.
// BuildPages must therefore add its pages in the same order.
const char* const kNodes[6] = {"Environment Options", "Directory", "Editors", "Project", "Warnings", "Sound"};
// One entry per sound row, under the same index as kRowLabel, the Sound widgets and the Beep, Wav
// and UseDefault arrays in Pending. Reordering one of them alone would make a row play or store
// another row's sound.
const TWavType kRowWav[6] = {wUPLOAD, wDEBUG, wBUILDWARNING, wBUILDERR, wRFCONNECT, wFILTEROVERFLOW};
const char* const kRowLabel[6] = {"Upload Alert:",      "Brekpoint Alert:",     "Build Warning Alert:",
                                  "Build Error Alert:", "RF Programmer Alert:", "RF Scanner Alert:"};

// Appends an empty page to the book and hands its layout back through the reference, so one layout
// variable in BuildPages moves on from page to page. The book becomes the owner of the page.
QWidget* Page(QStackedWidget* book, const char* name, QVBoxLayout*& layout) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    layout = new QVBoxLayout(page);
    book->addWidget(page);
    return page;
}
} // namespace

// Without a parent the dialog attaches itself to the main window. BuildPages has to run first
// because FormCreate writes into the widgets it creates.
TFormSetupIDE::TFormSetupIDE(std::function<bool()> save, QWidget* parent)
    : QDialog(parent ? parent : MainWindowOwner()), FSave(std::move(save)) {
    setWindowTitle(QStringLiteral("Options"));
    BuildPages();
    FormCreate();
}

TFormSetupIDE::~TFormSetupIDE() = default;

// Creates the widgets and connects their handlers, without reading any stored option except the
// ASCII rows and the paths looked up later inside click handlers. Widgets put into a layout become
// children of the page or group that owns it, and radio buttons exclude each other within such a
// parent.
void TFormSetupIDE::BuildPages() {
    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    root->addLayout(body);
    TreeSetup = new QTreeWidget;
    TreeSetup->setObjectName(QStringLiteral("TreeSetup"));
    TreeSetup->setHeaderHidden(true);
    for (const char* n : kNodes)
        TreeSetup->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(n)}));
    TreeSetup->setFixedWidth(170);
    body->addWidget(TreeSetup);
    Notebook1 = new QStackedWidget;
    body->addWidget(Notebook1, 1);
    // indexOfTopLevelItem gives the page number directly, as the tree and the stack share their
    // order.
    connect(TreeSetup, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ShowPage(TreeSetup->indexOfTopLevelItem(item)); });

    // A check box made here just enables Apply when clicked; its value stays in the widget until
    // ButtonApplyClick reads it. A new box therefore also needs a line in FormCreate and one in
    // ButtonApplyClick.
    const auto check = [this](const QString& caption) {
        auto* c = new QCheckBox(caption);
        connect(c, &QCheckBox::clicked, this, [this, c] { CheckAutoSave(c); });
        return c;
    };
    QVBoxLayout* l = nullptr;

    // Environment
    Page(Notebook1, "Environment", l);
    CheckShowHint = check(QStringLiteral(" Show hints  "));
    l->addWidget(CheckShowHint);
    auto* langRow = new QFormLayout;
    ComboBoxLanguage = new QComboBox;
    ComboBoxLanguage->addItems({QStringLiteral("English"), QStringLiteral("Czech")});
    // The language is shown but cannot be changed by the user; its stored index still goes through
    // FormCreate and back in ButtonApplyClick.
    ComboBoxLanguage->setEnabled(false);
    langRow->addRow(QStringLiteral("Language:"), ComboBoxLanguage);
    l->addLayout(langRow);
    CheckIDEUpdate = check(QStringLiteral(" Check for ORVA IDE updates  "));
    CheckORVANews = check(QStringLiteral(" Check for ORVA News  "));
    l->addWidget(CheckIDEUpdate);
    l->addWidget(CheckORVANews);
    auto* sepGroup = new QGroupBox(QStringLiteral(" Clipboard separator "));
    auto* sepLayout = new QVBoxLayout(sepGroup);
    auto* sepRadios = new QHBoxLayout;
    RadioClipboardSepSpace = new QRadioButton(QStringLiteral(" Space  "));
    RadioClipboardSepTab = new QRadioButton(QStringLiteral(" TAB  "));
    RadioClipboardSepUser = new QRadioButton(QStringLiteral(" User Char:"));
    // Numbers the radios for RadioClipboardSepClick: 0 is space, 1 is TAB, 2 is the user
    // character. Each handler captures its number by value, before the increment.
    int choice = 0;
    for (QRadioButton* r : {RadioClipboardSepSpace, RadioClipboardSepTab, RadioClipboardSepUser}) {
        sepRadios->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, choice] { RadioClipboardSepClick(choice); });
        ++choice;
    }
    sepRadios->addStretch();
    sepLayout->addLayout(sepRadios);
    ColumnComboASCIITab = new QTableWidget(256, 4);
    ColumnComboASCIITab->verticalHeader()->hide();
    ColumnComboASCIITab->horizontalHeader()->hide();
    ColumnComboASCIITab->setSelectionBehavior(QAbstractItemView::SelectRows);
    ColumnComboASCIITab->setSelectionMode(QAbstractItemView::SingleSelection);
    ColumnComboASCIITab->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row number and character code are the same, which the selection handler below relies on when
    // it stores the row as the separator.
    for (int code = 0; code < 256; ++code) {
        const TAsciiRow row = AsciiTableRow(code);
        const QString cells[4] = {row.Code, row.Hex, row.Name, row.Description};
        for (int c = 0; c < 4; ++c)
            ColumnComboASCIITab->setItem(code, c, new QTableWidgetItem(cells[c]));
    }
    // Column widths are measured from the cell contents, so this has to follow the filling loop;
    // the last column then takes the remaining width.
    ColumnComboASCIITab->resizeColumnsToContents();
    ColumnComboASCIITab->horizontalHeader()->setStretchLastSection(true);
    ColumnComboASCIITab->setMinimumHeight(110);
    // Picking row 59 stores 59, the semicolon. A negative row means that no cell is current, and
    // converting it to uint8_t would turn -1 into 255, so it is skipped.
    connect(ColumnComboASCIITab, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0)
            return;
        Changed();
        Pending.ClipBoardSeparator = uint8_t(row);
    });
    sepLayout->addWidget(ColumnComboASCIITab);
    l->addWidget(sepGroup);
    auto* nmGroup = new QGroupBox(QStringLiteral(" ORVNET Network Manager "));
    auto* nmLayout = new QFormLayout(nmGroup);
    ComboBoxKROLog = new QComboBox;
    ComboBoxKROLog->addItems({QStringLiteral("None"), QStringLiteral("Basic"), QStringLiteral("All")});
    nmLayout->addRow(QStringLiteral("Log background KRO communication:"), ComboBoxKROLog);
    // The list position is itself the stored value: None 0, Basic 1, All 2. It goes into Pending
    // here because ButtonApplyClick does not read this box.
    connect(ComboBoxKROLog, &QComboBox::activated, this, [this](int index) {
        Changed();
        Pending.ORVNETNMLog = uint8_t(index);
    });
    connect(ComboBoxLanguage, &QComboBox::activated, this, [this] { Changed(); });
    l->addWidget(nmGroup);
    l->addStretch();

    // Directory
    Page(Notebook1, "Directory", l);
    // Adds one label, path and Browse row. The pointer to member selects which setting the row
    // belongs to, so one handler body serves both folders. The layout is captured by value, which
    // ties the lambda to the Directory page even though l is reassigned later.
    const auto folderRow = [this, l](const QString& label, QLineEdit*& edit, const QString& title,
                                     QString TSetupIDE::*current) {
        l->addWidget(new QLabel(label));
        auto* row = new QHBoxLayout;
        edit = new QLineEdit;
        edit->setReadOnly(true);
        auto* browse = new QPushButton(QStringLiteral("Browse..."));
        row->addWidget(edit, 1);
        row->addWidget(browse);
        l->addLayout(row);
        // The click handler runs long after this call has returned, so it keeps its own copy of
        // the widget pointer.
        QLineEdit* e = edit;
        connect(browse, &QPushButton::clicked, this, [this, e, title, current] {
            // Prompt and start folder come from SetupIDE, thus from the last applied value; a
            // folder picked since then stands in the text field until Apply.
            const QString now = SetupIDE.*current;
            const QString folder = BrowseForFolder(this, title + now, now);
            if (!folder.isEmpty()) {
                e->setText(folder);
                Changed();
            }
        });
    };
    folderRow(QStringLiteral("Projects Directory:"), EditDefaultPrjDir,
              QStringLiteral("Select default project directory\r\rActual project directory: "),
              &TSetupIDE::ProjectDir);
    folderRow(QStringLiteral("Log Directory:"), EditLogDir,
              QStringLiteral("Select directory for autosave log\r\rActual directory autosave log: "),
              &TSetupIDE::LogDir);
    l->addStretch();

    // Editors
    Page(Notebook1, "Editors", l);
    const char* const editors[4] = {" Internal  ", " External Windows Default  ", " External  ",
                                    " External Microsoft Visual Studio:  "};
    // The stored editor number is the index plus one, so the third radio, External, reports 3 to
    // RadioEditClick.
    for (int i = 0; i < 4; ++i) {
        RadioEditor[i] = new QRadioButton(QString::fromLatin1(editors[i]));
        connect(RadioEditor[i], &QRadioButton::clicked, this, [this, i] { RadioEditClick(i + 1); });
    }
    // The internal editor cannot be picked, yet a stored value of 1 still shows as checked.
    RadioEditor[0]->setEnabled(false);
    l->addWidget(RadioEditor[0]);
    l->addWidget(RadioEditor[1]);
    l->addWidget(RadioEditor[2]);
    auto* editorRow = new QHBoxLayout;
    editorRow->addSpacing(20);
    editorRow->addWidget(new QLabel(QStringLiteral("Location:")));
    EditExternalEditor = new QLineEdit;
    EditExternalEditor->setReadOnly(true);
    ButtonBrowseEditor = new QPushButton(QStringLiteral("Browse..."));
    editorRow->addWidget(EditExternalEditor, 1);
    editorRow->addWidget(ButtonBrowseEditor);
    l->addLayout(editorRow);
    // The dialog opens in the folder of the editor last applied. Cancelling gives an empty string,
    // which leaves the field and the Apply button as they were.
    connect(ButtonBrowseEditor, &QPushButton::clicked, this, [this] {
        // Linux programs carry no extension: every file is offered.
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), QFileInfo(SetupIDE.ExternalEditor).path(),
                                         QStringLiteral("Executable files (*)"));
        if (!file.isEmpty()) {
            EditExternalEditor->setText(file);
            Changed();
        }
    });
    l->addWidget(RadioEditor[3]);
    ComboBoxVS = new QComboBox;
    // The setting holds the position in this list and not the year: 3 stands for 2008. Inserting
    // or reordering entries would change the meaning of stored settings; appending keeps them.
    for (const char* y : {"2002", "2003", "2005", "2008", "2010", "2012", "2013", "2014", "2015", "2017"})
        ComboBoxVS->addItem(QStringLiteral("Microsoft Visual Studio ") + QLatin1String(y));
    connect(ComboBoxVS, &QComboBox::activated, this, [this] { Changed(); });
    auto* vsRow = new QHBoxLayout;
    vsRow->addSpacing(20);
    vsRow->addWidget(ComboBoxVS, 1);
    l->addLayout(vsRow);
    CheckAutoOpenEdit = check(QStringLiteral("  Launch editor on .C file adding to project  "));
    l->addWidget(CheckAutoOpenEdit);
    AdvGroupBox6 = new QGroupBox(QStringLiteral(" Enable event on source file change "));
    AdvGroupBox6->setCheckable(true);
    // The group's own check box acts like the other check boxes, but CheckAutoSave recognises this
    // sender and adds a warning.
    connect(AdvGroupBox6, &QGroupBox::clicked, this, [this] { CheckAutoSave(AdvGroupBox6); });
    // The group's hint belongs to its check box in the corner; it goes for good once the mouse
    // moves on into the group.
    AdvGroupBox6->setToolTip(QStringLiteral("This feature works only with local files and NTFS file system."));
    // Without tracking, a widget receives mouse moves just while a button is held down, and
    // eventFilter would not notice the pointer entering the group.
    AdvGroupBox6->setMouseTracking(true);
    AdvGroupBox6->installEventFilter(this);
    auto* monitor = new QVBoxLayout(AdvGroupBox6);
    CheckBoxEditShowIDE = check(QStringLiteral("  Show ORVA IDE Window  "));
    RadioButtonEditBuild = new QRadioButton(QStringLiteral(" Build Target  "));
    RadioButtonEditUpload = new QRadioButton(QStringLiteral(" Build Target + Upload "));
    // Both radios pass through the check box handler: the choice is read back from the Upload
    // radio on Apply, so nothing is written to Pending here.
    for (QRadioButton* r : {RadioButtonEditBuild, RadioButtonEditUpload})
        connect(r, &QRadioButton::clicked, this, [this, r] { CheckAutoSave(r); });
    monitor->addWidget(CheckBoxEditShowIDE);
    monitor->addWidget(RadioButtonEditBuild);
    monitor->addWidget(RadioButtonEditUpload);
    l->addWidget(AdvGroupBox6);
    l->addStretch();

    // Project
    Page(Notebook1, "Project", l);
    auto* saveGroup = new QGroupBox(QStringLiteral(" Autosave "));
    auto* saveLayout = new QVBoxLayout(saveGroup);
    CheckAutoSavePrj = check(QStringLiteral("  Project  "));
    CheckAutoSaveDesktop = check(QStringLiteral("  Project Desktop  "));
    // Shown and kept, but not a choice here: with it set in the settings file, edited sources are
    // saved without a question when their project, page or the program closes.
    CheckAutoSaveEdit = check(QStringLiteral("  Editor Files  "));
    CheckAutoSaveEdit->setEnabled(false);
    for (QCheckBox* c : {CheckAutoSavePrj, CheckAutoSaveDesktop, CheckAutoSaveEdit})
        saveLayout->addWidget(c);
    l->addWidget(saveGroup);
    auto* startGroup = new QGroupBox(QStringLiteral(" On start open "));
    auto* startLayout = new QVBoxLayout(startGroup);
    const char* const starts[3] = {" No Project  ", " Last Project  ", " Default Project  "};
    // As with the editors, the stored value counts from one: 1 no project, 2 the last one, 3 the
    // default project.
    for (int i = 0; i < 3; ++i) {
        RadioOpen[i] = new QRadioButton(QString::fromLatin1(starts[i]));
        connect(RadioOpen[i], &QRadioButton::clicked, this, [this, i] { RadioOpenClick(i + 1); });
        startLayout->addWidget(RadioOpen[i]);
    }
    startLayout->addWidget(new QLabel(QStringLiteral("Default Project:")));
    auto* prjRow = new QHBoxLayout;
    EditDefaultPrj = new QLineEdit;
    EditDefaultPrj->setReadOnly(true);
    ButtonDefaultPrj = new QPushButton(QStringLiteral("Browse..."));
    prjRow->addWidget(EditDefaultPrj, 1);
    prjRow->addWidget(ButtonDefaultPrj);
    startLayout->addLayout(prjRow);
    // The chosen path stays in the text field until ButtonApplyClick copies it to Pending.
    connect(ButtonDefaultPrj, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), QFileInfo(SetupIDE.DefaultProject).path(),
                                         QStringLiteral("Project IDE ORVA file (*.orvaprj)"));
        if (!file.isEmpty()) {
            EditDefaultPrj->setText(file);
            Changed();
        }
    });
    l->addWidget(startGroup);
    CheckWindowCentred = check(QStringLiteral("  Window centered on the desktop  "));
    l->addWidget(CheckWindowCentred);
    l->addStretch();

    // Warning
    Page(Notebook1, "Warning", l);
    CheckBoxMisingfile = check(QStringLiteral("  Show warning on missing project file"));
    CheckBoxControlType = check(QStringLiteral("  Control file type"));
    // Hidden, but still filled by FormCreate and read on Apply, so the stored ControlFile value
    // survives a visit to this dialog.
    CheckBoxControlType->hide();
    CheckBoxWarningRFProg = check(QStringLiteral("  Show warning on RF programming"));
    CheckBoxRFConnect = check(QStringLiteral("  Show warning on RF programmer or RAKT connecting "));
    CheckBoxWarningOS = check(QStringLiteral("  Show warning on OS version mismatch"));
    CheckBoxWarningSelect = check(QStringLiteral("  Show warning on file selection"));
    CheckBoxWarningUpload = check(QStringLiteral("  Confirm uploading a project file by a double click"));
    CheckBoxWarnigErase = check(QStringLiteral("  Show warning before TR module erasing"));
    for (QCheckBox* c :
         {CheckBoxMisingfile, CheckBoxControlType, CheckBoxWarningRFProg, CheckBoxRFConnect,
          CheckBoxWarningOS, CheckBoxWarningSelect, CheckBoxWarningUpload, CheckBoxWarnigErase})
        l->addWidget(c);
    l->addStretch();

    // Sound
    Page(Notebook1, "Sound", l);
    auto* grid = new QGridLayout;
    // Builds the six sound rows. Handlers capture the index from 0, but Button11Click and
    // SpeedButton1Click expect row numbers from 1, hence the i + 1 below.
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(kRowLabel[i])), i, 0);
        SoundBeep[i] = check(QString());
        // The sixth row, the RF scanner, offers no beep box. The widget exists all the same, so
        // the loops over six rows need no special case.
        SoundBeep[i]->setVisible(i < 5);
        grid->addWidget(SoundBeep[i], i, 1);
        SoundFile[i] = new QLineEdit;
        SoundFile[i]->setReadOnly(true);
        SoundFile[i]->setMinimumWidth(160);
        grid->addWidget(SoundFile[i], i, 2);
        auto* browse = new QPushButton(QStringLiteral("Browse..."));
        SoundDefault[i] = new QPushButton(QStringLiteral("Default"));
        SoundPlay[i] = new QToolButton;
        SoundPlay[i]->setText(QStringLiteral("\u25B6"));
        grid->addWidget(browse, i, 3);
        grid->addWidget(SoundDefault[i], i, 4);
        grid->addWidget(SoundPlay[i], i, 5);
        // A chosen file switches the row away from its built-in sound. The play button is shown
        // again because a missing file may have hidden it earlier.
        connect(browse, &QPushButton::clicked, this, [this, i] {
            const QString file =
                QFileDialog::getOpenFileName(this, QString(), QFileInfo(SoundFile[i]->text()).path(),
                                             QStringLiteral("Waveform audio file (*.wav)"));
            if (file.isEmpty())
                return;
            Pending.UseDefault[i] = false;
            SetSoundFile(i, file);
            SoundPlay[i]->show();
            Changed();
        });
        connect(SoundDefault[i], &QPushButton::clicked, this, [this, i] { Button11Click(i + 1); });
        connect(SoundPlay[i], &QToolButton::clicked, this, [this, i] { SpeedButton1Click(i + 1); });
    }
    l->addLayout(grid);
    CheckMessageBeep = check(QStringLiteral("  IDE Messages "));
    l->addWidget(CheckMessageBeep);
    l->addStretch();
    // The never shown "Sound Source" page.
    Page(Notebook1, "Sound Source", l);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"));
    ButtonApply = new QPushButton(QStringLiteral("Apply"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonApply);
    root->addLayout(buttons);
    // Applies first, so the settings are written before accept closes the dialog.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonApplyClick();
        accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonApply, &QPushButton::clicked, this, &TFormSetupIDE::ButtonApplyClick);
}

// Shows a custom file in row i, counted from 0. Black replaces the gray of a built-in sound or the
// red of a missing file. The caller has to clear UseDefault itself.
void TFormSetupIDE::SetSoundFile(int i, const QString& file) {
    SoundFile[i]->setText(file);
    QPalette p = SoundFile[i]->palette();
    p.setColor(QPalette::Text, Qt::black);
    SoundFile[i]->setPalette(p);
}

// Takes a fresh copy of SetupIDE into Pending and shows it in the widgets, including which
// dependent fields are enabled. Signals are blocked where setting a value could run a handler, so
// loading does not count as a change.
void TFormSetupIDE::FormCreate() {
    // Holds back the file change warning in CheckAutoSave until changeEvent sees the dialog become
    // active.
    Loading = true;
    Pending = TSetupOptions::FromSetup(SetupIDE);
    const TSetupOptions& o = Pending;
    // Sets the state without emitting signals; a radio button still unchecks its neighbours, since
    // that does not depend on signals.
    const auto set = [](QAbstractButton* b, bool v) {
        const QSignalBlocker block(b);
        b->setChecked(v);
    };
    set(CheckAutoSavePrj, o.AutoSave);
    set(CheckAutoSaveDesktop, o.AutoSaveDesktop);
    set(CheckAutoSaveEdit, o.AutoSaveEdit);
    set(CheckWindowCentred, o.CenterWindow);
    set(RadioOpen[o.OpenProject - 1], true);
    EditDefaultPrj->setText(o.DefaultProject);
    EditDefaultPrjDir->setText(o.ProjectDir);
    // The default project path matters for start choice 3 alone, so it is gray for 1 and 2.
    // RadioOpenClick repeats this rule for later clicks.
    EditDefaultPrj->setEnabled(o.OpenProject == 3);
    ButtonDefaultPrj->setEnabled(o.OpenProject == 3);

    // A stored number outside 1 to 4 checks no radio instead of indexing past the array.
    // Pending.Editor keeps that number until a radio is clicked.
    if (o.Editor >= 1 && o.Editor <= 4)
        set(RadioEditor[o.Editor - 1], true);
    // Choice 3 uses the path and its Browse button, choice 4 the Visual Studio list; 1 and 2 leave
    // both gray. RadioEditClick must follow the same rule.
    EditExternalEditor->setEnabled(o.Editor == 3);
    ButtonBrowseEditor->setEnabled(o.Editor == 3);
    ComboBoxVS->setEnabled(o.Editor == 4);
    ComboBoxVS->setCurrentIndex(o.ExternalEditorVS);
    EditExternalEditor->setText(o.ExternalEditor);
    EditLogDir->setText(o.LogDir);
    set(CheckAutoOpenEdit, o.AutoOpenEditor);

    set(CheckBoxMisingfile, o.MissingFile);
    set(CheckBoxControlType, o.ControlFile);
    set(CheckBoxWarningRFProg, o.WarningRFProg);
    set(CheckBoxRFConnect, o.ConnectRFProg);
    set(CheckBoxWarningOS, o.WarningOS);
    set(CheckBoxWarningSelect, o.WarningSelect);
    set(CheckBoxWarningUpload, o.WarningUpload);
    set(CheckBoxWarnigErase, o.WarningErase);
    set(CheckShowHint, o.ShowHint);
    ComboBoxLanguage->setCurrentIndex(o.HelpLeng);
    set(CheckIDEUpdate, o.IDEUpdate);
    set(CheckORVANews, o.ORVANews);

    for (int i = 0; i < 6; ++i) {
        set(SoundBeep[i], o.Beep[i]);
        QPalette p = SoundFile[i]->palette();
        // The flag decides what the row shows. A built-in sound appears as a gray Default and
        // keeps its play button, as there is no file to look for.
        if (o.UseDefault[i]) {
            SoundFile[i]->setText(QStringLiteral("Default"));
            p.setColor(QPalette::Text, Qt::gray);
        } else {
            SoundFile[i]->setText(o.Wav[i]);
            // A custom file that is gone loses its play button in whichever row it stands, but
            // turns red just in the first. A missing file in the third row therefore stays black
            // with no play button.
            const bool exists = QFileInfo::exists(o.Wav[i]);
            SoundPlay[i]->setVisible(exists);
            p.setColor(QPalette::Text, (!exists && i == 0) ? Qt::red : Qt::black);
        }
        SoundFile[i]->setPalette(p);
    }
    set(CheckMessageBeep, o.MessageBeep);

    // Turns the separator code into the radio number 0, 1 or 2; the table is usable for 2 alone.
    const int sep = SeparatorChoice(o.ClipBoardSeparator);
    set(sep == 0 ? RadioClipboardSepSpace : sep == 1 ? RadioClipboardSepTab : RadioClipboardSepUser, true);
    ColumnComboASCIITab->setEnabled(sep == 2);
    {
        // Moving the current cell would otherwise run the selection handler, which enables Apply
        // and writes Pending.
        const QSignalBlocker block(ColumnComboASCIITab);
        ColumnComboASCIITab->setCurrentCell(o.ClipBoardSeparator, 0);
    }
    ComboBoxKROLog->setCurrentIndex(o.ORVNETNMLog);

    {
        // The blocker stops outgoing signals; the group still enables or disables the controls
        // inside it to match its check mark.
        const QSignalBlocker block(AdvGroupBox6);
        AdvGroupBox6->setChecked(o.MonitorActive);
    }
    set(RadioButtonEditBuild, !o.MonitorBuildUpload);
    set(RadioButtonEditUpload, o.MonitorBuildUpload);
    set(CheckBoxEditShowIDE, o.MonitorShow);

    // Widgets and settings agree at this point, so there is nothing to apply yet.
    ButtonApply->setEnabled(false);
    ShowPage(SetupIDE.AktPages);
}

// Switches the stack and the tree together. Numbers outside 0 to 5 lead to the first page, which
// covers a damaged stored page, the -1 of an unknown tree item and the hidden seventh page.
// Selecting the item here does not emit itemClicked, so the call does not repeat itself.
void TFormSetupIDE::ShowPage(int index) {
    if (index < 0 || index > 5)
        index = 0;
    Notebook1->setCurrentIndex(index);
    TreeSetup->setCurrentItem(TreeSetup->topLevelItem(index));
}

int TFormSetupIDE::CurrentPage() const {
    return Notebook1->currentIndex();
}

// Just marks that there is something to apply; the value itself has to reach Pending from the
// calling handler or from ButtonApplyClick.
void TFormSetupIDE::Changed() {
    ButtonApply->setEnabled(true);
}

// Shared click handler for controls whose state is read on Apply. Switching the file change group
// on also shows a warning for 8000 milliseconds; switching it off does not, nor does a call made
// while Loading is set.
void TFormSetupIDE::CheckAutoSave(QObject* sender) {
    Changed();
    if (sender == AdvGroupBox6 && !Loading && AdvGroupBox6->isChecked())
        QToolTip::showText(
            AdvGroupBox6->mapToGlobal(QPoint(20, 20)),
            QStringLiteral("<b>Warning!</b><br>This feature works only with local files and NTFS file "
                           "system.  "),
            AdvGroupBox6, AdvGroupBox6->rect(), 8000);
}

// Takes the editor number from 1 to 4 and stores it at once, because ButtonApplyClick does not
// look at these radios. With 3 the path can be edited through Browse and the Visual Studio list is
// gray; with 4 it is the reverse.
void TFormSetupIDE::RadioEditClick(int editor) {
    Changed();
    Pending.Editor = uint8_t(editor);
    EditExternalEditor->setEnabled(editor == 3);
    ButtonBrowseEditor->setEnabled(editor == 3);
    ComboBoxVS->setEnabled(editor == 4);
}

// Stores the start choice from 1 to 3 immediately, for the same reason as RadioEditClick, and
// opens the project path for 3.
void TFormSetupIDE::RadioOpenClick(int start) {
    Changed();
    Pending.OpenProject = uint8_t(start);
    EditDefaultPrj->setEnabled(start == 3);
    ButtonDefaultPrj->setEnabled(start == 3);
}

// Stores the character code for the clicked radio and lets the table be used for the user
// character alone.
void TFormSetupIDE::RadioClipboardSepClick(int choice) {
    Changed();
    // Space is code 32 and TAB is 9. Otherwise the current table row is the code; currentRow is -1
    // with no cell selected, and max turns that into 0 rather than 255.
    Pending.ClipBoardSeparator = choice == 0   ? 32
                                 : choice == 1 ? 9
                                               : uint8_t(std::max(0, ColumnComboASCIITab->currentRow()));
    ColumnComboASCIITab->setEnabled(choice == 2);
}

// Returns a row, counted from 1, to its built-in sound. UseDefault carries the choice, while the
// gray word is for display. The play button comes back, as it may have been hidden for a missing
// file.
void TFormSetupIDE::Button11Click(int row) {
    const int i = row - 1;
    SoundFile[i]->setText(QStringLiteral("Default"));
    QPalette p = SoundFile[i]->palette();
    p.setColor(QPalette::Text, Qt::gray);
    SoundFile[i]->setPalette(p);
    Pending.UseDefault[i] = true;
    SoundPlay[i]->show();
    Changed();
}

// Plays the sound a row, counted from 1, has at this moment, applied or not. It works on a local
// TSound, so trying a sound leaves the settings alone.
void TFormSetupIDE::SpeedButton1Click(int row) {
    const int i = row - 1;
    TSound sound;
    if (Pending.UseDefault[i]) {
        // The overflow alarm loops while the scanner is over its limit: a short stretch of it
        // is how it sounds there.
        if (row == 6) {
            PlayBuiltInFor(QStringLiteral("Overflow"), 200);
            return;
        }
        // Setting all six flags saves a mapping from row to field: kRowWav picks the kind, and its
        // flag is set whichever it is. Row 4, for example, plays wBUILDERR.
        sound.UploadDefault = sound.DebugDefault = sound.BuildWDefault = sound.BuildEDefault =
            sound.RFConnectDefault = sound.RFFilterOverflowDefault = true;
        PlayWav(kRowWav[i], sound);
        return;
    }
    const QString file = SoundFile[i]->text();
    // isFile also turns down a folder of that name, not just a missing path.
    if (QFileInfo(file).isFile()) {
        // The same file goes into each field, again so that the kind alone selects what is played.
        sound.UploadWav = sound.DebugWav = sound.BuildWWav = sound.BuildEWav = sound.RFConnectWav =
            sound.RFFilterOverflowWav = file;
        PlayWav(kRowWav[i], sound);
        return;
    }
    InfoShow(0, mtError, MissingSoundText(file), cbClose, 300, 2);
    // The button stays hidden until Browse or Default gives the row a sound again.
    SoundPlay[i]->hide();
}

// Completes Pending from the widgets, copies it to SetupIDE, saves, and then notifies. Editor,
// start choice, separator, log level and UseDefault are not collected here, because their handlers
// have already stored them.
void TFormSetupIDE::ButtonApplyClick() {
    ButtonApply->setEnabled(false);
    TSetupOptions& o = Pending;
    o.AutoSave = CheckAutoSavePrj->isChecked();
    o.AutoSaveDesktop = CheckAutoSaveDesktop->isChecked();
    o.AutoSaveEdit = CheckAutoSaveEdit->isChecked();
    o.DefaultProject = EditDefaultPrj->text();
    o.CenterWindow = CheckWindowCentred->isChecked();
    o.ProjectDir = EditDefaultPrjDir->text();
    o.ExternalEditor = EditExternalEditor->text();
    o.AutoOpenEditor = CheckAutoOpenEdit->isChecked();
    // A combo box without a selection reports -1, which would become 255 in uint8_t; max makes it
    // 0. The language index below is treated the same way.
    o.ExternalEditorVS = uint8_t(std::max(0, ComboBoxVS->currentIndex()));
    o.LogDir = EditLogDir->text();
    o.MissingFile = CheckBoxMisingfile->isChecked();
    o.ControlFile = CheckBoxControlType->isChecked();
    o.WarningRFProg = CheckBoxWarningRFProg->isChecked();
    o.WarningOS = CheckBoxWarningOS->isChecked();
    o.WarningSelect = CheckBoxWarningSelect->isChecked();
    o.ConnectRFProg = CheckBoxRFConnect->isChecked();
    o.WarningErase = CheckBoxWarnigErase->isChecked();
    o.WarningUpload = CheckBoxWarningUpload->isChecked();
    o.ShowHint = CheckShowHint->isChecked();
    o.HelpLeng = uint8_t(std::max(0, ComboBoxLanguage->currentIndex()));
    o.IDEUpdate = CheckIDEUpdate->isChecked();
    o.ORVANews = CheckORVANews->isChecked();
    for (int i = 0; i < 6; ++i) {
        o.Beep[i] = SoundBeep[i]->isChecked();
        // A row on its built-in sound puts the word Default into Wav. Readers have to check
        // UseDefault before taking Wav as a path, as FormCreate does.
        o.Wav[i] = SoundFile[i]->text();
    }
    o.MessageBeep = CheckMessageBeep->isChecked();
    o.MonitorActive = AdvGroupBox6->isChecked();
    o.MonitorBuildUpload = RadioButtonEditUpload->isChecked();
    o.MonitorShow = CheckBoxEditShowIDE->isChecked();

    // Filled in by ApplyTo. When it comes back true, the dialog itself moves to editor 2, the
    // system default, so that widgets and Pending agree.
    bool editorCorrected = false;
    o.ApplyTo(SetupIDE, editorCorrected);
    if (editorCorrected) {
        InfoShow(0, mtWarning, QStringLiteral("Incorrect path to external editor."), cbOK, 330, 0);
        const QSignalBlocker block(RadioEditor[1]);
        RadioEditor[1]->setChecked(true);
        // Checking a radio from code does not emit clicked, so the handler is called by hand to
        // update Pending and gray the path and list.
        RadioEditClick(2);
        // RadioEditClick has just enabled Apply through Changed, though this step was not a user
        // edit.
        ButtonApply->setEnabled(false);
    }
    setToolTipDuration(SetupIDE.ShowHint ? -1 : 0);
    // The settings are on disk before the main window follows them.
    if (FSave)
        FSave();
    // Calling an empty std::function throws, and this hook stays empty until someone assigns it.
    if (OnApplied)
        OnApplied();
}

// Places the dialog over the main window each time it is shown, whichever parent it was given.
void TFormSetupIDE::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOver(this, MainWindowOwner());
}

// The first activation ends the loading phase; from then on, switching the file change group on
// brings up its warning.
void TFormSetupIDE::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Loading = false;
}

// Watches the file change group. A move to (20, 20) removes its hint, while (200, 10) is still in
// the title strip and keeps it. The event is passed on, so the group handles the mouse as usual.
bool TFormSetupIDE::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AdvGroupBox6 && event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (at.x() > 15 && at.y() > 15)
            AdvGroupBox6->setToolTip(QString());
    }
    return QDialog::eventFilter(watched, event);
}

// Escape closes like Cancel, and reject leads to done, so the current page is still remembered.
void TFormSetupIDE::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Accept and reject both end here, so the page is remembered even after Cancel; FormCreate opens
// it next time. It is the one value written to SetupIDE without Apply.
void TFormSetupIDE::done(int result) {
    SetupIDE.AktPages = uint8_t(CurrentPage());
    QDialog::done(result);
}
