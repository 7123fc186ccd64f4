#pragma once

#include "common/messagebox.h"

#include <QString>

// Log lines and message boxes the programming commands share.
namespace progtext {

inline const QString kUploadingAborted = QStringLiteral("<FONT color=\"#D20000\">Uploading aborted</FONT>");
inline const QString kErasingAbortedRed = QStringLiteral("<FONT color=\"#D20000\">Erasing aborted</FONT>");
inline const QString kErasingAborted = QStringLiteral("Erasing aborted");
inline const QString kProgModeNotActivated =
    QStringLiteral("<FONT color=\"#D20000\">Programming mode can not be activated</FONT>");
inline const QString kInfoReadError =
    QStringLiteral("<FONT color=\"#D20000\">TR module information read error</FONT>");
inline const QString kAbortedByUser =
    QStringLiteral("<FONT color=\"#D20000\">Uploading aborted by user</FONT>");
inline const QString kOk = QStringLiteral(" .....<B><FONT color=\"#00AA00\"> OK</FONT></B>");
inline const QString kNoMemoryErase =
    QStringLiteral("<B><FONT color=\"#0000FF\">No memory selected for erasing.</FONT></B>");

inline QString Red(const QString& text) {
    return QStringLiteral("<FONT color=\"#D20000\">") + text + QStringLiteral("</FONT>");
}
inline QString Blue(const QString& text) {
    return QStringLiteral("<B><FONT color=\"#0000FF\">") + text + QStringLiteral("</FONT></B>");
}
// "<what>: <file> ..... OK"
inline QString Uploaded(const QString& what, const QString& file) {
    return what + QStringLiteral(": <B><FONT color=\"#00AA00\">") + file + QStringLiteral("</FONT></B>") +
           kOk;
}

// Boxes by kind: picture 0 warning, 1 confirmation, 2 error, 3 information.
inline int Error(const QString& text, int width, const QString& title = QString()) {
    return InfoShow(0, mtError, text, cbClose, width, 2, title);
}
inline int Warning(const QString& text, int width) {
    return InfoShow(0, mtWarning, text, cbOK, width, 0);
}
inline int Information(const QString& text, int width) {
    return InfoShow(0, mtInformation, text, cbOK, width, 3);
}
// A question tied to a "do not ask again" setting: while the setting is off it is not asked and
// counts as Yes.
int Ask(uint8_t infoType, TMsgDlgType kind, const QString& text, int width);

inline const QString kB6 =
    QStringLiteral("Enter programming mode failed.\rTR module is missing or corrupted.");
// What the user is told when programming mode cannot be entered: when the programmer itself is gone
// or takes no packets, that is the cause, not the module behind it.
inline const QString kDeviceLost = QStringLiteral("USB device is not connected or does not respond.");
inline const QString& ProgModeFailure(bool linkLost) {
    return linkLost ? kDeviceLost : kB6;
}
// The error box of a transfer that failed: the lost programmer's text when the programmer itself
// went away or stopped answering, the memory's own otherwise.
inline int LoadErrorBox(bool linkLost, const QString& text, int width = 300,
                        const QString& title = QString()) {
    return linkLost ? Error(kDeviceLost, 380) : Error(text, width, title);
}
inline const QString kB7 =
    QStringLiteral("TR Module does not match the type selected in the project.\rCan not be uploaded.");
inline const QString kB12 = QStringLiteral(
    "Flash program memory content verification error occurred.\rPlease make sure the uploaded code does "
    "not contain forbidden\rinstructions because they cannot by uploaded from .hex file.");
inline const QString kB12Title = QStringLiteral("Flash Verification Error");

} // namespace progtext
