#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// "Switch ORVA USB device to Custom Device mode": finds a USB device that runs in a CDC mode among
// the serial ports, shows what it is, and sends it back to the custom USB class.
class TCDCForm : public QDialog {
    Q_OBJECT
public:
    // ports: the serial ports of the computer with the extra names of the settings.
    TCDCForm(std::function<QStringList()> ports, bool showHints, QWidget* parent = nullptr);

    void ButtonScanClick();
    void ElComboBoxPortChange();
    void ButtonSwitchClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillPorts();
    void ShowIdentity(bool shown);

    std::function<QStringList()> FPorts;
    QComboBox* ElComboBoxPort = nullptr;
    QPushButton* ButtonScan = nullptr;
    QPushButton* ButtonSwitch = nullptr;
    QLabel* FCaptions[3] = {};
    QLabel* LabelType = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelID = nullptr;
    QLabel* LabelWait = nullptr;
    QProgressBar* ProgressBarWait = nullptr;
};
