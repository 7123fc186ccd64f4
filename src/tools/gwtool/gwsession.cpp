/*
 * Runs a configuration session with one gateway, from the first reading through editing to upload,
 * files, logs, restart and sleep. Bytes read land in DeviceImage(), ShowConfigElements fills the
 * model from them, edits change the model, BuildConfigImage turns it into WorkImage(), and
 * UpdateModified compares that with ReferenceImage. LoadFromGW must succeed first, because it sets
 * the model, sizes, login bytes and reference that the other operations use. Its password is kept
 * apart in LoginPassword and joins the work image for a write. Failed commands are mostly thrown
 * as a fault that the running operation catches and shows.
 */
#include "tools/gwtool/gwsession.h"

#include "common/ansitext.h"
#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "common/texthelpers.h"
#include "tools/gwtool/gwconfigfile.h"
#include "tools/gwtool/gwlog.h"

#include <memory>

using enum TGWElementKind;

const QString kGWCommunicationError = QStringLiteral("Communication error.");

namespace {

// Carries no data: the catching operation gets its message from the port's state.
struct TCommunicationFault {};

constexpr uint8_t kAccepted = 17;

// A gateway that went away is named as gone, not as one that answered wrongly.
void ShowCommunicationError(const TGWPort& port) {
    InfoShow(0, mtError,
             port.Gone() ? QStringLiteral("USB device is not connected or does not respond.")
                         : kGWCommunicationError,
             cbClose, 300, 2);
}

void Log(const QString& html) {
    LogToOutput(html);
}

} // namespace

// Holds the device thread for the operation's direct commands and releases it however it ends.
class TGWSession::THold {
public:
    explicit THold(TGWPort& port) : FPort(port) { FPort.Hold(); }
    ~THold() { FPort.Release(); }
    // A copy would release the device thread a second time, while the first holder still counts on
    // it.
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

private:
    TGWPort& FPort;
};

// The hourglass for the operation's length.
class TBusy {
public:
    explicit TBusy(TGWView& view) : FView(view) { FView.SetBusy(true); }
    ~TBusy() { FView.SetBusy(false); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TGWView& FView;
};

TGWSession::TGWSession(TGWPort& port, TGWView& view, const QString& configFolder)
    : FPort(port), FView(view), FLoginPort(port), FConfigFolder(configFolder) {
    // The PIN goes out as a write of the whole work image. WorkImage and CmdParams must therefore
    // be ready before the dialog opens; SimCheck prepares both.
    FLoginPort.OnWritePIN = [this](const QString& pin) {
        SetConfigElementText(pin);
        return FPort.WriteConfig();
    };
}

TGWSession::~TGWSession() {
    WipeLogin();
}

// The characters are overwritten before the clear, because clearing alone would give the memory
// back with the password still in it. The user name stays.
void TGWSession::WipeLogin() {
    FPassword.fill(QChar(0));
    FPassword.clear();
    LoginPassword.fill('\0');
    LoginPassword.clear();
}

void TGWSession::SetLogin(const QString& user, const QString& password) {
    // The old password is overwritten before the new one takes its place.
    FPassword.fill(QChar(0));
    FUser = user;
    FPassword = password;
}

QByteArray TGWSession::LoginData() const {
    return TGatewayLogin::LoginData(FUser, FPassword);
}

void TGWSession::CommunicationFault() {
    throw TCommunicationFault{};
}

// Turns a failed command into an exception, so that a chain of calls stops at the first failure.
void TGWSession::Check(bool ok) {
    if (!ok)
        CommunicationFault();
}

// ---- Session

bool TGWSession::LoadFromGW() {
    // The text none marks a session without a file; SaveChanges then asks for a name instead of
    // writing.
    FFileName = QStringLiteral("none");
    LogFormat = 2;
    if (FPort.Held())
        FPort.ProcessMessages();
    THold hold(FPort);
    try {
        Check(FPort.ReadInfo(false));
        Check(FPort.ReadOnline());
        Check(FPort.ReadConfig());
        if (DeviceImage().isEmpty())
            CommunicationFault();
        // The first configuration byte is the version. It has to be known before the description
        // is read, since it helps to choose and check it.
        ConfigVersion = uint8_t(DeviceImage()[0]);
        Model.GWType = GWType;
        if (ReadGWDescription(FConfigFolder, GWType, ConfigVersion, FPort.Device().DType, Model,
                              ConfigSize) != gdOK)
            return false;
        // The element that sets the log data length, 105 for GSM and 205 otherwise. LoadFromGW
        // refuses a model without it or without the login elements, which the steps below
        // dereference unchecked.
        const int lengthElement = IsGSMType(GWType) ? 105 : 205;
        if (!Model.Has(401) || !Model.Has(402) || !Model.Has(lengthElement))
            return false;
        // The configuration must cover every element the description places in it.
        if (DeviceImage().size() < ConfigSize) {
            InfoShow(0, mtError, QStringLiteral("Invalid or corrupted data."), cbClose, 300, 2);
            return false;
        }
        LogDataLength = LogRecordLength(Model, DeviceImage());
        // Both login values are copied before the password is zeroed in the image; later writes
        // take the password from this copy.
        LoginPassword = ElementBytes(DeviceImage(), *Model.Find(402));
        LoginUser = ElementBytes(DeviceImage(), *Model.Find(401));
        // The password never reaches a page or a file.
        ZeroElement(DeviceImage(), Model.Find(402));
        // The pages come first, because the following steps address their controls by element ID.
        FView.BuildPages();
        ShowConfigElements();
        ShowInfoElements();
        if (IsGSMType(GWType))
            UpdateOnlineInfo();
        ApplyAllRules();
        UpdateIntervalLimits(false);
        BuildConfigImage();
        // The reference is the image the values just read give back: bytes that no element writes
        // the way the gateway holds them (a mode byte never set, places no element covers) are no
        // edit of the user's.
        ReferenceImage = WorkImage();
        UpdateModified();
        // Element 29 lies in the information data, not in the configuration, so its address is
        // tested against InfoData.
        if (IsGSMType(GWType))
            if (const TElementGWCnfg* sim = Model.Find(29);
                sim && sim->Address >= 0 && sim->Address < InfoData().size())
                SimCheck(uint8_t(InfoData()[sim->Address]));
        return true;
    } catch (const TCommunicationFault&) {
        ShowCommunicationError(FPort);
        return false;
    }
}

void TGWSession::SimCheck(uint8_t state) {
    // States 16 to 18 ask for the PIN, and the low two bits count the attempts used: 16 leaves 3,
    // 17 leaves 2 and 18 leaves 1.
    if (state >= 16 && state <= 18) {
        // A configuration write carries the password, so the one the PIN rides on keeps it.
        if (const TElementGWCnfg* pwd = Model.Find(402))
            PutElementBytes(WorkImage(), *pwd, LoginPassword);
        // The write's parameter byte follows from the size: 248 bytes give 248 / 62 - 1 = 3. It is
        // set here because the PIN dialog starts the write through the login port.
        FPort.Buffers.CmdParams = QByteArray(1, char(ConfigSize / 62 - 1));
        const int attempts = 3 - (state & 3);
        // Set before the question opens, so that an online update arriving meanwhile does not ask
        // again.
        SimHandled = true;
        if (FView.AskPIN(attempts)) {
            if (TElementGWCnfg* pin = Model.Find(103)) {
                // The dialog's callback has put the PIN into the work image. The edit gets the
                // bytes up to the first zero: 31 32 33 34 00 00 shows as 1234.
                const QByteArray bytes = ElementBytes(WorkImage(), *pin);
                FView.SetControlText(103, AnsiToString(bytes.left(
                                              bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'))));
            }
            if (Model.Has(102)) {
                FView.SetChecked(102, true);
                // Called directly so that the model, the rules and the image follow the tick set
                // in the view.
                CheckBoxClick(102, true);
            }
        }
    } else if (state == 48) {
        InfoShow(
            0, mtError,
            QStringLiteral(
                "Your SIM card is blocked.\rRemove SIM from GW and unblock it in another equipment by PUK."),
            cbClose, 300, 2);
        // Keeps the message from coming back with each online update while the card stays blocked.
        SimHandled = true;
    }
}

// Renews a lost login, shows the online state and, for GSM, starts the SIM check. It returns true
// only when a GSM modem line reports a connection; a connected Wi-Fi gateway also gives false.
bool TGWSession::UpdateOnlineInfo() {
    if (!FPort.Polling())
        return false;
    if (ReloginRequested || FPort.LastResultB() == 255) {
        // Cleared before the attempt, so one request leads to one login.
        ReloginRequested = false;
        if (FPort.Device().ID != GatewayID) {
            // Another gateway on the same port: the session's login is not sent to it.
            MustClose = true;
            FView.CloseWindow();
        } else {
            FPort.FreeDevice();
            uint8_t answer = 0;
            // Both are needed: an exchange that worked and the accepting code. A refusal ends the
            // session, since the stored login no longer fits.
            if (!FPort.Login(LoginData(), answer) || answer != kAccepted) {
                MustClose = true;
                FView.CloseWindow();
            }
        }
    }
    bool connected = false;
    const QByteArray o = OnlineData();
    // Polling is tested a second time because closing the window in the login step can have
    // switched it off.
    if (o.isEmpty() || !FPort.Polling())
        return false;
    // A one-byte answer has no error code; -1 stands in for it, a number outside the range of a
    // byte.
    const auto error = Model.GWError.find(o.size() > 1 ? uint8_t(o[1]) : -1);
    const QString errorText =
        error != Model.GWError.end() ? error->second.Message : QStringLiteral("unknown");
    const auto status = Model.GWStatus.find(uint8_t(o[0]));
    const QString statusText =
        status != Model.GWStatus.end() ? status->second.Message : QStringLiteral("unknown");
    const int color = status != Model.GWStatus.end() ? status->second.Color : 0;
    QString line;
    if (IsGSMType(GWType)) {
        line = ModemLine(o);
        if (!line.isEmpty()) {
            // Looked up in the raw line, before masking changes the text that is shown.
            connected = line.contains(QStringLiteral("+XIIC:    1,"));
            line = MaskModemLine(line);
        }
    }
    FView.ShowOnline(statusText, color, errorText, line);
    if (const TElementGWCnfg* e = Model.Find(28); e && IsWifiType(GWType)) {
        // The Wi-Fi gateway's signal is a picture: the poll redraws it as the information page does,
        // where a digit would stand in the picture's place without its meaning.
        TGWInfoSources sources;
        sources.OnlineData = o;
        sources.DeviceImage = DeviceImage();
        // Data that does not fit the element leaves the former picture in place, and no message
        // box interrupts the update.
        try {
            FView.ShowInfoText(*e, InfoText(Model, *e, sources));
        } catch (const TGWDataError&) {
        }
    } else if (e && IsGSMType(GWType) && o.size() > 2) {
        TGWInfoText signal;
        // Only the low four bits are shown, as one hexadecimal digit: 0x1C gives C.
        signal.Text = QString::number(uint8_t(o[2]) & 0x0F, 16).toUpper();
        FView.ShowInfoText(*e, signal);
    }
    if (IsWifiType(GWType)) {
        if (const TElementGWCnfg* e = Model.Find(35)) {
            TGWInfoText link;
            const TElementGWCnfg* client = Model.Find(501);
            // The mode comes from the device image, not from the model, so an edit on the page
            // does not change the link text.
            const bool isClient = client && client->Address >= 0 && client->Address < DeviceImage().size() &&
                                  uint8_t(DeviceImage()[client->Address]) == 1;
            link.Text = !isClient                            ? QStringLiteral("-")
                        : o.size() > 3 && uint8_t(o[3]) == 1 ? QStringLiteral("Connected")
                                                             : QStringLiteral("Disconnected");
            FView.ShowInfoText(*e, link);
        }
    }
    if (IsGSMType(GWType)) {
        // The SIM question depends on the second online byte being 1. Any other value clears the
        // mark, so the next time the byte is 1 the question is asked again.
        if (o.size() < 2 || uint8_t(o[1]) != 1)
            SimHandled = false;
        else if (!SimHandled)
            if (const TElementGWCnfg* sim = Model.Find(29);
                sim && sim->Address >= 0 && sim->Address < InfoData().size()) {
                const uint8_t state = uint8_t(InfoData()[sim->Address]);
                if (InPoll) {
                    // The PIN's write holds the device thread, which waits for this step to end.
                    SimHandled = true;
                    FView.Later([this, state] { SimCheck(state); });
                } else {
                    SimCheck(state);
                }
            }
    }
    return connected;
}

bool TGWSession::SaveChanges() {
    // A session that already has a file is saved to it without a question.
    if (FFileName != QLatin1String("none"))
        return SaveConfigFile(FFileName);
    return FView.SaveAs();
}

bool TGWSession::CanClose() {
    // Polling goes off first so that no new poll starts; the pause and the short hold then let a
    // running one finish. If the user stays, polling is switched on again. The login is wiped only
    // on the paths that let the window close.
    FPort.SetPolling(false);
    FView.Pause(100);
    {
        THold wait(FPort); // waits until a running poll has ended
    }
    if (!Modified) {
        WipeLogin();
        return true;
    }
    // A session that must end offers no Cancel, and closing the question by its title bar counts
    // as going on.
    if (!AskToSaveChanges(MustClose ? cbYesNo : cbYesNoCancel, true)) {
        FPort.SetPolling(true);
        return false;
    }
    WipeLogin();
    return true;
}

// ---- Transfers and commands

void TGWSession::ReadAll(bool progress) {
    // The caller holds the device thread and catches both kinds of fault. The model and ConfigSize
    // must already be set by LoadFromGW.
    Check(FPort.ReadInfo(progress));
    Check(FPort.ReadOnline());
    Check(FPort.ReadConfig());
    if (DeviceImage().size() < ConfigSize) {
        InfoShow(0, mtError, QStringLiteral("Invalid or corrupted data."), cbClose, 300, 2);
        // The user has seen the message by now, so the callers catch this fault without showing
        // another.
        throw TGWDataError{};
    }
    LogDataLength = LogRecordLength(Model, DeviceImage());
    ZeroElement(DeviceImage(), Model.Find(402));
}

void TGWSession::ReloadCommon() {
    // The order matters: values first, then the rules that depend on them, then the interval
    // limits, and last the image built from the settled model.
    ShowConfigElements();
    ShowInfoElements();
    if (IsGSMType(GWType))
        UpdateOnlineInfo();
    ApplyAllRules();
    UpdateIntervalLimits(false);
    BuildConfigImage();
    UpdateModified();
}

void TGWSession::Download() {
    TBusy busy(FView);
    THold hold(FPort);
    // Closed while the hold waited for a running poll: nothing is read for a window that is going.
    if (FView.CloseAsked())
        return;
    try {
        // A fault here skips ReloadCommon, so the pages keep the values they had.
        ReadAll(false);
        ReloadCommon();
        Log(QStringLiteral(
            "GW tool: Configuration downloaded .....<B><FONT color=\"#00AA00\"> OK</FONT></B>"));
        FView.PlayUploadSound();
    } catch (const TCommunicationFault&) {
        ShowCommunicationError(FPort);
    } catch (const TGWDataError&) {
    }
}

void TGWSession::PinCheck() {
    PinIncomplete = false;
    // A PIN is incomplete when its use is ticked, its edit is enabled and it has fewer than 4
    // characters: 123 is refused, 1234 passes.
    if (FView.HasControl(102) && FView.IsChecked(102) && FView.ControlText(103).size() < 4 &&
        FView.IsControlEnabled(103))
        PinIncomplete = true;
    else
        FView.HideWarning();
}

// Works in stages: check the Wi-Fi key, PIN and passwords, build the image with the password in
// it, write it, erase the log if its record size changed, read the information again and restart
// if an edit needs it. Nothing is sent before the checks have passed.
void TGWSession::Upload() {
    // Checks of the edits: a failing one points at its edit and sends nothing.
    if (IsWifiType(GWType) && FView.HasControl(507)) {
        const TElementGWCnfg* security = Model.Find(505);
        const TElementGWCnfg* format = Model.Find(506);
        const QString key = FView.ControlText(507);
        if (FView.IsControlEnabled(507)) {
            // A missing security element counts as 0 and a missing format element as 1.
            const TWifiKeyEdit edit = WifiKeyEdit(security ? security->Value : 0, format ? format->Value : 1);
            const QString warning = WifiKeyLengthWarning(key, edit.MaxLength);
            if (!warning.isEmpty()) {
                FView.WarnAt(507, 905, warning, 100, false);
                return;
            }
        }
        // The key's bytes go into the image whether its edit is enabled or not: a zero byte among
        // them would end the key early in the gateway.
        if (FView.HasControl(506) && WifiKeyBytes(key, format && format->Value == 0).contains('\0')) {
            FView.WarnAt(507, 905, QStringLiteral("The key must not contain the NULL (0x00) character."), 100,
                         false);
            return;
        }
    }
    if (IsGSMType(GWType) && PinIncomplete) {
        if (FView.HasControl(103)) {
            PinCheck();
            FView.WarnAt(103, 901, QStringLiteral("Enter 4 characters."), 0, false);
        }
        return;
    }
    const QString oldPwd = FView.ControlText(402), newPwd = FView.ControlText(403),
                  confirm = FView.ControlText(404);
    // The old password is compared with the one kept from the gateway, so a wrong entry is noticed
    // without sending anything.
    const TPasswordCheck check = CheckPasswords(StoredPassword(LoginPassword), oldPwd, newPwd, confirm);
    if (!check.Warning.isEmpty()) {
        FView.WarnAt(check.Element, 904, check.Warning, 0, true);
        return;
    }

    BuildConfigImage();
    // Without a new password the stored one goes out again. The image built from the model does
    // not carry it, and the write replaces the whole configuration.
    QByteArray password = LoginPassword;
    if (!oldPwd.isEmpty() && !newPwd.isEmpty()) {
        password = StringToAnsi(newPwd);
        RestartNeeded = true;
        SetLogin(FUser, newPwd); // later logins use the new password
    }
    if (const TElementGWCnfg* e = Model.Find(402)) {
        PutElementBytes(WorkImage(), *e, password);
        // The old copy is overwritten first. The new one is read back through the element, so it
        // has the same width as the bytes sent.
        LoginPassword.fill('\0');
        LoginPassword = ElementBytes(WorkImage(), *e);
    }
    password.fill('\0');
    // Emptying the edits runs their handlers, which must not take back the restart a new password needs.
    const bool restartNeeded = RestartNeeded;
    for (int id : {402, 403, 404})
        if (FView.HasControl(id))
            FView.SetControlText(id, QString());
    RestartNeeded = restartNeeded;

    bool restart = false;
    bool written = false;
    {
        TBusy busy(FView);
        THold hold(FPort);
        try {
            FPort.Buffers.CmdParams = QByteArray(1, char(ConfigSize / 62 - 1));
            Check(FPort.WriteConfig());
            // From here on the gateway holds the new configuration. A later failure in this block
            // still shows an error, but it no longer prevents the restart.
            written = true;
            restart = RestartNeeded;
            const int length = LogRecordLength(Model, WorkImage());
            // The decoder steps by data length plus 14. Going from 16 to 32 changes the step from
            // 30 to 46 bytes, so records of the old size could not be split correctly and the log
            // is erased.
            if (length != LogDataLength) {
                Check(FPort.ClearLog());
                FView.ClearLogList();
                Log(QStringLiteral("GW tool: Erase log memory"));
            }
            LogDataLength = length;
            Check(FPort.ReadInfo(false));
            Check(FPort.ReadOnline());
            ShowInfoElements();
            Log(QStringLiteral("GW tool: Configuration uploaded <B><FONT color=\"#00AA00\">") +
                (FFileName == QLatin1String("none") ? QString() : TextToHTML(FFileName)) +
                QStringLiteral("</FONT></B> .....<B><FONT color=\"#00AA00\"> OK</FONT></B>"));
            FView.PlayUploadSound();
            RememberLoginUser();
        } catch (const TCommunicationFault&) {
            ShowCommunicationError(FPort);
        }
    }
    // Runs after the block above has ended, because RestartSteps takes its own hold and hourglass.
    if (restart && written)
        RestartSteps();
    RestartNeeded = false;
}

void TGWSession::RememberLoginUser() {
    if (!FView.HasControl(401))
        return;
    const QString name = FView.ControlText(401);
    FView.RememberUser(GatewayID, name);
    // A changed user name is taken over, so that a later login of this session uses it.
    FUser = name;
}

void TGWSession::Default() {
    // Changes only the model and the pages; the gateway gets the defaults with the next upload.
    SetDefaultValues();
    ApplyAllRules();
    UpdateIntervalLimits(false);
    BuildConfigImage();
    UpdateModified();
}

void TGWSession::Discard() {
    // The reference goes back through the device image, from which ShowConfigElements refills the
    // model and so overwrites the edits.
    DeviceImage() = ReferenceImage;
    ShowConfigElements();
    ApplyAllRules();
    UpdateIntervalLimits(false);
    BuildConfigImage();
    UpdateModified();
    RestartNeeded = true;
}

void TGWSession::RestartGateway() {
    RestartSteps();
}

bool TGWSession::AskToSaveChanges(TButtonType buttons, bool closeGoesOn) {
    if (!Modified)
        return true;
    // The edits are gone only on an explicit No: a save that did not happen (the file dialog
    // cancelled, the file not written) keeps them, and asks again where there is no Cancel.
    for (;;) {
        const int answer = InfoShow(
            0, mtConfirmation, QStringLiteral("Save changes?"), buttons, 310, 1);
        // Cancel, and closing the question by its title bar, stop there; only where the question
        // must end in a choice (closing a session that cannot go on) does the title bar go on.
        if (answer == mrBoxCancel && (buttons == cbYesNoCancel || !closeGoesOn))
            return false;
        // Any other answer than Yes goes on without saving; Yes goes on only once the save has
        // succeeded.
        if (answer != 1 || SaveChanges())
            return true;
        if (buttons == cbYesNoCancel)
            return false;
    }
}

void TGWSession::RestartSteps() {
    if (!AskToSaveChanges(cbYesNo))
        return;
    // The restart gives the session a new chance; the mark is set again below if no login
    // succeeds.
    MustClose = false;
    TBusy busy(FView);
    THold hold(FPort);
    FPort.SetPolling(false);
    FPort.Reset();
    FView.BringToFront();
    FView.WaitText(QStringLiteral("Reboot processing. Wait, please."));
    Log(QStringLiteral("GW tool: Reboot"));
    FView.WaitShow(100);
    const TGWDeviceFacts device = FPort.Device();
    // The wait is 100 steps of this length: 35 ms make 3.5 seconds, a Wi-Fi gateway gets 14. An
    // Ethernet gateway gets 15, 18 or 10 seconds by version; VerI 600, for example, gives 180 ms
    // and so 18 seconds.
    int stepMs = 35;
    if (IsEthernetType(GWType))
        stepMs = device.VerI < 599 ? 150 : device.VerI < 772 ? 180 : 100;
    else if (IsWifiType(GWType))
        stepMs = 140;
    for (int i = 0; i < 100; ++i) {
        FView.Pause(stepMs);
        FView.WaitStep();
    }
    FView.WaitClose();
    FPort.LockDevice();
    FPort.RereadModule();
    FPort.FreeDevice();
    // Closed during the wait: the session ends here, with no login and no reading for a window
    // that is going.
    if (FView.CloseAsked())
        return;
    uint8_t answer = 0;
    // The stored login is tried first without a question. The dialog below opens only when the
    // gateway did not answer or refused it.
    const bool answered = FPort.Login(LoginData(), answer);
    if (!answered)
        InfoShow(0, mtError, QStringLiteral("Connected device does not respond."), cbClose, 400, 2);
    if (answered && answer == kAccepted) {
        ReloadConfiguration();
        FPort.SetPolling(true);
        return;
    }
    FPort.LockDevice();
    if (FView.AskLogin()) {
        ReloadConfiguration();
        FPort.SetPolling(true);
    } else {
        // With no login, polling stays off and the next closing question offers no Cancel.
        MustClose = true;
    }
}

void TGWSession::ReloadConfiguration() {
    if (FPort.Held())
        FPort.ProcessMessages();
    FPort.Hold();
    // Both faults are caught inside, so the Release at the end is reached after a failed reading
    // too.
    try {
        ReadAll(false);
        ReloadCommon();
    } catch (const TCommunicationFault&) {
        ShowCommunicationError(FPort);
    } catch (const TGWDataError&) {
    }
    FPort.Release();
}

void TGWSession::SleepGateway() {
    if (!AskToSaveChanges(cbYesNoCancel))
        return;
    // The question has been answered here; without this, CanClose would ask a second time.
    Modified = false;
    {
        TBusy busy(FView);
        THold hold(FPort);
        FPort.SetPolling(false);
        if (!FPort.Sleep())
            ShowCommunicationError(FPort);
    }
    Log(QStringLiteral("GW tool: Set Sleep"));
    MustClose = true;
    // Outside the block on purpose: the hold is gone before CanClose takes its own.
    FView.CloseWindow();
}

QDateTime TGWSession::ClockToSet(const QDateTime& picker) const {
    // The picker counts only while element 301 is ticked and its value is valid. Otherwise the
    // PC's time shifted by UtcOffsetMs is used: an offset of 3600000 sets the clock one hour ahead
    // of the PC.
    if (Model.Has(301) && Model.Has(302) && FView.IsChecked(301) && picker.isValid())
        return picker;
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(UtcOffsetMs);
}

void TGWSession::SetClock(const QDateTime& t) {
    TBusy busy(FView);
    THold hold(FPort);
    FPort.Buffers.CmdParams = DateTimeToBcd(t);
    FPort.SetDateTime();
    FView.Pause(1000);
    FPort.ReadInfo(false);
    // The clock takes six bytes, so in 100 bytes of information data the last address that fits is
    // 94.
    if (const TElementGWCnfg* e = Model.Find(307);
        e && e->Address >= 0 && e->Address <= InfoData().size() - 6) {
        const QDateTime now = QDateTime::currentDateTime();
        // Bytes that are no valid clock leave the displays as they were.
        if (auto gw = BcdToDateTime(reinterpret_cast<const uint8_t*>(InfoData().constData()) + e->Address)) {
            // The gateway's time has whole seconds only, so the PC's milliseconds are added before
            // the comparison. With 12:00:05 in the gateway and 12:00:03.400 on the PC, the offset
            // becomes exactly 2000 ms.
            gw->setTime(gw->time().addMSecs(now.time().msec()));
            GatewayClockOffsetMs = now.msecsTo(*gw);
        }
    }
}

void TGWSession::RefreshInformation() {
    TBusy busy(FView);
    THold hold(FPort);
    // Closed while the hold waited for a running poll: nothing is read for a window that is going.
    if (FView.CloseAsked())
        return;
    try {
        Check(FPort.ReadInfo(true));
        Check(FPort.ReadOnline());
        ShowInfoElements();
        if (IsGSMType(GWType)) {
            // Cleared so that a refresh by the user asks for the PIN again, even after an earlier
            // question was dismissed.
            SimHandled = false;
            UpdateOnlineInfo();
        }
    } catch (const TCommunicationFault&) {
        ShowCommunicationError(FPort);
    }
}

// ---- Logs

void TGWSession::DownloadLogs() {
    TBusy busy(FView);
    THold hold(FPort);
    FView.BringToFront();
    FView.ClearLogList();
    LogRecords.clear();
    // Alt+X may break the reads; the key is disarmed again however the download ends.
    FPort.AllowBreak(true);
    // Serves as a scope guard: the deleter disarms the key, and the port itself is neither owned
    // nor deleted.
    const std::unique_ptr<TGWPort, void (*)(TGWPort*)> disarm(&FPort,
                                                              [](TGWPort* p) { p->AllowBreak(false); });
    static const char* const texts[] = {"ORVA Rx log download. Wait, please.",
                                        "ORVA Tx log download. Wait, please.",
                                        "System log download. Wait, please."};
    bool complete = true;
    // Kinds 1 to 3 are Rx, Tx and system. A failure, a break or a closing window ends the loop;
    // records decoded until then stay in LogRecords, but the list is not filled.
    for (uint8_t kind = 1; kind <= 3 && complete; ++kind) {
        if (FView.CloseAsked()) {
            complete = false;
            break;
        }
        FView.WaitText(QString::fromLatin1(texts[kind - 1]));
        bool broken = false;
        if (!FPort.ReadLog(kind, broken)) {
            ShowCommunicationError(FPort);
            complete = false;
            break;
        }
        if (broken) {
            complete = false;
            break;
        }
        // LogDataLength must be the length the gateway recorded with, since it sets the step from
        // record to record.
        DecodeGWLog(FPort.Buffers.LogData, kind, LogDataLength, LogRecords);
    }
    if (complete) {
        FView.WaitText(QStringLiteral("Data processing. Wait, please."));
        // The wait window gets the number of records as its length; up to 20 records are listed
        // without it.
        if (LogRecords.size() > 20)
            FView.WaitShow(int(LogRecords.size()));
        FView.FillLogList();
    }
    FView.WaitClose();
}

void TGWSession::EraseLog() {
    if (InfoShow(0, mtWarning, QStringLiteral("Erase log memory in gateway?"), cbYesNo, 280, 0) != 1)
        return;
    {
        TBusy busy(FView);
        THold hold(FPort);
        if (!FPort.ClearLog())
            ShowCommunicationError(FPort);
    }
    FView.ClearLogList();
    Log(QStringLiteral("GW tool: Erase log memory"));
}

// ---- Wi-Fi

bool TGWSession::ReadWifiList() {
    // Takes no hold of its own, and neither does ScanWifi.
    if (FPort.ReadWifiList())
        return true;
    ShowCommunicationError(FPort);
    return false;
}

bool TGWSession::ScanWifi(uint8_t step, uint8_t& status, int& found) {
    const bool ok = FPort.ScanWifi(step, status);
    // The count is the first byte that CmdParams holds after the scan, and an empty buffer counts
    // as none found. It is set whether the scan succeeded or not.
    found = FPort.Buffers.CmdParams.isEmpty() ? 0 : uint8_t(FPort.Buffers.CmdParams[0]);
    if (!ok)
        ShowCommunicationError(FPort);
    return ok;
}

void TGWSession::SelectWifiNetwork(int index) {
    const QList<TWifiAP>& list = FPort.Buffers.WifiAPs;
    // The index comes from a list in the window; -1 for no selection and an index past the end are
    // both ignored.
    if (index < 0 || index >= list.size())
        return;
    const TWifiAP& ap = list[index];
    if (FView.HasControl(504))
        FView.SetControlText(504, ap.Name);
    const int security = SecurityIndex(ap.Attr[0]);
    if (FView.HasControl(505))
        FView.SetListIndex(505, security);
    // A network with security 0 needs no key. For the others the edit is emptied and focused,
    // since a key typed for another network would not fit.
    if (security != 0 && FView.HasControl(507)) {
        FView.FocusControl(507);
        FView.SetControlText(507, QString());
    }
}

// ---- Files

bool TGWSession::SaveConfigFile(const QString& fileName) {
    // Built afresh, so that the file gets the present state of the model.
    BuildConfigImage();
    TGWFileIdentity id;
    id.Type = GWType;
    id.ID = FPort.Device().SN;
    id.Version = ConfigVersion;
    if (!SaveGWConfigFile(fileName, id, Model, WorkImage()))
        return false;
    // The window keeps the login user in its image; the password stays out of it until an upload.
    ZeroElement(WorkImage(), Model.Find(401));
    ZeroElement(WorkImage(), Model.Find(402));
    if (const TElementGWCnfg* user = Model.Find(401))
        PutElementBytes(WorkImage(), *user, LoginUser);
    // The saved state becomes the new reference, and UpdateModified then finds no difference.
    ReferenceImage = WorkImage();
    UpdateModified();
    return true;
}

bool TGWSession::OpenConfigFile(const QString& fileName) {
    QByteArray image;
    if (!OpenGWConfigFile(fileName, GWType, ConfigVersion, ConfigSize, Model, image))
        return false;
    // The file's user bytes are zero, so the user read from the gateway is put back.
    if (const TElementGWCnfg* user = Model.Find(401))
        PutElementBytes(image, *user, LoginUser);
    // Only the device image is replaced. The model and the pages follow when ShowConfigElements
    // and the steps after it run.
    DeviceImage() = image;
    return true;
}

// ---- Editing

void TGWSession::ElementEdited(int id, bool rebuild) {
    const TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    RestartNeeded = e->Restart;
    // RadioButtonClick passes false because it builds the image itself once its rules have run.
    if (rebuild) {
        BuildConfigImage();
        UpdateModified();
    }
}

void TGWSession::CheckBoxClick(int id, bool checked) {
    TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    e->Value = checked ? 1 : 0;
    // The rules run before ElementEdited, which then builds the image from the settled state.
    ApplyRulesOf(id);
    if (IsGSMType(GWType) && id == 102) {
        if (checked && FView.HasControl(103)) {
            PinCheck();
            if (PinIncomplete)
                FView.WarnHint(103, QStringLiteral("Enter 4 characters."), 0);
        } else if (!checked) {
            // A PIN that is not used cannot be incomplete; a flag left set would stop the next
            // upload.
            PinIncomplete = false;
        }
    }
    ElementEdited(id);
}

void TGWSession::RadioButtonClick(int id, bool checked) {
    if (!Model.Has(id))
        return;
    if ((id == 201 || id == 202) && Model.Has(201)) {
        // Both buttons share the value of element 201. Ticking 201 gives 1; ticking 202 gives
        // false == true and so 0; unticking 202 gives 1 again.
        Model.Find(201)->Value = (id == 201) == checked ? 1 : 0;
        ElementEdited(id, false);
    } else if (id == 501 || id == 502) {
        // Here each button has a value of its own, so the partner is set to the opposite.
        Model.Find(id)->Value = checked ? 1 : 0;
        TElementGWCnfg* other = Model.Find(id == 501 ? 502 : 501);
        RestartNeeded = Model.Find(id)->Restart;
        if (other) {
            other->Value = checked ? 0 : 1;
            RestartNeeded = other->Restart;
        }
    } else {
        return;
    }
    ApplyAllRules();
    BuildConfigImage();
    UpdateModified();
}

void TGWSession::FrameCheckClick(int id, bool checked) {
    TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    e->Checked = checked;
    ApplyAllRules();
    ElementEdited(id);
}

void TGWSession::ComboBoxChange(int id, int index) {
    TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    const int previous = e->Value;
    e->Value = index;
    RestartNeeded = e->Restart;
    const bool ethOrWifi = IsEthernetType(GWType) || IsWifiType(GWType);
    // The interval's unit has changed: the number gets a new range, and the value the edit then
    // shows is stored in the model.
    if ((ethOrWifi && id == 211) || (IsGSMType(GWType) && id == 108))
        UpdateIntervalLimits(true);
    if (id == 505) {
        // The control's caption has the same ID plus 1000 and is switched along with it.
        auto enable = [this](int control, bool on) {
            FView.EnableControl(control, on);
            FView.EnableControl(control + 1000, on);
        };
        // Security 0 needs neither format nor key. Security 3 fixes the format to index 1 and
        // locks it, and the others leave the choice open.
        if (index == 0) {
            enable(506, false);
            enable(507, false);
        } else if (index == 3) {
            enable(506, false);
            if (FView.HasControl(506))
                FView.SetListIndex(506, 1);
        } else {
            enable(506, true);
        }
        if (index != 0)
            enable(507, true);
        UpdateWifiKeyEdit();
        if (FView.HasControl(507))
            FView.SetControlText(507, QString());
        if (TElementGWCnfg* key = Model.Find(507))
            key->Text.clear();
    } else if (id == 506) {
        // Taken before the edit gets its new limits, which may change the text it holds.
        const QByteArray key = StringToAnsi(FView.ControlText(507));
        UpdateWifiKeyEdit();
        // An unchanged index must not convert, or the key would be converted twice. Changing to 1
        // turns 4142 into AB; changing to 0 turns AB back into 4142.
        if (index != previous) {
            QByteArray converted;
            if (index == 1) {
                try {
                    converted = HexStrToStr(key);
                } catch (...) {
                    converted.clear(); // the hexadecimal edit took no other characters
                }
            } else {
                converted = StrToHexStr(key);
            }
            const QString text = AnsiToString(converted);
            if (FView.HasControl(507))
                FView.SetControlText(507, text);
            if (TElementGWCnfg* k = Model.Find(507))
                k->Text = text;
        }
    } else if (id == 110 && ethOrWifi) {
        // Index 0 of element 110 disables the elements 111 to 115 and their captions; any other
        // index enables them.
        for (int d = 111; d <= 115; ++d) {
            FView.EnableControl(d, index != 0);
            FView.EnableControl(d + 1000, index != 0);
        }
    }
    BuildConfigImage();
    UpdateModified();
}

void TGWSession::SpinEditChange(int id, int value) {
    TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    e->Value = value;
    // The warning appears once per visit to the edit; SpinEditExit arms it again.
    if ((id == 105 || id == 205) && !EraseWarningShown) {
        FView.WarnHint(id, QStringLiteral("Changing of this parameter will erase all records."), 0);
        EraseWarningShown = true;
    }
    ElementEdited(id);
}

namespace {
// The interval edit and its unit by gateway family.
bool IntervalPair(int gwType, int& number, int& unit) {
    if (IsGSMType(gwType)) {
        number = 107;
        unit = 108;
    } else if (IsEthernetType(gwType) || IsWifiType(gwType)) {
        number = 210;
        unit = 211;
    } else {
        return false;
    }
    return true;
}
} // namespace

void TGWSession::SpinEditExit(int id) {
    EraseWarningShown = false;
    int number = 0, unit = 0;
    if (!IntervalPair(GWType, number, unit) || id != number)
        return;
    const TElementGWCnfg* u = Model.Find(unit);
    TElementGWCnfg* e = Model.Find(number);
    // The minimum is enforced on leaving and not while typing: with a minimum of 10, a user
    // entering 12 has to pass through 1. It applies only while the unit's index is 0.
    if (u && e && u->Value == 0 && FView.SpinValue(id) < e->Min) {
        FView.SetSpinValue(id, e->Min);
        e->Value = e->Min;
        ElementEdited(id);
    }
}

void TGWSession::SpinEditDownClick(int id) {
    int number = 0, unit = 0;
    if (!IntervalPair(GWType, number, unit) || id != number)
        return;
    const TElementGWCnfg* u = Model.Find(unit);
    const TElementGWCnfg* e = Model.Find(number);
    // An arrow click is no half-typed number, so the minimum is applied at once.
    if (u && e && u->Value == 0 && FView.SpinValue(id) < e->Min)
        FView.SetSpinValue(id, e->Min);
}

void TGWSession::EditChange(int id, const QString& text) {
    TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    e->Text = text.left(254);
    ElementEdited(id);
}

void TGWSession::MaskEditChange(int id, const QString& text) {
    FView.HideWarning();
    TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    e->Text = text.left(254);
    if (id == 402)
        ApplyRulesOf(402);
    // The login passwords travel only with an upload.
    ElementEdited(id, id < 402 || id > 404);
}

void TGWSession::MaskEditExit(int id) {
    if (id == 103 && IsGSMType(GWType))
        PinCheck();
}

void TGWSession::IPEditChange(int id, const QString& text) {
    TElementGWCnfg* e = Model.Find(id);
    if (!e)
        return;
    // 15 characters hold the longest dotted address, 255.255.255.255.
    e->IPText = text.left(15);
    ElementEdited(id);
}

void TGWSession::DateTimeChange() {
    // Touching the picker ticks element 301, which makes ClockToSet use the picked time.
    if (FView.HasControl(301))
        FView.SetChecked(301, true);
}

void TGWSession::BuildConfigImage() {
    // The leading :: selects the free function; without it, the name would resolve to this method,
    // which takes no arguments.
    WorkImage() = ::BuildConfigImage(Model, ConfigSize, ConfigVersion);
}

void TGWSession::UpdateModified() {
    // Only as many bytes as the reference has are compared, so with an empty reference nothing
    // counts as modified.
    const bool same = WorkImage().left(ReferenceImage.size()) == ReferenceImage;
    Modified = !same;
    // Edits that were taken back need no restart.
    if (same)
        RestartNeeded = false;
    FView.ModifiedChanged();
}

void TGWSession::SetDefaultValues() {
    for (const auto& [id, d] : Model.DefaultValues) {
        // The login elements keep their values, and so do elements without a control on a page.
        if ((id >= 401 && id <= 404) || !FView.HasControl(id))
            continue;
        TElementGWCnfg* e = Model.Find(id);
        if (!e)
            continue;
        switch (d.Kind) {
        case ConfigBit:
        case ConfigBitRadio:
        case ConfigBits:
            e->Value = d.Value;
            break;
        case ConfigFrameCheck:
            e->Checked = d.Value != 0;
            break;
        case ConfigInt:
            e->Value = d.IntValue;
            break;
        case ConfigEdit:
        case ConfigEditPwd:
        case ConfigEditList:
            e->Text = d.Text;
            break;
        case ConfigEditIP:
            e->IPText = d.IPText;
            break;
        default:
            break;
        }
    }
    UpdateWifiKeyEdit();
    FView.ShowConfigValues();
}

void TGWSession::SetConfigElementText(const QString& pin) {
    // The PIN is put straight into the work image and not into the model, so the next
    // BuildConfigImage replaces it. SimCheck copies it into the edit for that reason.
    if (const TElementGWCnfg* e = Model.Find(103))
        PutElementBytes(WorkImage(), *e, StringToAnsi(pin));
    if (const TElementGWCnfg* e = Model.Find(102); e && e->Address >= 0 && e->Address < WorkImage().size())
        WorkImage()[e->Address] = 1;
}

void TGWSession::UpdateIntervalLimits(bool store) {
    int number = 0, unit = 0;
    if (!IntervalPair(GWType, number, unit))
        return;
    const TElementGWCnfg* u = Model.Find(unit);
    TElementGWCnfg* e = Model.Find(number);
    if (!u || !e || !FView.HasControl(number))
        return;
    int lo = 0, hi = 0;
    // The range is set before the value, because a spin edit holds its value within its range.
    if (IntervalRange(u->Value, lo, hi)) {
        FView.SetSpinRange(number, lo, hi);
        if (u->Value == 0 && FView.SpinValue(number) < e->Min)
            FView.SetSpinValue(number, e->Min);
    }
    // After a change of unit the edit is the source and the model follows. After a reload or a
    // reset to defaults the model is the source and the edit follows.
    if (store)
        e->Value = FView.SpinValue(number);
    else
        FView.SetSpinValue(number, e->Value);
}

void TGWSession::UpdateWifiKeyEdit() {
    const TElementGWCnfg* security = Model.Find(505);
    if (!security)
        return;
    const TElementGWCnfg* format = Model.Find(506);
    if (FView.HasControl(507))
        FView.SetKeyEdit(507, WifiKeyEdit(security->Value, format ? format->Value : 1));
}

void TGWSession::ApplyAllRules() {
    ApplyRules(Model, FView, true, 0);
}
void TGWSession::ApplyRulesOf(int id) {
    ApplyRules(Model, FView, false, id);
}

void TGWSession::ShowConfigElements() {
    try {
        // When the bytes do not fit the model, the error is shown and the pages still get the
        // values the model holds at that point.
        RefreshConfigValues(Model, DeviceImage());
    } catch (const TGWDataError&) {
        InfoShow(0, mtError, QStringLiteral("Invalid or corrupted data."), cbClose, 300, 2);
    }
    UpdateWifiKeyEdit();
    FView.ShowConfigValues();
}

void TGWSession::ShowInfoElements() {
    // Starts from InfoExtras, so fields that are not set below keep the values given there.
    TGWInfoSources s = InfoExtras;
    s.InfoData = InfoData();
    s.OnlineData = OnlineData();
    s.DeviceImage = DeviceImage();
    const TGWDeviceFacts device = FPort.Device();
    s.DeviceType = uint8_t(device.DType);
    s.SN = device.SN;
    s.VerS = device.VerS;
    s.Now = QDateTime::currentDateTime();
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // Rebuilt from date and time alone, so the UTC reading counts as a local time. At UTC+2, 14:00
    // against 12:00 then differs by two hours, whereas two marked times would differ by nothing.
    s.UtcNow = QDateTime(utc.date(), utc.time());
    try {
        for (const auto& [id, e] : Model.Element) {
            if (e.Kind != ConfigText || e.Address == -1)
                continue;
            const TGWInfoText t = InfoText(Model, e, s);
            // Each offset changes only when an element delivered it, so the others leave the last
            // one in place.
            if (t.ClockSet)
                GatewayClockOffsetMs = t.GatewayClockOffsetMs;
            if (t.UtcSet)
                UtcOffsetMs = t.UtcOffsetMs;
            FView.ShowInfoText(e, t);
        }
    } catch (const TGWDataError&) {
        InfoShow(0, mtError, QStringLiteral("Invalid or corrupted data."), cbClose, 300, 2);
    }
}
