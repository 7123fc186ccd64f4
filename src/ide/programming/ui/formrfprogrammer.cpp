/*
 * Builds a modal dialog with three stacked pages of radio parameters and carries values between
 * its controls and the project. Each of the Show methods picks a page, fills it and calls Run,
 * which blocks in exec. OK and Esc both lead to Button1Click, which writes the current page back,
 * runs OnStored and accepts. Signals keep dependent controls in step during editing, so loading
 * keeps an order: ranges before values, and LP mode with its signal blocked. The current page
 * index decides what is stored and which defaults apply.
 */
#include "ide/programming/ui/formrfprogrammer.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "common/sound.h"
#include "common/ui/mainwindowowner.h"
#include "device/moduleidentify.h"
#include "device/rfprogrammerrules.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

TFormRFProgrammer* FormRFProgrammer = nullptr;

namespace {

// The values are the page indexes in Notebook1, so they have to follow the order of the addWidget
// calls in the constructor. Button1Click compares currentIndex with them to decide what to store.
enum TPage { pgRFProgrammer, pgKROService, pgRFScanner };

// The range includes both ends: Spin(7) accepts 0 to 7. The box has no parent until a form layout
// takes it over for its page.
QSpinBox* Spin(int max) {
    auto* s = new QSpinBox;
    s->setRange(0, max);
    return s;
}

} // namespace

TFormRFProgrammer::TFormRFProgrammer(TProject& project, QWidget* parent)
    : QDialog(parent), FProject(project) {
    setObjectName(QStringLiteral("FormRFProgrammer"));
    setWindowTitle(QStringLiteral("RF Programmer Detected"));
    // The dialog has no close box: it ends by its buttons and keys alone.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    Notebook1 = new QStackedWidget;

    auto* rfPage = new QGroupBox(QStringLiteral(" RF Programmer Parameters "));
    auto* rf = new QFormLayout(rfPage);
    ComboBoxBand = new QComboBox;
    ComboBoxBand->addItems({QStringLiteral("868 MHz"), QStringLiteral("916 MHz"), QStringLiteral("433 MHz")});
    EditChannelA = Spin(67);
    EditChannelB = Spin(67);
    // A stored channel B of 0 is therefore shown as 1, and OK writes that 1 back.
    EditChannelB->setMinimum(1);
    LabelChannelB = new QLabel(QStringLiteral("RF channel &B:"));
    LabelChannelB->setBuddy(EditChannelB);
    CheckDualChannel = new QCheckBox(QStringLiteral(" &Enabled"));
    EditPower = Spin(7);
    EditPacketRepeat = Spin(10);
    CheckSystemPacket = new QCheckBox(QStringLiteral(" &Silent mode"));
    CheckLPMode = new QCheckBox(QStringLiteral(" &LP mode"));
    rf->addRow(QStringLiteral("RF band:"), ComboBoxBand);
    rf->addRow(QStringLiteral("RF channel A:"), EditChannelA);
    rf->addRow(QStringLiteral("Dual channel:"), CheckDualChannel);
    rf->addRow(LabelChannelB, EditChannelB);
    rf->addRow(QStringLiteral("TX power:"), EditPower);
    rf->addRow(QStringLiteral("Packet repeats:"), EditPacketRepeat);
    rf->addRow(CheckSystemPacket);
    rf->addRow(CheckLPMode);
    Notebook1->addWidget(rfPage);

    auto* ksmPage = new QGroupBox(QStringLiteral(" KRO Service Parameters "));
    auto* ksm = new QFormLayout(ksmPage);
    RFBandText = new QLabel;
    ComboBoxRFSensitivityDSM = new QComboBox;
    ComboBoxRFSensitivityDSM->addItems({QStringLiteral("High"), QStringLiteral("Medium"),
                                        QStringLiteral("Low"), QStringLiteral("Very Low")});
    EditPowerDSM = Spin(7);
    EditChannelDSM = Spin(67);
    ElLabel17 = new QLabel(QStringLiteral("RF channel:"));
    ksm->addRow(QStringLiteral("RF band:"), RFBandText);
    ksm->addRow(QStringLiteral("RX sensitivity:"), ComboBoxRFSensitivityDSM);
    ksm->addRow(QStringLiteral("TX power:"), EditPowerDSM);
    ksm->addRow(ElLabel17, EditChannelDSM);
    Notebook1->addWidget(ksmPage);

    auto* scanPage = new QGroupBox(QStringLiteral(" RF Scanner Parameters "));
    auto* scan = new QFormLayout(scanPage);
    RFBandText2 = new QLabel;
    scan->addRow(QStringLiteral("RF band:"), RFBandText2);
    Notebook1->addWidget(scanPage);

    Button1 = new QPushButton(QStringLiteral("&OK"));
    Button1->setDefault(true);
    ButtonDefault = new QPushButton(QStringLiteral("&Default"));
    CheckBox1 = new QCheckBox(QStringLiteral("Do &not show it again"));
    // The help button picks the topic of the next control clicked, as the main window's command does.
    ToolHelpButton = new QToolButton;
    ToolHelpButton->setObjectName(QStringLiteral("ToolHelpButton"));
    ToolHelpButton->setText(QStringLiteral("What is this"));
    ToolHelpButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    ToolHelpButton->setToolTip(QStringLiteral("What is this"));
    connect(ToolHelpButton, &QToolButton::clicked, this, [] { QWhatsThis::enterWhatsThisMode(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ToolHelpButton);
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(ButtonDefault);
    buttons->addWidget(Button1);
    // Installing this layout on the dialog makes the dialog the parent of the stack and the
    // buttons created above, so they are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Notebook1);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TFormRFProgrammer::Button1Click);
    connect(ButtonDefault, &QPushButton::clicked, this, &TFormRFProgrammer::ButtonDefaultClick);
    // toggled fires also when code changes the mark, so channel B follows the box after a click,
    // during loading and through the LP handler below.
    connect(CheckDualChannel, &QCheckBox::toggled, this, [this](bool on) { EditChannelB->setEnabled(on); });
    // Ticking LP clears Dual channel, whose own handler then greys channel B. Unticking LP ticks
    // Dual channel again, whatever it was before.
    connect(CheckLPMode, &QCheckBox::toggled, this, [this](bool lp) {
        // Low-power programming works on one channel.
        CheckDualChannel->setChecked(!lp);
        CheckDualChannel->setEnabled(!lp);
        LabelChannelB->setEnabled(!lp);
    });
    connect(ComboBoxBand, &QComboBox::currentIndexChanged, this, [this] { SetChannelMaxima(); });
}

// Judges by the global ModuleInfo at the time of the call, so the channel limits fit the module it
// describes then.
bool TFormRFProgrammer::OlderModule() const {
    return OlderRFModule(ModuleInfo.MType, ModuleInfo.OS_B);
}

// A spin box pulls its value down to a lowered maximum, so a change of band can alter a channel
// already entered: under a new limit of 50, a 60 becomes 50.
void TFormRFProgrammer::SetChannelMaxima() {
    const int max = RFChannelMax(uint8_t(ComboBoxBand->currentIndex()), OlderModule());
    EditChannelA->setMaximum(max);
    EditChannelB->setMaximum(max);
}

// Only the band comes from the caller; the channels, power and repeats come from the project. The
// call returns after the dialog has closed.
void TFormRFProgrammer::ShowSetup(uint8_t rfBand, bool setDefault) {
    Notebook1->setCurrentIndex(pgRFProgrammer);
    setWindowTitle(FProject.RAKT.Active ? QStringLiteral("RAKT - RF Programmer Detected")
                                        : QStringLiteral("RF Programmer Detected"));
    resize(399, 317);
    ButtonDefault->setVisible(true);
    const TRFProgrammer& p = FProject.RFProgrammer;
    // The list has indexes 0 to 2, so a larger band number, say 5, selects the last entry instead
    // of an index outside the list.
    ComboBoxBand->setCurrentIndex(std::min<int>(rfBand, 2));
    const int max = RFChannelMax(p.Band, OlderModule());
    // The maxima go in before the values because setValue clamps to the current range: a lower
    // limit left from another band would cut the stored channel.
    EditChannelA->setMaximum(max);
    EditChannelB->setMaximum(max);
    EditChannelA->setValue(p.ChannelA);
    EditChannelB->setValue(p.ChannelB);
    CheckDualChannel->setChecked(p.DualChannel);
    EditChannelB->setEnabled(p.DualChannel);
    EditPower->setValue(p.Power);
    EditPacketRepeat->setValue(p.RepeatCount);
    const uint8_t version = FProject.RAKT.Active ? FProject.RAKT.RFProgrammer.Version : p.Version;
    const TSilentLPView v =
        SilentLPView(ModuleInfo.OS_B, version, FProject.RAKT.RFProgrammer.RM4x, p.SystemPacket, p.LPMode);
    // A forced silent mode goes into the project here, before the dialog runs, and does not wait
    // for OK.
    if (v.ForceSystemPacket)
        FProject.RFProgrammer.SystemPacket = true;
    CheckSystemPacket->setEnabled(v.SilentEnabled);
    CheckSystemPacket->setChecked(v.SilentChecked);
    {
        // Without the block, a change of this mark would run the toggled handler and overwrite the
        // dual-channel mark just loaded: going from on to off would tick Dual channel even where
        // the project has it off.
        const QSignalBlocker block(CheckLPMode);
        CheckLPMode->setEnabled(v.LPEnabled);
        CheckLPMode->setChecked(v.LPChecked);
    }
    // Comes last because the defaults depend on the band selected above and replace the project's
    // values just loaded. The band is then locked to the one passed in.
    if (setDefault) {
        ButtonDefaultClick();
        ComboBoxBand->setEnabled(false);
    }
    Run();
}

void TFormRFProgrammer::ShowInfoKROService(uint8_t rfBand) {
    Notebook1->setCurrentIndex(pgKROService);
    setWindowTitle(QStringLiteral("RAKT - KRO Service Mode Detected"));
    resize(399, 264);
    RFBandText->setText(RFBandToStr(rfBand, true));
    TKSM& k = FProject.RAKT.KSM;
    // Below version 19 the channel cannot be chosen: the project's value is set to 0 at once and
    // the field is greyed, so OK stores 0 as well.
    const bool channel = k.Version >= 19;
    if (!channel)
        k.Channel = 0;
    EditChannelDSM->setEnabled(channel);
    ElLabel17->setEnabled(channel);
    EditChannelDSM->setMaximum(RFChannelMax(rfBand, OlderModule()));
    EditPowerDSM->setValue(k.Power);
    EditChannelDSM->setValue(k.Channel);
    // Four entries, so a stored sensitivity above 3 is shown as index 3, and OK then stores 3.
    ComboBoxRFSensitivityDSM->setCurrentIndex(std::min<int>(k.Sensitivity, 3));
    Run();
}

// The page only displays the band, so there is nothing to reset and the Default button is hidden.
// OK still keeps the choice of the "not show it again" box.
void TFormRFProgrammer::ShowInfoRFScanner(uint8_t rfBand) {
    Notebook1->setCurrentIndex(pgRFScanner);
    setWindowTitle(QStringLiteral("RAKT - RF Scanner"));
    resize(399, 169);
    RFBandText2->setText(RFBandToStr(rfBand, true));
    ButtonDefault->setVisible(false);
    Run();
}

// Has to be called after the page is filled, because exec returns only once the dialog has ended.
void TFormRFProgrammer::Run() {
    // The box states the opposite of the setting: ConnectRFProg true shows it unticked.
    // Button1Click inverts it back.
    CheckBox1->setChecked(!SetupIDE.ConnectRFProg);
    WidenForTitle(this);
    if (!QApplication::activeWindow())
        QApplication::setActiveWindow(parentWidget() ? parentWidget()->window() : this);
    exec();
}

// Centres the dialog over its owner's window: with an owner at left 100 and 1000 wide, a 399 wide
// dialog lands at 100 + 601 / 2 = 400. A dialog wider than the owner gets a negative offset and
// overhangs on both sides.
void TFormRFProgrammer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect o = owner->geometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    if (SetupIDE.Sound.RFConnectBeep)
        PlayWav(wRFCONNECT, SetupIDE.Sound);
}

// Other keys must still reach QDialog, which turns Esc into reject() and Enter into a press of the
// default button.
void TFormRFProgrammer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier))
        return;
    QDialog::keyPressEvent(event);
}

// QDialog's own handler would turn a close request into reject(), which here stores the
// parameters. Ignoring the event leaves the dialog open and the project untouched.
void TFormRFProgrammer::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TFormRFProgrammer::reject() {
    // Esc stores the parameters as OK does.
    Button1Click();
}

void TFormRFProgrammer::Button1Click() {
    const int page = Notebook1->currentIndex();
    if (page == pgRFProgrammer) {
        TRFProgrammer& p = FProject.RFProgrammer;
        const uint8_t chosen = uint8_t(ComboBoxBand->currentIndex());
        // A band other than the hardware's stores nothing and keeps the dialog open, even after
        // Esc. With HWBand 0 and 1 chosen, the warning appears, the list returns to 0 with that
        // band's defaults and is locked, so the next OK passes this test.
        if (p.HWBand != chosen) {
            InfoShow(0, mtWarning, RFBandConflictText(p.HWBand, chosen), cbOK, 380, 0);
            // The band has to be set back first, since ButtonDefaultClick reads it from the list.
            ComboBoxBand->setCurrentIndex(p.HWBand);
            ButtonDefaultClick();
            ComboBoxBand->setEnabled(false);
            return;
        }
        p.Band = chosen;
        p.ChannelA = uint8_t(EditChannelA->value());
        p.ChannelB = uint8_t(EditChannelB->value());
        p.DualChannel = CheckDualChannel->isChecked();
        p.Power = uint8_t(EditPower->value());
        p.RepeatCount = uint8_t(EditPacketRepeat->value());
        p.SystemPacket = CheckSystemPacket->isChecked();
        p.LPMode = CheckLPMode->isChecked();
        FProject.Modifi();
    } else if (page == pgKROService) {
        TKSM& k = FProject.RAKT.KSM;
        k.Sensitivity = uint8_t(ComboBoxRFSensitivityDSM->currentIndex());
        k.Power = uint8_t(EditPowerDSM->value());
        k.Channel = uint8_t(EditChannelDSM->value());
        FProject.Modifi();
    }
    SetupIDE.ConnectRFProg = !CheckBox1->isChecked();
    // The callback runs after the fields are written and before the dialog closes, so it can read
    // the new values from the project. The scanner page has stored none and skips it.
    if (OnStored && page != pgRFScanner)
        OnStored(page == pgKROService);
    accept();
}

// Fills the controls only; the parameter fields in the project change when Button1Click runs. The
// project is nevertheless marked modified right away.
void TFormRFProgrammer::ButtonDefaultClick() {
    if (Notebook1->currentIndex() != pgRFProgrammer) {
        ComboBoxRFSensitivityDSM->setCurrentIndex(0);
        EditPowerDSM->setValue(7);
        EditChannelDSM->setValue(0);
    } else {
        const TRFProgDefaults d = RFProgDefaults(uint8_t(ComboBoxBand->currentIndex()));
        // Called here too because the band may not have changed, in which case its signal has not
        // set the limits. It must precede the channel values, which would otherwise be clamped to
        // an old limit.
        SetChannelMaxima();
        EditChannelA->setValue(d.ChannelA);
        EditChannelB->setValue(d.ChannelB);
        EditPower->setValue(d.Power);
        CheckDualChannel->setChecked(d.DualChannel);
        EditChannelB->setEnabled(true);
        EditPacketRepeat->setValue(d.RepeatCount);
        // The silent default follows the connected programmer's RM4x flag and not the band's table
        // of defaults.
        CheckSystemPacket->setChecked(FProject.RAKT.RFProgrammer.RM4x);
        CheckLPMode->setChecked(d.LPMode);
    }
    FProject.Modifi();
}
