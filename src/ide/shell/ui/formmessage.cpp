/*
 * Shows a modal message box for a request and returns its result code. InfoShow first asks whether
 * the message type is to be shown at all, then builds a box on the stack, lays it out from
 * computed captions and geometry, and runs it. Button presses and Escape record FPressed and end
 * the modal loop through done(). After the loop the result, FPressed and the check box state go
 * together to MessageApplyCheck, whose value the caller gets. Install routes the process's message
 * requests into the same path.
 */
#include "ide/shell/ui/formmessage.h"

#include "common/systeminfo.h"
#include "common/ui/mainwindowowner.h"
#include "common/ui/windowfocus.h"
#include "platform/shellhelpers.h"
#include "state/setupide.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kTopHeight = 90;
// Height without the check box row: 136 less the 90 of the white panel leaves a strip of 46 for
// the buttons.
constexpr int kBoxHeight = 136;
constexpr int kCheckRowHeight = 26;

QPixmap BoxPicture(uint8_t index) {
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation};
    // The index is unsigned, so this one test bounds it: 3 is the last table entry, and anything
    // above gives a null pixmap, which leaves the picture empty.
    if (index > 3)
        return {};
    return QApplication::style()->standardIcon(pictures[index]).pixmap(48, 48);
}

// A label that toggles its check box when clicked.
class TCheckLabel : public QLabel {
public:
    TCheckLabel(QCheckBox* box, QWidget* parent) : QLabel(parent), FBox(box) {}

protected:
    void mousePressEvent(QMouseEvent*) override { FBox->toggle(); }

private:
    QCheckBox* FBox;
};
} // namespace

TFormMessage::TFormMessage(QWidget* owner) : QDialog(owner) {
    setModal(true);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    top->setAutoFillBackground(true);
    // The panel's white and the text's black are set as a pair, so the text stays readable when
    // the desktop's theme uses light text.
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, Qt::white);
    top->setPalette(pal);
    // The box gets its real width per message in InfoShow; the panel is simply made wider and
    // clipped by the dialog, so it needs no resizing there.
    top->setGeometry(0, 0, 2000, kTopHeight);
    Image1 = new QLabel(top);
    Image1->setGeometry(14, 20, 49, 49);
    Label1 = new QLabel(top);
    Label1->setFont(QFont(QStringLiteral("Tahoma"), 10));
    QPalette lp = Label1->palette();
    lp.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(lp);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Button1 = new QPushButton(this);
    Button2 = new QPushButton(this);
    Button3 = new QPushButton(this);
    for (QPushButton* b : {Button1, Button2, Button3}) {
        b->resize(kButtonWidth, kButtonHeight);
        b->setAutoDefault(true);
    }
    CheckBox1 = new QCheckBox(this);
    Label2 = new TCheckLabel(CheckBox1, this);
    connect(Button1, &QPushButton::clicked, this, [this] { ButtonPressed(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { ButtonPressed(2); });
    connect(Button3, &QPushButton::clicked, this, [this] { ButtonPressed(3); });
}

void TFormMessage::ButtonPressed(int button) {
    // The Copy button of cbCopyOK leaves the box open, so the user can copy and still has to
    // answer with OK.
    if (button == 2 && FButton == cbCopyOK) {
        if (OnCopyDeviceInfo)
            CopyToClipboard(OnCopyDeviceInfo());
        return;
    }
    FPressed = button;
    done(button == 1 ? mrBoxFirst : button == 2 ? mrBoxSecond : mrBoxCancel);
}

// Replaces QDialog's own result 0 with mrBoxCancel. Button3 returns mrBoxCancel too; FPressed
// tells them apart, 3 for the button and 0 here.
void TFormMessage::reject() {
    FPressed = 0;
    done(mrBoxCancel);
}

void TFormMessage::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed even when MCloseESC is false, because QDialog's own key handling would
    // reject the box.
    if (event->key() == Qt::Key_Escape) {
        if (MCloseESC)
            reject();
        return;
    }
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        CopyToClipboard(CopyText());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormMessage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* main = MainWindowOwner(); main && parentWidget()) {
        CentreOver(this, main);
        PlayWav(MBeep, SetupIDE.Sound);
    }
    // Any value other than 1 or 2 means Button3. InfoShow hides buttons without a caption, and a
    // hidden one must not become the default.
    QPushButton* focus = MButtonFocus == 1 ? Button1 : MButtonFocus == 2 ? Button2 : Button3;
    if (!focus->isHidden()) {
        focus->setDefault(true);
        focus->setFocus();
    }
    // The box asks for the keyboard itself, after it is mapped: a request made for the main window
    // just before (InfoShow's, or the window system's own as a dialog closes) would otherwise leave
    // the keyboard with the main window, which the box blocks.
    raise();
    activateWindow();
    if (OnShown)
        QTimer::singleShot(0, this, [this] { OnShown(this); });
}

// Uses FText, the text as the caller passed it, not the label's text with its line ends converted.
QString TFormMessage::CopyText() const {
    return MessageCopyText(GetProgramVersion(QCoreApplication::applicationFilePath()), windowTitle(), FText,
                           MWidthText, MButtonText);
}

int TFormMessage::InfoShow(QWidget* /*Form*/, uint8_t InfoType, TMsgDlgType TitleMsg, const QString& Text,
                           TButtonType Button, int NWidth, uint8_t ImageIndex, const QString& Title) {
    // Filled by MessageShown when the message is not to be shown, so the caller still gets an
    // answer without a box.
    int skipped = mrBoxNone;
    if (!MessageShown(InfoType, SetupIDE.MessageSetting(InfoType), skipped))
        return skipped;

    QWidget* main = MainWindowOwner();
    QWidget* owner = main;
    if (OnFrontOwner)
        if (QWidget* front = OnFrontOwner())
            owner = front;
    TFormMessage box(owner);
    box.FButton = Button;
    box.FText = Text;

    // CR LF and a lone CR both end a line, so "A\r\nB\rC" gives three lines. A lone LF does not
    // split here.
    QString shown = Text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    const QStringList lines = shown.split(QLatin1Char('\r'));
    // Measured with the label's own font, so that the computed widths fit the text as it is drawn.
    const QFontMetrics fm(box.Label1->font());
    const TMessageButtons buttons = MessageButtons(Button);
    const TMessageGeometry g = MessageGeometry(
        lines, [&fm](const QString& line) { return fm.horizontalAdvance(line); }, NWidth, buttons.Count(),
        kButtonWidth);
    box.MWidthText = g.WidthText;
    // The check box gets a row of its own below the buttons, so that its caption never runs
    // under a button of a narrow box.
    const QString check = MessageCheckCaption(InfoType);
    // The box is 136 high without a check box caption and 136 + 26 = 162 with one.
    const int checkRow = check.isEmpty() ? 0 : kCheckRowHeight;
    box.setFixedSize(g.BoxWidth, kBoxHeight + checkRow);
    box.Label1->setGeometry(78, 12, g.LabelWidth, 65);

    // Buttons in their order on screen: Copy sits left of OK.
    std::array<QPushButton*, 3> all{box.Button1, box.Button2, box.Button3};
    // Positions go by place on screen, not by button number: ButtonLeft[i] belongs to the i-th
    // button in this list, and buttons without a caption take no place.
    std::vector<QPushButton*> order;
    if (buttons.CopyButton)
        order = {box.Button2, box.Button1};
    else
        for (int i = 0; i < 3; ++i)
            if (!buttons.Captions[i].isEmpty())
                order.push_back(all[i]);
    for (int i = 0; i < 3; ++i) {
        all[i]->setText(buttons.Captions[i]);
        all[i]->setVisible(!buttons.Captions[i].isEmpty());
    }
    // Centres the buttons in the strip under the panel: 90 + (136 - 90 - 25) / 2 = 100 in whole
    // numbers.
    const int buttonTop = kTopHeight + (kBoxHeight - kTopHeight - kButtonHeight) / 2;
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->move(g.ButtonLeft[i], buttonTop);
    box.MCloseESC = buttons.CloseESC;
    box.MButtonFocus = uint8_t(buttons.Focus);
    box.MButtonText = buttons.ButtonText;

    box.Image1->setPixmap(BoxPicture(ImageIndex));
    box.setWindowTitle(MessageCaption(TitleMsg, Title));
    box.MBeep = MessageBeep(TitleMsg);
    box.Label1->setText(lines.join(QLatin1Char('\n')));

    box.CheckBox1->setChecked(false);
    // Centres the check box in its row, then lifts it by 6. With a check box 18 high the top is
    // 136 + (26 - 18) / 2 - 6 = 134.
    const int checkTop = kBoxHeight + (checkRow - box.CheckBox1->sizeHint().height()) / 2 - 6;
    box.CheckBox1->move(12, checkTop);
    box.Label2->setText(check);
    box.Label2->adjustSize();
    box.Label2->move(12 + box.CheckBox1->sizeHint().width() + 2,
                     checkTop + (box.CheckBox1->sizeHint().height() - box.Label2->height()) / 2);
    box.CheckBox1->setVisible(!check.isEmpty());
    box.Label2->setVisible(!check.isEmpty());

    if (main && !main->isActiveWindow())
        BringWindowToFront(main);
    box.MInfoType = InfoType;

    const int result = box.exec();
    // Must run while the box still exists, since it reads the check box and FPressed from it.
    return MessageApplyCheck(InfoType, box.CheckBox1->isChecked(), result, box.FPressed, Button,
                             SetupIDE.MessageSetting(InfoType));
}

void TFormMessage::Install() {
    SetMessageHandler([](const TMessageRequest& r) {
        return InfoShow(nullptr, r.InfoType, r.TitleMsg, r.Text, r.Button, r.NWidth, r.ImageIndex, r.Title);
    });
}
