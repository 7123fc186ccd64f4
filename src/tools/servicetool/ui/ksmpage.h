#pragma once

#include "common/ui/unmadecommands.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

// The service-mode page of the service tool's panel: the session's RF parameters, the
// " Authorization " group with the module's MID and the credentials, the session's commands and
// the operations. The page only shows and edits; the session and its settings live elsewhere and
// reach it through the callbacks.
// Few sessions use the service mode, so the controls are made when the page is first shown (or
// Make); until then the page keeps what it is given (commands, panels, settings, entries' texts)
// and shows it when made.
class TKSMPage : public QWidget {
    Q_OBJECT
public:
    explicit TKSMPage(QWidget* parent = nullptr);

    void Make();
    bool Made() const { return ScrollBoxKSM; }
    // The controls the device rules switch by name, while the page is not made.
    TUnmadeCommands Unmade;

    QScrollArea* ScrollBoxKSM = nullptr;
    QGroupBox* GroupBoxKSMParams = nullptr;
    QComboBox* ComboBoxSensitivityKSM = nullptr;
    QSpinBox* EditPowerKSM = nullptr;
    QSpinBox* EditChannelKSM = nullptr;
    QPushButton* ButtonSetRFDefaultKSM = nullptr;
    QGroupBox* AuthorizationGroupBox = nullptr;
    QComboBox* EditMID = nullptr;
    QLabel* LabelUserSec = nullptr;
    QLineEdit* EditUserSec = nullptr;
    QPushButton* EditUserSecButton = nullptr;
    QLabel* LabelVID = nullptr;
    QLineEdit* EditVID = nullptr;
    QLabel* LabelPassword = nullptr;
    QLineEdit* EditPassword = nullptr;
    QComboBox* EditPasswordType = nullptr;
    QGroupBox* GroupBoxKSM = nullptr;

    // The session's commands as buttons (Connect, Disconnect, Scan MID).
    void SetSessionActions(QAction* connect, QAction* disconnect, QAction* scanner);
    // The operations of the "KSM" group as buttons, in order.
    void AddOperation(QAction* action, const QString& buttonText = QString());
    // A panel of another part below the page's groups, made with the page.
    void AddPanel(std::function<QWidget*()> make);

    // Shows the session's settings without running the change handlers; maxChannel limits the
    // channel box.
    void ShowSettings(uint8_t sensitivity, uint8_t power, uint8_t channel, int maxChannel);
    // The entries of the user security code and the vendor id, shown for the tool versions that use
    // them; the password entry and its format for the others.
    void ShowSecurityEntries(bool show);
    // The attached tool's service-mode version: the channel box works from version 19 on, the MID
    // entry from 18 on; older tools get them disabled with their labels.
    void ShowToolVersion(uint8_t ksmVersion);

    // The entries, made or not.
    QString PasswordText() const;
    QString UserSecText() const;
    void SetUserSecText(const QString& text);
    void SetVIDText(const QString& text);
    QString MIDText() const;
    void SetMIDText(const QString& text);
    // The MID entry's list and text.
    void SetMIDEntries(const QStringList& items, const QString& text);

    // The password entry as a format of its own: "HEX" (true) or "ASCII".
    bool PasswordIsHex() const;
    // The format switch of the password entry, as the user makes it: converts the entry's text,
    // asking first when characters that cannot be shown would be lost. False when the user kept the
    // old format.
    bool SetPasswordType(bool hex);
    // A project opened or closed: the password entry is emptied and set to "ASCII", and the session
    // takes the empty password.
    void ResetPassword();

    std::function<void(uint8_t)> OnSensitivityChanged;
    std::function<void(uint8_t)> OnPowerChanged;
    std::function<void(uint8_t)> OnChannelChanged;
    std::function<void()> OnSetRFDefault;
    std::function<void()> OnUserSecSet;
    // An entry was left (its text is already normalized): the session takes the value.
    std::function<void(uint16_t)> OnVIDChanged;
    std::function<void()> OnPasswordChanged;
    // Escape restores these values into the entries.
    std::function<uint16_t()> SessionUserSec;
    std::function<uint16_t()> SessionVID;
    // The MID entry was left: its owner normalizes and commits the text. Escape first shows the
    // session's MID again (SessionMIDText).
    std::function<void()> OnMIDLeft;
    std::function<QString()> SessionMIDText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void HexEntryLeft(QLineEdit* entry);
    void AddSessionRow();
    void AddOperationButton(QAction* action, const QString& buttonText);
    void ApplySettings();
    void ApplyPasswordFormat();
    // Kept for the making (and answered from while not made).
    QAction* FSessionActions[3] = {};
    QList<QPair<QAction*, QString>> FOperationList;
    std::vector<std::function<QWidget*()>> FPanelMakers;
    std::optional<std::tuple<uint8_t, uint8_t, uint8_t, int>> FSettings;
    bool FSecurityShown = false;
    std::optional<uint8_t> FToolVersion;
    QString FUserSec = QStringLiteral("7C3A");
    QString FVID = QStringLiteral("0000");
    QStringList FMIDItems{QStringLiteral("First available")};
    QString FMIDText = QStringLiteral("First available");
    QVBoxLayout* FLayout = nullptr;
    QVBoxLayout* FOperations = nullptr;
    int FInsert = 0;
    // A fresh page is as a project's opening leaves it: "ASCII".
    bool FPasswordHex = false;
};
