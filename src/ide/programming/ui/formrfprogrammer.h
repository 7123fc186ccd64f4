#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TProject;

// "RF Programmer Detected": shown when an RF programmer or a service tool connects, on the page of
// its mode; OK (also Esc and Enter) writes the parameters into the project.
class TFormRFProgrammer : public QDialog {
    Q_OBJECT
public:
    explicit TFormRFProgrammer(TProject& project, QWidget* parent = nullptr);

    // Fill the page and show the dialog modally.
    void ShowSetup(uint8_t rfBand, bool setDefault);
    void ShowInfoKROService(uint8_t rfBand);
    void ShowInfoRFScanner(uint8_t rfBand);

    // Run after the parameters were stored, so that the main window shows them: the RF
    // programmer's, or the service mode's (serviceMode).
    std::function<void(bool serviceMode)> OnStored;

    void Button1Click();
    void ButtonDefaultClick();

    QStackedWidget* Notebook1 = nullptr;
    QComboBox* ComboBoxBand = nullptr;
    QSpinBox* EditChannelA = nullptr;
    QSpinBox* EditChannelB = nullptr;
    QLabel* LabelChannelB = nullptr;
    QCheckBox* CheckDualChannel = nullptr;
    QSpinBox* EditPower = nullptr;
    QSpinBox* EditPacketRepeat = nullptr;
    QCheckBox* CheckSystemPacket = nullptr;
    QCheckBox* CheckLPMode = nullptr;
    QLabel* RFBandText = nullptr;
    QComboBox* ComboBoxRFSensitivityDSM = nullptr;
    QSpinBox* EditPowerDSM = nullptr;
    QSpinBox* EditChannelDSM = nullptr;
    QLabel* ElLabel17 = nullptr;
    QLabel* RFBandText2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* ButtonDefault = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QToolButton* ToolHelpButton = nullptr;

    // Esc stores the parameters as OK does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Only OK, Enter and Esc end the dialog: Alt+F4 and the window manager's close are ignored.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetChannelMaxima();
    bool OlderModule() const;
    void Run();

    TProject& FProject;
};

// The dialog while it is open; nullptr otherwise.
extern TFormRFProgrammer* FormRFProgrammer;
