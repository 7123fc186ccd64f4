#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The borderless wait window with a progress bar that long operations show while they run. The
// caller creates it, updates LabelInfo and ProgressBarInfo and frees it; meanwhile FormInfo
// refers to it.
class TFormInfo : public QWidget {
    Q_OBJECT
public:
    explicit TFormInfo(QWidget* parent = nullptr);
    ~TFormInfo() override;

    // Show without waiting, centred over the main window or the gateway tool window.
    void ShowFormMain();
    void ShowFormGWTool(QWidget* gatewayTool);

    QLabel* LabelInfo = nullptr;
    QProgressBar* ProgressBarInfo = nullptr;
    int FLeft = 0;
    int FTop = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowOver(QWidget* window);
};

extern TFormInfo* FormInfo;
