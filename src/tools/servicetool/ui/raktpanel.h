#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

// The service tool's dock panel ("RAKT Service Tools"): the pager with the Control page, the
// service-mode page and the RF scanner page. The Control page holds the mode buttons, the tool's
// information and the buttons that create and remove the tool; the other pages are filled by their
// own parts (AddToControlPage, the pages' widgets).
class TRAKTPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRAKTPanel(QWidget* parent = nullptr);

    enum TPage { pgControl = 0, pgKSM = 1, pgRFScanner = 2 };

    QTabWidget* RAKTPager = nullptr;
    QWidget* RAKTPageControl = nullptr;
    QWidget* RAKTPageKSM = nullptr;
    QWidget* RAKTPageRFScanner = nullptr;
    QScrollArea* ElScrollBox3 = nullptr;
    QGroupBox* GroupBoxRAKTMode = nullptr;
    QRadioButton* RadioButtonRAKTmodeRFP = nullptr;
    QRadioButton* RadioButtonRAKTmodeKSM = nullptr;
    QRadioButton* RadioButtonRAKTmodeRFS = nullptr;
    QLabel* LabelRAKTBand = nullptr;
    QLabel* LabelRAKTVersion = nullptr;
    QLabel* LabelRAKTStatus = nullptr;
    QLabel* LabelRAKTSupportedOS = nullptr;
    QPushButton* ButtonRAKTinfo = nullptr;
    QGroupBox* GroupBoxRAKTDevice = nullptr;

    // The buttons of the device group run these actions.
    void SetDeviceActions(QAction* create, QAction* remove);
    // A group of another part on the Control page, above the tool's own groups.
    void AddToControlPage(QWidget* group);

    // The user chose another mode with its button (1 RF programmer, 2 service mode, 3 RF scanner).
    std::function<void(uint8_t mode)> OnModeClick;
    std::function<void()> OnCopyInfo;

    // The mode's button checked without running the click handler.
    void ShowMode(uint8_t mode);
    // The connected state: "connected" and the tool's band, version and supported OS, or
    // "disconnected" and empty labels.
    void ShowConnected(bool connected, const QString& band, const QString& version,
                       const QString& supportedOS);
    // Enables the panel's controls named in the rules (others stay as they are).
    void ApplyStates(const QHash<QString, bool>& enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* FControlLayout = nullptr;
    int FControlInsert = 0;
};
