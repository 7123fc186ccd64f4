#pragma once

#include "state/terminal.h"

#include <QString>

#include <optional>

// Which edit commands the Edit menu and the two context menus offer for a control. The rules are
// recomputed each time a menu opens; a flag a rule leaves alone keeps what an earlier opening gave.

// The controls the rules tell apart (several controls share a kind).
enum TEditControl {
    ecNone,
    ecLineLog,   // Output, Communication, Build and Upload logs
    ecGWLogGSM,  // the gateway tool's line log
    ecGWLogList, // the gateway tool's record log
    ecTerminalLog,
    ecPacketInspector,
    ecDeviceInfoTree, // the service mode's device information
    ecTableViewTree,  // the network manager's table view
    ecMIDScanTree,
    ecMIDScanLog,
    ecWatchGrid,
    ecBufferGrid,
    ecTermSend,      // the terminal's data field
    ecTermField,     // the terminal's NADR, PNUM and PCMD fields
    ecCompilerField, // compiler options, compiler, pre-build, post-build, pre-upload
    ecServiceField,  // EditVID, EditUserSec
    ecEditMID,
    ecMemoDescription,
    ecPassword,
    ecWatchComment,
    ecUploadNumber, // upload file, EEPROM address, node address, configuration file and address
    ecLengthField,  // length, checksum and the two HWPID fields
    ecMacroName,    // the macro editor's two name fields
    ecMacroData,
    ecProjectText,  // the read-only file and MID texts of the project properties
    ecNetworkField, // the network manager's read-only count and list fields
    ecFRCSelectInterval
};

// What the rules look at of the control, the clipboard and the program.
struct TEditFacts {
    int SelectionLength = 0;
    int TextLength = 0;
    bool ReadOnly = false;
    int SelectedRows = 0;
    int RowCount = 0;
    std::optional<QString> Clipboard; // nullopt: no text on the clipboard
    bool TerminalModeText = true;     // the terminal is in Terminal mode (not SPI or KRO test)
    bool CaptionH = false;            // the field's alternate button reads "H" (hexadecimal entry)
    bool PasswordHex = false;         // the password type is not ASCII
    bool InfoWindow = false;          // the wait window is open
    // Terminal-log rows: the selected record and the terminal's state.
    bool AutoRepeat = false;
    TTerminalMode RecordMode = mNo;
    bool RecordSent = false;
    TTerminalMode TerminalMode = mTerminal;
    bool ServiceToolActive = false;
    bool KSMSession = false;
    // MID list.
    int MIDSelectedRow = -1;
    bool MIDUnknown = false;
    bool KSMConnectEnabled = false;
};

struct TEditFlag {
    bool Enabled = true;
    bool Visible = true;
};

struct TEditActions {
    TEditFlag Clear, Cut, Copy, Paste, SelectAll, ClearHistory, SaveAs;
    TEditFlag Inspect, Resend, CopyToTerminal, CopyToHistory, ClearCount, RestoreCount, Connect;
    QString CopyCaption = QStringLiteral("Copy");
};

// Enables Paste, Cut, Clear, Copy and Select All.
void EnableEditActions(TEditActions& a);
// The edit-field context menu opened on the control (ecNone: opened without one).
void PopupEditMenuRules(TEditActions& a, TEditControl control, const TEditFacts& f);
// The Edit menu for the focused control.
void EditMenuRules(TEditActions& a, TEditControl control, const TEditFacts& f);
// The log-window context menu opened on the control.
void LogPopupMenuRules(TEditActions& a, TEditControl control, const TEditFacts& f);
