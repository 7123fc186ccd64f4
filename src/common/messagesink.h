#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The kinds and button sets of the program-wide message box. Headless code reports through
// InfoShow(); the desktop program installs the modal box, tests install a recorder that answers.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TButtonType {
    cbOK,
    cbOKCancel,
    cbYesNo,
    cbYesNoCancel,
    cbClose,
    cbCancelOK,
    cbNoYes,
    cbCancelNoYes,
    cbCopyOK
};

// One call of the message box, as a value a recorder can keep.
struct TMessageRequest {
    uint8_t InfoType = 0;
    TMsgDlgType TitleMsg = mtInformation;
    QString Text;
    TButtonType Button = cbOK;
    int NWidth = 0;
    uint8_t ImageIndex = 3;
    QString Title;
};

// Handles a message box call and returns its modal result (1, 2, 7, 13, 14 or 0).
using TMessageHandler = std::function<int(const TMessageRequest&)>;

// Installs the handler for the whole process; an empty handler restores the default, which writes
// the message to stderr and returns 1 (the first button).
void SetMessageHandler(TMessageHandler handler);
// Whether a handler has been installed (a launcher may install its own before the program does).
bool MessageHandlerInstalled();

// Shows a message through the installed handler.
int InfoShow(uint8_t infoType, TMsgDlgType titleMsg, const QString& text, TButtonType button, int nWidth,
             uint8_t imageIndex, const QString& title = QString());

// The pairs the program uses everywhere: error (picture 2, Close), warning (picture 0, OK),
// information (picture 3, OK).
int ShowError(const QString& text, int nWidth = 350, const QString& title = QString());
int ShowWarning(const QString& text, int nWidth = 350, const QString& title = QString());
int ShowInformation(const QString& text, int nWidth = 350, const QString& title = QString());

// The Output log for code below the logs (definition readers, image readers), on the user-interface
// thread: a line of HTML, text from outside escaped by the caller. The program's logs install
// themselves as the handler at start; without one (a program that has no Output log) the line is
// dropped.
using TLogHandler = std::function<void(const QString& html)>;
// Returns the handler it replaces.
TLogHandler SetOutputLogHandler(TLogHandler handler);
void LogToOutput(const QString& html);
