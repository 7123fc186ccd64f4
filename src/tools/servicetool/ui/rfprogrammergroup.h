#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TRFProgrammerSettings;
struct TRFProgrammerView;

// One " RF Programmer Parameters " group: the project page's (names without suffix) or the tool
// panel's (names ending in "RAKT"). Both groups hand their editors' changes to the one settings
// object and show what it holds.
class TRFProgrammerGroup : public QGroupBox {
    Q_OBJECT
public:
    TRFProgrammerGroup(TRFProgrammerSettings& settings, const QString& suffix, QWidget* parent = nullptr);

    // Shows the settings without running the editors' handlers.
    void Render(const TRFProgrammerView& view);

    QComboBox* ComboBoxBand = nullptr;
    QSpinBox* EditChannelA = nullptr;
    QSpinBox* EditChannelB = nullptr;
    QLabel* LabelChannelB = nullptr;
    QCheckBox* CheckDualChannel = nullptr;
    QSpinBox* EditPower = nullptr;
    QSpinBox* EditPacketRepeat = nullptr;
    QCheckBox* CheckSystemPacket = nullptr;
    QCheckBox* CheckLPMode = nullptr;
    QPushButton* ButtonSetRFDefault = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TRFProgrammerSettings& FSettings;
    bool FRendering = false;
};
