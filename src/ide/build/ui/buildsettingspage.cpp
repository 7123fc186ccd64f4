/*
 * Keeps the build settings controls and the project's fields in step, in both directions. A user's
 * edit goes through a handler that writes the field and then calls Changed, which marks the
 * project modified; ShowProject goes the other way with FShowing set, so that filling the controls
 * does not write back. The controls come in two stages: the constructor makes the pre-upload
 * group, and Make adds the rest once. Code that touches a control of the second stage must call
 * Make or test Made first. THistoryCombo has a guard of its own, FSetting, for refilling its list.
 */
#include "ide/build/ui/buildsettingspage.h"

#include "ide/shell/helplaunchers.h"
#include "ide/shell/projectproperties.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// Entries the user enters are added by QComboBox itself, so the box learns of them by watching the
// rows of its model. FSetting holds these reports back while SetHistory replaces the list, which
// would otherwise report each step of the refill.
THistoryCombo::THistoryCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::InsertAtTop);
    setMaxCount(kHistoryCount);
    setMaxVisibleItems(10);
    // This stops the user from entering an equal entry twice; items added by code are not checked,
    // so lists given to SetHistory must already be free of duplicates.
    setDuplicatesEnabled(false);
    lineEdit()->setMaxLength(kHistoryTextLength);
    // The width follows the minimum length set below instead of the longest entry, so a long path
    // in the history does not widen the page.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
    const auto changed = [this] {
        if (!FSetting)
            emit HistoryChanged();
    };
    connect(model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model(), &QAbstractItemModel::rowsMoved, this, changed);
    // The dropped-down list offers to forget its entries.
    view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu;
        QAction* clear = menu.addAction(QStringLiteral("Clear History"));
        if (menu.exec(view()->viewport()->mapToGlobal(pos)) == clear) {
            const QString text = currentText();
            hidePopup();
            clear->setEnabled(false);
            SetHistory({});
            setEditText(text);
            // SetHistory reports nothing, so the emptied list is announced here for the owner to
            // store it.
            emit HistoryChanged();
        }
    });
}

// The handlers use members of this class, but Qt would cut their connections only in the QObject
// destructor, after those members are gone. Cutting them here keeps the base class's teardown from
// calling into them.
THistoryCombo::~THistoryCombo() {
    // The list goes with the box; its removal is no change of the history.
    disconnect(model(), nullptr, this, nullptr);
}

QStringList THistoryCombo::History() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void THistoryCombo::SetHistory(const QStringList& items) {
    // Refilling the list changes no text: the box keeps what it shows.
    const QString text = currentText();
    // Two guards are needed. The blocker silences the box's own signals, such as editTextChanged,
    // but the row signals come from the model, which is a separate object, so FSetting makes the
    // handler ignore those.
    const QSignalBlocker block(this);
    FSetting = true;
    // clear() empties the edit line, and the first item added to an empty box becomes its text.
    // With the text "c" and the entries "a" and "b", the line goes empty, then "a", and
    // setEditText brings back "c".
    clear();
    // Entries beyond kHistoryCount are dropped from the end, which is the oldest part of a list
    // kept most recent first.
    addItems(items.mid(0, kHistoryCount));
    setEditText(text);
    FSetting = false;
}

// The list is replaced silently and reported once at the end, not once per row. setEditText runs
// outside SetHistory's blocker, so a text that differs from the shown one still reaches the
// handler set by WatchText.
void THistoryCombo::PushText(const QString& text) {
    QStringList items = History();
    PushHistory(items, text);
    SetHistory(items);
    setEditText(text);
    emit HistoryChanged();
}

void THistoryCombo::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    emit FocusChanged(true);
}

void THistoryCombo::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    emit FocusChanged(false);
}

namespace {

// The step groups' buttons share this object name and are told apart by their "tag" property; Make
// gives the compiler's button a name of its own.
QPushButton* BrowseButton(QWidget* parent) {
    auto* b = new QPushButton(QStringLiteral("Browse..."), parent);
    b->setObjectName(QStringLiteral("ButtonBrowse"));
    return b;
}

} // namespace

TBuildSettingsPage::TBuildSettingsPage(TProject& project, TSetupIDE& setup, THost host, QWidget* parent)
    : QWidget(parent), FProject(project), FSetup(setup), FHost(std::move(host)) {
    setObjectName(QStringLiteral("BuildSettingsPage"));
    // The pre-upload group lives on the "Programming" page, which the upload commands read from the
    // start; the rest of the page is made when it is first shown.
    BoxPreUpload =
        StepGroup(QStringLiteral("Pre-upload Step "), "BoxPreUpload", ComboPreUpload, "ComboPreUpload",
                  QStringLiteral("Enter a command line or file to be executed before a upload begins."), 2);
    // StepGroup made the group a child of this page; from here on the page does not own it, and
    // the widget it is placed in next does. ShowProject and KeepHistories go on using the group
    // and its box, so it must live as long as they can be called.
    BoxPreUpload->setParent(nullptr);
    // clicked comes from the user's action and not from setChecked, so ShowProject can set the
    // check mark without running this handler.
    connect(BoxPreUpload, &QGroupBox::clicked, this, [this](bool on) {
        FProject.FPreUpload = on;
        Changed();
    });
    WatchText(ComboPreUpload, &TProject::FCommandPreUpload);
}

THistoryCombo* TBuildSettingsPage::HistoryBox(const char* name, const QString& hint, QWidget* parent) {
    auto* c = new THistoryCombo(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(hint);
    connect(c, &THistoryCombo::FocusChanged, this, &TBuildSettingsPage::TextBoxFocus);
    connect(c, &THistoryCombo::HistoryChanged, this, [this] {
        // KeepHistories copies the lists of several boxes at once. Run while ShowProject is half
        // way through, it would write the lists still shown from before over those of the project.
        if (!FShowing)
            KeepHistories();
    });
    return c;
}

// The new box is handed back through the reference, so the caller's member is set before the group
// is used. The tag picks the step in ButtonBrowseBuildClick: 0 pre-build, 1 post-build, 2
// pre-upload.
QGroupBox* TBuildSettingsPage::StepGroup(const QString& caption, const char* name, THistoryCombo*& box,
                                         const char* boxName, const QString& hint, int tag) {
    auto* g = new QGroupBox(caption, this);
    g->setObjectName(QString::fromLatin1(name));
    // While the group is unchecked, Qt disables the box and button inside it.
    g->setCheckable(true);
    auto* gl = new QGridLayout(g);
    box = HistoryBox(boxName, hint, g);
    auto* b = BrowseButton(g);
    b->setProperty("tag", tag);
    gl->addWidget(new QLabel(QStringLiteral("Run command or file:"), g), 0, 0);
    gl->addWidget(box, 0, 1);
    gl->addWidget(b, 0, 2);
    gl->setColumnStretch(1, 1);
    connect(b, &QPushButton::clicked, this, [this, tag] { ButtonBrowseBuildClick(tag); });
    return g;
}

void TBuildSettingsPage::WatchText(THistoryCombo* box, QString TProject::*field) {
    // Each box writes its field as it changes.
    connect(box, &QComboBox::editTextChanged, this, [this, field](const QString& t) {
        // Text set by code arrives through the same signal as typing. Callers that set FShowing
        // either show the project's own value or write the field themselves.
        if (FShowing)
            return;
        FProject.*field = t;
        Changed();
    });
}

void TBuildSettingsPage::showEvent(QShowEvent* event) {
    // Later shows return from Make at once and do not read the project again; after the project's
    // values change elsewhere, ShowProject has to be called.
    Make();
    QWidget::showEvent(event);
}

void TBuildSettingsPage::Make() {
    if (Made())
        return;
    // The controls are laid out in a box that joins the page once complete, so that a page made as
    // it shows is drawn with them at once.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    // The compiler.
    auto* compiler = new QGroupBox(QStringLiteral(" CC5X C Compiler "), this);
    compiler->setObjectName(QStringLiteral("GroupBoxCompiler"));
    auto* grid = new QGridLayout(compiler);
    // Made() tests this pointer, so it turns true here although the remaining controls do not
    // exist yet. Nothing between this line and the ShowProject call below may lead to ShowProject
    // or KeepHistories, which would use boxes that are still null.
    EditCompiler = HistoryBox("EditCompiler", QString(), this);
    auto* browse = BrowseButton(compiler);
    browse->setObjectName(QStringLiteral("ButtonBrowseCompiler"));
    grid->addWidget(new QLabel(QStringLiteral("Location:"), compiler), 0, 0);
    grid->addWidget(EditCompiler, 0, 1);
    grid->addWidget(browse, 0, 2);
    ComboOptionsCompiler = HistoryBox("ComboOptionsCompiler", QString(), this);
    auto* defaults = new QPushButton(QStringLiteral("Default"), compiler);
    defaults->setObjectName(QStringLiteral("ButtonDefaultOptions"));
    grid->addWidget(new QLabel(QStringLiteral("Options:"), compiler), 1, 0);
    grid->addWidget(ComboOptionsCompiler, 1, 1);
    grid->addWidget(defaults, 1, 2);
    auto* tools = new QHBoxLayout;
    auto* guide = new QToolButton(compiler);
    guide->setObjectName(QStringLiteral("AdvToolButton4"));
    if (FHost.CompilerGuide)
        guide->setDefaultAction(FHost.CompilerGuide);
    // These follow setDefaultAction because that call gives the button the action's own text and
    // tool tip.
    guide->setToolTip(QStringLiteral("Compiler User\u00B4s Guide"));
    guide->setText(QStringLiteral("Guide"));
    AdvToolButton5 = new QToolButton(compiler);
    AdvToolButton5->setObjectName(QStringLiteral("AdvToolButton5"));
    AdvToolButton5->setText(QStringLiteral("Options"));
    AdvToolButton5->setToolTip(QStringLiteral("Compiler User\u00B4s Guide - Command line options"));
    ButtonWebCC5X = new QToolButton(compiler);
    ButtonWebCC5X->setObjectName(QStringLiteral("ButtonWebCC5X"));
    ButtonWebCC5X->setText(QStringLiteral("WEB"));
    ButtonWebCC5X->setToolTip(QStringLiteral("WEB info"));
    ButtonWebCC5X->setProperty("webTag", 4);
    for (QToolButton* b : {guide, AdvToolButton5, ButtonWebCC5X})
        tools->addWidget(b);
    tools->addStretch(1);
    grid->addLayout(tools, 2, 1);
    grid->setColumnStretch(1, 1);
    // The group was made as a child of the page; adding it to this layout moves it into content.
    // The groups below move the same way.
    layout->addWidget(compiler);

    // When the Build window shows.
    auto* show = new QGroupBox(QStringLiteral(" Show Build Window "), this);
    show->setObjectName(QStringLiteral("GroupBoxShowBuild"));
    auto* showRow = new QHBoxLayout(show);
    // The order of both arrays is the order of the setting's values: index 0 is FShowBuildWindow 1
    // (never), 1 is 2 (always), 2 is 3 (only on errors) and 3 is 4 (on warnings or errors). Moving
    // an entry would change the meaning of stored settings.
    const char* const radioNames[] = {"RadioShowBuildNever", "RadioShowBuildAlways", "RadioShowBuildError",
                                      "RadioShowBuildWarning"};
    const char* const radioCaptions[] = {" Never  ", " Always  ", " Only on errors  ",
                                         " On warnings or errors  "};
    for (int i = 0; i < 4; ++i) {
        RadioShowBuild[i] = new QRadioButton(QString::fromLatin1(radioCaptions[i]), show);
        RadioShowBuild[i]->setObjectName(QString::fromLatin1(radioNames[i]));
        // RadioShowBuildClick: the button's tag is the setting.
        connect(RadioShowBuild[i], &QRadioButton::clicked, this, [this, tag = i + 1] {
            FProject.FShowBuildWindow = tag;
            Changed();
        });
        showRow->addWidget(RadioShowBuild[i]);
    }
    showRow->addStretch(1);
    layout->addWidget(show);

    AdvGroupBox8 =
        StepGroup(QStringLiteral("Pre-build Step "), "AdvGroupBox8", ComboPreBuild, "ComboPreBuild",
                  QStringLiteral("Enter a command line or file to be executed before a build begins."), 0);
    AdvGroupBox9 = StepGroup(
        QStringLiteral(" Post-build Step "), "AdvGroupBox9", ComboPostBuild, "ComboPostBuild",
        QStringLiteral(
            "Enter a command line or file to be executed after the successful completion of a build."),
        1);
    layout->addWidget(AdvGroupBox8);
    layout->addWidget(AdvGroupBox9);

    auto* upload = new QGroupBox(QStringLiteral(" Build Target + Upload "), this);
    upload->setObjectName(QStringLiteral("GroupBoxBuildUpload"));
    auto* ul = new QHBoxLayout(upload);
    CheckBuildAllowUpload = new QCheckBox(QStringLiteral("  Allow warnings on Upload  "), upload);
    CheckBuildAllowUpload->setObjectName(QStringLiteral("CheckBuildAllowUpload"));
    ul->addWidget(CheckBuildAllowUpload);
    ul->addStretch(1);
    layout->addWidget(upload);
    layout->addStretch(1);

    // The watchers are in place before ShowProject first fills the boxes; FShowing keeps that
    // filling from marking the project modified.
    WatchText(EditCompiler, &TProject::FCompiler);
    WatchText(ComboOptionsCompiler, &TProject::FCompilerOptions);
    WatchText(ComboPreBuild, &TProject::FCommandPreBuild);
    WatchText(ComboPostBuild, &TProject::FCommandPosBuild);
    connect(AdvGroupBox8, &QGroupBox::clicked, this, [this](bool on) {
        FProject.FPreBuild = on;
        Changed();
    });
    connect(AdvGroupBox9, &QGroupBox::clicked, this, [this](bool on) {
        FProject.FPosBuild = on;
        Changed();
    });
    connect(CheckBuildAllowUpload, &QAbstractButton::clicked, this, [this](bool on) {
        FProject.FBuildAllowUpload = on;
        Changed();
    });

    connect(browse, &QPushButton::clicked, this, &TBuildSettingsPage::ButtonBrowseCompilerClick);
    connect(defaults, &QPushButton::clicked, this, &TBuildSettingsPage::ButtonDefaultOptionsClick);
    connect(AdvToolButton5, &QToolButton::clicked, this, &TBuildSettingsPage::AdvToolButton5Click);
    // The module type is read at the click, so the page opened follows a type chosen after these
    // controls were made.
    connect(ButtonWebCC5X, &QToolButton::clicked, this, [this] {
        if (FHost.OpenUrl)
            FHost.OpenUrl(WebInfoUrl(4, FProject.FModuleType));
    });
    // The project's values as they are now; showing them changes nothing in it.
    ShowProject();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    // In showEvent the page already counts as visible, and Qt does not show a child added to a
    // visible parent at once, so it is shown here. When Make runs on a hidden page, content
    // appears together with the page.
    if (isVisible())
        content->show();
}

// Handlers write their field first and call this afterwards.
void TBuildSettingsPage::Changed() {
    if (!FShowing)
        FProject.Modifi();
}

// This copies the lists without calling Modifi, so a change of history does not by itself mark the
// project modified.
void TBuildSettingsPage::KeepHistories() {
    // Boxes not made yet show the project's histories, which stay as they are.
    TProjectHistories& h = FProject.Histories;
    if (Made()) {
        h.CompilerH = EditCompiler->History();
        h.OptionsH = ComboOptionsCompiler->History();
        h.PreBuildH = ComboPreBuild->History();
        h.PosBuildH = ComboPostBuild->History();
    }
    // This box exists from the constructor on, so it is copied whether or not the rest has been
    // made.
    h.PreUploadH = ComboPreUpload->History();
}

void TBuildSettingsPage::ShowProject() {
    FShowing = true;
    const TProjectHistories& h = FProject.Histories;
    // The list goes in before the text: SetHistory keeps whatever the box showed before, and
    // setEditText then replaces it with the project's value.
    ComboPreUpload->SetHistory(h.PreUploadH);
    ComboPreUpload->setEditText(FProject.FCommandPreUpload);
    BoxPreUpload->setChecked(FProject.FPreUpload);
    if (Made()) {
        // The table refers to the project's strings and lists instead of copying them, which
        // relies on FShowing keeping the handlers from changing them during the loop.
        const struct {
            THistoryCombo* Box;
            const QStringList& History;
            const QString& Text;
        } boxes[] = {{EditCompiler, h.CompilerH, FProject.FCompiler},
                     {ComboOptionsCompiler, h.OptionsH, FProject.FCompilerOptions},
                     {ComboPreBuild, h.PreBuildH, FProject.FCommandPreBuild},
                     {ComboPostBuild, h.PosBuildH, FProject.FCommandPosBuild}};
        for (const auto& b : boxes) {
            b.Box->SetHistory(b.History);
            b.Box->setEditText(b.Text);
        }
        // A setting of 3 checks index 2, "Only on errors". Checking one button unchecks its
        // neighbours, while unchecking the active one has no effect in an exclusive group, so a
        // value outside 1 to 4 leaves the buttons as they were.
        for (int i = 0; i < 4; ++i)
            RadioShowBuild[i]->setChecked(FProject.FShowBuildWindow == i + 1);
        AdvGroupBox8->setChecked(FProject.FPreBuild);
        AdvGroupBox9->setChecked(FProject.FPosBuild);
        CheckBuildAllowUpload->setChecked(FProject.FBuildAllowUpload);
    }
    FShowing = false;
}

void TBuildSettingsPage::ButtonBrowseCompilerClick() {
    if (!FHost.GetOpenFileName)
        return;
    // EditCompiler is null until the page has been made, and this method can be called before the
    // page was ever shown.
    Make();
    const QString file =
        FHost.GetOpenFileName(QStringLiteral("Open"), QFileInfo(FSetup.Compiler).absolutePath(),
                              QStringLiteral("Executable files (*)"));
    if (file.isEmpty())
        return;
    // The box's text is the project's path; the history keeps it most recent first.
    EditCompiler->PushText(file);
    // The field takes the box's text and not the chosen path, because the edit line cuts text at
    // kHistoryTextLength. Writing it here also covers choosing the same file again, when no text
    // change is signalled.
    FProject.FCompiler = EditCompiler->currentText();
    FProject.Modifi();
}

// A cancelled dialog gives an empty name and leaves the project unmarked. Unlike the compiler's
// path, the chosen file is only put into the edit line and not into the history.
void TBuildSettingsPage::ButtonBrowseBuildClick(int tag) {
    if (!FHost.GetOpenFileName || tag < 0 || tag > 2)
        return;
    const QString file = FHost.GetOpenFileName(QStringLiteral("Open"), StepBrowseFolder(FProject.FProjectDir),
                                               QStringLiteral("Executable files (*);;Shell scripts (*.sh)"));
    if (file.isEmpty())
        return;
    // The pre-upload box does not need the rest of the page. The other two do, and Make has to run
    // before the box pointer is picked below, or it would be null.
    if (tag != 2)
        Make();
    THistoryCombo* box = tag == 0 ? ComboPreBuild : tag == 1 ? ComboPostBuild : ComboPreUpload;
    QString& field = tag == 0   ? FProject.FCommandPreBuild
                     : tag == 1 ? FProject.FCommandPosBuild
                                : FProject.FCommandPreUpload;
    // With the watcher held back, the field is written and the project marked exactly once, even
    // when the text is the same as before.
    FShowing = true;
    box->setEditText(file);
    FShowing = false;
    field = box->currentText();
    FProject.Modifi();
}

// The default replaces the options text but leaves the list of earlier options alone. The project
// is marked modified even if it already had the default.
void TBuildSettingsPage::ButtonDefaultOptionsClick() {
    Make();
    FShowing = true;
    ComboOptionsCompiler->setEditText(DefaultCompilerOptions);
    FShowing = false;
    FProject.FCompilerOptions = DefaultCompilerOptions;
    FProject.Modifi();
}

void TBuildSettingsPage::AdvToolButton5Click() {
    // A host that sets no Manual function counts as not being in manual mode, so the guide opens.
    if (FHost.Manual && FHost.Manual())
        return;
    // Readers here take no page argument that all of them share; the guide opens at its start.
    OpenHelpDocument(CompilerGuideDocument(), FHost.ProgramDir);
}
