#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>

class TBalloonHint;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TGatewayLoginPort;

// The login to a USB gateway (user and password, then a PIN) and the password of a protected TR
// configuration file, as four pages of one dialog. The caller chooses a page, shows the dialog
// modally and reads the result.
class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(QWidget* parent = nullptr);
    ~TFormLogin() override;

    // Page 0; `port` serves the login and must outlive the dialog.
    void SetPagePassword(TGatewayLoginPort* port, const QString& modelName);
    void SetPagePIN(TGatewayLoginPort* port, int attempts);
    // Page 2: the archive to open; TargetStream receives its content.
    void SetPageCfgPassword(QWidget* configEditor, const QByteArray& archive);
    int ShowPageCfgPasswordAdd(QWidget* configEditor);
    int ShowFormMain();

    QStackedWidget* Notebook1 = nullptr;
    // Page 0
    QLabel* LabelLoginInfo = nullptr;
    QLabel* Image1 = nullptr;
    QLineEdit* EditUserName = nullptr;
    QLineEdit* EditPassword = nullptr;
    QPushButton* ButtonLogin = nullptr;
    QPushButton* ButtonCancel = nullptr;
    // Page 1
    QLabel* LabelPINInfo = nullptr;
    QLabel* Image2 = nullptr;
    QLineEdit* EditPIN = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancelPIN = nullptr;
    // Page 2
    QLabel* LabelPasswordCfg = nullptr;
    QLabel* Image3 = nullptr;
    QLineEdit* EditPasswordCfg2 = nullptr;
    QPushButton* ButtonOK2 = nullptr;
    QPushButton* ButtonCancel2 = nullptr;
    // Page 3
    QLabel* Image4 = nullptr;
    QLineEdit* EditPasswordCfg = nullptr;
    QLineEdit* ConfirmPasswordCfg = nullptr;
    QProgressBar* BarInfoPasswordStrength = nullptr;
    QLabel* LabelPasswordStrength = nullptr;
    QPushButton* ButtonOK1 = nullptr;
    QPushButton* ButtonCancel1 = nullptr;
    TBalloonHint* FHint = nullptr; // the warning balloon of page 3

    int FLeft = 0;
    int FTop = 0;
    bool FUserKnown = false;
    QByteArray TargetStream;
    // The gateway tool window, closed together with a cancelled login.
    static inline QPointer<QWidget> GatewayToolWindow;

    void ButtonLoginClick();
    void ButtonOKClick();
    void ButtonOK2Click();
    void ButtonOK1Click();
    void ShowWarningHint(QLineEdit* edit, const QString& text, int offset);

protected:
    void done(int result) override;
    // Closing by the title bar is a Cancel, as Escape and the Cancel buttons are.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowWarningPicture(QLabel* image);
    void UpdateButtons();
    void Place(QWidget* over);

    TGatewayLoginPort* FPort = nullptr;
    QByteArray FArchive;
    bool FHeld = false;
};

extern TFormLogin* FormLogin;
