/*
 * Drives the page for an over-the-air code upload: it turns widget state into input for rule and
 * step functions declared elsewhere, then writes their answers back into the widgets. A change of
 * source runs from SourceClicked through CheckSource and ShowSource to ApplySource and ends in
 * UpdateUploadPage, which settles layout and enabled states. The project's Upload record is shared
 * state: it holds the kind of source and the typed values, so it has to be written before a check
 * or step reads it. Widgets exist only after Make; until then a few flags and FUnmade stand in for
 * them, and Make replays those into the new controls. Programmatic changes to the source group and
 * the type list block signals, since their handlers would take them for choices of the user.
 */
#include "network/ui/networkuploadpage.h"

#include "common/texthelpers.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/edithelpers.h"
#include "common/ui/pageplace.h"
#include "device/moduleidentify.h"
#include "network/codeverify.h"
#include "network/networkhost.h"
#include "network/ui/valuefields.h"
#include "network/valuefieldcheck.h"
#include "state/project.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include <initializer_list>
#include <utility>

namespace {

// Hands back the pointer it was given, with its own type, so a control can be created, named and
// stored in a single expression.
template <typename T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// While a value field's text is read-only, its list neither opens nor steps to another entry: the
// keys and the wheel that would choose one are taken here. Its text can still be selected, copied
// and given the edit-field menu.
class TFixedValue : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the event before the combo sees it; false lets it through. The line
    // edit's read-only flag, set by SetReadOnly, is the one switch, so the filter can stay
    // installed for good and needs no state of its own.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* c = qobject_cast<QComboBox*>(watched);
        // A combo without a line edit, such as the type list, is let through here; SetReadOnly
        // locks that kind by other means.
        if (!c || !c->lineEdit() || !c->lineEdit()->isReadOnly())
            return false;
        switch (event->type()) {
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true; // the combo's own frame and button; the text takes its own clicks
        case QEvent::KeyPress:
            switch (static_cast<const QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_F4:
                return true;
            // Other keys pass, so Tab, selection and copy keep working in a locked field.
            default:
                return false;
            }
        default:
            return false;
        }
    }
};

// NoInsert stops Enter from adding unchecked text to the list; for the file, length and checksum
// boxes, entries are pushed by ApplySource once a source was accepted. The filter is a child of
// the combo and is deleted with it.
QComboBox* ValueCombo(const char* name, const QString& text) {
    auto* c = Named(new QComboBox, name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setEditText(text);
    c->installEventFilter(new TFixedValue(c));
    return c;
}

// A read-only combo keeps its text. A value field's text stays selectable and copyable; a choice
// without text (the profile) takes neither clicks nor keys.
void SetReadOnly(QComboBox* c, bool readOnly) {
    // Locks against the user, not against code: setEditText and setCurrentIndex still work on a
    // locked combo, and UpdateUploadPage and SetHWPID depend on that. An empty style sheet on
    // unlocking brings back the normal look, so a sheet set on the same combo by other means would
    // be lost here.
    if (c->lineEdit()) {
        c->lineEdit()->setReadOnly(readOnly);
    } else {
        c->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
        c->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    }
    // A value that cannot be chosen shows no drop-down button. The sheet is the combo's own: on the
    // page it would give each of the page's controls a style object of its own.
    c->setStyleSheet(readOnly ? QStringLiteral("QComboBox { border: 1px solid #A0A0A0; padding: 1px 3px; }"
                                               "QComboBox::drop-down { width: 0px; border: 0px; }")
                              : QString());
}

// The order of the three entries must match the items of ComboBoxType, because BrowseFile
// preselects a filter from the type's index. The closing bar leaves an empty last part, which
// OpenFileDialog's loop drops.
const char* const kUploadFileFilter =
    "Intel hex file (*.hex)|*.hex|ORVA plug-in hex file (*.orva)|*.orva|ORVA "
    "OS change file (*.bin)|*.bin|";

// The open-file dialog with a preselected filter; the filter is written "Name (*.ext)|*.ext|...".
QString OpenFileDialog(QWidget* parent, const QString& folder, const QString& filter, int filterIndex,
                       const QString& title) {
    // Splitting gives name, pattern, name, pattern and so on. Just the names are kept, as each
    // already carries its pattern in brackets, which is the form QFileDialog reads. With the
    // filter above there are 7 parts, so i takes 0, 2 and 4 and stops at 6.
    QStringList names;
    const QStringList parts = filter.split(u'|');
    for (int i = 0; i + 1 < parts.size(); i += 2)
        names << parts[i];
    QFileDialog dialog(parent, title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(names);
    // filterIndex counts from 1: type index 1 (plug-in) arrives as 2 and picks names[1]. value()
    // gives an empty string for an index outside the list, where operator[] would assert.
    dialog.selectNameFilter(names.value(filterIndex - 1));
    // Cancelling and an empty selection both come back as an empty string, which BrowseFile takes
    // as "change nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

TNetworkUploadPage::TNetworkUploadPage(TPagePlace* place)
    : QObject(place), FPlace(place), FUnmade({kSourceGroup}) {
    // The three steps are the window's commands from the start; a step run before the page was
    // shown makes the page, whose fields it reads.
    const auto action = [this](const char* name, const char* caption) {
        // The action belongs to this object and not to a widget, so it can be triggered and
        // enabled before Make has run.
        auto* a = new QAction(QString::fromLatin1(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    ActionKROUpload = action("ActionKROUpload", "Upload");
    ActionKROVerify = action("ActionKROVerify", "Verify");
    ActionKROLoad = action("ActionKROLoad", "Load");
    // Upload does not go through RunStep because its step also takes a callback: the source result
    // it reports is shown at once through ShowSource, with messages on. The closing update brings
    // the page in line with whatever the step left behind.
    connect(ActionKROUpload, &QAction::triggered, this, [this] {
        const TUploadPage page = ReadPage();
        ActionKROUploadExecute(page, [this](const TUploadSourceResult& r) { ShowSource(r, true); });
        UpdateUploadPage();
    });
    connect(ActionKROVerify, &QAction::triggered, this, [this] { RunStep(&ActionKROVerifyExecute); });
    connect(ActionKROLoad, &QAction::triggered, this, [this] { RunStep(&ActionKROLoadExecute); });
    // The window is looked up when the dialog opens, not here, so the place may still be put into
    // its window after this constructor.
    AskOpenFile = [place](const QString& folder, const QString& filter, int index, const QString& title) {
        return OpenFileDialog(place->window(), folder, filter, index, title);
    };
}

// Builds the controls, then replays the state kept so far in a fixed order: pending project reset,
// source check, page enabling, source group enabling, steps. Later items override side effects of
// the earlier ones, so the order matters. Repeated calls return at once, because Build sets the
// pointer that Made tests.
void TNetworkUploadPage::Make() {
    if (Made())
        return;
    // What happened to the page before it existed: the rules' last word on the steps and the
    // source group stands; the page's own layout runs would otherwise redo the steps.
    const bool sourceChecked = FSourceChecked && FSourceWanted, pageEnabled = FPageEnabled;
    // Copied before Build, whose closing UpdateUploadPage sets these same actions again.
    const bool steps[] = {ActionKROUpload->isEnabled(), ActionKROVerify->isEnabled(),
                          ActionKROLoad->isEnabled()};
    // Created without a parent; adding it to the place's layout gives it to the widget that owns
    // the layout.
    auto* page = new QWidget;
    FPlace->layout()->addWidget(page);
    Build(page);
    // The flag is cleared before the call, so the reset is replayed once. ResetForProject now
    // finds the page made and takes its full path through the widgets.
    if (std::exchange(FResetPending, false))
        ResetForProject();
    {
        // Unblocked, toggled would reach SourceGroupClicked, which would store this restored state
        // in FSourceWanted as if the user had clicked.
        const QSignalBlocker block(GroupBoxSource);
        GroupBoxSource->setChecked(sourceChecked);
    }
    ShowPageEnabled(pageEnabled);
    // Comes after ShowPageEnabled, which also sets the group's enabled state, so that what was
    // kept for the group has the last word.
    FUnmade.HandTo({{QLatin1String(kSourceGroup), GroupBoxSource}});
    ActionKROUpload->setEnabled(steps[0]);
    ActionKROVerify->setEnabled(steps[1]);
    ActionKROLoad->setEnabled(steps[2]);
    // Called last, so the listener gets a page with its state already restored.
    if (OnMade)
        OnMade(page);
}

// The widget is the authority once it exists. FSourceChecked is not kept in step with it after
// that, so callers should ask here and not read the field.
bool TNetworkUploadPage::SourceChecked() const {
    return Made() ? GroupBoxSource->isChecked() : FSourceChecked;
}

bool TNetworkUploadPage::SourceEnabled() const {
    return Made() ? GroupBoxSource->isEnabled() : FUnmade.Enabled(QLatin1String(kSourceGroup));
}

void TNetworkUploadPage::SetSourceEnabled(bool enabled) {
    if (Made())
        GroupBoxSource->setEnabled(enabled);
    else
        FUnmade.Set(QLatin1String(kSourceGroup), enabled);
}

// FSourceWanted has to go as well: EnableNetworkUpload derives the check from it and would tick
// the group again as soon as the network is ready. It becomes true again by a click on the group
// or by ResetForProject.
void TNetworkUploadPage::DropSourceChoice() {
    FSourceWanted = false;
    ClearSourceGroup();
}

// Leaves FSourceWanted alone, so the user's choice can return with the next EnableNetworkUpload.
// DropSourceChoice is the variant that forgets it.
void TNetworkUploadPage::ClearSourceGroup() {
    FSourceChecked = false;
    if (!Made()) {
        FUnmade.Set(QLatin1String(kSourceGroup), false);
        return;
    }
    // Keeps SourceGroupClicked from recording this forced uncheck as the user's wish.
    const QSignalBlocker block(GroupBoxSource);
    GroupBoxSource->setChecked(false);
    GroupBoxSource->setEnabled(false);
}

// Creates the controls first, connects them next, then makes Fields and runs the first layout.
// Initial checks and texts are set before the connections exist, so they trigger no handler while
// half the pointers are still null.
void TNetworkUploadPage::Build(QWidget* page) {
    auto* grid = new QGridLayout(page);
    // Hidden explicitly from the start, since UpdateUploadPage reads this panel's hidden flag to
    // tell whether the OS change information appeared or went.
    AdvPanelFrom = Named(new QWidget(page), "AdvPanelFrom");
    AdvPanelFrom->hide();

    GroupBoxSource = Named(new QGroupBox(QStringLiteral(" Source File  ")), "GroupBoxSource");
    GroupBoxSource->setCheckable(true);
    GroupBoxSource->setChecked(true);
    auto* s = new QGridLayout(GroupBoxSource);
    RadioButtonUploadHEXPoject = Named(new QRadioButton(QStringLiteral(" Selected Hex file from project ")),
                                       "RadioButtonUploadHEXPoject");
    RadioButtonUploadPluginPoject =
        Named(new QRadioButton(QStringLiteral(" Selected Plug-in file from project ")),
              "RadioButtonUploadPluginPoject");
    RadioButtonUploadFile = Named(new QRadioButton(QStringLiteral(" File  ")), "RadioButtonUploadFile");
    RadioButtonUploadFile->setChecked(true);
    TextUploadHEXProject = Named(new QLineEdit, "TextUploadHEXProject");
    TextUploadPluginProject = Named(new QLineEdit, "TextUploadPluginProject");
    // These two boxes are for display: ApplySource writes the project file's name into one of them
    // and its path into the tool tip.
    TextUploadHEXProject->setReadOnly(true);
    TextUploadPluginProject->setReadOnly(true);
    ComboBoxUploadFile = ValueCombo("ComboBoxUploadFile", QString());
    ComboBoxUploadFile->lineEdit()->setMaxLength(kHistoryTextLength);
    ComboBoxUploadFile->setMaxVisibleItems(kHistoryCount);
    // The width follows the minimum of 30 characters set next and not the longest entry, so a long
    // path in the history cannot widen the page.
    ComboBoxUploadFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxUploadFile->setMinimumContentsLength(30);
    ButtonBrowseFile = Named(new QPushButton(QStringLiteral("Browse...")), "ButtonBrowseFile");
    s->addWidget(RadioButtonUploadHEXPoject, 0, 0);
    s->addWidget(TextUploadHEXProject, 0, 1, 1, 2);
    s->addWidget(RadioButtonUploadPluginPoject, 1, 0);
    s->addWidget(TextUploadPluginProject, 1, 1, 1, 2);
    s->addWidget(RadioButtonUploadFile, 2, 0);
    s->addWidget(ComboBoxUploadFile, 2, 1);
    s->addWidget(ButtonBrowseFile, 2, 2);
    s->setColumnStretch(1, 1);
    grid->addWidget(GroupBoxSource, 0, 0, 1, 2);

    GroupBoxDestination =
        Named(new QGroupBox(QStringLiteral(" Destination Device  ")), "GroupBoxDestination");
    auto* d = new QGridLayout(GroupBoxDestination);
    RadioButtonUploadC = Named(new QRadioButton(QStringLiteral(" Coordinator  ")), "RadioButtonUploadC");
    RadioButtonUploadN = Named(new QRadioButton(QStringLiteral(" Node ")), "RadioButtonUploadN");
    RadioButtonUploadAll = Named(new QRadioButton(QStringLiteral(" All Nodes  ")), "RadioButtonUploadAll");
    RadioButtonUploadC->setChecked(true);
    LabelAddress = Named(new QLabel(QStringLiteral("Adress:")), "LabelAddress");
    ComboBoxNAddress = ValueCombo("ComboBoxNAddress", QStringLiteral("1"));
    LabelHWPID = Named(new QLabel(QStringLiteral("HWPID:")), "LabelHWPID");
    ComboBoxHWPID = ValueCombo("ComboBoxHWPID", QStringLiteral("0xFFFF"));
    d->addWidget(RadioButtonUploadC, 0, 0);
    d->addWidget(RadioButtonUploadN, 1, 0);
    d->addWidget(LabelAddress, 1, 1);
    d->addWidget(ComboBoxNAddress, 1, 2);
    d->addWidget(RadioButtonUploadAll, 2, 0);
    d->addWidget(LabelHWPID, 2, 1);
    d->addWidget(ComboBoxHWPID, 2, 2);
    grid->addWidget(GroupBoxDestination, 1, 0);

    auto* values = new QWidget;
    auto* v = new QGridLayout(values);
    LabelType = Named(new QLabel(QStringLiteral("Type:")), "LabelType");
    ComboBoxType = Named(new QComboBox, "ComboBoxType");
    // The positions carry meaning: index 1 is tested as the plug-in type for Fields, and index + 1
    // selects the file filter in BrowseFile. Reordering the items means changing both.
    ComboBoxType->addItems({"Custom KRO Handler", "ORVA Plug-in", "ORVA OS Change"});
    LabelExternalEEPROM =
        Named(new QLabel(QStringLiteral("External EEPROM Address:")), "LabelExternalEEPROM");
    ComboBoxEEAddress = ValueCombo("ComboBoxEEAddress", QStringLiteral("0"));
    LabelLength = Named(new QLabel(QStringLiteral("Length:")), "LabelLength");
    ComboBoxLength = ValueCombo("ComboBoxLength", QStringLiteral("0"));
    LabelCheckSum = Named(new QLabel(QStringLiteral("Checksum:")), "LabelCheckSum");
    ComboBoxCheckSum = ValueCombo("ComboBoxCheckSum", QStringLiteral("0"));
    v->addWidget(LabelType, 0, 0);
    v->addWidget(ComboBoxType, 0, 1);
    v->addWidget(LabelExternalEEPROM, 1, 0);
    v->addWidget(ComboBoxEEAddress, 1, 1);
    v->addWidget(LabelLength, 2, 0);
    v->addWidget(ComboBoxLength, 2, 1);
    v->addWidget(LabelCheckSum, 3, 0);
    v->addWidget(ComboBoxCheckSum, 3, 1);
    grid->addWidget(values, 1, 1);

    // The OS change information: row captions, then the From and To columns.
    FCaptions = new QWidget;
    auto* c = new QVBoxLayout(FCaptions);
    // An empty label level with the "From" and "To" headings, so that the captions line up with
    // their values.
    c->addWidget(new QLabel);
    for (const char* caption : {"OS version:", "KRO version:", "Device type:", "RF mode:", "KRO interface:"})
        c->addWidget(new QLabel(QString::fromLatin1(caption)));
    // Fills a panel with a heading and five value labels, and returns the labels through the
    // array. The order of names must follow the row captions above (OS, KRO, type, mode,
    // interface), as must the assignments below that unpack the arrays.
    const auto column = [](QWidget* panel, const char* caption, QLabel** labels, const char* const* names) {
        auto* l = new QVBoxLayout(panel);
        l->addWidget(new QLabel(QString::fromLatin1(caption)));
        for (int i = 0; i < 5; ++i) {
            labels[i] = Named(new QLabel(QStringLiteral("-")), names[i]);
            l->addWidget(labels[i]);
        }
    };
    AdvPanelTo = Named(new QWidget, "AdvPanelTo");
    QLabel* from[5];
    QLabel* to[5];
    static const char* const fromNames[] = {"LabelFromOS", "LabelFromKRO", "LabelFromType", "LabelFromMode",
                                            "LabelFromInterface"};
    static const char* const toNames[] = {"LabelToOS", "LabelToKRO", "LabelToType", "LabelToMode",
                                          "LabelToInterface"};
    column(AdvPanelFrom, "From", from, fromNames);
    column(AdvPanelTo, "To", to, toNames);
    LabelFromOS = from[0], LabelFromKRO = from[1], LabelFromType = from[2], LabelFromMode = from[3],
    LabelFromInterface = from[4];
    LabelToOS = to[0], LabelToKRO = to[1], LabelToType = to[2], LabelToMode = to[3], LabelToInterface = to[4];
    auto* info = new QHBoxLayout;
    info->addWidget(FCaptions);
    info->addWidget(AdvPanelFrom);
    info->addWidget(AdvPanelTo);
    info->addStretch(1);
    grid->addLayout(info, 2, 0, 1, 2);

    auto* upload = Named(new QGroupBox, "GroupBoxUpload");
    auto* u = new QGridLayout(upload);
    // Builds one row: a rich-text label, hence the &nbsp; entities, and a tool button. With the
    // action as its default action the button takes over caption and enabled state, so
    // EnableNetworkUpload needs to set the action alone.
    const auto step = [&](int row, const char* panel, const char* number, const char* text, QAction* a,
                          QToolButton** button, const char* buttonName) {
        auto* p = Named(new QLabel(QStringLiteral("<font color=\"#5A7187\">%1</font>%2")
                                       .arg(QString::fromLatin1(number), QString::fromLatin1(text))),
                        panel);
        *button = Named(new QToolButton, buttonName);
        (*button)->setDefaultAction(a);
        u->addWidget(p, row, 0);
        u->addWidget(*button, row, 1);
    };
    step(0, "PanelStep1", "Step 1:", "&nbsp;&nbsp;Upload code to external EEPROM", ActionKROUpload,
         &ButtonUpload, "ButtonUpload");
    step(1, "PanelStep2", "Step 2:", "&nbsp;&nbsp;Verify code in external EEPROM", ActionKROVerify,
         &ButtonVerify, "ButtonVerify");
    step(2, "PanelStep3", "Step 3:", "&nbsp;&nbsp;Verify and Load code from external EEPROM to Flash",
         ActionKROLoad, &ButtonLoad, "ButtonLoad");
    grid->addWidget(upload, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);

    // The button ids are the TKROUpload values themselves, which lets the handler cast the id
    // straight back. idClicked reports clicks and not setChecked, so code that moves the choice
    // has to call SourceClicked itself.
    auto* sources = new QButtonGroup(this);
    sources->addButton(RadioButtonUploadHEXPoject, upKRO_HEX);
    sources->addButton(RadioButtonUploadPluginPoject, upKRO_ORVA);
    sources->addButton(RadioButtonUploadFile, upKRO_File);
    connect(sources, &QButtonGroup::idClicked, this, [this](int id) { SourceClicked(TKROUpload(id), true); });
    auto* destinations = new QButtonGroup(this);
    // Ids 1, 2 and 3 become the tag of DestinationClicked and are later cast to TUploadDestination
    // in ReadPage, so they must agree with that enumeration.
    destinations->addButton(RadioButtonUploadC, 1);
    destinations->addButton(RadioButtonUploadN, 2);
    destinations->addButton(RadioButtonUploadAll, 3);
    connect(destinations, &QButtonGroup::idClicked, this, &TNetworkUploadPage::DestinationClicked);
    // Unlike idClicked, toggled also fires when code changes the check; that is why setChecked
    // calls on this group are wrapped in a QSignalBlocker once it is connected.
    connect(GroupBoxSource, &QGroupBox::toggled, this, &TNetworkUploadPage::SourceGroupClicked);
    connect(ButtonBrowseFile, &QPushButton::clicked, this, &TNetworkUploadPage::BrowseFile);
    connect(ComboBoxType, &QComboBox::currentIndexChanged, this, [this] { UpdateUploadPage(); });
    // Three signals cover the file box: a choice from the list and the end of typing both check
    // the source, while an edit in between just removes the error mark, which belonged to the
    // earlier text.
    connect(ComboBoxUploadFile, &QComboBox::activated, this, [this] { CheckSource(true); });
    connect(ComboBoxUploadFile->lineEdit(), &QLineEdit::editingFinished, this, [this] { CheckSource(true); });
    connect(ComboBoxUploadFile, &QComboBox::editTextChanged, this, [this] { SetFileMarked(false); });

    Fields = new TValueFields(this);
    // Asked again whenever Fields needs it, so the answer follows the type list without being kept
    // in step.
    Fields->PluginType = [this] { return ComboBoxType->currentIndex() == 1; };
    Fields->Add(ComboBoxEEAddress, vfEEAddress, "PanelEEPROM");
    Fields->Add(ComboBoxLength, vfLength, "PanelLength");
    Fields->Add(ComboBoxCheckSum, vfCheckSum, "PanelCheckSum");
    Fields->Add(ComboBoxHWPID, vfHWPID);
    Fields->Add(ComboBoxNAddress, vfNodeAddress);
    GuardDeleteShortcut(ComboBoxUploadFile);

    // Matches the coordinator button checked above. The two calls stand last because
    // UpdateUploadPage uses Fields and nearly all the controls.
    DestinationClicked(1);
    UpdateUploadPage();
}

// The kind of source is stored in the project first, because ApplySource later reads it from there
// to choose the text box and the history.
void TNetworkUploadPage::SourceClicked(TKROUpload upType, bool showMessages) {
    if (CurrentProject)
        CurrentProject->ORVNETMap.Upload.UpType = upType;
    // Only the file source uses the file box and its browse button.
    const bool file = upType == upKRO_File;
    ComboBoxUploadFile->setEnabled(file);
    ButtonBrowseFile->setEnabled(file);
    CheckSource(showMessages);
    // With a project source and an empty file box, the mark has no text to refer to. A box that
    // still holds a refused path keeps its mark.
    if (!file && ComboBoxUploadFile->currentText().isEmpty())
        SetFileMarked(false);
}

void TNetworkUploadPage::SourceGroupClicked(bool checked) {
    // The user's choice between a source file and typed values; it stands while the network is
    // not ready for an upload and is shown again once it is.
    FSourceWanted = checked;
    // The source group starts from the file source; a change of the choice checks it as a click would.
    if (!RadioButtonUploadFile->isChecked()) {
        // Checking the button from code emits no idClicked, so the click's work is done by the
        // explicit call after it.
        SetRadioButtonChecked(RadioButtonUploadFile, true);
        SourceClicked(upKRO_File, true);
    }
    // With typed values there is no file to check, so the layout alone is refreshed. CheckSource
    // does that refresh itself after a check.
    if (checked)
        CheckSource(true);
    else
        UpdateUploadPage();
}

// Goes through AskOpenFile, so replacing that function swaps the dialog and leaves the rest of the
// path as it is. Without a project the file still lands in the box, but CheckSource then does
// nothing with it.
void TNetworkUploadPage::BrowseFile() {
    Make();
    const QString folder = CurrentProject ? CurrentProject->FProjectDir : QString();
    const QString file = AskOpenFile
                             ? AskOpenFile(folder, QString::fromLatin1(kUploadFileFilter),
                                           ComboBoxType->currentIndex() + 1, QStringLiteral("Open file"))
                             : QString();
    if (file.isEmpty())
        return;
    if (CurrentProject) {
        // Remembers the chosen folder, so the next Browse starts there. absolutePath() leaves off
        // the final slash, so it is added: C:/fw/a.hex gives C:/fw/.
        CurrentProject->FProjectDir = QFileInfo(file).absolutePath() + QLatin1Char('/');
        CurrentProject->ORVNETMap.Upload.UpType = upKRO_File;
    }
    // Cleared by hand because the edit below is blocked and editTextChanged will not do it.
    SetFileMarked(false);
    {
        const QSignalBlocker block(ComboBoxUploadFile);
        ComboBoxUploadFile->setEditText(QDir::toNativeSeparators(file));
    }
    CheckSource(true);
}

// Can run twice for one project: before the page is made it resets the kept state and sets
// FResetPending, then Make calls it again to reset the widgets.
void TNetworkUploadPage::ResetForProject() {
    if (CurrentProject) {
        CurrentProject->ORVNETMap.Upload.UpType = upKRO_File;
    }
    FSourceWanted = true;
    if (!Made()) {
        // The page starts over when it is made; the source group and the steps follow now.
        FResetPending = true;
        FSourceChecked = false;
        FUnmade.Set(QLatin1String(kSourceGroup), false);
        // May set FSourceChecked back to true, as FSourceWanted was just set: the false above
        // holds only until the network rules have answered.
        EnableNetworkUpload();
        CheckSource(false);
        return;
    }
    SetRadioButtonChecked(RadioButtonUploadFile, true);
    SetRadioButtonChecked(RadioButtonUploadC, true);
    {
        // An unblocked uncheck would run SourceGroupClicked(false) and undo the FSourceWanted =
        // true set above.
        const QSignalBlocker block(GroupBoxSource);
        GroupBoxSource->setChecked(false);
    }
    GroupBoxSource->setEnabled(false);
    {
        // Otherwise the index change would run UpdateUploadPage in the middle of the reset, with
        // old texts still in the other fields.
        const QSignalBlocker block(ComboBoxType);
        ComboBoxType->setCurrentIndex(0);
    }
    {
        const QSignalBlocker block(ComboBoxUploadFile);
        ComboBoxUploadFile->setEditText(QString());
    }
    ComboBoxUploadFile->setToolTip(QString());
    ComboBoxUploadFile->setEnabled(true);
    SetFileMarked(false);
    ComboBoxNAddress->setEditText(QStringLiteral("1"));
    ComboBoxHWPID->setEditText(QStringLiteral("0xFFFF"));
    for (QComboBox* box : {ComboBoxNAddress, ComboBoxHWPID})
        Fields->SetMarked(box, false);
    // Reads the type index and the hardware profile text, so it has to follow their reset. The
    // update after it may check the source group again if the network is ready.
    DestinationClicked(1);
    UpdateUploadPage();
    // What the loaded project's files give; the checks only mark, they ask nothing.
    CheckSource(false);
}

// The array is indexed by TUploadPage::TField, so its order must be that of the enumeration. A
// number out of range or a disabled field is ignored.
void TNetworkUploadPage::FocusField(int field) {
    Make();
    QComboBox* const fields[TUploadPage::fCount] = {ComboBoxUploadFile, ComboBoxNAddress, ComboBoxHWPID,
                                                    ComboBoxEEAddress,  ComboBoxLength,   ComboBoxCheckSum};
    if (field >= 0 && field < TUploadPage::fCount && fields[field]->isEnabled())
        fields[field]->setFocus();
}

// Without a project this returns before any layout work, so callers needing a refresh in that case
// must call UpdateUploadPage themselves.
void TNetworkUploadPage::CheckSource(bool showMessages) {
    if (!CurrentProject)
        return;
    if (!Made()) {
        // Until the page is made its file box is empty: the check still gives the project its
        // source (a project source that fails falls back to the file) and marks missing files.
        const TUploadSourceResult r = CheckUploadSource(SourceInput(), showMessages);
        // The same fallback as in ShowSource, done by hand because there are no widgets to update:
        // the project is switched to the file source and checked once more.
        if (r.FallBackToFile && !r.Ok) {
            CurrentProject->ORVNETMap.Upload.UpType = upKRO_File;
            CheckUploadSource(SourceInput(), showMessages);
        }
        return;
    }
    ShowSource(CheckUploadSource(SourceInput(), showMessages), showMessages);
}

// On a fallback SourceClicked leads back here through CheckSource, so the chain ends with the
// first result that is Ok or asks for no fallback. That inner run has done the layout already,
// hence the early return.
void TNetworkUploadPage::ShowSource(const TUploadSourceResult& r, bool showMessages) {
    ApplySource(r);
    // The source fell back to " File  ": that choice is checked as its click would check it.
    if (r.FallBackToFile && !r.Ok)
        return SourceClicked(upKRO_File, showMessages);
    UpdateUploadPage();
}

TUploadSourceInput TNetworkUploadPage::SourceInput() const {
    TUploadSourceInput in;
    in.FileText = Made() ? ComboBoxUploadFile->currentText() : QString();
    in.FileMarked = FFileMarked;
    // A plug-in must suit the module at the programmer, the coordinator.
    in.Module = TPluginTarget{ModuleInfo.MType, ModuleInfo.OS_B, ModuleInfo.OS_Build};
    return in;
}

// Writes one result into the widgets and does no layout; ShowSource sees to that. The fallback
// comes first because it changes UpType, which is read further down to pick the project text box
// and to decide on the history.
void TNetworkUploadPage::ApplySource(const TUploadSourceResult& r) {
    if (r.FallBackToFile) {
        SetRadioButtonChecked(RadioButtonUploadFile, true);
        if (CurrentProject)
            CurrentProject->ORVNETMap.Upload.UpType = upKRO_File;
        ComboBoxUploadFile->setEnabled(true);
        ButtonBrowseFile->setEnabled(true);
        FocusStatusBar(GroupBoxSource);
    }
    if (r.ClearFileText) {
        const QSignalBlocker block(ComboBoxUploadFile);
        ComboBoxUploadFile->setEditText(QString());
    }
    // Set after the text was cleared, and read again below, where a marked file is kept out of the
    // history.
    if (r.MarkFileError)
        SetFileMarked(true);
    // Both boxes are emptied first, so a name left from the other project source cannot stay
    // beside the new one.
    TextUploadHEXProject->clear();
    TextUploadHEXProject->setToolTip(QString());
    TextUploadPluginProject->clear();
    TextUploadPluginProject->setToolTip(QString());
    if (!r.ProjectFileName.isEmpty()) {
        const bool plugin = CurrentProject && CurrentProject->ORVNETMap.Upload.UpType == upKRO_ORVA;
        QLineEdit* text = plugin ? TextUploadPluginProject : TextUploadHEXProject;
        text->setText(r.ProjectFileName);
        text->setToolTip(r.ProjectFilePath);
    }
    // A failed check skips this block, leaving the length and checksum texts as they were.
    if (r.Ok) {
        for (auto [box, text] :
             {std::pair{ComboBoxLength, r.LengthText}, std::pair{ComboBoxCheckSum, r.CheckSumText}}) {
            box->setEditText(text);
            // A value the source gave is right by definition.
            Fields->SetMarked(box, false);
            // "0" is the fields' default text and would only clutter the list: a length of "1280"
            // is remembered, "0" is shown but not stored.
            if (text != QLatin1String("0"))
                PushComboHistory(box, text);
        }
        // An accepted file source is remembered in the file box's history.
        const TUpload* u = CurrentProject ? &CurrentProject->ORVNETMap.Upload : nullptr;
        if (u && u->UpType == upKRO_File && !FFileMarked && !u->FileName.isEmpty()) {
            ComboBoxUploadFile->setToolTip(ComboBoxUploadFile->currentText());
            PushComboHistory(ComboBoxUploadFile, ComboBoxUploadFile->currentText());
        }
    }
    // Written for failed results too, so the labels belong to this check and not to an earlier
    // one.
    LabelFromOS->setText(r.OSInfo.FromOS);
    LabelFromKRO->setText(r.OSInfo.FromKRO);
    LabelFromType->setText(r.OSInfo.FromType);
    LabelFromMode->setText(r.OSInfo.FromMode);
    LabelFromInterface->setText(r.OSInfo.FromInterface);
    LabelToOS->setText(r.OSInfo.ToOS);
    LabelToKRO->setText(r.OSInfo.ToKRO);
    LabelToType->setText(r.OSInfo.ToType);
    LabelToMode->setText(r.OSInfo.ToMode);
    LabelToInterface->setText(r.OSInfo.ToInterface);
}

// Collects the widget state, asks the free function of the same name for a layout and applies it.
// Before the page is made there is nothing to lay out, but the steps still have to follow the
// network.
void TNetworkUploadPage::UpdateUploadPage() {
    if (!Made())
        return EnableNetworkUpload();
    TUploadPageInput in;
    in.SourceChecked = GroupBoxSource->isChecked();
    in.TypeIndex = ComboBoxType->currentIndex();
    in.HWPIDText = ComboBoxHWPID->currentText();
    const TUploadPageLayout l = ::UpdateUploadPage(in);
    {
        // Without the block a changed index would call this function again from inside itself.
        const QSignalBlocker block(ComboBoxType);
        ComboBoxType->setCurrentIndex(l.TypeIndex);
    }
    SetReadOnly(ComboBoxType, l.TypeReadOnly);
    SetReadOnly(ComboBoxLength, !l.LengthEditable);
    SetReadOnly(ComboBoxCheckSum, !l.CheckSumEditable);
    // A full reset zeroes both values and removes both marks; ResetCheckSum alone zeroes just the
    // checksum text, leaving the length and the marks.
    if (l.ResetLengthAndCheckSum) {
        ComboBoxLength->setEditText(QStringLiteral("0"));
        Fields->SetMarked(ComboBoxLength, false);
        Fields->SetMarked(ComboBoxCheckSum, false);
    }
    if (l.ResetLengthAndCheckSum || l.ResetCheckSum)
        ComboBoxCheckSum->setEditText(QStringLiteral("0"));
    // Has to come before EnableNetworkUpload below: a disabled page switches the checksum off
    // again, whereas an enabled page leaves it as set here.
    ComboBoxCheckSum->setEnabled(l.CheckSumEnabled);
    LabelCheckSum->setEnabled(l.CheckSumEnabled);
    // Browse serves the file source only.
    ButtonBrowseFile->setEnabled(l.BrowseEnabled && RadioButtonUploadFile->isChecked());
    SetHWPID(l.HWPIDText, l.HWPIDFixed);
    // Read before the panels change. isHidden() is used since isVisible() would also be false
    // whenever the page itself is not on screen.
    const bool shown = !AdvPanelFrom->isHidden();
    FCaptions->setVisible(l.ShowOSInfo);
    AdvPanelFrom->setVisible(l.ShowOSInfo);
    AdvPanelTo->setVisible(l.ShowOSInfo);
    // May call this function once more if the source group's check changes. The second run finds
    // the check already set as the rules want it, so the two do not keep calling each other while
    // the rules give the same answer.
    EnableNetworkUpload();
    if (shown != l.ShowOSInfo)
        emit layoutChanged();
}

void TNetworkUploadPage::EnableNetworkUpload() {
    // A network not ready for an upload unchecks the source group; once it is ready the group shows
    // the user's own choice again, so a passing state (a map being opened, no network yet) does
    // not leave the file source switched off.
    const TUploadActions a = ::EnableNetworkUpload(FSourceWanted);
    // Example: the user wants a file source and the network drops out, so UncheckSource gives true
    // && !true = false and the group is cleared. FSourceWanted stays true, and the next call with
    // a ready network gives true again.
    const bool checked = FSourceWanted && !a.UncheckSource;
    ActionKROUpload->setEnabled(a.Upload);
    ActionKROVerify->setEnabled(a.Verify);
    ActionKROLoad->setEnabled(a.Load);
    // Keeps the answers for Make to replay and for SourceChecked and SourceEnabled to report
    // meanwhile.
    if (!Made()) {
        FSourceChecked = checked;
        FPageEnabled = a.PageEnabled;
        FUnmade.Set(QLatin1String(kSourceGroup), a.PageEnabled);
        return;
    }
    ShowPageEnabled(a.PageEnabled);
    if (GroupBoxSource->isChecked() != checked) {
        {
            // A forced uncheck must not reach SourceGroupClicked, or the wish kept in
            // FSourceWanted would be lost.
            const QSignalBlocker block(GroupBoxSource);
            GroupBoxSource->setChecked(checked);
        }
        // The value fields follow the source mode.
        UpdateUploadPage();
    }
}

// The checksum is treated one way: disabled with the page, but not enabled with it, because
// UpdateUploadPage decides that by source and type. The address and hardware profile fields are
// left to DestinationClicked, and the controls inside the source group follow their group box.
void TNetworkUploadPage::ShowPageEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             GroupBoxSource, RadioButtonUploadC, RadioButtonUploadN, RadioButtonUploadAll, ComboBoxType,
             ComboBoxEEAddress, ComboBoxLength, LabelType, LabelExternalEEPROM, LabelLength})
        w->setEnabled(enabled);
    if (!enabled) {
        ComboBoxCheckSum->setEnabled(false);
        LabelCheckSum->setEnabled(false);
    }
}

// Tags are 1 for the coordinator, 2 for a node and 3 for all nodes. Called directly as well as by
// clicks, since checking a radio button from code does not report a click.
void TNetworkUploadPage::DestinationClicked(int tag) {
    FDestination = tag;
    const TUploadDestinationFields f =
        RadioButtonDestinationClick(tag, ComboBoxType->currentIndex(), ComboBoxHWPID->currentText());
    ComboBoxNAddress->setEnabled(f.AddressEnabled);
    LabelAddress->setEnabled(f.AddressEnabled);
    ComboBoxHWPID->setEnabled(f.HWPIDEnabled);
    LabelHWPID->setEnabled(f.HWPIDEnabled);
    // A disabled profile field keeps its text and lock; new ones are applied just when the
    // destination uses the field.
    if (f.HWPIDEnabled)
        SetHWPID(f.HWPIDText, f.HWPIDFixed);
}

// The flag is more than a colour: SourceInput passes it to the source check, ApplySource consults
// it for the history and ReadPage reports it to the steps. Returning early on no change spares the
// combo a new style sheet.
void TNetworkUploadPage::SetFileMarked(bool marked) {
    if (marked == FFileMarked)
        return;
    FFileMarked = marked;
    // The error colour of the value fields.
    ComboBoxUploadFile->setStyleSheet(marked ? QStringLiteral("QComboBox { background: #FF8080; }")
                                             : QString());
}

// The text goes in even while the field is locked, because read-only stops typing and not
// setEditText.
void TNetworkUploadPage::SetHWPID(const QString& text, bool fixed) {
    ComboBoxHWPID->setEditText(text);
    SetReadOnly(ComboBoxHWPID, fixed);
}

// Does more than read: valid values are also stored in the project's upload record, while refused
// ones leave the record unchanged and set a flag in Marked. It makes the page if needed, so a step
// can run before the page was ever shown.
TUploadPage TNetworkUploadPage::ReadPage() {
    Make();
    TUploadPage p;
    p.Destination = TUploadDestination(FDestination);
    p.TypeIndex = ComboBoxType->currentIndex();
    p.Source = SourceInput();
    p.Marked[TUploadPage::fFile] = FFileMarked;
    // The fields are read as leaving them would check them; a refused one is marked for the step.
    uint16_t value = 0;
    // One variable serves all the checks in turn, so its content is used only where Check has just
    // returned true.
    if (Fields->Check(ComboBoxNAddress, &value)) {
        p.NodeAddress = value;
        p.NodeAddressText = ComboBoxNAddress->currentText();
    }
    else
        p.Marked[TUploadPage::fNAddress] = true;
    if (Fields->Check(ComboBoxHWPID, &value))
        p.HWPID = value;
    else
        p.Marked[TUploadPage::fHWPID] = true;
    if (Fields->Check(ComboBoxEEAddress, &value)) {
        if (CurrentProject)
            CurrentProject->ORVNETMap.Upload.Address = value;
    } else {
        p.Marked[TUploadPage::fEEAddress] = true;
    }
    // With a source file in use the length and checksum fields are skipped, so they are neither
    // stored from here nor marked as refused.
    if (!GroupBoxSource->isChecked() && CurrentProject) {
        // Typed parameters: the verify and load steps read them from the project.
        TUpload& u = CurrentProject->ORVNETMap.Upload;
        if (Fields->Check(ComboBoxLength, &value))
            u.Length = value;
        else
            p.Marked[TUploadPage::fLength] = true;
        if (Fields->Check(ComboBoxCheckSum, &value))
            u.CheckSum = value;
        else
            p.Marked[TUploadPage::fCheckSum] = true;
    }
    return p;
}

// For the steps that need nothing but the page's fields. The step's result is not used: the layout
// and the enabled steps are refreshed after success and failure alike.
void TNetworkUploadPage::RunStep(bool (*step)(const TUploadPage&)) {
    step(ReadPage());
    UpdateUploadPage();
}
