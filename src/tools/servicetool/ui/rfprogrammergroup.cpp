/*
 * Shows the RF programmer settings in a group of editors and passes the user's edits on to the
 * shared settings object. An edit runs from the widget's signal through a guard to the matching
 * handler of FSettings; values come back through Render. FRendering separates the two directions:
 * while Render writes to the editors, the guard drops the signals this causes. The group holds the
 * settings by reference, so they must outlive it.
 */
#include "tools/servicetool/ui/rfprogrammergroup.h"

#include "tools/servicetool/rfprogrammersettings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// The lower bound is 0 for each editor made here; the caller gives only the upper one.
QSpinBox* Spin(int max, const QString& name) {
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(0, max);
    return s;
}

} // namespace

TRFProgrammerGroup::TRFProgrammerGroup(TRFProgrammerSettings& settings, const QString& suffix,
                                       QWidget* parent)
    : QGroupBox(QStringLiteral(" RF Programmer Parameters "), parent), FSettings(settings) {
    setObjectName(QStringLiteral("BoxRFProgrammer") + suffix);
    // The suffix keeps the object names of two groups apart: "EditPower" in one is "EditPowerRAKT"
    // in the other.
    const auto name = [&suffix](const char* base) { return QString::fromLatin1(base) + suffix; };
    auto* form = new QFormLayout(this);
    ComboBoxBand = new QComboBox;
    ComboBoxBand->setObjectName(name("ComboBoxBand"));
    // The order is the band's number: index 0 is 868 MHz, 1 is 916 MHz, 2 is 433 MHz. Both
    // ComboBoxBandChange and Render use this index. Filling the box changes its index before the
    // signal is connected, so no handler runs.
    ComboBoxBand->addItems({QStringLiteral("868 MHz"), QStringLiteral("916 MHz"), QStringLiteral("433 MHz")});
    // The band is chosen from the list only: keys reach the box while its list is open.
    ComboBoxBand->installEventFilter(this);
    // 67 is only the starting limit; Render replaces it with the view's ChannelMax.
    EditChannelA = Spin(67, name("EditChannelA"));
    EditChannelB = Spin(67, name("EditChannelB"));
    LabelChannelB =
        new QLabel(suffix.isEmpty() ? QStringLiteral("RF channel B:") : QStringLiteral("RF channel &B:"));
    LabelChannelB->setObjectName(name("LabelChannelB"));
    // With a buddy, the label's mnemonic (the "&B" of the suffixed group) moves the focus to the
    // channel B editor.
    LabelChannelB->setBuddy(EditChannelB);
    CheckDualChannel = new QCheckBox(QStringLiteral(" &Enabled"));
    CheckDualChannel->setObjectName(name("CheckDualChannel"));
    EditPower = Spin(7, name("EditPower"));
    EditPacketRepeat = Spin(10, name("EditPacketRepeat"));
    CheckSystemPacket = new QCheckBox(QStringLiteral(" Silent mode"));
    CheckSystemPacket->setObjectName(name("CheckSystemPacket"));
    CheckSystemPacket->setToolTip(
        QStringLiteral("Activate when uploading only TR modules with OS 3.06D or higher. "));
    CheckLPMode = new QCheckBox(QStringLiteral(" LP mode"));
    CheckLPMode->setObjectName(name("CheckLPMode"));
    CheckLPMode->setToolTip(QStringLiteral(
        "Activate when uploaded TR modules use low power RFPGM mode (for OS 3.06D or higher)."));
    ButtonSetRFDefault =
        new QPushButton(suffix.isEmpty() ? QStringLiteral("Default") : QStringLiteral("&Default"));
    ButtonSetRFDefault->setObjectName(name("ButtonSetRFDefault"));
    form->addRow(QStringLiteral("RF band:"), ComboBoxBand);
    form->addRow(QStringLiteral("RF channel A:"), EditChannelA);
    form->addRow(QStringLiteral("Dual Channel"), CheckDualChannel);
    form->addRow(LabelChannelB, EditChannelB);
    form->addRow(QStringLiteral("TX power:"), EditPower);
    form->addRow(QStringLiteral("Packet repeats:"), EditPacketRepeat);
    form->addRow(CheckSystemPacket);
    form->addRow(CheckLPMode);
    form->addRow(ButtonSetRFDefault);

    // Wraps a handler so that it does nothing during Render. The generic parameter lets the same
    // wrapper serve int and bool signals.
    const auto guard = [this](auto fn) {
        return [this, fn](auto v) {
            if (!FRendering)
                fn(v);
        };
    };
    connect(ComboBoxBand, &QComboBox::currentIndexChanged, this,
            guard([this](int i) { FSettings.ComboBoxBandChange(i); }));
    connect(EditChannelA, &QSpinBox::valueChanged, this,
            guard([this](int v) { FSettings.EditChannelAChange(v); }));
    connect(EditChannelB, &QSpinBox::valueChanged, this,
            guard([this](int v) { FSettings.EditChannelBChange(v); }));
    connect(EditPower, &QSpinBox::valueChanged, this, guard([this](int v) { FSettings.EditPowerChange(v); }));
    connect(EditPacketRepeat, &QSpinBox::valueChanged, this,
            guard([this](int v) { FSettings.EditPacketRepeatChange(v); }));
    // The check boxes use clicked, which setChecked does not emit, so only the user's action
    // reaches the settings.
    connect(CheckDualChannel, &QCheckBox::clicked, this,
            guard([this](bool on) { FSettings.CheckDualChannelClick(on); }));
    connect(CheckLPMode, &QCheckBox::clicked, this,
            guard([this](bool on) { FSettings.CheckLPModeRAKTClick(on); }));
    connect(CheckSystemPacket, &QCheckBox::clicked, this,
            guard([this](bool on) { FSettings.CheckSystemPacketClick(on); }));
    connect(ButtonSetRFDefault, &QPushButton::clicked, this, [this] { FSettings.ButtonSetRFDefaultClick(); });
}

void TRFProgrammerGroup::Render(const TRFProgrammerView& v) {
    // setCurrentIndex, setMaximum and setValue below emit change signals; without the flag they
    // would be written back to the settings as if the user had made them.
    FRendering = true;
    setEnabled(v.GroupEnabled);
    ComboBoxBand->setEnabled(v.BandEnabled);
    // A band outside 0 to 2 leaves the box at its previous entry.
    if (v.Band >= 0 && v.Band <= 2)
        ComboBoxBand->setCurrentIndex(v.Band);
    for (QSpinBox* s : {EditChannelA, EditChannelB}) {
        // The maximum must come first because setValue clamps to the current range: with a limit
        // of 67, a channel of 80 would become 67 even if ChannelMax is 100. Lowering the limit can
        // itself change the value, which the flag also covers.
        s->setMaximum(v.ChannelMax);
        s->setValue(s == EditChannelA ? v.ChannelA : v.ChannelB);
    }
    CheckDualChannel->setChecked(v.DualChannel);
    CheckDualChannel->setEnabled(v.DualChannelEnabled);
    // The label follows the dual channel check box, while the editor has its own flag, so the two
    // can differ.
    LabelChannelB->setEnabled(v.DualChannelEnabled);
    EditChannelB->setEnabled(v.ChannelBEnabled);
    EditPower->setValue(v.Power);
    EditPacketRepeat->setValue(v.RepeatCount);
    CheckSystemPacket->setChecked(v.SystemPacket);
    CheckSystemPacket->setEnabled(v.SystemPacketEnabled);
    CheckLPMode->setChecked(v.LPMode);
    CheckLPMode->setEnabled(v.LPModeEnabled);
    FRendering = false;
}

bool TRFProgrammerGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComboBoxBand && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These keys open the list: F4, Space, and Alt with Down or Up.
        const bool opens = key == Qt::Key_F4 || key == Qt::Key_Space ||
                           ((key == Qt::Key_Down || key == Qt::Key_Up) &&
                            (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier));
        // Returning true swallows the key. A plain Down on the closed box would otherwise step to
        // the next band; once the list is open, keys pass through and select in it.
        if (!opens && !ComboBoxBand->view()->isVisible())
            return true;
    }
    return QGroupBox::eventFilter(watched, event);
}
