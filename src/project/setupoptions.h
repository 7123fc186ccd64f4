#pragma once

#include "common/sound.h"

#include <QString>

#include <array>
#include <cstdint>

struct TSetupIDE;

// The Options dialog's values without widgets: filled from the settings, edited by the dialog's
// controls and copied back into the settings by Apply.
struct TSetupOptions {
    // Environment
    bool ShowHint = true;
    uint8_t HelpLeng = 0;
    bool IDEUpdate = true;
    bool ORVANews = true;
    uint8_t ClipBoardSeparator = 32;
    uint8_t ORVNETNMLog = 0;
    // Directory
    QString ProjectDir;
    QString LogDir;
    // Editors
    uint8_t Editor = 1;
    QString ExternalEditor;
    uint8_t ExternalEditorVS = 0;
    bool AutoOpenEditor = false;
    bool MonitorActive = false;
    bool MonitorShow = true;
    bool MonitorBuildUpload = false;
    // Project
    bool AutoSave = false;
    bool AutoSaveDesktop = false;
    bool AutoSaveEdit = false;
    uint8_t OpenProject = 1; // 1 none, 2 last, 3 default; other stored values show as 1
    QString DefaultProject;
    bool CenterWindow = true;
    // Warnings
    bool MissingFile = true;
    bool ControlFile = true;
    bool WarningRFProg = true;
    bool ConnectRFProg = true;
    bool WarningOS = false;
    bool WarningSelect = true;
    bool WarningUpload = true;
    bool WarningErase = true;
    // Sound rows 1..6 (index 0..5); row 6 has no beep setting
    std::array<bool, 6> Beep{};
    std::array<bool, 6> UseDefault{};
    std::array<QString, 6> Wav;
    bool MessageBeep = false;

    static TSetupOptions FromSetup(const TSetupIDE& setup);
    // Copies the values into the settings. An external editor without a path falls back to the
    // system default editor; `editorCorrected` tells the caller to show the warning.
    void ApplyTo(TSetupIDE& setup, bool& editorCorrected);
};

// One row of the clipboard separator table: code, hexadecimal, name, description.
struct TAsciiRow {
    QString Code;
    QString Hex;
    QString Name;
    QString Description;
};
TAsciiRow AsciiTableRow(int code);

// Which separator radio button a value checks: 0 Space, 1 TAB, 2 user character.
int SeparatorChoice(uint8_t separator);

// The message when a row's sound file is missing.
QString MissingSoundText(const QString& file);
