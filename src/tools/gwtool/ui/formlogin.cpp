/*
 * Runs a modal dialog of four stacked pages that collect a gateway user and password, a gateway
 * PIN, the password of an existing configuration archive, or a new password for one. A page is
 * chosen first, which sets its height; the dialog is then centred, shown, and ends through done(),
 * with 1 for success and 2 for a cancel. Input is filtered twice: eventFilter drops keys before a
 * field sees them, and TCharFilter cleans text that arrives by other ways. Each text change
 * re-evaluates the confirm buttons, and the Enter key obeys the same enabled state. FHeld carries
 * the state of the gateway exchange from one page to the next, so that a cancel can end it.
 */
#include "tools/gwtool/ui/formlogin.h"

#include "common/gatewaylogin.h"
#include "common/messagesink.h"
#include "common/ui/balloonhint.h"
#include "common/ui/edithelpers.h"
#include "common/ui/mainwindowowner.h"
#include "common/ziparchive.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

// Points to the dialog constructed last and owns nothing; the destructor clears it only while it
// still points to the dialog being destroyed.
TFormLogin* FormLogin = nullptr;

namespace {
const char* const kAllowedHint =
    "<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-Z a-z ! \" # $ % & '' ( ) "
    "* + , - . / : ; < = > ? @ [ \\ ] ^ _ ` { } ~ [Space]</p>";

// The pair is replaced before the single character: "a\r\nb" becomes "a\nb", while the reverse
// order would give "a\n\nb" and an empty line in the label. The copy is needed because replace()
// changes its string in place.
QString Shown(const QString& text) {
    QString t = text;
    return t.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The length limit holds for pasted text as well, as the field cuts off the excess.
QLineEdit* Masked(int maxLength) {
    auto* e = new QLineEdit;
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(maxLength);
    e->setToolTip(QString::fromLatin1(kAllowedHint));
    return e;
}

// Text that reaches a field by Paste or by a drop keeps only the characters typing lets through, so
// no road brings in what the gateway cannot take (a PIN with a letter would cost an attempt).
class TCharFilter : public QValidator {
public:
    TCharFilter(bool (*allowed)(QChar), QObject* parent) : QValidator(parent), FAllowed(allowed) {}
    // Removes refused characters instead of rejecting the whole edit. With a filter that takes
    // only digits, "1a2b" with the cursor at 4 becomes "12" with the cursor at 2.
    State validate(QString& input, int& pos) const override {
        QString kept;
        int keptPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            if (!FAllowed(input[i]))
                continue;
            kept.append(input[i]);
            // Counts only the kept characters left of the cursor, so the cursor stays behind the
            // same character once the others are gone.
            if (i < pos)
                ++keptPos;
        }
        if (kept.size() != input.size()) {
            input = kept;
            pos = keptPos;
        }
        // Acceptable in every case, because the field then takes over the altered input; Invalid
        // would make it drop the whole change, good characters included.
        return Acceptable;
    }

private:
    // A plain function pointer, so the rule has to be a static or free function without state of
    // its own.
    bool (*FAllowed)(QChar);
};

QLabel* Picture(QStyle::StandardPixmap pixmap) {
    auto* l = new QLabel;
    l->setPixmap(QApplication::style()->standardIcon(pixmap).pixmap(48, 48));
    // The fixed size keeps the fields beside the picture in place when ShowWarningPicture swaps
    // the icon.
    l->setFixedSize(52, 52);
    return l;
}

// One page: picture on the left, the fields on the right, buttons at the bottom.
QVBoxLayout* PageLayout(QStackedWidget* book, const char* name, QLabel* picture, QWidget* ok,
                        QWidget* cancel) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* outer = new QVBoxLayout(page);
    auto* body = new QHBoxLayout;
    body->addWidget(picture, 0, Qt::AlignTop);
    auto* fields = new QVBoxLayout;
    body->addLayout(fields, 1);
    outer->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // The page's index is its order of insertion. The setCurrentIndex calls and the page tests in
    // showEvent and done rely on 0 to 3, so the constructor has to build the pages in that order.
    book->addWidget(page);
    return fields;
}
} // namespace

// Builds all four pages at once and wires them together. The fixed width matters beyond looks:
// Place reads width() before the dialog has been shown.
TFormLogin::TFormLogin(QWidget* parent) : QDialog(parent ? parent : MainWindowOwner()) {
    FormLogin = this;
    setFixedWidth(380);
    auto* root = new QVBoxLayout(this);
    Notebook1 = new QStackedWidget;
    root->addWidget(Notebook1);

    // Page 0: Password
    ButtonLogin = new QPushButton(QStringLiteral("Login"));
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"));
    Image1 = Picture(QStyle::SP_DialogApplyButton);
    QVBoxLayout* f = PageLayout(Notebook1, "Password", Image1, ButtonLogin, ButtonCancel);
    LabelLoginInfo = new QLabel(QStringLiteral("Authorization required."));
    f->addWidget(LabelLoginInfo);
    auto* form = new QFormLayout;
    EditUserName = new QLineEdit;
    EditUserName->setMaxLength(100);
    // setValidator takes no ownership, so the field is also passed as the parent and deletes the
    // filter with itself.
    EditUserName->setValidator(new TCharFilter(&TGatewayLogin::UserNameCharAllowed, EditUserName));
    EditPassword = Masked(8);
    EditUserName->setObjectName(QStringLiteral("EditUserName"));
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    form->addRow(QStringLiteral("User name:"), EditUserName);
    form->addRow(QStringLiteral("Password:"), EditPassword);
    f->addLayout(form);

    // Page 1: PIN
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonCancelPIN = new QPushButton(QStringLiteral("Cancel"));
    Image2 = Picture(QStyle::SP_DialogApplyButton);
    f = PageLayout(Notebook1, "PIN", Image2, ButtonOK, ButtonCancelPIN);
    LabelPINInfo = new QLabel;
    f->addWidget(LabelPINInfo);
    EditPIN = Masked(4);
    EditPIN->setValidator(new TCharFilter(&TGatewayLogin::PinCharAllowed, EditPIN));
    f->addWidget(EditPIN);

    // Page 2: CfgPassword
    ButtonOK2 = new QPushButton(QStringLiteral("OK"));
    ButtonCancel2 = new QPushButton(QStringLiteral("Cancel"));
    Image3 = Picture(QStyle::SP_FileDialogDetailedView);
    f = PageLayout(Notebook1, "CfgPassword", Image3, ButtonOK2, ButtonCancel2);
    LabelPasswordCfg = new QLabel(
        Shown(QStringLiteral("TR configuration file is password protected.\r\nPlease enter password.")));
    f->addWidget(LabelPasswordCfg);
    EditPasswordCfg2 = Masked(20);
    f->addWidget(EditPasswordCfg2);

    // Page 3: CfgPasswordAdd
    ButtonOK1 = new QPushButton(QStringLiteral("OK"));
    ButtonCancel1 = new QPushButton(QStringLiteral("Cancel"));
    Image4 = Picture(QStyle::SP_FileDialogDetailedView);
    f = PageLayout(Notebook1, "CfgPasswordAdd", Image4, ButtonOK1, ButtonCancel1);
    f->addWidget(new QLabel(
        Shown(QStringLiteral("Please enter a password to protect the \r\nTR configuration file."))));
    auto* form3 = new QFormLayout;
    EditPasswordCfg = Masked(20);
    ConfirmPasswordCfg = Masked(20);
    form3->addRow(QStringLiteral("Password:"), EditPasswordCfg);
    form3->addRow(QStringLiteral("Confirm:"), ConfirmPasswordCfg);
    f->addLayout(form3);
    auto* strength = new QHBoxLayout;
    BarInfoPasswordStrength = new QProgressBar;
    BarInfoPasswordStrength->setRange(0, 5);
    BarInfoPasswordStrength->setTextVisible(false);
    LabelPasswordStrength = new QLabel;
    strength->addWidget(BarInfoPasswordStrength, 1);
    strength->addWidget(LabelPasswordStrength);
    f->addLayout(strength);

    // The confirm buttons start disabled and wait for UpdateButtons. Auto-default is off here and
    // on the Cancel buttons, since QDialog would otherwise press such a button on Enter, where
    // eventFilter is meant to decide.
    for (QPushButton* b : {ButtonLogin, ButtonOK, ButtonOK2, ButtonOK1}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
    }
    for (QPushButton* b : {ButtonCancel, ButtonCancelPIN, ButtonCancel2, ButtonCancel1}) {
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this] { done(2); });
    }
    connect(ButtonLogin, &QPushButton::clicked, this, &TFormLogin::ButtonLoginClick);
    connect(ButtonOK, &QPushButton::clicked, this, &TFormLogin::ButtonOKClick);
    connect(ButtonOK2, &QPushButton::clicked, this, &TFormLogin::ButtonOK2Click);
    connect(ButtonOK1, &QPushButton::clicked, this, &TFormLogin::ButtonOK1Click);
    for (QLineEdit* e :
         {EditUserName, EditPassword, EditPIN, EditPasswordCfg2, EditPasswordCfg, ConfirmPasswordCfg}) {
        // The filter sees a key before the field does, so a refused character never appears in it.
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    }
    connect(EditPasswordCfg, &QLineEdit::textChanged, this, [this] {
        ShowPasswordStrength(EditPasswordCfg->text(), BarInfoPasswordStrength, LabelPasswordStrength);
    });
    connect(ConfirmPasswordCfg, &QLineEdit::textChanged, this, [this] {
        ShowPasswordStrength(EditPasswordCfg->text(), BarInfoPasswordStrength, LabelPasswordStrength);
    });
}

TFormLogin::~TFormLogin() {
    delete FHint;
    if (FormLogin == this)
        FormLogin = nullptr;
}

// Recomputes all four buttons whichever field changed, so the pages need no handlers of their own.
// On the last page only emptiness counts here; whether the two passwords match is checked on the
// click.
void TFormLogin::UpdateButtons() {
    ButtonLogin->setEnabled(TGatewayLogin::LoginEnabled(EditUserName->text(), EditPassword->text()));
    ButtonOK->setEnabled(TGatewayLogin::PinComplete(EditPIN->text()));
    ButtonOK2->setEnabled(!EditPasswordCfg2->text().isEmpty());
    ButtonOK1->setEnabled(!EditPasswordCfg->text().isEmpty() && !ConfirmPasswordCfg->text().isEmpty());
}

// Filling the fields emits textChanged, so a remembered user and password can enable Login before
// anything is typed. Without a port the user is looked up for gateway ID 0, and ButtonLoginClick
// does nothing.
void TFormLogin::SetPagePassword(TGatewayLoginPort* port, const QString& modelName) {
    FPort = port;
    setWindowTitle(QStringLiteral("Login to ") + modelName);
    Notebook1->setCurrentIndex(0);
    setFixedHeight(254);
    // A password is offered only when the user chose to remember it.
    EditPassword->setText(SetupIDE.GWToolPWD);
    bool known = false;
    const QString user = TGatewayLogin::OfferedUser(SetupIDE.GWUserName, port ? port->GatewayID() : 0, known);
    EditUserName->setText(user);
    FUserKnown = known;
}

// FHeld is left as it is: after an accepted login on the same dialog it is still set, and
// cancelling the PIN then calls EndManual.
void TFormLogin::SetPagePIN(TGatewayLoginPort* port, int attempts) {
    FPort = port;
    setWindowTitle(QStringLiteral("GW Tool"));
    Notebook1->setCurrentIndex(1);
    setFixedHeight(223);
    LabelPINInfo->setText(Shown(TGatewayLogin::PINInfo(attempts)));
    EditPIN->clear();
}

void TFormLogin::SetPageCfgPassword(QWidget* configEditor, const QByteArray& archive) {
    FArchive = archive;
    setWindowTitle(QStringLiteral("TR Configuration"));
    Notebook1->setCurrentIndex(2);
    setFixedHeight(223);
    // Centring needs the final height, so it follows setFixedHeight.
    Place(MainWindowOwner());
    // The flags are passed on because setParent without them would turn the dialog into a child
    // widget embedded in the editor.
    if (configEditor)
        setParent(configEditor, windowFlags());
}

// Unlike the other page setters this one also shows the dialog and returns its result. The old
// balloon is deleted before the parent changes; ShowWarningHint creates a new one when needed.
int TFormLogin::ShowPageCfgPasswordAdd(QWidget* configEditor) {
    delete FHint;
    FHint = nullptr;
    setWindowTitle(QStringLiteral("TR Configuration"));
    Notebook1->setCurrentIndex(3);
    setFixedHeight(266);
    if (configEditor)
        setParent(configEditor, windowFlags());
    Place(configEditor);
    return exec();
}

// Needs a page chosen beforehand, since the page's height enters the centring. Returns the value
// given to done().
int TFormLogin::ShowFormMain() {
    Place(MainWindowOwner());
    return exec();
}

// Only stores the position; showEvent applies it. Over a window at left 100 and 1000 wide, a
// dialog 380 wide gets 100 + (1000 - 380) / 2 = 410. With no window the previous position stays.
void TFormLogin::Place(QWidget* over) {
    if (!over)
        return;
    const QRect o = over->frameGeometry();
    FLeft = o.left() + (o.width() - width()) / 2;
    FTop = o.top() + (o.height() - height()) / 2;
}

void TFormLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Comes after the base handler, which may place the dialog itself and would override an
    // earlier move.
    move(FLeft, FTop);
    // A known user only has the password left to enter, so the focus skips the name.
    if (Notebook1->currentIndex() == 0 && FUserKnown)
        EditPassword->setFocus();
    else if (Notebook1->currentIndex() == 0)
        EditUserName->setFocus();
    else if (Notebook1->currentIndex() == 1)
        EditPIN->setFocus();
    else if (Notebook1->currentIndex() == 2)
        EditPasswordCfg2->setFocus();
    else
        EditPasswordCfg->setFocus();
}

void TFormLogin::ShowWarningPicture(QLabel* image) {
    image->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
}

// Reached by the button and by Enter. Accepted leaves FHeld set for the PIN step that may follow;
// the other two outcomes clear it, so a cancel after them does not call EndManual. Both keep the
// dialog open with the typed text for another try.
void TFormLogin::ButtonLoginClick() {
    if (!FPort || !ButtonLogin->isEnabled())
        return;
    FHeld = true;
    switch (TGatewayLogin::Login(*FPort, EditUserName->text(), EditPassword->text(), SetupIDE.GWUserName)) {
    case TLoginOutcome::Accepted:
        done(1);
        return;
    case TLoginOutcome::NoResponse:
        FHeld = false;
        InfoShow(0, mtError, QStringLiteral("Connected device does not respond."), cbClose, 400, 2);
        return;
    case TLoginOutcome::Rejected:
        FHeld = false;
        LabelLoginInfo->setText(Shown(QStringLiteral("Invalid Username or Password.\rPlease try again.")));
        ShowWarningPicture(Image1);
        return;
    }
}

// A failed PIN keeps both the dialog and FHeld, so the user can try again and a cancel still calls
// EndManual.
void TFormLogin::ButtonOKClick() {
    if (!FPort || !ButtonOK->isEnabled())
        return;
    FHeld = true;
    if (TGatewayLogin::SendPIN(*FPort, EditPIN->text()))
        done(1);
    else
        ShowError(QStringLiteral("Error"));
}

// TargetStream is the caller's to read after result 1. An empty error text stands for a wrong
// password; the dialog stays open after either failure.
void TFormLogin::ButtonOK2Click() {
    if (!ButtonOK2->isEnabled())
        return;
    QString error;
    if (UnzipStream(FArchive, TargetStream, EditPasswordCfg2->text(), &error)) {
        done(1);
        return;
    }
    // A file no password opens says so instead of asking for another password.
    LabelPasswordCfg->setText(
        Shown(error.isEmpty() ? QStringLiteral("Invalid password.\rPlease try again.") : error));
    ShowWarningPicture(Image3);
}

// The comparison is exact, case included. The strength bar informs only and never blocks the
// password.
void TFormLogin::ButtonOK1Click() {
    if (EditPasswordCfg->text() != ConfirmPasswordCfg->text()) {
        ConfirmPasswordCfg->setFocus();
        ConfirmPasswordCfg->selectAll();
        ShowWarningHint(ConfirmPasswordCfg, QStringLiteral("Incorrect password confirmation."), 30);
        return;
    }
    if (CurrentProject)
        CurrentProject->FCfgFilePassword = EditPasswordCfg->text();
    done(1);
}

// Creates the balloon on first use and keeps it for later warnings. It points 90 pixels right of
// the field's corner and offset + 45 below it, so an offset of 30 gives 75.
void TFormLogin::ShowWarningHint(QLineEdit* edit, const QString& text, int offset) {
    if (!FHint) {
        FHint = new TBalloonHint(this);
        FHint->setObjectName(QStringLiteral("FHint"));
    }
    // With the warning sign, as every warning balloon of the program.
    FHint->ShowBalloon(edit->mapToGlobal(QPoint(90, offset + 45)), QStringLiteral("Warning!"),
                       text + QStringLiteral("  \r\n"), 0, 3000);
}

// Returning true swallows the key; whatever reaches the last line goes on to the field as usual.
bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QString text = key->text();
    const bool printable =
        !text.isEmpty() && !(key->modifiers() & Qt::ControlModifier) && text[0].unicode() >= 32;
    if (watched == EditUserName) {
        if (enter) {
            EditPassword->setFocus();
            return true;
        }
        if (printable && !TGatewayLogin::UserNameCharAllowed(text[0]))
            return true;
        // Control characters other than Backspace are dropped as typed ones are; a paste would
        // otherwise bring in what typing cannot.
        const bool controlChar = (key->modifiers() & Qt::ControlModifier) && !text.isEmpty() &&
                                 key->key() != Qt::Key_Backspace;
        // Paste is matched separately because it may come without Ctrl, as Shift+Insert does.
        if (controlChar || key->matches(QKeySequence::Paste))
            return true;
    } else if (watched == EditPassword && enter) {
        // Enter submits a complete login, otherwise it leads back to the user name.
        if (ButtonLogin->isEnabled())
            ButtonLoginClick();
        else
            EditUserName->setFocus();
        return true;
    } else if (watched == EditPIN) {
        if (enter) {
            if (ButtonOK->isEnabled())
                ButtonOKClick();
            return true;
        }
        if (printable && !TGatewayLogin::PinCharAllowed(text[0]))
            return true;
        // Of the control keys only Select All and Paste reach the PIN (a paste keeps its digits):
        // undo, cut, delete-to-end and the like are dropped with the other characters.
        const int code = key->key();
        // The key code is tested beside the text, so a Ctrl+letter event that carries no text is
        // caught too. Ctrl+Z is dropped, while Ctrl+Left has neither text nor a letter code and
        // still moves the cursor.
        const bool controlKey = (key->modifiers() & Qt::ControlModifier) &&
                                (!text.isEmpty() || (code >= Qt::Key_A && code <= Qt::Key_Z)) &&
                                code != Qt::Key_A && code != Qt::Key_V && code != Qt::Key_Backspace;
        if (controlKey)
            return true;
    } else if (watched == EditPasswordCfg2 && enter) {
        if (ButtonOK2->isEnabled())
            ButtonOK2Click();
        return true;
    } else if (watched == EditPasswordCfg || watched == ConfirmPasswordCfg) {
        // Has to precede the Enter handling: ButtonOK1Click may show a fresh balloon, which hiding
        // afterwards would remove at once.
        if (FHint)
            FHint->hide();
        if (enter) {
            if (ButtonOK1->isEnabled())
                ButtonOK1Click();
            else
                ConfirmPasswordCfg->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormLogin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        done(2);
        return;
    }
    QDialog::keyPressEvent(event);
}

// The base version would end with 0, and done() would then not recognise a cancelled login and
// would leave the tool window open.
void TFormLogin::reject() {
    done(2);
}

// Every way out passes here. Any result but 1 ends a held exchange first; result 1 leaves FHeld
// set for the next page.
void TFormLogin::done(int result) {
    if (result != 1 && FHeld && FPort) {
        FPort->EndManual();
        FHeld = false;
    }
    // Only a cancel on the user and password page takes the tool window along; a cancelled PIN or
    // file password leaves it open. The window is closed after the dialog itself has ended, and
    // the QPointer is null if it is already gone.
    const bool closeTool = result == 2 && Notebook1->currentIndex() == 0;
    QDialog::done(result);
    if (closeTool && GatewayToolWindow)
        GatewayToolWindow->close();
}
