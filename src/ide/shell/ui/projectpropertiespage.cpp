/*
 * Builds the tabbed page that shows and edits the open project's properties, and keeps the
 * project, its tree node and the controls in step. The file and module tabs are made late, so code
 * that may run earlier tests FileMade or ModuleMade, or calls Make, and otherwise works on
 * FProject alone. SetViewProjectProperties takes in a newly opened project, and a module or OS
 * picked by the user goes through ComboBoxDeviceChange; both end in SetModuleAndOS, which applies
 * what follows from the choice. FShowing is set while the program itself fills controls, so that
 * handlers do not take this for an edit.
 */
#include "ide/shell/ui/projectpropertiespage.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "common/systeminfo.h"
#include "common/texthelpers.h"
#include "common/ui/pageplace.h"
#include "common/ui/smallicon.h"
#include "ide/shell/projectproperties.h"
#include "platform/shellhelpers.h"
#include "project/projecttree.h"
#include "project/projectvalues.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The tag is stored as the "webTag" property; ModulePage's click handler reads it back and passes
// it to ButtonWebClick, which picks the address by it: 0 module, 1 OS, 2 MCU, 3 KRO.
QToolButton* WebButton(const char* name, int tag, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("WEB"));
    b->setToolTip(QStringLiteral("WEB info"));
    b->setProperty("webTag", tag);
    return b;
}

// A widget hidden explicitly stays hidden when its parent is shown, so the button takes no room in
// its row until something shows it. ModulePage keeps no pointer to it; the object name is the
// handle.
QToolButton* PdfButton(const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("PDF"));
    b->setToolTip(QStringLiteral("PDF info"));
    b->hide();
    return b;
}

} // namespace

// The order of the addTab calls is the page numbering that ShowPage uses: 1 is " File", 5 is
// "Programming". BuildPage has to exist before the Programming tab is put together, because that
// tab borrows its BoxPreUpload.
TProjectPropertiesPage::TProjectPropertiesPage(TProject& project, TSetupIDE& setup, THost host,
                                               QWidget* parent)
    : QScrollArea(parent), FProject(project), FSetup(setup), FHost(std::move(host)) {
    setObjectName(QStringLiteral("ElScrollBox4"));
    setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ElScrollBox4Content"));
    auto* layout = new QVBoxLayout(content);
    ProjectPropertiesPager = new QTabWidget(content);
    ProjectPropertiesPager->setObjectName(QStringLiteral("ProjectPropertiesPager"));
    layout->addWidget(ProjectPropertiesPager);
    setWidget(content);

    // The " File", " TR Module" and " Build" pages only show the project's values; they are made
    // when first shown (or needed), and meanwhile what is written to the page goes to the project.
    BuildPage = new TBuildSettingsPage(project, setup, FHost.Build);
    // The lambda reads FFilePlace when it runs, not when it is created, so it must not run before
    // this assignment is done. Adding the page to the layout also gives the parentless widget from
    // FilePage its owner.
    FFilePlace = new TPagePlace([this] { FFilePlace->layout()->addWidget(FilePage()); });
    FFilePlace->setObjectName(QStringLiteral("PageFilePlace"));
    // The file changes on disk with every save, a desktop stored in it or another program; the
    // page reads it again each time it shows.
    FFilePlace->installEventFilter(this);
    FModulePlace = new TPagePlace([this] { FModulePlace->layout()->addWidget(ModulePage()); });
    FModulePlace->setObjectName(QStringLiteral("PageModulePlace"));
    ProjectPropertiesPager->addTab(FFilePlace, QStringLiteral(" File"));
    ProjectPropertiesPager->addTab(FModulePlace, QStringLiteral(" TR Module"));
    ProjectPropertiesPager->addTab(BuildPage, QStringLiteral(" Build"));
    auto* debug = new QWidget;
    debug->setObjectName(QStringLiteral("PageDebug"));
    new QVBoxLayout(debug);
    DebugHost = debug;
    ProjectPropertiesPager->addTab(debug, QStringLiteral(" Debug"));
    auto* programming = new QWidget;
    programming->setObjectName(QStringLiteral("PageProgramming"));
    auto* pl = new QVBoxLayout(programming);
    ProgrammingHost = new QWidget(programming);
    ProgrammingHost->setObjectName(QStringLiteral("ProgrammingHost"));
    pl->addWidget(ProgrammingHost, 1);
    // The box is still reached through BuildPage, but from here on it sits in the Programming tab
    // and has that tab as its parent.
    pl->addWidget(BuildPage->BoxPreUpload);
    ProjectPropertiesPager->addTab(programming, QStringLiteral("Programming"));
    // Help topics of the five pages.
    const int topics[] = {148, 149, 150, 151, 160};
    // Topics go by tab position, so 148 belongs to " File" and 160 to "Programming". A tab added
    // or moved needs the table and the count of 5 changed with it.
    for (int i = 0; i < 5; ++i)
        ProjectPropertiesPager->widget(i)->setProperty("helpContext", topics[i]);
}

// Runs from FFilePlace's lambda. It sets the member pointers that the other methods use, so a
// second run would point them at a new set of widgets. ShowFile comes last because it writes to
// the labels and the description box made here.
QWidget* TProjectPropertiesPage::FilePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageFile"));
    auto* layout = new QVBoxLayout(page);
    auto* facts = new QFormLayout;
    auto label = [page](const char* name) {
        auto* l = new QLabel(page);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    LabelPrjName = label("LabelPrjName");
    LabelPrjPath = label("LabelPrjPath");
    LabelPrjCreated = label("LabelPrjCreated");
    LabelPrjModified = label("LabelPrjModified");
    LabelPrjSize = label("LabelPrjSize");
    facts->addRow(QStringLiteral("Name:"), LabelPrjName);
    facts->addRow(QStringLiteral("Path:"), LabelPrjPath);
    facts->addRow(QStringLiteral("Created:"), LabelPrjCreated);
    facts->addRow(QStringLiteral("Modified:"), LabelPrjModified);
    facts->addRow(QStringLiteral("Size:"), LabelPrjSize);
    layout->addLayout(facts);

    auto* description = new QGroupBox(QStringLiteral(" Description "), page);
    description->setObjectName(QStringLiteral("GroupBoxDescription"));
    auto* dl = new QHBoxLayout(description);
    MemoPrjDescription = new QPlainTextEdit(description);
    MemoPrjDescription->setObjectName(QStringLiteral("MemoPrjDescription"));
    ToolDeckription = new QToolButton(description);
    ToolDeckription->setObjectName(QStringLiteral("ToolDeckription"));
    ToolDeckription->setIcon(SmallStandardIcon(style(), QStyle::SP_DialogResetButton));
    ToolDeckription->setToolTip(QStringLiteral("Clear Description"));
    dl->addWidget(MemoPrjDescription);
    dl->addWidget(ToolDeckription, 0, Qt::AlignTop);
    layout->addWidget(description);
    layout->addStretch(1);

    connect(ToolDeckription, &QToolButton::clicked, this, &TProjectPropertiesPage::ToolDeckriptionClick);
    // Stores the description in the project at each change of the text, whether typed, pasted or
    // cleared by the tool button.
    connect(MemoPrjDescription, &QPlainTextEdit::textChanged, this, [this] {
        QString text = MemoPrjDescription->toPlainText();
        if (text.size() > kDescriptionLength) {
            // The box holds at most 1024 characters; what is typed or pasted beyond is dropped.
            text.truncate(kDescriptionLength);
            // Without the block, setPlainText would enter this handler again. It also puts the
            // cursor at the start, so the cursor is moved to the end for typing to go on there.
            const QSignalBlocker block(MemoPrjDescription);
            MemoPrjDescription->setPlainText(text);
            MemoPrjDescription->moveCursor(QTextCursor::End);
        }
        if (FShowing)
            return;
        // An emptied box is stored as a list without lines; SplitLineBreaks is not asked about
        // empty text.
        FProject.Description = text.isEmpty() ? QStringList() : SplitLineBreaks(text);
        FProject.Modifi();
    });
    ShowFile();
    return page;
}

// Runs from FModulePlace's lambda. ModuleMade is true as soon as ComboBoxDevice is assigned, while
// the other controls are still to come, so nothing that relies on ModuleMade may be called before
// they are all made. ShowModule at the end fills them from the project.
QWidget* TProjectPropertiesPage::ModulePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageModule"));
    auto* layout = new QVBoxLayout(page);
    auto* module = new QGroupBox(QStringLiteral(" TR Module "), page);
    module->setObjectName(QStringLiteral("GroupBoxModule"));
    auto* grid = new QGridLayout(module);
    ComboBoxDevice = new QComboBox(module);
    ComboBoxDevice->setObjectName(QStringLiteral("ComboBoxDevice"));
    ComboBoxDeviceOS = new QComboBox(module);
    ComboBoxDeviceOS->setObjectName(QStringLiteral("ComboBoxDeviceOS"));
    ComboBoxDeviceMCU = new QComboBox(module);
    ComboBoxDeviceMCU->setObjectName(QStringLiteral("ComboBoxDeviceMCU"));
    // The processor follows from the module type and is no choice of the user: ShowMCU fills this
    // box with a single entry.
    ComboBoxDeviceMCU->setEnabled(false);
    ButtonWebModuleInfo = WebButton("ButtonWebModuleInfo", 0, module);
    ButtonWebOSInfo = WebButton("ButtonWebOSInfo", 1, module);
    ButtonWebMCUInfo = WebButton("ButtonWebMCUInfo", 2, module);
    const struct {
        const char* Caption;
        QComboBox* Box;
        QToolButton* Web;
        const char* Pdf;
    } rows[] = {{"TR Module:", ComboBoxDevice, ButtonWebModuleInfo, "ButtonPdfModuleInfo"},
                {"OS version:", ComboBoxDeviceOS, ButtonWebOSInfo, "ButtonPdfOSInfo"},
                {"MCU:", ComboBoxDeviceMCU, ButtonWebMCUInfo, "ButtonPdfMCUInfo"}};
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(r.Caption), module), row, 0);
        grid->addWidget(r.Box, row, 1);
        grid->addWidget(r.Web, row, 2);
        grid->addWidget(PdfButton(r.Pdf, module), row, 3);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(module);

    GroupBoxKROVersion = new QGroupBox(QStringLiteral(" KRO "), page);
    GroupBoxKROVersion->setObjectName(QStringLiteral("GroupBoxKROVersion"));
    GroupBoxKROVersion->setCheckable(true);
    auto* kro = new QHBoxLayout(GroupBoxKROVersion);
    ElLabel13 = new QLabel(QStringLiteral("KRO version:"), GroupBoxKROVersion);
    ElLabel13->setObjectName(QStringLiteral("ElLabel13"));
    ComboBoxKROVersion = new QComboBox(GroupBoxKROVersion);
    ComboBoxKROVersion->setObjectName(QStringLiteral("ComboBoxKROVersion"));
    ButtonKROVersionGet = new QToolButton(GroupBoxKROVersion);
    ButtonKROVersionGet->setObjectName(QStringLiteral("ComboBoxKROVersionButton"));
    ButtonKROVersionGet->setText(QStringLiteral("Get"));
    ButtonKROVersionGet->setToolTip(QStringLiteral("Get KRO version from TR module"));
    // The default action replaces the text and tool tip set above with its own, lends the button
    // its enabled state and is triggered by a click. Without an action,
    // GroupBoxKROVersionCheckBoxClick enables the button directly.
    if (FHost.KROVersionGet)
        ButtonKROVersionGet->setDefaultAction(FHost.KROVersionGet);
    ButtonWebKRO = WebButton("ButtonWebKRO", 3, GroupBoxKROVersion);
    kro->addWidget(ElLabel13);
    kro->addWidget(ComboBoxKROVersion, 1);
    kro->addWidget(ButtonKROVersionGet);
    kro->addWidget(ButtonWebKRO);
    layout->addWidget(GroupBoxKROVersion);
    layout->addStretch(1);

    // QComboBox::activated, like QGroupBox::clicked below, comes from the user and not from
    // setCurrentIndex or setChecked, so filling the page does not start these handlers.
    connect(ComboBoxDevice, &QComboBox::activated, this, [this] { ComboBoxDeviceChange(true); });
    connect(ComboBoxDeviceOS, &QComboBox::activated, this, [this] { ComboBoxDeviceChange(false); });
    connect(GroupBoxKROVersion, &QGroupBox::clicked, this,
            &TProjectPropertiesPage::GroupBoxKROVersionCheckBoxClick);
    // Unlike activated, currentIndexChanged also fires when the program changes the row, hence the
    // FShowing test. Index -1 means no row is selected and is not passed on.
    connect(ComboBoxKROVersion, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FShowing && index >= 0 && FHost.KROVersionChange)
            FHost.KROVersionChange(index);
    });
    for (QToolButton* b : {ButtonWebModuleInfo, ButtonWebOSInfo, ButtonWebMCUInfo, ButtonWebKRO})
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonWebClick(b->property("webTag").toInt()); });
    ShowModule();
    return page;
}

// Has the tabs that are otherwise made on first show made now, for callers that need their
// controls.
void TProjectPropertiesPage::Make() {
    FFilePlace->Make();
    FModulePlace->Make();
    BuildPage->Make();
}

// The description box stands for the whole file tab, as FilePage creates it.
bool TProjectPropertiesPage::FileMade() const {
    return MemoPrjDescription;
}

bool TProjectPropertiesPage::ModuleMade() const {
    return ComboBoxDevice;
}

// Needs the file tab made. The old FShowing is put back instead of false, because
// SetViewProjectProperties calls this with the flag already set and goes on filling afterwards.
void TProjectPropertiesPage::ShowFile() {
    const bool showing = std::exchange(FShowing, true);
    ShowFileFacts();
    {
        const QSignalBlocker block(MemoPrjDescription);
        MemoPrjDescription->setPlainText(FProject.Description.join(QLatin1Char('\n')));
    }
    FShowing = showing;
}

// Needs the module tab made. The order matters: the OS list depends on the module type, so
// ComBoxAdd has to refill it before the project's OS row can be selected.
void TProjectPropertiesPage::ShowModule() {
    const bool showing = std::exchange(FShowing, true);
    {
        const QSignalBlocker block(ComboBoxDevice);
        ComboBoxDevice->clear();
        for (const TTypeModule& t : FSetup.TypeModule)
            ComboBoxDevice->addItem(t.Name);
        // The module type is used directly as the row, so the box must keep the order of
        // FSetup.TypeModule.
        ComboBoxDevice->setCurrentIndex(FProject.FModuleType);
    }
    ComBoxAdd(FProject.FModuleType);
    {
        const QSignalBlocker block(ComboBoxDeviceOS);
        ComboBoxDeviceOS->setCurrentIndex(
            ComboIndexFromModuleOS(FProject.FModuleType, FProject.FModuleOS, ComboBoxDeviceOS->count()));
    }
    {
        const QSignalBlocker block(ComboBoxKROVersion);
        ComboBoxKROVersion->clear();
        for (const TVersion& v : FSetup.KRO.Version)
            ComboBoxKROVersion->addItem(v.VerS);
        ComboBoxKROVersion->setCurrentIndex(FProject.Terminal.KROVersionID);
    }
    {
        const QSignalBlocker block(GroupBoxKROVersion);
        GroupBoxKROVersion->setChecked(FProject.FKRO);
    }
    // These follow setChecked because a checkable group enables or disables its children when its
    // state is set; done earlier, the web button would be switched off again with KRO off.
    ElLabel13->setEnabled(FProject.FKRO);
    ComboBoxKROVersion->setEnabled(FProject.FKRO);
    ButtonWebKRO->setEnabled(true);
    ButtonWebModuleInfo->setVisible(FProject.FModuleType != 3);
    ShowMCU();
    FShowing = showing;
}

// A type beyond the table leaves the box empty. No signal block is needed, as this page connects
// nothing to the box.
void TProjectPropertiesPage::ShowMCU() {
    const int type = FProject.FModuleType;
    ComboBoxDeviceMCU->clear();
    if (type < FSetup.TypeModule.size())
        ComboBoxDeviceMCU->addItem(PICTypeToStr(FSetup.TypeModule[type].Procesor.PIC));
}

// Gives the selected OS row, or the row the box would select if it existed, so that SetModuleAndOS
// decides alike with and without the module tab.
int TProjectPropertiesPage::OSIndex() const {
    if (ModuleMade())
        return ComboBoxDeviceOS->currentIndex();
    // The OS box not made yet would show the project's OS in the module type's list.
    const int count = int(ModuleOSChoice(FSetup.OS, FProject.FModuleType).Texts.size());
    return ComboIndexFromModuleOS(FProject.FModuleType, FProject.FModuleOS, count);
}

// Puts the Build page's group in the place of the caller's own and deletes the old one. The
// pointer is taken by reference and ends up on the new group; other copies of it are left
// dangling. A null group, the same group, or a parent without a layout changes nothing.
void TProjectPropertiesPage::TakePreUploadGroup(QGroupBox*& group) {
    QGroupBox* mine = BuildPage->BoxPreUpload;
    if (!group || group == mine)
        return;
    QWidget* holder = group->parentWidget();
    if (!holder || !holder->layout())
        return;
    // replaceWidget hands back the layout item that held the old widget, and the caller has to
    // delete it. The widget itself is not part of that item and is deleted separately.
    delete holder->layout()->replaceWidget(group, mine);
    delete group;
    group = mine;
}

// Pages count from 1, tabs from 0: page 3 selects index 2, " Build". A page of 0 or beyond the
// last tab keeps the current one, but the scrolling still takes place.
void TProjectPropertiesPage::ShowPage(int page, bool scrollTop) {
    if (page > 0 && page <= ProjectPropertiesPager->count())
        ProjectPropertiesPager->setCurrentIndex(page - 1);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(scrollTop ? 0 : bar->maximum());
}

void TProjectPropertiesPage::ShowFileFacts() {
    LabelPrjName->setText(FProject.FName);
    const QString folder = QFileInfo(FProject.FFileName).absolutePath();
    LabelPrjPath->setToolTip(folder);
    const QFontMetrics metrics = LabelPrjPath->fontMetrics();
    // A label not laid out yet may be very narrow, so the path gets at least 200 pixels: a width
    // of 100 gives 200, one of 450 stays 450. The tool tip keeps the full folder.
    LabelPrjPath->setText(ShortenPath(folder, std::max(200, LabelPrjPath->width()),
                                      [&metrics](const QString& s) { return metrics.horizontalAdvance(s); }));
    LabelPrjSize->setText(FileSizeToStr(std::max<qint64>(0, QFileInfo(FProject.FFileName).size())));
    QDateTime created, modified, accessed;
    // Month names come out in English whatever the system's language.
    const QLocale english(QLocale::English);
    if (GetFileTimes(FProject.FFileName, created, modified, accessed)) {
        const QString form = QStringLiteral("dd. MMMM yyyy, hh:mm:ss");
        LabelPrjCreated->setText(english.toString(created, form));
        LabelPrjModified->setText(english.toString(modified, form));
    } else {
        LabelPrjCreated->setText(QStringLiteral("unknown"));
        LabelPrjModified->setText(QStringLiteral("unknown"));
    }
}

// Reads the file's facts again but leaves the description box alone, so its text and cursor stay
// as they are.
void TProjectPropertiesPage::RefreshFileFacts() {
    if (FileMade())
        ShowFileFacts();
}

// On the first show the tab may not be made yet; then nothing is refreshed here and ShowFile reads
// the facts when FilePage runs. The event goes on to the base class, which itself uses this filter
// to follow the size of its content widget.
bool TProjectPropertiesPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FFilePlace && event->type() == QEvent::Show)
        RefreshFileFacts();
    return QScrollArea::eventFilter(watched, event);
}

// Call it once FProject holds the newly opened project. FShowing covers the filling, so the KRO
// handler below does not mark the project modified.
void TProjectPropertiesPage::SetViewProjectProperties() {
    FShowing = true;
    if (FileMade())
        ShowFile();
    if (ModuleMade())
        ShowModule();
    else
        ComBoxAdd(FProject.FModuleType); // the project's largest OS row
    // The tree's protocol item and the version box's "Get" show the project's protocol as the
    // group's check box does.
    GroupBoxKROVersionCheckBoxClick(FProject.FKRO);
    BuildPage->ShowProject();
    FShowing = false;

    // Showing a project leaves it unmodified, unless its compiler path has to change.
    FShowingProject = true;
    // With update false the two zeros are ignored; the call applies the consequences of the type
    // and OS already in the project. It marks the project modified, so the flag can be cleared
    // only afterwards. FShowingProject keeps SetupDebugBuffers from being called.
    SetModuleAndOS(0, 0, false);
    FShowingProject = false;
    FProject.FModifi = false;
    if (FProject.OnSaveEnabled)
        FProject.OnSaveEnabled(false);
    // The question waits for its turn (at the start, for the window to be on the screen); a project
    // opened in the meantime has had its own.
    if (FHost.AskInTurn)
        FHost.AskInTurn([this, file = FProject.FFileName] {
            // The file name was copied when the question was queued; if another project is open by
            // now, the names differ and the question is dropped.
            if (FProject.FFileName == file)
                CheckCompilerPath();
        });
    else
        CheckCompilerPath();
}

void TProjectPropertiesPage::CheckCompilerPath() {
    // With no compiler named here nor in the settings there is nothing to offer: no question.
    const bool noneAnywhere = FProject.FCompiler.isEmpty() && FSetup.Compiler.isEmpty();
    // isFile is false for an empty path too, so a project without a compiler is asked about as
    // long as the settings name one.
    if (!noneAnywhere && !QFileInfo(FProject.FCompiler).isFile()) {
        const int answer = InfoShow(0, mtConfirmation,
                                    QStringLiteral("Invalid compiler path: ") + FProject.FCompiler +
                                        QStringLiteral("\rUse default path?\r") + FSetup.Compiler,
                                    cbYesNo, 300, 1);
        if (answer == 1) {
            FProject.FCompiler = FSetup.Compiler;
        } else {
            FProject.FCompiler.clear();
            if (FHost.ShowBuildPage)
                FHost.ShowBuildPage();
        }
        // Either answer changes the stored path, to the default or to nothing, so both mark the
        // project modified.
        FProject.Modifi();
    }
    if (BuildPage->Made()) {
        FShowing = true;
        BuildPage->EditCompiler->setEditText(FProject.FCompiler);
        BuildPage->ComboOptionsCompiler->setEditText(FProject.FCompilerOptions);
        FShowing = false;
    }
}

// Fills the OS list for a module type without storing that type. Refilling loses the selected row,
// so callers choose it again afterwards. Where the choice has no OSMax, the project keeps its
// former one.
void TProjectPropertiesPage::ComBoxAdd(int moduleType) {
    const TModuleOSChoice choice = ModuleOSChoice(FSetup.OS, moduleType);
    if (ModuleMade()) {
        const QSignalBlocker block(ComboBoxDeviceOS);
        ComboBoxDeviceOS->clear();
        ComboBoxDeviceOS->addItems(choice.Texts);
    }
    if (choice.OSMax)
        FProject.FModuleOSMax = *choice.OSMax;
}

// With update true, stores the given type and OS and selects them in the boxes; with false, takes
// them as already stored in the project. The consequences then follow in both cases: modified
// flag, MCU, KRO, tree and the host's callbacks.
void TProjectPropertiesPage::SetModuleAndOS(int moduleType, int moduleOS, bool update) {
    if (update) {
        FProject.FModuleType = uint8_t(moduleType);
        ComBoxAdd(moduleType);
        const int count = int(ModuleOSChoice(FSetup.OS, moduleType).Texts.size());
        int index = ComboIndexFromModuleOS(moduleType, moduleOS, count);
        if (ModuleMade()) {
            {
                const QSignalBlocker block(ComboBoxDevice);
                ComboBoxDevice->setCurrentIndex(moduleType);
            }
            const QSignalBlocker block(ComboBoxDeviceOS);
            ComboBoxDeviceOS->setCurrentIndex(index);
            // Reads back what the box accepted. Row 6 in a list of 4 leaves the box at -1, and the
            // branch without a box arrives at the same -1, so the OS stored below does not depend
            // on whether the tab is made.
            index = ComboBoxDeviceOS->currentIndex();
        } else if (index < 0 || index >= count) {
            index = -1; // as a box would refuse a row it does not have
        }
        FProject.FModuleOS = uint16_t(ModuleOSFromComboIndex(moduleType, index));
    }
    FProject.Modifi();
    const int type = FProject.FModuleType;
    if (ModuleMade())
        ShowMCU();
    // The oldest OS versions of the older modules speak no KRO.
    const bool kro = ModuleMade() ? GroupBoxKROVersion->isChecked() : FProject.FKRO;
    // Rows 0 to 2, and -1 for no row, count as old for types below 8. Type 7 on row 2 loses KRO;
    // type 7 on row 3 and type 8 on row 2 keep it.
    if (OSIndex() < 3 && type < 8 && kro) {
        if (ModuleMade()) {
            const QSignalBlocker block(GroupBoxKROVersion);
            GroupBoxKROVersion->setChecked(false);
        }
        GroupBoxKROVersionCheckBoxClick(false);
    }
    // Called after the KRO step, so the host sees the final state.
    if (FHost.TreeChanged)
        FHost.TreeChanged();
    if (FHost.SetupDebugBuffers && !FShowingProject)
        FHost.SetupDebugBuffers();
    if (FHost.ModuleChanged)
        FHost.ModuleChanged();
}

// Handles a row picked by the user; device tells the module box from the OS box. The OS row and
// maximum must be read before ComBoxAdd, which replaces both the list and the maximum. When the OS
// box changed, the maximum before and after is the same.
void TProjectPropertiesPage::ComboBoxDeviceChange(bool device) {
    FModulePlace->Make();
    TModuleChangeInput in;
    in.DeviceChanged = device;
    in.OSIndexBefore = ComboBoxDeviceOS->currentIndex();
    in.OSMaxBefore = FProject.FModuleOSMax;
    if (device)
        ComBoxAdd(ComboBoxDevice->currentIndex());
    in.OSMaxAfter = FProject.FModuleOSMax;
    in.OSCount = ComboBoxDeviceOS->count();
    in.ModuleType = ComboBoxDevice->currentIndex();
    in.AdminMode = FSetup.AdminMode;
    // An empty box gives -1, which becomes type 0; cast directly to uint8_t it would be 255.
    FProject.FModuleType = uint8_t(std::max(0, in.ModuleType));
    // Without a result, the OS row and the project's OS stay as they are.
    if (const std::optional<TModuleChange> c = ModuleBoxChange(in)) {
        const QSignalBlocker block(ComboBoxDeviceOS);
        ComboBoxDeviceOS->setCurrentIndex(c->OSComboIndex);
        FProject.FModuleOS = c->ModuleOS;
        ButtonWebModuleInfo->setVisible(c->WebModuleInfoVisible);
    }
    SetModuleAndOS(0, 0, false);
}

// The address depends on the module type as well as the tag; an empty one means there is nothing
// to open.
void TProjectPropertiesPage::ButtonWebClick(int tag) {
    const QString url = WebInfoUrl(tag, FProject.FModuleType);
    if (!url.isEmpty() && FHost.OpenUrl)
        FHost.OpenUrl(url);
}

// Carries a KRO state to the tree, the controls, the "Get" action and the project. It does not set
// the group's check box: after a click that is already right, and other callers set it themselves.
void TProjectPropertiesPage::GroupBoxKROVersionCheckBoxClick(bool on) {
    if (TProjectTree* tree = FHost.Tree ? FHost.Tree() : nullptr) {
        TTreeNode* module = tree->Top(TProjectTree::ModuleNode);
        if (module && module->Count() > TProjectTree::KroItem) {
            TTreeNode* node = module->Child(TProjectTree::KroItem);
            const int id = FProject.Terminal.KROVersionID;
            node->Checked = on;
            // A version number past the end of the list gives the caption an empty version text.
            node->Caption =
                KroNodeCaption(on, id < FSetup.KRO.Version.size() ? FSetup.KRO.Version[id].VerS : QString());
            tree->Changed();
        }
    }
    if (ModuleMade()) {
        ElLabel13->setEnabled(on);
        ComboBoxKROVersion->setEnabled(on);
        // The group's check box turns off all it holds; the protocol's guide stays open to read.
        ButtonWebKRO->setEnabled(true);
    }
    // Enabling the action also enables the button that has it as default action, so the button is
    // set directly only when there is no action.
    if (QAction* get = FHost.KROVersionGet)
        get->setEnabled(on);
    else if (ModuleMade())
        ButtonKROVersionGet->setEnabled(on);
    FProject.FKRO = on;
    if (!FShowing)
        FProject.Modifi();
}

// Selects the row without calling the host's KROVersionChange and without changing the project.
void TProjectPropertiesPage::ShowKROVersion(int index) {
    if (!ModuleMade())
        return; // the box shows the project's version when made
    const QSignalBlocker block(ComboBoxKROVersion);
    ComboBoxKROVersion->setCurrentIndex(index);
}

// Returns when the project, and the check box if made, already have this state, so that a repeated
// call does not mark the project modified. If just one of them differs, both are set.
void TProjectPropertiesPage::ShowKROChecked(bool on) {
    if ((!ModuleMade() || GroupBoxKROVersion->isChecked() == on) && FProject.FKRO == on)
        return;
    SetKROChecked(on);
}

// setChecked does not emit clicked, so the handler is called by hand to bring the tree and the
// project along.
void TProjectPropertiesPage::SetKROChecked(bool on) {
    if (ModuleMade()) {
        const QSignalBlocker block(GroupBoxKROVersion);
        GroupBoxKROVersion->setChecked(on);
    }
    GroupBoxKROVersionCheckBoxClick(on);
}

// Clearing the box emits textChanged, and that handler empties the project's description and marks
// it modified.
void TProjectPropertiesPage::ToolDeckriptionClick() {
    FFilePlace->Make();
    MemoPrjDescription->clear();
}
