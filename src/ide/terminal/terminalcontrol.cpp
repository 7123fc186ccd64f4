/*
 * Runs the terminal form's three modes, Terminal, SPI Test and KRO Test, by turning clicks, key
 * presses and timer ticks into changes of the project's terminal settings, of the shared field
 * record and of public state such as Layout. SetTerminalMode prepares a mode, and nearly
 * everything else branches on the mode it stored in the project. A send goes from the data field
 * through ParseData, and for KRO Test the header fields, into FSendText and then to the host;
 * SendTermData sends FSendText again without reading the fields. FBusy keeps sends and Get Data
 * from overlapping, and the repeat timer uses the same send path as the button. Handlers that
 * change auto-reply settings update the project first and publish the rules afterwards.
 */
#include "ide/terminal/terminalcontrol.h"

#include "common/messagesink.h"
#include "common/stopwatch.h"
#include "device/autoreply.h"
#include "ide/terminal/macropanel.h"
#include "logs/datatext.h"
#include "logs/outputlogs.h"
#include "logs/packetfields.h"
#include "project/macrosets.h"
#include "state/project.h"

#include <algorithm>

namespace {

// Indexed by header tag: NADR, PNUM, PCMD, HW profile. PCMD keeps six bits, so its largest value
// is 63.
constexpr int kHeaderMask[TermHeaderFields] = {0xFFFF, 0xFF, 0x3F, 0xFFFF};

bool IsHexLetter(QChar c) {
    const char16_t u = c.toUpper().unicode();
    return u >= u'A' && u <= u'F';
}

bool IsSmallComType(int type) {
    return type == 0 || type == 3 || type == 4 || type == 6 || type == 7;
}

// A mode without a repeat time of its own reads the Terminal one, so this gives a value for every
// mode, while RepeatField below gives null and its caller must test for that.
int RepeatValue(const TTerminal& t, int mode) {
    switch (mode) {
    case mSPItest:
        return t.SPITestTimeAutoRepeat;
    case mKROTest:
        return t.KROTestTimeAutoRepeat;
    default:
        return t.TerminalTimeAutoRepeat;
    }
}

int32_t* RepeatField(TTerminal& t, int mode) {
    switch (mode) {
    case mTerminal:
        return &t.TerminalTimeAutoRepeat;
    case mSPItest:
        return &t.SPITestTimeAutoRepeat;
    case mKROTest:
        return &t.KROTestTimeAutoRepeat;
    default:
        return nullptr;
    }
}

// The pointer leads into the project's own settings, so writing through it changes the project. It
// is null outside the three modes.
bool* CollapsedField(TTerminal& t, int mode) {
    switch (mode) {
    case mTerminal:
        return &t.TerminalColapsMacro;
    case mSPItest:
        return &t.SPIColapsMacro;
    case mKROTest:
        return &t.KROColapsMacro;
    default:
        return nullptr;
    }
}

} // namespace

// The digits of the largest value: FFFF or 65535 for the two word fields, FF or 255 for the two
// byte fields.
int TermHeaderMaxLength(int tag, bool hex) {
    const bool word = tag == 0 || tag == 3;
    return word ? (hex ? 4 : 5) : (hex ? 2 : 3);
}

TTerminalControl::TTerminalControl(TProject& project, TTerminalFields& fields, TMacroPanel& macros,
                                   TTerminalHost& host)
    : FProject(project), FFields(fields), FMacros(macros), FHost(host) {}

// The tag order here must match HeaderView, kHeaderMask and the tables of initial texts, which are
// all indexed by the same tag.
TTermHeaderField& TTerminalControl::Header(int tag) {
    switch (tag) {
    case 0:
        return FFields.EditTermNAdr;
    case 1:
        return FFields.EditTermPNum;
    case 2:
        return FFields.EditTermPCmd;
    default:
        return FFields.EditTermHWProfile;
    }
}

Tview& TTerminalControl::HeaderView(int tag) {
    TTerminal& t = FProject.Terminal;
    switch (tag) {
    case 0:
        return t.EditNAdrKRO;
    case 1:
        return t.EditPNumKRO;
    case 2:
        return t.EditPCmdKRO;
    default:
        return t.EditHWProfileKRO;
    }
}

int TTerminalControl::Mode() const {
    return FProject.Terminal.Mode;
}

bool TTerminalControl::DebugOn() const {
    return FProject.FDebug;
}

bool TTerminalControl::NAdrLocked() const {
    return FProject.Terminal.LockNAdr;
}

int TTerminalControl::TerminalByteLimit() const {
    TTermDataLimitInput in = FHost.LimitInput();
    in.ModuleType = FProject.FModuleType;
    // Numbers are switched off and the text is empty, so the result does not depend on what is
    // typed or on the project's numbers option.
    in.UseNumbers = false;
    return TerminalDataLimit(in, QString(), FProject.MaxDataLen);
}

int TTerminalControl::TerminalCharLimit(const QString& text) const {
    TTermDataLimitInput in = FHost.LimitInput();
    in.ModuleType = FProject.FModuleType;
    in.UseNumbers = FProject.Terminal.UseNumbers;
    // With numbers the limit depends on the text itself, so callers work it out again whenever the
    // Terminal text or the option changes. The current DataMaxLength goes in and the caller stores
    // the result back.
    int limit = TerminalDataLimit(in, text, DataMaxLength);
    // With numbers the small serial devices without protocol start from 47 characters.
    if (in.UseNumbers && in.Com && in.ComNoProtocol && IsSmallComType(in.ComDeviceType))
        limit = std::min(limit + 1, 188);
    return limit;
}

// ---- mode switch ----

void TTerminalControl::ApplyLayout(int mode) {
    // Starts from a fresh layout so nothing is left over from the previous mode. The mode is a
    // parameter because SetTerminalMode calls this before it stores the new mode in the project.
    TTermLayout l;
    const bool kro = mode == mKROTest;
    l.HeaderShown = kro;
    l.HWPIDShown = kro && FProject.Terminal.KROVersionID != 0;
    l.AltButtonShown = mode == mSPItest || kro;
    // ComboBoxTermSendChange reads this flag: hexadecimal letters become capitals in SPI and KRO
    // Test, while Terminal text keeps its case.
    l.UpperCase = l.AltButtonShown;
    l.UseNumbersShown = mode == mTerminal;
    l.CRLFShown = mode == mTerminal && FHost.ComWithoutCdcProtocol();
    l.SPIButtonsShown = mode == mSPItest;
    l.ReplyPanelShown = mode == mTerminal;
    l.LogUseNumbersShown = mode == mTerminal;
    l.KROMessageItemEnabled = kro;
    l.GroupHeight = kro ? 110 : 95;
    l.DataLeft = kro ? (l.HWPIDShown ? 290 : 213) : 12;
    Layout = l;
}

void TTerminalControl::SetDataView(bool hex, int mode) {
    DataHex = hex;
    // A byte takes three characters in hexadecimal ("FF.") and four in decimal ("255."), so both
    // bases hold the same number of bytes: 180/3 = 240/4 = 60 for KRO Test, and 210/3 = 280/4 = 70
    // otherwise.
    DataMaxLength = mode == mKROTest ? (hex ? 180 : 240) : (hex ? 210 : 280);
}

void TTerminalControl::SetMacroPanelCollapsed(bool collapsed) {
    MacroPanelCollapsed = collapsed;
    // Each mode remembers its own panel state; the project's current mode decides which field is
    // written.
    if (bool* field = CollapsedField(FProject.Terminal, FProject.Terminal.Mode))
        *field = collapsed;
    FMacros.TerminalPanelMacroResized(!collapsed);
}

void TTerminalControl::SetReplyPanelCollapsed(bool collapsed) {
    FProject.Terminal.TerminalColapsReply = collapsed;
    FProject.Modifi();
}

// The order matters: repeating stops and the old mode's panel state, columns and history are saved
// first, then the project's mode changes, then the new mode's settings are loaded. A mode out of
// range, or SPI Test while debugging, leaves the project's mode as it was.
void TTerminalControl::SetTerminalMode(int mode) {
    TTerminal& t = FProject.Terminal;
    const int old = t.Mode;
    if (OnScrollToTop)
        OnScrollToTop();
    FMacros.ShowMacroSets();
    StopTermRepeat();
    // MacroPanelCollapsed is one flag shared by the modes, so it is put away for the old mode
    // before the new mode's value replaces it further down.
    if (bool* collapsed = CollapsedField(t, old))
        *collapsed = MacroPanelCollapsed;
    if (mode < mTerminal || mode > mKROTest) {
        FMacros.SaveSendHistory(old);
        ApplyLayout(old);
        return;
    }
    if (mode == mSPItest && DebugOn()) {
        InfoShow(0, mtWarning, QStringLiteral("SPI Test cannot be used in debugging mode."), cbOK, 360, 0);
        PressedModeButton = mTerminal;
        return;
    }
    FHost.SaveTermColumns(old);
    FHost.LoadTermColumns(mode);
    FMacros.SaveSendHistory(old);
    // The old text cannot carry over: Terminal holds free text, while the test modes hold bytes
    // separated by dots.
    FFields.ComboBoxTermSend.Text.clear();
    DataSelStart = DataSelLength = 0;

    ApplyLayout(mode);
    // From here on Mode() gives the new mode, which UpdateSendEnabled and PublishAutoReply below
    // rely on.
    t.Mode = TTerminalMode(mode);
    if (bool* collapsed = CollapsedField(t, mode))
        MacroPanelCollapsed = *collapsed;

    if (mode == mTerminal) {
        FProject.MaxDataLen = uint8_t(TerminalByteLimit());
        DataMaxLength = TerminalCharLimit(QString());
        DataHex = true;
    } else if (mode == mSPItest) {
        SetDataView(t.EditDataSPI != vDEC, mode);
    } else {
        // NADR starts unlocked.
        t.LockNAdr = true;
        // The click handler toggles the lock, so setting it to true first makes it end as false
        // whatever it was before.
        ImageLockNAdrClick();
        static const char* const initial[TermHeaderFields][2] = {
            {"0000", "00000"}, {"00", "000"}, {"00", "000"}, {"FFFF", "65535"}};
        for (int tag = 0; tag < TermHeaderFields; ++tag) {
            TTermHeaderField& f = Header(tag);
            // The base comes from the view saved in the project and picks the matching column of
            // the table, so both columns must stand for the same value, as FFFF and 65535 do.
            f.Hex = HeaderView(tag) != vDEC;
            f.Text = QString::fromLatin1(initial[tag][f.Hex ? 0 : 1]);
            HeaderMaxLength[size_t(tag)] = TermHeaderMaxLength(tag, f.Hex);
        }
        SetDataView(t.EditDataKRO != vDEC, mode);
    }
    // The data field is empty at this point, so Send comes out disabled in Terminal and SPI Test,
    // while KRO Test may still enable it.
    UpdateSendEnabled();
    AddEnabled = CRCMEnabled = GetDataEnabled = true;

    PressedModeButton = mode;
    // A repeat time outside 1 to 36000 is corrected for display; the project's own field is not
    // written here.
    SpinEditTermRepeat = std::clamp(RepeatValue(t, mode), 1, 36000);
    FMacros.TabTagsFromPositions(mode);
    FMacros.LoadSendHistory(mode);
    FHost.ApplyCheckMode(mode);
    static const char* const logs[] = {"", "Terminal activated", "SPI Test activated", "KRO Test activated"};
    // The mode indexes the table directly, which the range check near the top makes possible.
    AddLog(QString::fromLatin1(logs[mode]));
    FMacros.ShowMacroSets();
    PublishAutoReply();
}

void TTerminalControl::AdvToolButtonTermClick(int tag) {
    // Returning before the button is shown pressed: a pressed KRO Test button whose mode did not
    // change would mislead, and the project has not changed either.
    if (tag == mKROTest && FProject.RAKT.Active)
        return;
    FProject.Modifi();
    PressedModeButton = tag;
    SetTerminalMode(tag);
}

// ---- sending ----

void TTerminalControl::UpdateSendEnabled() {
    // While repeating, sending by hand is off. The timer is not held back, because
    // ButtonTermSendClick does not look at SendEnabled.
    if (CheckTermRepeat) {
        FFields.SendEnabled = false;
        return;
    }
    const bool text = !FFields.ComboBoxTermSend.Text.isEmpty();
    // KRO Test needs no data text, since its header fields alone make a request.
    FFields.SendEnabled = KSMSendAllowed && !DebugOn() && (Mode() == mKROTest || text);
}

void TTerminalControl::EnableAfterSend() {
    if (FProject.RFProgrammer.Active)
        FProject.FViewInfoConnectRFProg = false;
    if (FProject.RAKT.Active)
        FProject.FViewInfoConnectRAKT = false;
    // Leaves the buttons disabled between two repeated sends; StopTermRepeat or unchecking the box
    // enables them again.
    if (CheckTermRepeat)
        return;
    // The text is not looked at here, so Send can come back with an empty field; SendTermData
    // therefore calls UpdateSendEnabled afterwards.
    FFields.SendEnabled = KSMSendAllowed && !DebugOn();
    AddEnabled = CRCMEnabled = GetDataEnabled = true;
}

void TTerminalControl::SelectDataPiece(int from, int length) {
    // Callers pass the result of indexOf, which is -1 when the piece is not found; that becomes a
    // selection from the start.
    DataSelStart = std::max(0, from);
    DataSelLength = std::max(0, length);
}

// Checks the data field in `view` and writes its canonical text back; hexText gets the bytes in
// hexadecimal. On a bad piece its message has been shown and the piece is selected.
bool TTerminalControl::ParseData(Tview view, QString& hexText) {
    // An empty field passes and gives an empty hexText, which lets a KRO request without data
    // through.
    QString s = FFields.ComboBoxTermSend.Text;
    uint8_t check = 0;
    if (!s.isEmpty() && !ParseDataText(s, view, check)) {
        // After a failure s holds the bad piece instead of the whole text, so it is looked up in
        // the untouched field. If "GG" comes back for "01.GG.02.", the selection starts at 3 and
        // is 2 long.
        const int at = int(FFields.ComboBoxTermSend.Text.indexOf(s));
        SelectDataPiece(at, int(s.size()));
        return false;
    }
    // The field gets its text back in the user's own base; only the copy handed to the caller is
    // turned into hexadecimal below.
    FFields.ComboBoxTermSend.Text = s;
    if (view == vDEC && !s.isEmpty())
        ConvertDecHex(0, s);
    hexText = s;
    return true;
}

bool TTerminalControl::PrepareKROText(QString& text) {
    QString data;
    // The data is checked before the header, so with both wrong the user first sees the message
    // about the data. The caller's text is set only when both are good.
    if (!ParseData(FProject.Terminal.EditDataKRO, data))
        return false;
    QString header;
    if (!GetKROHeaderText(0, header, FFields, FProject.Terminal)) {
        InfoShow(0, mtWarning, QStringLiteral("The request header is incomplete."), cbOK, 300, 0);
        return false;
    }
    text = header + data;
    return true;
}

bool TTerminalControl::BeginBusy() {
    if (FBusy)
        return false;
    // The flag is set before OnBusy runs, so a send started from inside that callback is turned
    // away.
    FBusy = true;
    if (OnBusy)
        OnBusy();
    return true;
}

void TTerminalControl::ButtonTermSendClick() {
    // Enter, the repeat timer and the button all arrive here, so this test, and not the button's
    // enabled state, is what stops a second send from starting during the first.
    if (FBusy || !KSMSendAllowed)
        return;
    FFields.SendEnabled = false;
    BeginBusy();
    FHost.BeginManual();
    bool issued = false;
    const int mode = Mode();
    if (mode == mTerminal) {
        FFields.FSendText = FFields.ComboBoxTermSend.Text;
        FHost.Issue(CmdSendDatTerm, FFields.FSendText);
        issued = true;
    } else if (mode == mSPItest) {
        QString hex;
        // When the data is refused, nothing is issued and FSendText keeps the previous request,
        // but the method still runs through EndManual and enables the buttons again.
        if (ParseData(FProject.Terminal.EditDataSPI, hex)) {
            FFields.FSendText = hex;
            FHost.Issue(CmdSendDatSPI, hex);
            issued = true;
        }
    } else if (mode == mKROTest) {
        FHost.ClearLogNetworkPackets();
        QString text;
        if (PrepareKROText(text)) {
            FFields.FSendText = text;
            SendKRO(text);
            issued = true;
        }
    }
    FHost.EndManual();
    FBusy = false;
    EnableAfterSend();
    // Runs after ParseData has rewritten the field, so SPI and KRO entries are stored in canonical
    // form. A refused send adds no entry and puts the focus back on the data.
    if (issued)
        AddHistory();
    else if (mode == mSPItest || mode == mKROTest)
        FocusData = true;
}

QString KSMRequestText(const QString& text, bool headerHasHWPID) {
    // The service-mode send reads PNUM and PCMD at characters 7 and 10 and the data from character
    // 19 on, after an HWPID: a header without one gets the "any" HWPID, so no data byte is taken
    // for it.
    if (headerHasHWPID || text.size() < 12)
        return text;
    // For example "01.00.02.03.AA." becomes "01.00.02.03.FF.FF.AA.": the first 12 characters are
    // the header, six more are put in, and the data "AA." starts at character 19.
    return text.left(12) + QStringLiteral("FF.FF.") + text.mid(12);
}

void TTerminalControl::SendKRO(const QString& text) {
    // The KROVersionID test is the one ApplyLayout uses to show the HWPID field, so it tells
    // whether the header text contains an HWPID. The normal path sends the text unchanged.
    if (FHost.KSMActive())
        FHost.SendTerminalKSMRequest(KSMRequestText(text, FProject.Terminal.KROVersionID != 0));
    else
        FHost.Issue(CmdSendDatKRO, text);
}

void TTerminalControl::SendTermData() {
    if (FBusy || !KSMSendAllowed)
        return;
    FFields.SendEnabled = false;
    BeginBusy();
    FHost.BeginManual();
    // The caller must have put FSendText into the form the mode sends: hexadecimal bytes for SPI
    // Test, header and data for KRO Test. Nothing is parsed here, and no history entry is added.
    const QString& text = FFields.FSendText;
    switch (Mode()) {
    case mTerminal:
        FHost.Issue(CmdSendDatTerm, text);
        break;
    case mSPItest:
        FHost.Issue(CmdSendDatSPI, text);
        break;
    case mKROTest:
        // A macro's or a Resend's request is the user's, never a network operation's packet.
        FHost.ClearLogNetworkPackets();
        SendKRO(text);
        break;
    default:
        break;
    }
    FHost.EndManual();
    FBusy = false;
    EnableAfterSend();
    if (!CheckTermRepeat)
        UpdateSendEnabled();
}

void TTerminalControl::AddHistory() {
    QString entry = FFields.ComboBoxTermSend.Text;
    if (Mode() == mKROTest) {
        QString header;
        // Form 2 is also what ComboBoxTermSendSelectHistory passes when it reads an entry back, so
        // the two must stay the same.
        GetKROHeaderText(2, header, FFields, FProject.Terminal);
        entry = header + QStringLiteral("    ") + entry;
    }
    QStringList& items = FFields.ComboBoxTermSend.Items;
    const qsizetype at = items.indexOf(entry);
    if (at >= 0) {
        // A repeated request moves to the top instead of being stored twice; this does not mark
        // the project as modified.
        items.move(at, 0);
        return;
    }
    items.prepend(entry);
    // The newest entry is first, so the eleventh pushes out the oldest.
    while (items.size() > 10)
        items.removeLast();
    FProject.Modifi();
}

void TTerminalControl::ActionSendPacketExecute(const QString& mapNAdrText, int targetAddress) {
    TTerminal& t = FProject.Terminal;
    // The command sends the KRO Test terminal's request: in another mode the data field holds a
    // text or SPI frame, which it would rewrite and send as that mode's packet.
    if (t.Mode != mKROTest)
        return;
    // With the map address "0" the request is addressed to the target itself; any other text is
    // read as the header address, and text that is not a number gives 0.
    int nadr = targetAddress;
    if (mapNAdrText.trimmed() != QLatin1String("0")) {
        nadr = mapNAdrText.trimmed().toInt();
        if (targetAddress > 0) {
            // The request goes to the coordinator, which forwards it to the target: the data then
            // starts with the target's address.
            QStringList pieces = FFields.ComboBoxTermSend.Text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            // Makes sure there are two pieces to overwrite. With target 5, "AA.BB.CC." becomes
            // "05.00.CC.", and an empty field becomes "05.00.".
            while (pieces.size() < 2)
                pieces << QString();
            const bool hex = t.EditDataKRO != vDEC;
            const auto piece = [hex](int v) {
                return hex ? QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper()
                           : QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0'));
            };
            pieces[0] = piece(targetAddress & 0xFF);
            pieces[1] = piece(0);
            FFields.ComboBoxTermSend.Text = pieces.join(QLatin1Char('.')) + QLatin1Char('.');
        }
    }
    // The address has to be in the header field before the click, because the send builds its
    // header from the fields.
    WriteHeaderValue(0, nadr & 0xFFFF);
    ButtonTermSendClick();
}

// ---- data field ----

bool TTerminalControl::ComboBoxTermSendKeyPress(QChar key) {
    // True lets the key into the field and false swallows it. Enter is swallowed even when Send is
    // disabled.
    if (key == QLatin1Char('\r') || key == QLatin1Char('\n')) {
        if (FFields.SendEnabled)
            ButtonTermSendClick();
        return false;
    }
    if (key == QLatin1Char('\b')) {
        // Remembered until the change handler runs, which then leaves the text as it is instead of
        // reformatting what is being deleted.
        FTermBackspace = true;
        return true;
    }
    if (Mode() != mSPItest && Mode() != mKROTest)
        return true;
    if (key == QLatin1Char('.')) {
        FTermDotTyped = true;
        return true;
    }
    return key.isDigit() || (DataHex && IsHexLetter(key));
}

void TTerminalControl::ComboBoxTermSendChange(const QString& typed, int caret) {
    const int mode = Mode();
    QString text = Layout.UpperCase ? typed.toUpper() : typed;
    if (mode == mSPItest || mode == mKROTest) {
        if (!FTermBackspace && text.size() >= 2) {
            const TEditedText r = FormatTypedDataText(text, caret, DataHex);
            // A last piece is zero-filled only after a typed "." or when it is the whole text.
            const bool padded = r.Text.size() > text.size() && text.endsWith(QLatin1Char('.'));
            const bool whole = text.count(QLatin1Char('.')) == 1;
            if (!padded || FTermDotTyped || whole) {
                text = r.Text;
                caret = r.Caret;
            }
        }
        AddEnabled = CRCMEnabled = text.size() < (DataHex ? 211 : 281);
    } else {
        DataMaxLength = TerminalCharLimit(text);
    }
    FFields.ComboBoxTermSend.Text = text;
    DataSelStart = std::clamp(caret, 0, int(text.size()));
    DataSelLength = 0;
    // Both flags describe one key press, so they are cleared here; otherwise a later paste would
    // be handled as if that key had been typed.
    FTermBackspace = FTermDotTyped = false;
    UpdateSendEnabled();
}

void TTerminalControl::ComboBoxTermSendAltButtonClick() {
    const int mode = Mode();
    if (mode != mSPItest && mode != mKROTest)
        return;
    QString s = FFields.ComboBoxTermSend.Text;
    // The first argument gives the direction: 1 from hexadecimal to decimal, 0 the other way. On
    // failure s is the bad piece, and both the text and the base stay as they were.
    if (!ConvertDecHex(DataHex ? 1 : 0, s)) {
        SelectDataPiece(int(FFields.ComboBoxTermSend.Text.indexOf(s)), int(s.size()));
        return;
    }
    FFields.ComboBoxTermSend.Text = s;
    // The new base is stored in the project as well as in DataHex, because ParseData is given the
    // project's view when sending.
    const bool hex = !DataHex;
    (mode == mKROTest ? FProject.Terminal.EditDataKRO : FProject.Terminal.EditDataSPI) = hex ? vHEX : vDEC;
    SetDataView(hex, mode);
    DataSelStart = int(s.size());
    DataSelLength = 0;
}

void TTerminalControl::ComboBoxTermSendSelectHistory(int index) {
    const QStringList& items = FFields.ComboBoxTermSend.Items;
    if (index < 0 || index >= items.size())
        return;
    QString entry = items[index];
    const int mode = Mode();
    if (mode == mSPItest) {
        // The history keeps each entry in the base it was sent in.
        const qsizetype dot = entry.indexOf(QLatin1Char('.')) + 1;
        if (DataHex && dot >= 4)
            ConvertDecHex(0, entry);
        else if (!DataHex && dot == 3)
            ConvertDecHex(1, entry);
        FFields.ComboBoxTermSend.Text = entry;
    } else if (mode == mKROTest) {
        SetKROHeaderText(entry, 2, false, FFields, FProject.Terminal);
    } else {
        FFields.ComboBoxTermSend.Text = entry;
    }
    DataSelStart = int(FFields.ComboBoxTermSend.Text.size());
    DataSelLength = 0;
    // The text was set without going through the change handler, so the limit has to be worked out
    // here.
    if (mode == mTerminal)
        DataMaxLength = TerminalCharLimit(FFields.ComboBoxTermSend.Text);
    UpdateSendEnabled();
}

// ---- header fields ----

void TTerminalControl::WriteHeaderValue(int tag, int value) {
    TTermHeaderField& f = Header(tag);
    const bool word = tag == 0 || tag == 3;
    // The width only pads and does not cut, so callers mask the value first. A PCMD of 10 is
    // written "0A" or "010".
    f.Text = f.Hex ? QStringLiteral("%1").arg(value, word ? 4 : 2, 16, QLatin1Char('0')).toUpper()
                   : QStringLiteral("%1").arg(value, word ? 5 : 3, 10, QLatin1Char('0'));
}

void TTerminalControl::EditTermButtonClick(int tag) {
    TTermHeaderField& f = Header(tag);
    if (f.Text.isEmpty())
        f.Text = QStringLiteral("0");
    const bool word = tag == 0 || tag == 3;
    try {
        // Converts from the current base, so this comes before Hex is flipped. Text that cannot be
        // converted leaves the base and the saved view alone.
        f.Text = ConvertValueText(f.Text, f.Hex, word ? 4 : 2);
    } catch (const TConvertError&) {
        return;
    }
    f.Hex = !f.Hex;
    HeaderView(tag) = f.Hex ? vHEX : vDEC;
    HeaderMaxLength[size_t(tag)] = TermHeaderMaxLength(tag, f.Hex);
    HeaderSelectAll = true;
}

bool TTerminalControl::EditTermKeyPress(int tag, QChar key) {
    if (key == QLatin1Char('\r') || key == QLatin1Char('\n')) {
        if (FFields.SendEnabled)
            ButtonTermSendClick();
        return false;
    }
    return key == QLatin1Char('\b') || key.isDigit() || (Header(tag).Hex && IsHexLetter(key));
}

void TTerminalControl::StepTermField(int tag, bool up) {
    TTermHeaderField& f = Header(tag);
    if (f.Text.isEmpty())
        f.Text = QStringLiteral("0");
    bool ok = false;
    const int value = f.Text.toInt(&ok, f.Hex ? 16 : 10);
    const int mask = kHeaderMask[tag];
    // The mask makes the value wrap: PCMD 63 + 1 is 64, which becomes 0, and 0 - 1 becomes 63.
    // Unreadable text counts as 0.
    WriteHeaderValue(tag, ((ok ? value : 0) + (up ? 1 : -1)) & mask);
    HeaderSelectAll = true;
}

void TTerminalControl::EditTermChange(int tag) {
    TTermHeaderField& f = Header(tag);
    bool ok = false;
    const int value = f.Text.toInt(&ok, f.Hex ? 16 : 10);
    HeaderSelectAll = false;
    // An empty field ends up here and stays empty, so the user can delete everything and type
    // anew; EditTermExit fills in the zero later.
    if (!ok)
        return;
    QString clamped;
    if (f.Hex) {
        // The other fields need no test in hexadecimal, as two or four digits cannot go past their
        // range. In PCMD "7F" becomes "3F".
        if (tag == 2 && value >= 0x40)
            clamped = QStringLiteral("3F");
    } else if ((tag == 0 || tag == 3) && value > 65535) {
        clamped = QStringLiteral("65535");
    } else if (tag == 2 && value >= 64) {
        clamped = QStringLiteral("63");
    } else if (tag == 1 && value >= 256) {
        clamped = QStringLiteral("255");
    }
    if (!clamped.isEmpty()) {
        f.Text = clamped;
        HeaderSelectAll = true;
    }
}

void TTerminalControl::EditTermExit(int tag) {
    TTermHeaderField& f = Header(tag);
    if (f.Text.isEmpty())
        f.Text = QStringLiteral("0");
    bool ok = false;
    const int value = f.Text.toInt(&ok, f.Hex ? 16 : 10);
    if (ok)
        WriteHeaderValue(tag, value & kHeaderMask[tag]);
}

void TTerminalControl::PopupValueItemClick(int tag, int value) {
    // The tag indexes kHeaderMask below, so it must be checked first.
    if (tag < 0 || tag >= TermHeaderFields)
        return;
    WriteHeaderValue(tag, value & kHeaderMask[tag]);
    HeaderSelectAll = true;
}

int TTerminalControl::HeaderValue(int tag) {
    const TTermHeaderField& f = Header(tag);
    bool ok = false;
    const int value = f.Text.toInt(&ok, f.Hex ? 16 : 10);
    // -1 marks an empty or unreadable field, which keeps it apart from a real 0.
    return ok ? value : -1;
}

void TTerminalControl::ImageLockNAdrClick() {
    FProject.Terminal.LockNAdr = !FProject.Terminal.LockNAdr;
}

// ---- SPI Test buttons ----

void TTerminalControl::AppendByte(bool check) {
    QString text = FFields.ComboBoxTermSend.Text;
    // Lets the 70th byte in and no more: 69 bytes take 207 characters in hexadecimal or 276 in
    // decimal, both below the limit, and one more byte gives 210 or 280.
    const int limit = DataHex ? 208 : 278;
    if (text.size() >= limit) {
        AddEnabled = CRCMEnabled = false;
        return;
    }
    // ParseDataText carries the check value on from this seed over the bytes already in the field.
    // With an empty field the seed itself is appended.
    uint8_t crc = check ? DataTextCheckSeed : 0;
    if (!text.isEmpty()) {
        // Parsing works on a copy, because on failure the copy becomes the bad piece and has to be
        // found in the original text.
        QString s = text;
        if (!ParseDataText(s, DataHex ? vHEX : vDEC, crc)) {
            SelectDataPiece(int(text.indexOf(s)), int(s.size()));
            return;
        }
        text = s;
    }
    const int value = check ? crc : 0;
    text += DataHex ? QStringLiteral("%1.").arg(value, 2, 16, QLatin1Char('0')).toUpper()
                    : QStringLiteral("%1.").arg(value, 3, 10, QLatin1Char('0'));
    FFields.ComboBoxTermSend.Text = text;
    FFields.SendEnabled = KSMSendAllowed && !DebugOn() && !CheckTermRepeat;
    AddEnabled = CRCMEnabled = text.size() < limit;
    DataSelStart = int(text.size());
    DataSelLength = 0;
}

void TTerminalControl::ButtonTermAddClick() {
    AppendByte(false);
}

void TTerminalControl::ButtonTermCRCMClick() {
    AppendByte(true);
}

void TTerminalControl::ButtonTermGetDataClick() {
    // Shares FBusy with the send methods, so data is not fetched in the middle of a send.
    if (FBusy)
        return;
    GetDataEnabled = false;
    BeginBusy();
    FHost.BeginManual();
    FHost.Issue(CmdGetData, FFields.FSendText);
    FHost.EndManual();
    FBusy = false;
    GetDataEnabled = !CheckTermRepeat;
}

void TTerminalControl::TermClearClick() {
    StopTermRepeat();
    FFields.ComboBoxTermSend.Text.clear();
    static const char* const cleared[TermHeaderFields][2] = {
        {"0000", "00000"}, {"00", "000"}, {"00", "000"}, {"FFFF", "65535"}};
    for (int tag = 0; tag < TermHeaderFields; ++tag) {
        TTermHeaderField& f = Header(tag);
        f.Text = QString::fromLatin1(cleared[tag][f.Hex ? 0 : 1]);
    }
    // KRO Test can still send its header without data, so its button is left as it is.
    if (Mode() != mKROTest)
        FFields.SendEnabled = false;
    AddEnabled = CRCMEnabled = true;
    DataSelStart = DataSelLength = 0;
}

// ---- options ----

void TTerminalControl::CheckBoxNumbersClick(bool checked) {
    FProject.Terminal.UseNumbers = checked;
    FProject.ViewDataTerm.UseNumbers = checked;
    FHost.TermUseNumbersChanged(checked);
    FProject.Modifi();
    // The option changes how long the text may be, so the same text goes through the change
    // handler again to renew DataMaxLength.
    ComboBoxTermSendChange(FFields.ComboBoxTermSend.Text, DataSelStart);
    PublishAutoReply();
}

void TTerminalControl::CheckBoxCRClick(bool checked) {
    FProject.Terminal.CR = checked;
    FProject.Modifi();
}

void TTerminalControl::CheckBoxLFClick(bool checked) {
    FProject.Terminal.LF = checked;
    FProject.Modifi();
}

// ---- auto-repeat ----

void TTerminalControl::SetRepeatControls(bool repeating) {
    FieldsEnabled = !repeating;
    FFields.ComboBoxTermSend.Enabled = !repeating;
    AddEnabled = CRCMEnabled = GetDataEnabled = !repeating;
    // Reads CheckTermRepeat, so callers must set that flag before they call this method.
    UpdateSendEnabled();
}

void TTerminalControl::StopTermRepeat() {
    FFields.ComboBoxTermSend.Enabled = true;
    TimerEnabled = false;
    // Mode changes and Clear call this without knowing whether a repeat is running; the controls
    // are given back only if one was.
    if (CheckTermRepeat) {
        CheckTermRepeat = false;
        SetRepeatControls(false);
    }
    FProject.Terminal.AutoRepeat = false;
}

void TTerminalControl::SpinEditTermRepeatChange(int value) {
    SpinEditTermRepeat = std::clamp(value, 1, 36000);
    if (int32_t* field = RepeatField(FProject.Terminal, Mode()))
        *field = SpinEditTermRepeat;
    // The value counts tenths of a second and the interval is in milliseconds: 10 gives 1000, or
    // 100000 through the cloud. The largest, 36000 * 100 * 100 = 360000000, still fits in 32 bits.
    FTermRepeatInterval = SpinEditTermRepeat * 100 * (FHost.CloudConnected() ? 100 : 1);
    TimerInterval = FTermRepeatInterval;
    FProject.Modifi();
}

void TTerminalControl::CheckTermRepeatClick(bool checked) {
    // Refusing clears the box's flag and the project's flag together, so neither shows a repeat
    // that is not running.
    if (checked && !KSMSendAllowed) {
        CheckTermRepeat = false;
        FProject.Terminal.AutoRepeat = false;
        return;
    }
    if (checked && FFields.ComboBoxTermSend.Text.isEmpty() && Mode() != mKROTest) {
        InfoShow(0, mtWarning, QStringLiteral("Data to send not defined."), cbOK, 300, 0);
        CheckTermRepeat = false;
        FProject.Terminal.AutoRepeat = false;
        return;
    }
    CheckTermRepeat = checked;
    FProject.Terminal.AutoRepeat = checked;
    // Comes after the flag is set, so Send is disabled when repeating starts and worked out anew
    // when it ends. The timer is started last, with its interval ready.
    SetRepeatControls(checked);
    const int value = std::clamp(RepeatValue(FProject.Terminal, Mode()), 1, 36000);
    FTermRepeatInterval = value * 100 * (FHost.CloudConnected() ? 100 : 1);
    TimerInterval = FTermRepeatInterval;
    TimerEnabled = checked;
}

void TTerminalControl::TimerTerminalRepeatTimer() {
    // Off while the send runs, so a slow send is not met by another tick.
    TimerEnabled = false;
    if (!FDeviceThreadActive)
        return;
    TStopWatch watch;
    watch.Start();
    ButtonTermSendClick();
    watch.Stop();
    // The period runs from the start of one send to the start of the next.
    const int64_t elapsed = watch.ElapsedMs();
    // With a period of 1000 ms, a send that took 300 ms leaves 700; one that took 1200 is followed
    // by the next after 1 ms.
    TimerInterval = elapsed < FTermRepeatInterval ? int(FTermRepeatInterval - elapsed) : 1;
    // Read after the send, so a repeat stopped in the meantime is not started again.
    TimerEnabled = CheckTermRepeat;
}

// ---- auto-reply settings ----

namespace {

// The data of entry `choice` of the index of defined Terminal macros.
QString DefinedMacroText(const TProject& p, int choice) {
    const auto& refs = p.Macros.ReciveTransmitMacro;
    // Choice 0 means no macro, so real entries start at 1. The stored set and macro numbers also
    // count from 1 and are checked before they are used as indexes.
    if (choice <= 0 || choice >= int(refs.size()))
        return QString();
    const int set = refs[size_t(choice)].Set, macro = refs[size_t(choice)].Macro;
    if (set < 1 || set > int(p.Macros.SetTermMacro.size()) || macro < 1 || macro > 12)
        return QString();
    return p.Macros.SetTermMacro[size_t(set - 1)].Macro[size_t(macro - 1)].Value;
}

} // namespace

void TTerminalControl::ComboBoxTermRxMChange(int pair, int itemIndex) {
    // Pair 1 answers any data and has no receive macro to choose.
    if (pair < 2 || pair > 4)
        return;
    TReciveTransmitMacro& rules = FProject.Terminal.RxTxMacro;
    const size_t k = size_t(pair - 1);
    rules.ReciveMacro[k] = uint8_t(std::max(0, itemIndex));
    // The receive lists start at pair 2, so they are one index behind the rules: pair 2 uses
    // ReciveMacro[1] and ComboBoxTermRxM[0].
    TReplyMacroList& combo = FMacros.ComboBoxTermRxM[k - 1];
    combo.ItemIndex = itemIndex;
    combo.Hint = itemIndex == 0 ? QStringLiteral("No data") : DefinedMacroText(FProject, itemIndex);
    // Compares the three chosen entries with each other and skips unset ones. A duplicate brings a
    // message but is kept.
    bool same = false;
    for (size_t a = 1; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b)
            same = same || (rules.ReciveMacro[a] != 0 && rules.ReciveMacro[a] == rules.ReciveMacro[b]);
    if (same)
        InfoShow(0, mtInformation,
                 QStringLiteral("Two macros are defined with the same data.\rThe first one will be used."),
                 cbOK, 360, 1);
    // A pair without a receive macro has nothing to match, so it is switched off in the project
    // and in the panel.
    if (itemIndex == 0) {
        rules.Used[k] = false;
        FMacros.CheckBoxMRxTx[k] = false;
    }
    FProject.Modifi();
    PublishAutoReply();
}

void TTerminalControl::ComboBoxTermTxMChange(int pair, int itemIndex) {
    if (pair < 1 || pair > 4)
        return;
    const size_t k = size_t(pair - 1);
    FProject.Terminal.RxTxMacro.TransmitMacro[k] = uint8_t(std::max(0, itemIndex));
    // There is a transmit list for each of the four pairs, so the index is not shifted as it is
    // for the receive lists.
    TReplyMacroList& combo = FMacros.ComboBoxTermTxM[k];
    combo.ItemIndex = itemIndex;
    combo.Hint = itemIndex == 0 ? QString() : DefinedMacroText(FProject, itemIndex);
    FProject.Modifi();
    PublishAutoReply();
}

void TTerminalControl::CheckBoxMRxTxClick(int pair, bool checked) {
    if (pair < 1 || pair > 4)
        return;
    std::array<bool, 4>& used = FProject.Terminal.RxTxMacro.Used;
    const size_t k = size_t(pair - 1);
    used[k] = checked;
    if (checked && k == 0) {
        // "Any data" excludes the other pairs.
        used[1] = used[2] = used[3] = false;
    } else if (checked) {
        used[0] = false;
    }
    // One click can clear other pairs too, so all four boxes are copied back from the project.
    FMacros.CheckBoxMRxTx = used;
    FProject.Modifi();
    PublishAutoReply();
}

void TTerminalControl::CheckBoxTermReplyClick(bool checked) {
    FProject.Terminal.AutoReply = checked;
    FProject.Modifi();
    PublishAutoReply();
}

void TTerminalControl::CheckBoxTermMacroClick(bool checked) {
    FProject.Terminal.MacroDirectly = checked;
    FProject.Modifi();
}

void TTerminalControl::PublishAutoReply() const {
    // The rules are built from the project as it is now, so a handler must store its change before
    // it calls this.
    PublishAutoReplyRules(AutoReplyRulesOf(FProject));
}
