/*
 * Moves the user's settings between the shared TSetupIDE object and a separate TSetupOptions copy,
 * so edits to the copy have no effect until they are applied. FromSetup fills the copy and ApplyTo
 * writes it back; both walk one table of sound rows, so an index stands for the same sound in
 * either direction. Nothing here reads or writes the disk. The free functions at the end turn
 * single values into display text or a choice index.
 */
#include "project/setupoptions.h"

#include "common/ansitext.h"
#include "state/setupide.h"

#include <QFileInfo>

namespace {
// Pointers to members, not to data: a row names fields of TSound and needs an object, as in
// `s.Sound.*row.Wav`.
struct TSoundRow {
    bool TSound::*Beep;
    bool TSound::*Default;
    QString TSound::*Wav;
};
// Row order fixes the meaning of each index in Beep, UseDefault and Wav, so reordering rows
// reassigns those entries. The last row has no beep field; its null pointer must be tested before
// use.
const TSoundRow kRows[6] = {
    {&TSound::UploadBeep, &TSound::UploadDefault, &TSound::UploadWav},
    {&TSound::DebugBeep, &TSound::DebugDefault, &TSound::DebugWav},
    {&TSound::BuildWarningBeep, &TSound::BuildWDefault, &TSound::BuildWWav},
    {&TSound::BuildErrorBeep, &TSound::BuildEDefault, &TSound::BuildEWav},
    {&TSound::RFConnectBeep, &TSound::RFConnectDefault, &TSound::RFConnectWav},
    {nullptr, &TSound::RFFilterOverflowDefault, &TSound::RFFilterOverflowWav},
};
} // namespace

TSetupOptions TSetupOptions::FromSetup(const TSetupIDE& s) {
    TSetupOptions o;
    o.ShowHint = s.ShowHint;
    o.HelpLeng = s.HelpLeng;
    o.IDEUpdate = s.IDEUpdate;
    o.ORVANews = s.ORVANews;
    o.ClipBoardSeparator = s.ClipBoardSeparator;
    o.ORVNETNMLog = s.ORVNETNMLog;
    o.ProjectDir = s.ProjectDir;
    o.LogDir = s.LogDir;
    o.Editor = s.Editor;
    o.ExternalEditor = s.ExternalEditor;
    o.ExternalEditorVS = s.ExternalEditorVS;
    o.AutoOpenEditor = s.AutoOpenEditor;
    o.MonitorActive = s.AutoMonitorFile.Active;
    o.MonitorShow = s.AutoMonitorFile.Show;
    o.MonitorBuildUpload = s.AutoMonitorFile.BuildUpload;
    o.AutoSave = s.AutoSave;
    o.AutoSaveDesktop = s.AutoSaveDesktop;
    o.AutoSaveEdit = s.AutoSaveEdit;
    // Anything but 2 or 3 becomes 1, so a stored 0 or 7 reads as 1.
    o.OpenProject = (s.OpenProject == 2 || s.OpenProject == 3) ? s.OpenProject : 1;
    o.DefaultProject = s.DefaultProject;
    o.CenterWindow = s.CenterWindow;
    o.MissingFile = s.MissingFile;
    o.ControlFile = s.ControlFile;
    o.WarningRFProg = s.WarningRFProg;
    o.ConnectRFProg = s.ConnectRFProg;
    o.WarningOS = s.WarningOS;
    o.WarningSelect = s.WarningSelect;
    o.WarningUpload = s.WarningUpload;
    o.WarningErase = s.WarningErase;
    for (int i = 0; i < 6; ++i) {
        o.Beep[i] = kRows[i].Beep ? s.Sound.*kRows[i].Beep : false;
        o.UseDefault[i] = s.Sound.*kRows[i].Default;
        o.Wav[i] = s.Sound.*kRows[i].Wav;
    }
    o.MessageBeep = s.Sound.MessageBeep;
    return o;
}

// Not const: it may change this object's Editor too. editorCorrected is set on every call, so the
// caller need not initialise it.
void TSetupOptions::ApplyTo(TSetupIDE& s, bool& editorCorrected) {
    s.AutoSave = AutoSave;
    s.AutoSaveDesktop = AutoSaveDesktop;
    s.AutoSaveEdit = AutoSaveEdit;
    s.DefaultProject = DefaultProject;
    s.OpenProject = OpenProject;
    s.CenterWindow = CenterWindow;
    s.ProjectDir = ProjectDir;
    // Editor 3 is kept only with a non-empty ExternalEditor; otherwise it drops to 2. This must
    // come before Editor is copied to s.
    editorCorrected = ExternalEditor.isEmpty() && Editor == 3;
    if (editorCorrected)
        Editor = 2;
    s.Editor = Editor;
    s.ExternalEditor = ExternalEditor;
    s.AutoOpenEditor = AutoOpenEditor;
    s.ExternalEditorVS = ExternalEditorVS;
    s.LogDir = LogDir;
    s.MissingFile = MissingFile;
    s.ControlFile = ControlFile;
    s.WarningRFProg = WarningRFProg;
    s.WarningOS = WarningOS;
    s.WarningSelect = WarningSelect;
    s.ConnectRFProg = ConnectRFProg;
    s.WarningErase = WarningErase;
    s.WarningUpload = WarningUpload;
    s.ShowHint = ShowHint;
    s.HelpLeng = HelpLeng;
    s.IDEUpdate = IDEUpdate;
    s.ORVANews = ORVANews;
    for (int i = 0; i < 6; ++i) {
        s.Sound.*kRows[i].Default = UseDefault[i];
        if (kRows[i].Beep)
            s.Sound.*kRows[i].Beep = Beep[i];
        // With the default chosen, the word "Default" replaces the path in s, while this object
        // keeps its own Wav. A later FromSetup then returns "Default" as the Wav text.
        s.Sound.*kRows[i].Wav = UseDefault[i] ? QStringLiteral("Default") : Wav[i];
    }
    s.Sound.MessageBeep = MessageBeep;
    s.AutoMonitorFile.Active = MonitorActive;
    s.AutoMonitorFile.BuildUpload = MonitorBuildUpload;
    s.AutoMonitorFile.Show = MonitorShow;
    s.ClipBoardSeparator = ClipBoardSeparator;
    s.ORVNETNMLog = ORVNETNMLog;
}

// Codes 0 to 32 index the name table directly, so its order matters. Code 10 gives "10", "0x0A",
// "LF" and "New line"; 127 and the codes taken from the ANSI conversion have no description.
TAsciiRow AsciiTableRow(int code) {
    static const char* const names[33][2] = {
        {"NULL", "null"},
        {"SOH", "Start of heading"},
        {"STX", "Start of text"},
        {"ETX", "End of text"},
        {"EOT", "End of transmission"},
        {"ENQ", "Enquiry"},
        {"ACK", "Acknowledge"},
        {"BELL", "Bell"},
        {"BS", "Backspace"},
        {"TAB", "Horizontal tab"},
        {"LF", "New line"},
        {"VT", "Vertical tab"},
        {"FF", "Form Feed"},
        {"CR", "Carriage return"},
        {"SO", "Shift out"},
        {"SI", "Shift in"},
        {"DLE", "Data link escape"},
        {"DC1", "Device control 1"},
        {"DC2", "Device control 2"},
        {"DC3", "Device control 3"},
        {"DC4", "Device control 4"},
        {"NAK", "Negative ack"},
        {"SYN", "Synchronous idle"},
        {"ETB", "End transmision block"},
        {"CAN", "Cancel"},
        {"EM", "End of medium"},
        {"SUB", "Substitute"},
        {"FSC", "Escape"},
        {"FS", "File separator"},
        {"GS", "Group separator"},
        {"RS", "Record separator"},
        {"US", "Unit separator"},
        {"SPACE", ""},
    };
    TAsciiRow r;
    r.Code = QString::number(code);
    // toUpper applies to the digits alone, which keeps the "x" of the prefix small.
    r.Hex = QStringLiteral("0x") + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    if (code >= 0 && code <= 32) {
        r.Name = QString::fromLatin1(names[code][0]);
        r.Description = QString::fromLatin1(names[code][1]);
    } else if (code == 127) {
        r.Name = QStringLiteral("DEL");
    } else {
        r.Name = AnsiToString(QByteArray(1, char(code)));
    }
    return r;
}

// Space (32) gives 0, tab (9) gives 1 and any other value, 0 included, gives 2.
int SeparatorChoice(uint8_t separator) {
    return separator == 32 ? 0 : separator == 9 ? 1 : 2;
}

// Shows the name without its folder: "snd/a.wav" is reported as "a.wav". The caller decides
// whether the file is missing.
QString MissingSoundText(const QString& file) {
    return QStringLiteral("File \"") + QFileInfo(file).fileName() + QStringLiteral("\" does not exist.");
}
