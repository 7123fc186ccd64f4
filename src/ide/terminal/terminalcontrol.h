#pragma once

#include "device/devicetypes.h"
#include "ide/terminal/macroeditor.h"
#include "state/terminal.h"
#include "logs/terminalfields.h"

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class TMacroPanel;
class TProject;

// What the terminal needs of the device thread and of the rest of the main window. The default
// does nothing, so a terminal without a device only prepares its texts.
class TTerminalHost {
public:
    virtual ~TTerminalHost() = default;
    // The manual operation around a send: Manual set and a running check waited for; cleared again.
    virtual void BeginManual() {}
    virtual void EndManual() {}
    // Hands `sendText` and the command to the device thread and serves events until it took it.
    virtual void Issue(TCmd /*cmd*/, const QString& /*sendText*/) {}
    // A service-mode connection is open: protocol requests go through the service-mode send.
    virtual bool KSMActive() const { return false; }
    virtual void SendTerminalKSMRequest(const QString& /*sendText*/) {}
    // What limits the Terminal mode's data field (interface, COM device type and protocol).
    virtual TTermDataLimitInput LimitInput() const { return {}; }
    // Serial devices without the CDC protocol take CR and LF from the terminal.
    virtual bool ComWithoutCdcProtocol() const { return false; }
    virtual bool CloudConnected() const { return false; }
    // The network manager's requests stop being logged as system packets.
    virtual void ClearLogNetworkPackets() {}
    // Column layouts of the terminal log per mode.
    virtual void SaveTermColumns(int /*mode*/) {}
    virtual void LoadTermColumns(int /*mode*/) {}
    // Check Mode for the entered mode (on for Terminal and KRO Test unless the device manager is
    // open, off for SPI Test, with "<> SPI test" on the module panel of a connected device).
    virtual void ApplyCheckMode(int /*mode*/) {}
    // The log view's "Use Numbers" box follows the terminal's.
    virtual void TermUseNumbersChanged(bool /*on*/) {}
};

// A protocol request text of the terminal (NADR, PNUM, PCMD, the HWPID when the header has one,
// data; dotted hexadecimal) as the service-mode send takes it: always with an HWPID.
QString KSMRequestText(const QString& text, bool headerHasHWPID);

// Layout of the terminal panel for a mode.
struct TTermLayout {
    bool HeaderShown = false;     // the header labels, fields, spins and lock
    bool HWPIDShown = false;      // the HWPID label, field and spin
    bool AltButtonShown = false;  // the data field's "H"/"D" button
    bool UpperCase = false;       // the data field turns letters to upper case
    bool UseNumbersShown = true;  // "Use Numbers "
    bool CRLFShown = false;       // " CR ", " LF "
    bool SPIButtonsShown = false; // Add $00, Add CRCM, Get Data
    bool ReplyPanelShown = true;  // the auto-reply panel
    bool LogUseNumbersShown = true;
    bool KROMessageItemEnabled = false; // the log header menu's "KRO Message"
    int GroupHeight = 95;
    int DataLeft = 12;
};

// The header fields by tag: 0 NADR, 1 PNUM, 2 PCMD, 3 HWPID.
inline constexpr int TermHeaderFields = 4;

// Maximum length in characters of a header field in a base.
int TermHeaderMaxLength(int tag, bool hex);

// The terminal panel without its widgets: the mode switch and its layout, the data field and the
// request-header fields with their formats, limits and editing aids, every send, the send history,
// auto-repeat and the auto-reply settings. The pane binds its controls to these fields and calls
// the handlers; it repaints after each call. User-interface thread only.
class TTerminalControl {
public:
    TTerminalControl(TProject& project, TTerminalFields& fields, TMacroPanel& macros, TTerminalHost& host);

    TTermLayout Layout;
    int DataMaxLength = 0; // the data field's limit in characters
    bool DataHex = true;   // the data field's button shows "H"
    int DataSelStart = 0;  // caret or selection of the data field after a handler
    int DataSelLength = 0;
    std::array<int, TermHeaderFields> HeaderMaxLength{4, 2, 2, 4};
    bool HeaderSelectAll = false; // the last header handler selected its field's text
    bool FieldsEnabled = true;    // header fields, spins, data field and its button (off while repeating)
    bool AddEnabled = true;       // Add $00
    bool CRCMEnabled = true;      // Add CRCM
    bool GetDataEnabled = true;
    bool FTermBackspace = false;
    bool FTermDotTyped = false;
    bool MacroPanelCollapsed = false; // the macro panel of the current mode
    int PressedModeButton = 0;        // the mode button shown pressed
    // A send was refused for its data: the data field, its bad piece selected, takes the focus.
    bool FocusData = false;
    // A send or Get Data has begun and disabled its buttons; the pane shows that before the
    // command waits for the device thread (serving events, so a second click could come).
    std::function<void()> OnBusy;
    // Every mode switch starts with the panel scrolled to its top, whichever road asked for it: the
    // new mode's controls are laid out from there.
    std::function<void()> OnScrollToTop;

    // Auto-repeat.
    bool CheckTermRepeat = false;
    int SpinEditTermRepeat = 1;
    bool TimerEnabled = false;
    int TimerInterval = 100;
    int FTermRepeatInterval = 100;
    // The repeat unit ("x 10s" while a cloud device is connected) and the mode buttons the connection
    // leaves enabled (SPI Test is off over COM, UDP and the cloud, KRO Test for a COM device without
    // protocol): kept here, so that a pane made after the connection shows them too.
    QString LabelTerminalUnit = QStringLiteral("x 100ms");
    std::array<bool, 3> ModeButtonEnabled{true, true, true};
    // The send panel's service-mode form, set by the main window while the service tool is
    // attached: without a running service-mode session nothing may be sent (a request would reach
    // the tool's own module), and the node address and HWPID fields are not the request's.
    bool KSMSendAllowed = true;
    bool KSMNodeFields = true;
    // The device thread runs (false while the program shuts down).
    bool FDeviceThreadActive = true;

    TTerminalFields& Fields() { return FFields; }

    // Mode switch; values other than 1 to 3 only store the current state and refresh the panel.
    void SetTerminalMode(int mode);
    // The macro panel (of the current mode) and the auto-reply panel folded or unfolded by the user:
    // kept in the project, which is marked modified.
    void SetMacroPanelCollapsed(bool collapsed);
    void SetReplyPanelCollapsed(bool collapsed);
    // A mode button; the KRO Test button does nothing while the service tool is active.
    void AdvToolButtonTermClick(int tag);

    // Send with the checks and the history; Enter in the data or a header field with Send enabled.
    void ButtonTermSendClick();
    // Sends FSendText in the current mode without checks and history (macros, Resend).
    void SendTermData();
    // The network manager's "Send Packet from KRO Test Terminal": coordinator address field and
    // the target address of the request block.
    void ActionSendPacketExecute(const QString& mapNAdrText, int targetAddress);

    // Data field: a typed key (false: dropped; Enter sends), Backspace pressed, a change with the
    // caret after it, the "H"/"D" button, a history entry picked.
    bool ComboBoxTermSendKeyPress(QChar key);
    void ComboBoxTermSendBackspace() { FTermBackspace = true; }
    void ComboBoxTermSendChange(const QString& text, int caret);
    void ComboBoxTermSendAltButtonClick();
    void ComboBoxTermSendSelectHistory(int index);
    // A data-field piece refused elsewhere (the network batch): select it.
    void SelectDataPiece(int from, int length);

    // Header fields by tag.
    void EditTermButtonClick(int tag);
    bool EditTermKeyPress(int tag, QChar key);
    void EditTermChange(int tag);
    void EditTermExit(int tag);
    void StepTermField(int tag, bool up);
    void ImageLockNAdrClick();
    // A value chosen in a header field's popup, written in the field's base.
    void PopupValueItemClick(int tag, int value);
    // The value a header field holds, -1 when it holds no number.
    int HeaderValue(int tag);
    bool NAdrLocked() const;

    // SPI Test buttons and Clear TX Data.
    void ButtonTermAddClick();
    void ButtonTermCRCMClick();
    void ButtonTermGetDataClick();
    void TermClearClick();

    // Options.
    void CheckBoxNumbersClick(bool checked);
    void CheckBoxCRClick(bool checked);
    void CheckBoxLFClick(bool checked);

    // Auto-repeat.
    void StopTermRepeat();
    void SpinEditTermRepeatChange(int value);
    void CheckTermRepeatClick(bool checked);
    // One tick of the repeat timer; the pane restarts its timer with TimerInterval while TimerEnabled.
    void TimerTerminalRepeatTimer();

    // Auto-reply settings: received macro of pair k (2 to 4), macro to send of pair k (1 to 4), the
    // pair check boxes, and the group's and the macro group's check boxes.
    void ComboBoxTermRxMChange(int pair, int itemIndex);
    void ComboBoxTermTxMChange(int pair, int itemIndex);
    void CheckBoxMRxTxClick(int pair, bool checked);
    void CheckBoxTermReplyClick(bool checked);
    void CheckBoxTermMacroClick(bool checked);
    // Publishes the auto-reply rules for the device thread after they or the macros changed.
    void PublishAutoReply() const;

    // The byte limit of Terminal mode (MaxDataLen) and the character limit of the current text.
    int TerminalByteLimit() const;
    int TerminalCharLimit(const QString& text) const;

private:
    TTermHeaderField& Header(int tag);
    Tview& HeaderView(int tag);
    int Mode() const;
    bool DebugOn() const;
    void EnableAfterSend();
    bool ParseData(Tview view, QString& hexText);
    bool PrepareKROText(QString& text);
    // A protocol request: the device thread's command, or the service-mode send while a service-mode
    // connection is open.
    void SendKRO(const QString& text);
    void AddHistory();
    void SetDataView(bool hex, int mode);
    void UpdateSendEnabled();
    void ApplyLayout(int mode);
    void AppendByte(bool check);
    void SetRepeatControls(bool repeating);
    void WriteHeaderValue(int tag, int value);

    // Marks a device command of the terminal as running; false when one already runs (a send, a
    // macro's send or Get Data started again while the first one waits for the device thread).
    bool BeginBusy();

    TProject& FProject;
    TTerminalFields& FFields;
    TMacroPanel& FMacros;
    TTerminalHost& FHost;
    bool FBusy = false;
};
