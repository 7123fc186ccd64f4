#include "common/messagebox.h"

#include "common/systeminfo.h"

#include <algorithm>

int TMessageButtons::Count() const {
    return int(
        std::count_if(Captions.begin(), Captions.end(), [](const QString& c) { return !c.isEmpty(); }));
}

TMessageButtons MessageButtons(TButtonType button) {
    TMessageButtons b;
    switch (button) {
    case cbOK:
        b.Captions = {"OK", "", ""};
        b.ButtonText = "OK";
        break;
    case cbOKCancel:
    case cbCancelOK:
        b.Captions = {"OK", "Cancel", ""};
        b.Focus = button == cbOKCancel ? 2 : 1;
        b.ButtonText = "OK  Cancel";
        break;
    case cbYesNo:
    case cbNoYes:
        b.Captions = {"&Yes", "&No", ""};
        b.CloseESC = false;
        b.Focus = button == cbYesNo ? 2 : 1;
        b.ButtonText = "Yes  No";
        break;
    case cbYesNoCancel:
    case cbCancelNoYes:
        b.Captions = {"&Yes", "&No", "Cancel"};
        b.Focus = button == cbYesNoCancel ? 3 : 1;
        b.ButtonText = "Yes No Cancel";
        break;
    case cbClose:
        b.Captions = {"&Close", "", ""};
        b.ButtonText = "Close";
        break;
    case cbCopyOK:
        b.Captions = {"OK", "Copy", ""};
        b.CopyButton = true;
        b.ButtonText = "Copy  OK";
        break;
    }
    return b;
}

QString MessageCaption(TMsgDlgType titleMsg, const QString& title) {
    if (!title.isEmpty())
        return title;
    switch (titleMsg) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        break;
    }
    return QStringLiteral("Confirmation");
}

TWavType MessageBeep(TMsgDlgType titleMsg) {
    switch (titleMsg) {
    case mtWarning:
        return wWARNING;
    case mtError:
        return wERROR;
    case mtInformation:
        return wINFORMATION;
    case mtConfirmation:
        break;
    }
    return wCONFIRMATION;
}

QString MessageCheckCaption(uint8_t infoType) {
    switch (infoType) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
        return QStringLiteral("Do not ask me again");
    case 2:
    case 5:
        return QStringLiteral("Do not show this message again");
    default:
        return {};
    }
}

bool MessageShown(uint8_t infoType, const bool* setting, int& result) {
    result = mrBoxFirst;
    if (infoType == 0 || infoType == 7)
        return true;
    if (infoType > 9) {
        result = mrBoxNone;
        return false;
    }
    if (!setting)
        return true;
    const bool value = *setting;
    // AutoSave asks while it is off; the other settings ask while they are on.
    return infoType == 1 ? !value : value;
}

int MessageApplyCheck(uint8_t infoType, bool ticked, int result, int pressedButton, TButtonType button,
                      bool* setting) {
    if (infoType == 7) {
        if (!ticked)
            return result;
        if (result == mrBoxFirst)
            return mrBoxTickedYes;
        if (result == mrBoxCancel || result == mrBoxSecond)
            return mrBoxTickedNo;
        return result;
    }
    // Button3 exists only as the Cancel of the Yes/No/Cancel sets: Cancel means "not now", never
    // "never again", so only Button1 turns the question off.
    (void)button;
    if (ticked && pressedButton == 1) {
        if (setting)
            *setting = infoType == 1;
    }
    return result;
}

TMessageGeometry MessageGeometry(const QStringList& lines,
                                 const std::function<int(const QString&)>& pixelWidth, int nWidth,
                                 int buttonCount, int buttonWidth) {
    TMessageGeometry g;
    int textWidth = 0;
    for (int i = 0; i < std::min<int>(4, int(lines.size())); ++i) {
        const int w = pixelWidth(lines[i]);
        if (i == 0 || w > textWidth) {
            textWidth = w;
            g.WidthText = int(lines[i].size());
        }
    }
    if (textWidth + 100 < nWidth) {
        g.BoxWidth = nWidth;
        g.LabelWidth = nWidth - 100;
    } else {
        g.BoxWidth = textWidth + 100;
        g.LabelWidth = textWidth;
    }
    const int F = g.BoxWidth;
    const int W = buttonWidth;
    const int first = F - buttonCount * W - 22 - (buttonCount - 1) * 20;
    for (int i = 0; i < buttonCount && i < 3; ++i)
        g.ButtonLeft[i] = first + i * (W + 20);
    return g;
}

QString MessageCopyText(const QString& version, const QString& caption, const QString& text, int widthText,
                        const QString& buttonText) {
    const QString dash(widthText, QLatin1Char('-'));
    const QString nl = QStringLiteral("\r\n");
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\r'), nl);
    return QStringLiteral("ORVA IDE: ") + version + QStringLiteral(" (") + QLatin1String(ProgramBuildDate) +
           QStringLiteral(")") + nl + dash + nl + caption + nl + dash + nl + body + nl + dash + nl +
           buttonText + nl + dash;
}
