#pragma once

#include "common/messagebox.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// The program's one modal message box. InfoShow builds a fresh box for every call; installed as
// the message handler, every InfoShow of the headless code lands here.
class TFormMessage : public QDialog {
    Q_OBJECT
public:
    static int InfoShow(QWidget* Form, uint8_t InfoType, TMsgDlgType TitleMsg, const QString& Text,
                        TButtonType Button, int NWidth, uint8_t ImageIndex, const QString& Title);
    // Makes InfoShow the process's message handler.
    static void Install();

    // Called once the box is showing, from inside its modal loop (tests press buttons here).
    static inline std::function<void(TFormMessage*)> OnShown;
    // Text of the "Copy" button of cbCopyOK: the current USB device's description.
    static inline std::function<QString()> OnCopyDeviceInfo;
    // A window that covers the main window and must stay behind the box (the network manager's
    // progress dialog over its floating map); null when there is none.
    static inline std::function<QWidget*()> OnFrontOwner;

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label2 = nullptr;

    uint8_t MInfoType = 0;
    TWavType MBeep = wINFORMATION;
    bool MCloseESC = true;
    int MWidthText = 0;
    QString MButtonText;
    uint8_t MButtonFocus = 1;

    // The text Ctrl+C copies.
    QString CopyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    explicit TFormMessage(QWidget* owner);
    void ButtonPressed(int button);

    TButtonType FButton = cbOK;
    QString FText;
    int FPressed = 0;
};
