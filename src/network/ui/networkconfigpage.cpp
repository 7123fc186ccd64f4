/*
 * Runs a tab page whose widgets are built late: Make calls Build once, replays a project reset
 * that came too early and hands the command states kept in Unmade to the widgets. Several methods
 * test Made first and, before that, answer with the values Build would start with. The three
 * commands share one path: Make, Input, CheckCfgPageInput, then either Refused or the command
 * itself. The configuration source is kept in the project's UploadCfg.UpType as well as in the
 * radio buttons, and CheckSource brings the two together, so a change of source ends there.
 */
#include "network/ui/networkconfigpage.h"

#include "common/texthelpers.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/edithelpers.h"
#include "common/ui/pageplace.h"
#include "network/networkhost.h"
#include "network/ui/networkuploadpage.h"
#include "network/ui/valuefields.h"
#include "network/uploadsources.h"
#include "network/valuefieldcheck.h"
#include "state/project.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <utility>

namespace {

template <typename T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QComboBox* ValueBox(const char* name, const char* text) {
    auto* c = Named(new QComboBox, name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setEditText(QString::fromLatin1(text));
    return c;
}

} // namespace

// The names given to Unmade must be the ones Build registers in commands: a state kept under a
// name that Build does not register would have no widget to go to in Make.
TNetworkConfigPage::TNetworkConfigPage(TPagePlace* place, QHash<QString, QWidget*>& commands, QObject* parent)
    : QObject(parent),
      // The page's commands the rules switch by name.
      Unmade({"ActionKROConfig", "ActionKROReset", "ActionKRORestart", "RadioButtonCfgC", "RadioButtonCfgN",
              "RadioButtonCfgAll", "GroupBoxSourceCfg"}),
      FPlace(place), FCommands(commands) {}

// Later calls return at once, so callers need not ask first. Build has to come before the rest,
// because ResetForProject takes its early branch until the controls exist and HandTo needs the
// widgets registered; OnMade comes last and sees the finished page.
void TNetworkConfigPage::Make() {
    if (Made())
        return;
    auto* page = new QWidget;
    FPlace->layout()->addWidget(page);
    Build(page);
    if (std::exchange(FResetPending, false))
        ResetForProject();
    // The rules' word on the commands stands.
    Unmade.HandTo(FCommands);
    if (OnMade)
        OnMade(page);
}

bool TNetworkConfigPage::AllNodesChosen() const {
    return Made() && RadioButtonCfgAll->isChecked();
}

// The fallback has to match the text Build gives ComboBoxCfgHWPID, or the answer would change
// merely because the page was made.
QString TNetworkConfigPage::HWPIDText() const {
    return Made() ? ComboBoxCfgHWPID->currentText() : QStringLiteral("0xFFFF");
}

bool TNetworkConfigPage::SourceChecked() const {
    return Made() && GroupBoxSourceCfg->isChecked();
}

void TNetworkConfigPage::ShowSourceChoice(bool available) {
    // Once Configure TR cannot run the check is gone; only the user checks the group again.
    if (!Made() || available || !GroupBoxSourceCfg->isChecked())
        return;
    const QSignalBlocker block(GroupBoxSourceCfg);
    GroupBoxSourceCfg->setChecked(false);
}

void TNetworkConfigPage::ChooseCoordinator() {
    if (Made())
        RadioButtonCfgC->setChecked(true);
}

void TNetworkConfigPage::DropSourceChoice() {
    ClearSourceGroup();
}

// Before the page is made only the disabled state is stored, since Build leaves the group
// unchecked anyway.
void TNetworkConfigPage::ClearSourceGroup() {
    if (!Made()) {
        Unmade.Set(QStringLiteral("GroupBoxSourceCfg"), false);
        return;
    }
    const QSignalBlocker block(GroupBoxSourceCfg);
    GroupBoxSourceCfg->setChecked(false);
    GroupBoxSourceCfg->setEnabled(false);
}

// Sets the initial states first and connects the signals afterwards, so that building sets off no
// source check; the closing DestinationChanged then does by hand what the unheard toggles would
// have done. Setting RadioButtonCfgC is also what makes Made true, so nothing before the end of
// Build may call a method that relies on Made.
void TNetworkConfigPage::Build(QWidget* page) {
    QHash<QString, QWidget*>& commands = FCommands;
    auto* grid = new QGridLayout(page);

    auto* destination = Named(new QGroupBox(QStringLiteral(" Destination ")), "GroupBoxDestinationCfg");
    auto* d = new QGridLayout(destination);
    RadioButtonCfgC = Named(new QRadioButton(QStringLiteral(" Coordinator  ")), "RadioButtonCfgC");
    RadioButtonCfgC->setChecked(true);
    RadioButtonCfgN = Named(new QRadioButton(QStringLiteral(" Node ")), "RadioButtonCfgN");
    RadioButtonCfgAll = Named(new QRadioButton(QStringLiteral(" All Nodes  ")), "RadioButtonCfgAll");
    ComboBoxCfgNAddress = ValueBox("ComboBoxCfgNAddress", "1");
    ComboBoxCfgHWPID = ValueBox("ComboBoxCfgHWPID", "0xFFFF");
    d->addWidget(RadioButtonCfgC, 0, 0);
    d->addWidget(RadioButtonCfgN, 1, 0);
    d->addWidget(ComboBoxCfgNAddress, 1, 1);
    d->addWidget(RadioButtonCfgAll, 2, 0);
    d->addWidget(ComboBoxCfgHWPID, 2, 1);
    grid->addWidget(destination, 0, 0);

    GroupBoxSourceCfg = Named(new QGroupBox(QStringLiteral(" Source File  ")), "GroupBoxSourceCfg");
    GroupBoxSourceCfg->setCheckable(true);
    // Making a group box checkable also checks it, so the unchecked start has to be set
    // explicitly.
    GroupBoxSourceCfg->setChecked(false);
    auto* s = new QGridLayout(GroupBoxSourceCfg);
    RadioButtonCfgXMLPrj =
        Named(new QRadioButton(QStringLiteral(" Selected XML file from project  ")), "RadioButtonCfgXMLPrj");
    TextCfgXMLProject = Named(new QLineEdit, "TextCfgXMLProject");
    TextCfgXMLProject->setReadOnly(true);
    RadioButtonCfgXMLFile = Named(new QRadioButton(QStringLiteral(" File  ")), "RadioButtonCfgXMLFile");
    RadioButtonCfgXMLFile->setChecked(true);
    ComboBoxCfgFile = Named(new QComboBox, "ComboBoxCfgFile");
    ComboBoxCfgFile->setEditable(true);
    ComboBoxCfgFile->setInsertPolicy(QComboBox::NoInsert);
    // lineEdit() is null until the box is editable, so this has to stay after setEditable.
    ComboBoxCfgFile->lineEdit()->setMaxLength(kHistoryTextLength);
    ComboBoxCfgFile->setMaxVisibleItems(kHistoryCount);
    s->addWidget(RadioButtonCfgXMLPrj, 0, 0);
    s->addWidget(TextCfgXMLProject, 0, 1);
    s->addWidget(RadioButtonCfgXMLFile, 1, 0);
    s->addWidget(ComboBoxCfgFile, 1, 1);
    ButtonCfgBrowseFile = Named(new QPushButton(QStringLiteral("Browse...")), "ButtonCfgBrowseFile");
    s->addWidget(ButtonCfgBrowseFile, 1, 2);
    grid->addWidget(GroupBoxSourceCfg, 1, 0);

    auto* command = Named(new QGroupBox(QStringLiteral(" Command ")), "GroupBoxCommandCfg");
    auto* c = new QGridLayout(command);
    Button28 = Named(new QPushButton(QStringLiteral("Configure TR")), "Button28");
    Button27 = Named(new QPushButton(QStringLiteral("Reset TR")), "Button27");
    Button29 = Named(new QPushButton(QStringLiteral("Restart TR")), "Button29");
    c->addWidget(Button28, 0, 0);
    c->addWidget(Button27, 0, 1);
    c->addWidget(Button29, 0, 2);
    grid->addWidget(command, 2, 0);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);

    commands.insert(QStringLiteral("ActionKROConfig"), Button28);
    commands.insert(QStringLiteral("ActionKROReset"), Button27);
    commands.insert(QStringLiteral("ActionKRORestart"), Button29);
    commands.insert(QStringLiteral("RadioButtonCfgC"), RadioButtonCfgC);
    commands.insert(QStringLiteral("RadioButtonCfgN"), RadioButtonCfgN);
    commands.insert(QStringLiteral("RadioButtonCfgAll"), RadioButtonCfgAll);
    commands.insert(QStringLiteral("GroupBoxSourceCfg"), GroupBoxSourceCfg);

    connect(Button28, &QPushButton::clicked, this, &TNetworkConfigPage::ConfigureTR);
    connect(Button27, &QPushButton::clicked, this, &TNetworkConfigPage::ResetTR);
    connect(Button29, &QPushButton::clicked, this, &TNetworkConfigPage::RestartTR);
    Fields = new TValueFields(this);
    Fields->Add(ComboBoxCfgNAddress, vfNodeAddress);
    Fields->Add(ComboBoxCfgHWPID, vfHWPID);
    GuardDeleteShortcut(ComboBoxCfgFile);
    // editingFinished comes with Enter or when the box loses the focus, activated when the user
    // picks a list entry; texts set in code raise neither, which is why BrowseFile and
    // ResetForProject call CheckSource themselves.
    connect(ComboBoxCfgFile->lineEdit(), &QLineEdit::editingFinished, this, [this] { CheckSource(true); });
    connect(ComboBoxCfgFile, &QComboBox::activated, this, [this] { CheckSource(true); });
    connect(ButtonCfgBrowseFile, &QPushButton::clicked, this, &TNetworkConfigPage::BrowseFile);
    connect(RadioButtonCfgXMLPrj, &QRadioButton::clicked, this, [this] { SourceClicked(true); });
    connect(RadioButtonCfgXMLFile, &QRadioButton::clicked, this, [this] { SourceClicked(false); });
    connect(GroupBoxSourceCfg, &QGroupBox::clicked, this, &TNetworkConfigPage::SourceGroupClicked);
    // toggled is used because it also reports choices made in code, as in ChooseCoordinator. A
    // change of destination raises it for the button going off and for the one going on;
    // DestinationChanged just reads the current state, so running twice does no harm.
    for (QRadioButton* r : {RadioButtonCfgC, RadioButtonCfgN, RadioButtonCfgAll})
        connect(r, &QRadioButton::toggled, this, [this] { DestinationChanged(); });
    DestinationChanged();
}

void TNetworkConfigPage::DestinationChanged() {
    ComboBoxCfgNAddress->setEnabled(RadioButtonCfgN->isChecked());
    ComboBoxCfgHWPID->setEnabled(RadioButtonCfgAll->isChecked());
}

void TNetworkConfigPage::SourceClicked(bool project) {
    if (CurrentProject)
        CurrentProject->ORVNETMap.UploadCfg.UpType = project ? upKRO_XML : upXML_File;
    // The file box and its browse button serve the file source only (and only while the source group
    // is checked, which the group box itself sees to).
    const bool file = !project;
    ComboBoxCfgFile->setEnabled(file);
    ButtonCfgBrowseFile->setEnabled(file);
    CheckSource(true);
    // CheckSource leaves the mark alone while the project's file is the source, so a mark on an
    // emptied file box is taken off here.
    if (project && ComboBoxCfgFile->currentText().isEmpty())
        SetFileInvalid(false);
}

void TNetworkConfigPage::SourceGroupClicked(bool checked) {
    // Checked, the project's configuration file is offered first; unchecked, the file source is kept.
    const bool project = checked && CurrentProject && !CurrentProject->ConfigFile.empty();
    QRadioButton* radio = project ? RadioButtonCfgXMLPrj : RadioButtonCfgXMLFile;
    // SourceClicked is called directly to carry a choice made in code into the project. With the
    // right button already chosen, checking the group still resolves the source again, while
    // unchecking it does nothing more.
    if (!radio->isChecked()) {
        SetRadioButtonChecked(radio, true);
        SourceClicked(project);
    } else if (checked) {
        CheckSource(true);
    }
}

// Sets flag and colour together: Input and CheckSource go by the flag, while the colour is for the
// user.
void TNetworkConfigPage::SetFileInvalid(bool invalid) {
    FileInvalid = invalid;
    ComboBoxCfgFile->setStyleSheet(invalid ? QStringLiteral("QComboBox { background: #FF8080; }")
                                           : QString());
}

// Reads the controls directly, so callers run Make first.
TCfgPageInput TNetworkConfigPage::Input() const {
    TCfgPageInput in;
    if (RadioButtonCfgN->isChecked())
        in.Destination = TCfgPageInput::TDestination::Node;
    else if (RadioButtonCfgAll->isChecked())
        in.Destination = TCfgPageInput::TDestination::AllNodes;
    // The boxes are read as leaving them would check them.
    uint16_t value = 1;
    in.NodeAddressInvalid = !Fields->Check(ComboBoxCfgNAddress, &value);
    in.NodeAddress = value;
    in.HWPIDInvalid = !Fields->Check(ComboBoxCfgHWPID);
    in.SourceFile = GroupBoxSourceCfg->isChecked();
    in.FileTyped = CurrentProject && CurrentProject->ORVNETMap.UploadCfg.UpType == upXML_File;
    in.FileInvalid = FileInvalid;
    in.FileEmpty = ComboBoxCfgFile->currentText().trimmed().isEmpty();
    return in;
}

void TNetworkConfigPage::Refused(TCfgPageField field) {
    QWidget* box = field == TCfgPageField::File          ? static_cast<QWidget*>(ComboBoxCfgFile)
                   : field == TCfgPageField::NodeAddress ? ComboBoxCfgNAddress
                                                         : ComboBoxCfgHWPID;
    box->setFocus();
}

void TNetworkConfigPage::ConfigureTR() {
    Make();
    const TCfgPageInput in = Input();
    // The check runs here first so that the refused box can be focused; the command checks again.
    if (const TCfgPageField f = CheckCfgPageInput(in, in.SourceFile); f != TCfgPageField::None)
        return Refused(f);
    ConfigureTRFromPage(in);
}

// Follows ConfigureTR, but the check gets false instead of the source group's state, as a reset
// takes no configuration source; RestartTR does the same.
void TNetworkConfigPage::ResetTR() {
    Make();
    const TCfgPageInput in = Input();
    if (const TCfgPageField f = CheckCfgPageInput(in, false); f != TCfgPageField::None)
        return Refused(f);
    ResetFromPage(in);
}

void TNetworkConfigPage::RestartTR() {
    Make();
    const TCfgPageInput in = Input();
    if (const TCfgPageField f = CheckCfgPageInput(in, false); f != TCfgPageField::None)
        return Refused(f);
    RestartFromPage(in);
}

// Takes the source from the radio buttons into the project, lets CheckUploadCfgSource judge it
// together with the typed text and the mark, and shows the result: the project's file in its
// read-only field, the file box's mark, and a good file name in the history. Without a project
// there is nowhere to keep a source, so it returns at once.
void TNetworkConfigPage::CheckSource(bool showMessages) {
    if (!CurrentProject)
        return;
    if (!Made()) {
        // Until the page is made the file source is chosen and its box is empty: the check still
        // gives the project its source.
        CurrentProject->ORVNETMap.UploadCfg.UpType = upXML_File;
        CheckUploadCfgSource(TUploadCfgInput{}, showMessages);
        return;
    }
    CurrentProject->ORVNETMap.UploadCfg.UpType = RadioButtonCfgXMLPrj->isChecked() ? upKRO_XML : upXML_File;
    TUploadCfgInput in;
    in.FileText = ComboBoxCfgFile->currentText();
    in.FileMarked = FileInvalid;
    const TUploadCfgResult r = CheckUploadCfgSource(in, showMessages);
    if (r.FallBackToFile) {
        SetRadioButtonChecked(RadioButtonCfgXMLFile, true);
        CurrentProject->ORVNETMap.UploadCfg.UpType = upXML_File;
        FocusStatusBar(GroupBoxSourceCfg);
    }
    // A marked box keeps its mark until its text passes.
    if (CurrentProject->ORVNETMap.UploadCfg.UpType == upXML_File)
        SetFileInvalid(r.MarkFileError || (FileInvalid && !CheckUploadFilePath(in.FileText, false, true)));
    TextCfgXMLProject->setText(r.ProjectFileName);
    TextCfgXMLProject->setToolTip(r.ProjectFilePath);
    const QString name = CurrentProject->ORVNETMap.UploadCfg.FileName;
    // A file name enters the history and the tooltip only when the file source stands and brought
    // no error, so refused names are not offered again.
    if (!r.MarkFileError && !name.isEmpty() && CurrentProject->ORVNETMap.UploadCfg.UpType == upXML_File) {
        ComboBoxCfgFile->setToolTip(name);
        PushComboHistory(ComboBoxCfgFile, name);
    }
}

// A chosen file has to be read successfully before it is put into the box; on a cancel, a failed
// unpacking or a refused reading the box's text and the chosen source stay as they were.
void TNetworkConfigPage::BrowseFile() {
    Make();
    const QString name = NetworkHost().AskOpenFileName(
        CurrentProject ? CurrentProject->FCnfgDir : QString(),
        QStringLiteral("Configuration file (*.xml)|*.xml|Security configuration file (*.xmlzip)|*.xmlzip"),
        QStringLiteral("Open file"));
    if (name.isEmpty())
        return;
    // The folder is remembered as soon as a file is picked, even if that file is then refused: for
    // /cfg/net/a.xml it becomes /cfg/net/.
    if (CurrentProject)
        CurrentProject->FCnfgDir = QFileInfo(name).absolutePath() + QLatin1Char('/');
    SetFileInvalid(false);
    // The file must be a configuration the network's devices can take: read it for the network.
    int result = 1;
    // The upper case makes the test ignore case, so a.xmlzip and a.XmlZip are both unpacked first,
    // and other suffixes are read directly as XML.
    if (QFileInfo(name).suffix().toUpper() != QLatin1String("XMLZIP")) {
        result = ReadTRConfigXML(name, nullptr, true, true);
    } else {
        QByteArray content;
        if (!UnpackConfigArchive(name, content))
            return;
        result = ReadTRConfigXML(name, &content, true, true);
        content.fill('\0');
    }
    if (result != 0)
        return;
    ComboBoxCfgFile->setEditText(name);
    SetRadioButtonChecked(RadioButtonCfgXMLFile, true);
    if (CurrentProject)
        CurrentProject->ORVNETMap.UploadCfg.UpType = upXML_File;
    CheckSource(true);
}

// Before the page is made it notes the reset for Make, yet checks the source at once, so that the
// project has one without the page being opened.
void TNetworkConfigPage::ResetForProject() {
    if (CurrentProject)
        CurrentProject->ORVNETMap.UploadCfg.UpType = upXML_File;
    if (!Made()) {
        FResetPending = true;
        CheckSource(false);
        return;
    }
    SetRadioButtonChecked(RadioButtonCfgC, true);
    SetRadioButtonChecked(RadioButtonCfgXMLFile, true);
    {
        const QSignalBlocker block(GroupBoxSourceCfg);
        GroupBoxSourceCfg->setChecked(false);
    }
    // Text and mark are cleared ahead of the closing CheckSource, which would otherwise resolve
    // the previous project's file name for the new one and could keep its mark.
    ComboBoxCfgFile->setEditText(QString());
    ComboBoxCfgFile->setToolTip(QString());
    ComboBoxCfgFile->setEnabled(true);
    ButtonCfgBrowseFile->setEnabled(true);
    SetFileInvalid(false);
    ComboBoxCfgNAddress->setEditText(QStringLiteral("1"));
    // Texts set here carry no error mark.
    ComboBoxCfgHWPID->setEditText(QStringLiteral("0xFFFF"));
    CheckSource(false);
}
