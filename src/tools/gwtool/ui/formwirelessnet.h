#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class TGWSession;

// The access points a Wi-Fi gateway sees, its scan for more, and the choice of one for the tool's
// Wi-Fi page.
class TFormWirelessNet : public QDialog {
    Q_OBJECT
public:
    TFormWirelessNet(TGWSession& session, QWidget* parent, bool showHints = true);

    void FillList();
    // The settings' hint option: the signal column's hint shows the level only with it.
    bool ShowHints = true;
    void ButtonScanClick();
    void ButtonStopClick();
    void ButtonSelectClick();
    void TimerScanTimer();
    void TreeWifiDblClick();

    QPushButton *ButtonSelect = nullptr, *ButtonClose = nullptr, *ButtonScan = nullptr, *ButtonStop = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QTreeWidget* TreeWifi = nullptr;
    QProgressBar* ProgressScan = nullptr;
    QLabel* LabelCountNetwoks = nullptr;
    QTimer* TimerScan = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TGWSession& FSession;
};
