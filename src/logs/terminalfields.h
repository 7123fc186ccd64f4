#pragma once

#include <QString>
#include <QStringList>

// What the terminal pane shows in its KRO header fields and its data field, without the widgets:
// the pane binds its controls to these and the headless terminal and macro code read and fill them.

// A header field with its base button: the button's caption is "H" while the field is entered in
// hexadecimal and "D" otherwise.
struct TTermHeaderField {
    QString Text;
    bool Hex = true;
};

// The data field: an editable text with the send history as its items.
struct TTermSendField {
    QString Text;
    QStringList Items; // newest first, at most ten
    bool Enabled = true;
};

// The terminal's entry controls.
struct TTerminalFields {
    TTermHeaderField EditTermNAdr;
    TTermHeaderField EditTermPNum;
    TTermHeaderField EditTermPCmd;
    TTermHeaderField EditTermHWProfile;
    TTermSendField ComboBoxTermSend;
    bool SendEnabled = false; // the Send button
    QString FSendText;        // the text the next send hands to the device thread
};
