#pragma once

#include "common/messagesink.h"
#include "common/sound.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

// What the message box does, without the widgets: button sets, the kinds of box tied to a
// "do not ask again" setting, its size and its copy text. The box (TFormMessage) only shows it.

// Modal results of the box.
inline constexpr int mrBoxNone = 0;
inline constexpr int mrBoxFirst = 1;  // Button1: OK, Yes, Close
inline constexpr int mrBoxCancel = 2; // Escape, the title bar, Button3
inline constexpr int mrBoxSecond = 7; // Button2: No, Cancel of the OK/Cancel sets
inline constexpr int mrBoxTickedNo = 13;
inline constexpr int mrBoxTickedYes = 14;

// The buttons of one set. Index 0..2 stands for Button1..Button3; an empty caption is a hidden
// button. Copy is Button2 of cbCopyOK, which does not close the box.
struct TMessageButtons {
    std::array<QString, 3> Captions;
    bool CloseESC = true;
    int Focus = 1;      // 1..3: the button that takes the focus
    QString ButtonText; // the captions as the copy of the box lists them
    bool CopyButton = false;
    int Count() const;
};
TMessageButtons MessageButtons(TButtonType button);

// Default caption and sound by TitleMsg.
QString MessageCaption(TMsgDlgType titleMsg, const QString& title);
TWavType MessageBeep(TMsgDlgType titleMsg);

// Caption of the check box of an InfoType; empty when the kind has none.
QString MessageCheckCaption(uint8_t infoType);

// Whether the box is shown at all; when it is not, `result` is what InfoShow returns. `setting`
// is the "do not ask again" setting the kind is tied to (nullptr for none).
bool MessageShown(uint8_t infoType, const bool* setting, int& result);

// Applies the ticked check box after the box closed with `result`; writes the kind's setting
// only for Button1 and Button3 (result 1 or 2 from a button, never Escape or the title bar, nor
// Cancel of a Yes/No/Cancel set). Returns the result InfoShow gives back.
int MessageApplyCheck(uint8_t infoType, bool ticked, int result, int pressedButton, TButtonType button,
                      bool* setting);

// Size of the box from the pixel widths of its lines: only the first four lines count.
struct TMessageGeometry {
    int BoxWidth = 0;
    int LabelWidth = 0;
    int WidthText = 0;               // characters of the widest measured line
    std::array<int, 3> ButtonLeft{}; // left edges of the visible buttons, left to right
};
TMessageGeometry MessageGeometry(const QStringList& lines,
                                 const std::function<int(const QString&)>& pixelWidth, int nWidth,
                                 int buttonCount, int buttonWidth);

// The text Ctrl+C puts on the clipboard.
QString MessageCopyText(const QString& version, const QString& caption, const QString& text, int widthText,
                        const QString& buttonText);
