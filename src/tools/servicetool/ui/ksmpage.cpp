/*
 * Shows a page of RF settings, authorization entries and operation buttons whose widgets are built
 * only when first needed, by a show or a change of password type. Until then the setters store
 * what they are given in members, and Make replays it into the new widgets; afterwards they act on
 * the widgets directly. User input leaves through the optional On... callbacks. Entries commit
 * when they lose the focus, so the event filter turns Enter, Escape and clicks on the page
 * background into a move of the focus.
 */
#include "tools/servicetool/ui/ksmpage.h"

#include "common/messagebox.h"
#include "common/texthelpers.h"
#include "common/ui/deleteshortcut.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the same pointer, so a widget can be created, named and assigned in one expression.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

const QString kHexHint = QStringLiteral("<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-F a-f</p>");
const QString kTextHint = QStringLiteral(
    "<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-Z a-z ! \" # $ % & '' ( ) * + , - . / : "
    "; < = > ? @ [ \\ ] ^ _ ` { } ~ [Space]</p>");

QValidator* HexValidator(QObject* parent, int digits) {
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,%1}").arg(digits)), parent);
}

// The user security code and the vendor id are upper-case entries: a typed or pasted digit shows
// in upper case at once, not only when the entry is left.
class TUpperHexValidator : public QRegularExpressionValidator {
public:
    // The pattern lists capitals only, which works because validate() converts the input before
    // matching.
    TUpperHexValidator(QObject* parent, int digits)
        : QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-F]{0,%1}").arg(digits)), parent) {}
    State validate(QString& input, int& pos) const override {
        // The line edit takes the changed input back, so a pasted "1a2f" appears as "1A2F". The
        // length stays the same, and pos remains valid.
        input = input.toUpper();
        return QRegularExpressionValidator::validate(input, pos);
    }
};

// Up to eight hexadecimal digits of a MID, or the list's own "First available".
class TMIDEntryValidator : public QRegularExpressionValidator {
public:
    explicit TMIDEntryValidator(QObject* parent)
        : QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), parent) {}
    State validate(QString& input, int& pos) const override {
        // The pattern would refuse this text for its spaces and letters beyond F, so it is
        // accepted before the pattern is tried.
        if (input == QLatin1String("First available"))
            return Acceptable;
        return QRegularExpressionValidator::validate(input, pos);
    }
};

} // namespace

TKSMPage::TKSMPage(QWidget* parent)
    : QWidget(parent), Unmade({"GroupBoxKSMParams", "EditUserSecButton", "EditVID"}) {
    setObjectName(QStringLiteral("KSMPage"));
    Unmade.Set(QStringLiteral("EditUserSecButton"), false); // usable in a session only
}

void TKSMPage::showEvent(QShowEvent* event) {
    // Later shows return at once, since Make does nothing on a page already made.
    Make();
    QWidget::showEvent(event);
}

void TKSMPage::Make() {
    // Made() must already hold when the stored state is replayed at the end of this method:
    // ShowSecurityEntries, ShowToolVersion and SetMIDEntries change no widget without it.
    if (Made())
        return;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollBoxKSM = Named(new QScrollArea(this), "ScrollBoxKSM");
    ScrollBoxKSM->setWidgetResizable(true);
    ScrollBoxKSM->setFrameShape(QFrame::NoFrame);
    ScrollBoxKSM->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(ScrollBoxKSM);
    auto* content = new QWidget;
    FLayout = new QVBoxLayout(content);

    GroupBoxKSMParams =
        Named(new QGroupBox(QStringLiteral(" KSM Parameters "), content), "GroupBoxKSMParams");
    auto* params = new QFormLayout(GroupBoxKSMParams);
    ComboBoxSensitivityKSM = Named(new QComboBox, "ComboBoxSensitivityKSM");
    ComboBoxSensitivityKSM->addItems({QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low"),
                                      QStringLiteral("Very Low")});
    EditPowerKSM = Named(new QSpinBox, "EditPowerKSM");
    EditPowerKSM->setRange(0, 7);
    EditChannelKSM = Named(new QSpinBox, "EditChannelKSM");
    // The range fits a uint8_t, so the cast in the handler loses nothing; ApplySettings sets the
    // maximum that really applies.
    EditChannelKSM->setRange(0, 255);
    ButtonSetRFDefaultKSM = Named(new QPushButton(QStringLiteral("Default")), "ButtonSetRFDefaultKSM");
    params->addRow(QStringLiteral("RX sensitivity:"), ComboBoxSensitivityKSM);
    params->addRow(QStringLiteral("TX power:"), EditPowerKSM);
    params->addRow(QStringLiteral("RF channel:"), EditChannelKSM);
    params->addRow(QString(), ButtonSetRFDefaultKSM);
    FLayout->addWidget(GroupBoxKSMParams);
    connect(ComboBoxSensitivityKSM, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 when the box has no current item, and a cast would turn that into 255.
        if (OnSensitivityChanged && i >= 0)
            OnSensitivityChanged(uint8_t(i));
    });
    connect(EditPowerKSM, &QSpinBox::valueChanged, this, [this](int v) {
        if (OnPowerChanged)
            OnPowerChanged(uint8_t(v));
    });
    connect(EditChannelKSM, &QSpinBox::valueChanged, this, [this](int v) {
        if (OnChannelChanged)
            OnChannelChanged(uint8_t(v));
    });
    connect(ButtonSetRFDefaultKSM, &QPushButton::clicked, this, [this] {
        if (OnSetRFDefault)
            OnSetRFDefault();
    });

    AuthorizationGroupBox =
        Named(new QGroupBox(QStringLiteral(" Authorization "), content), "AuthorizationGroupBox");
    AuthorizationGroupBox->setFocusPolicy(Qt::ClickFocus);
    auto* auth = new QFormLayout(AuthorizationGroupBox);
    EditMID = Named(new QComboBox, "EditMID");
    EditMID->setEditable(true);
    EditMID->setToolTip(QStringLiteral("Enter TR Module ID e.g. 81024A87"));
    EditMID->addItem(QStringLiteral("First available"));
    // "First available" is exactly 15 characters long; the limit of 8 digits comes from the
    // validator set further down.
    EditMID->lineEdit()->setMaxLength(15);
    EditMID->setInsertPolicy(QComboBox::NoInsert); // the owner keeps the list
    EditMID->installEventFilter(this);
    auth->addRow(QStringLiteral("MID:"), EditMID);

    EditUserSec = Named(new QLineEdit(FUserSec), "EditUserSec");
    EditUserSec->setToolTip(QStringLiteral("User Security Code"));
    EditUserSec->setMaxLength(4);
    EditUserSec->setValidator(new TUpperHexValidator(EditUserSec, 4));
    EditUserSecButton = Named(new QPushButton(QStringLiteral("Set")), "EditUserSecButton");
    EditUserSecButton->setEnabled(false);
    auto* userSecRow = new QHBoxLayout;
    userSecRow->addWidget(EditUserSec);
    userSecRow->addWidget(EditUserSecButton);
    LabelUserSec = Named(new QLabel(QStringLiteral("USEC:")), "LabelUserSec");
    auth->addRow(LabelUserSec, userSecRow);
    connect(EditUserSecButton, &QPushButton::clicked, this, [this] {
        // Pads the code first, so a handler reading UserSecText() gets "00A5" where "A5" was
        // typed.
        HexEntryLeft(EditUserSec);
        if (OnUserSecSet)
            OnUserSecSet();
        // As after Enter in the entry: the focus leaves the entry and the button.
        AuthorizationGroupBox->setFocus(Qt::OtherFocusReason);
    });

    EditVID = Named(new QLineEdit(FVID), "EditVID");
    EditVID->setToolTip(QStringLiteral("Vendor ID"));
    EditVID->setMaxLength(4);
    EditVID->setValidator(new TUpperHexValidator(EditVID, 4));
    LabelVID = Named(new QLabel(QStringLiteral("VID:")), "LabelVID");
    auth->addRow(LabelVID, EditVID);

    EditPassword = Named(new QLineEdit, "EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPasswordType = Named(new QComboBox, "EditPasswordType");
    EditPasswordType->addItems({QStringLiteral("HEX"), QStringLiteral("ASCII")});
    ApplyPasswordFormat();
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(EditPassword, 1);
    passwordRow->addWidget(EditPasswordType);
    LabelPassword = Named(new QLabel(QStringLiteral("Password:")), "LabelPassword");
    auth->addRow(LabelPassword, passwordRow);
    // activated comes only from a user's choice, so the setCurrentIndex calls made by the page do
    // not start another conversion.
    connect(EditPasswordType, &QComboBox::activated, this,
            [this](int index) { SetPasswordType(index == 0); });
    FLayout->addWidget(AuthorizationGroupBox);

    for (QLineEdit* e : {EditUserSec, EditVID, EditPassword})
        e->installEventFilter(this);
    // Del edits the entries; the Remove commands of the project tree and the watch list give it up.
    for (QWidget* w : std::initializer_list<QWidget*>{EditMID, EditUserSec, EditVID, EditPassword})
        GuardDeleteShortcut(w);
    // Only hexadecimal digits reach the MID entry, at most 8 of them; a key that would make anything
    // else is dropped. "First available" is put in by the page, never typed.
    EditMID->lineEdit()->setValidator(new TMIDEntryValidator(EditMID->lineEdit()));

    GroupBoxKSM = Named(new QGroupBox(QStringLiteral(" KSM "), content), "GroupBoxKSM");
    FOperations = new QVBoxLayout(GroupBoxKSM);
    FLayout->addWidget(GroupBoxKSM);
    GroupBoxKSM->hide(); // shown with its first operation
    // Panels go in at this index, after the three groups and before the stretch: the first at 3,
    // the next at 4. The stretch must therefore be added after the index is taken.
    FInsert = FLayout->count();
    FLayout->addStretch(1);

    // What was given to the page before it was made: the session's commands, the operations, the
    // panels of other parts, the settings and the entries' texts.
    if (FSessionActions[0] || FSessionActions[1] || FSessionActions[2])
        AddSessionRow();
    for (const auto& [action, text] : FOperationList)
        AddOperationButton(action, text);
    for (const auto& make : FPanelMakers)
        FLayout->insertWidget(FInsert++, make());
    // Each maker runs once. From here on AddPanel inserts directly and no longer fills this list.
    FPanelMakers.clear();
    ApplySettings();
    ShowSecurityEntries(FSecurityShown);
    if (FToolVersion)
        ShowToolVersion(*FToolVersion);
    Unmade.HandTo({{QStringLiteral("GroupBoxKSMParams"), GroupBoxKSMParams},
                   {QStringLiteral("EditUserSecButton"), EditUserSecButton},
                   {QStringLiteral("EditVID"), EditVID}});
    // Replaces the single item added at creation with the stored list and text.
    SetMIDEntries(FMIDItems, FMIDText);
    ScrollBoxKSM->setWidget(content);

    // A click on the page, its groups or labels takes the focus from an entry, which then commits.
    for (QWidget* w : content->findChildren<QWidget*>())
        if (qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w))
            w->installEventFilter(this);
    // findChildren returns only descendants, so the content widget needs its own filter for clicks
    // on bare background.
    content->installEventFilter(this);
    // Inside showEvent the page already counts as visible, and children created then missed the
    // showing of its children, so the scroll area is shown explicitly.
    if (isVisible())
        ScrollBoxKSM->show();
}

// Null actions are allowed and get no button. On a page already made each call appends another
// row, so call it once.
void TKSMPage::SetSessionActions(QAction* connectAction, QAction* disconnect, QAction* scanner) {
    FSessionActions[0] = connectAction;
    FSessionActions[1] = disconnect;
    FSessionActions[2] = scanner;
    if (Made())
        AddSessionRow();
}

void TKSMPage::AddSessionRow() {
    auto* row = new QHBoxLayout;
    const std::pair<QAction*, const char*> buttons[] = {{FSessionActions[0], "ButtonConnect"},
                                                        {FSessionActions[1], "ButtonDisconnect"},
                                                        {FSessionActions[2], "ButtonActionKSMScanner"}};
    for (const auto& [a, name] : buttons) {
        if (!a)
            continue;
        auto* b = Named(new QToolButton, name);
        // The button takes text and enabled state from the action and triggers it when clicked, so
        // no handler is connected here.
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->addWidget(b);
    }
    row->addStretch(1);
    // The cast relies on Make having given this group a QFormLayout; another layout type there
    // would make it invalid.
    static_cast<QFormLayout*>(AuthorizationGroupBox->layout())->addRow(row);
}

void TKSMPage::AddOperation(QAction* action, const QString& buttonText) {
    FOperationList.append({action, buttonText});
    if (Made())
        AddOperationButton(action, buttonText);
}

void TKSMPage::AddOperationButton(QAction* action, const QString& buttonText) {
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("Button") + action->objectName());
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An empty buttonText leaves the button following the action's text.
    if (!buttonText.isEmpty()) {
        b->setText(buttonText);
        // The button takes the action's text again whenever the action changes (it is enabled or
        // disabled): its own caption stays.
        connect(action, &QAction::changed, b, [b, buttonText] { b->setText(buttonText); });
    }
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FOperations->addWidget(b);
    GroupBoxKSM->show();
}

// On an unmade page the maker is kept and runs in Make, so whatever it captures must live until
// then. The layout makes the page's content widget the parent of the panel.
void TKSMPage::AddPanel(std::function<QWidget*()> make) {
    if (Made())
        FLayout->insertWidget(FInsert++, make());
    else
        FPanelMakers.push_back(std::move(make));
}

void TKSMPage::ShowSettings(uint8_t sensitivity, uint8_t power, uint8_t channel, int maxChannel) {
    FSettings = {sensitivity, power, channel, maxChannel};
    if (Made())
        ApplySettings();
}

void TKSMPage::ApplySettings() {
    // Nothing has been given yet, so the controls keep their initial values.
    if (!FSettings)
        return;
    const auto& [sensitivity, power, channel, maxChannel] = *FSettings;
    // Without the blockers, showing the module's settings would call the change handlers as if the
    // user had edited them.
    const QSignalBlocker b1(ComboBoxSensitivityKSM), b2(EditPowerKSM), b3(EditChannelKSM);
    // Values above 3 select the last item, "Very Low".
    ComboBoxSensitivityKSM->setCurrentIndex(std::min<int>(sensitivity, 3));
    EditPowerKSM->setValue(power);
    // The maximum goes first: with an old limit of 60 and a new one of 200, channel 100 set
    // beforehand would be cut to 60.
    EditChannelKSM->setMaximum(maxChannel);
    EditChannelKSM->setValue(std::min<int>(channel, maxChannel));
}

QString TKSMPage::PasswordText() const {
    return Made() ? EditPassword->text() : QString(); // nothing typed yet
}

QString TKSMPage::UserSecText() const {
    // Once the page is made the entry holds the current text; typing is not copied back to
    // FUserSec.
    return Made() ? EditUserSec->text() : FUserSec;
}

void TKSMPage::SetUserSecText(const QString& text) {
    FUserSec = text;
    if (Made())
        EditUserSec->setText(text);
}

void TKSMPage::SetVIDText(const QString& text) {
    FVID = text;
    // This does not call OnVIDChanged, which is reported only when the entry is left.
    if (Made())
        EditVID->setText(text);
}

QString TKSMPage::MIDText() const {
    return Made() ? EditMID->currentText() : FMIDText;
}

void TKSMPage::SetMIDText(const QString& text) {
    FMIDText = text;
    if (Made())
        EditMID->setEditText(text);
}

void TKSMPage::SetMIDEntries(const QStringList& items, const QString& text) {
    FMIDItems = items;
    FMIDText = text;
    if (!Made())
        return;
    const QSignalBlocker block(EditMID);
    EditMID->clear();
    EditMID->addItems(items);
    // Comes last because filling the empty box selects its first item and writes that into the
    // edit line.
    EditMID->setEditText(text);
}

void TKSMPage::ShowSecurityEntries(bool show) {
    FSecurityShown = show;
    if (!Made())
        return;
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabelUserSec, EditUserSec, EditUserSecButton, LabelVID, EditVID})
        w->setVisible(show);
    // The newer tools' password takes the place of the older ones' codes.
    for (QWidget* w : std::initializer_list<QWidget*>{LabelPassword, EditPassword, EditPasswordType})
        w->setVisible(!show);
}

void TKSMPage::ShowToolVersion(uint8_t ksmVersion) {
    FToolVersion = ksmVersion;
    if (!Made())
        return;
    const auto enable = [](QWidget* field, bool on) {
        field->setEnabled(on);
        // The label is found through the form layout of the field's parent, so this works only for
        // fields that are a form row of their own.
        if (auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout()))
            if (QWidget* label = form->labelForField(field))
                label->setEnabled(on);
    };
    // Version 17 disables both fields, 18 enables the MID alone, and 19 enables the channel too.
    enable(EditChannelKSM, ksmVersion >= 19);
    enable(EditMID, ksmVersion >= 18);
}

bool TKSMPage::PasswordIsHex() const {
    return FPasswordHex;
}

// Converts the typed password to the other format. Returns false only when the user declines to
// lose a password that cannot be converted; true also when the type was already right.
bool TKSMPage::SetPasswordType(bool hex) {
    // The conversion works on the entry itself, so the page is made here if it was not shown yet.
    Make();
    if (hex == FPasswordHex)
        return true;
    QByteArray text = EditPassword->text().toLatin1();
    if (!hex) {
        if (!ConvertPasswordText(true, text)) {
            const int answer = InfoShow(
                0, mtWarning,
                QStringLiteral("The password contains unprintable characters.\rSwitching the password "
                               "type will clear the password.\rContinue?"),
                cbYesNo, 280, 0);
            // The box already shows ASCII after the user's choice, so it goes back to HEX;
            // FPasswordHex and the text have not been touched.
            if (answer != mrBoxFirst) {
                const QSignalBlocker block(EditPasswordType);
                EditPasswordType->setCurrentIndex(0);
                EditPassword->setFocus();
                return false;
            }
            text.clear();
        }
    } else {
        ConvertPasswordText(false, text);
    }
    // The order matters: the text was read before the format changes, because a shorter maximum
    // length cuts the entry's content. The new text is set afterwards, because 32 digits would not
    // fit while the limit is still 16.
    FPasswordHex = hex;
    ApplyPasswordFormat();
    EditPassword->setText(QString::fromLatin1(text));
    EditPassword->setEchoMode(QLineEdit::Password);
    if (OnPasswordChanged)
        OnPasswordChanged();
    return true;
}

void TKSMPage::ApplyPasswordFormat() {
    // The validator goes before the text is set: the old one would refuse the new format's text.
    EditPassword->setValidator(FPasswordHex ? HexValidator(EditPassword, 32) : nullptr);
    // Two digits make a byte, so 32 digits and 16 characters both stand for 16 bytes.
    EditPassword->setMaxLength(FPasswordHex ? 32 : 16);
    EditPassword->setToolTip(FPasswordHex ? kHexHint : kTextHint);
    const QSignalBlocker block(EditPasswordType);
    EditPasswordType->setCurrentIndex(FPasswordHex ? 0 : 1);
}

void TKSMPage::ResetPassword() {
    // On an unmade page only this flag changes, and Make applies it through ApplyPasswordFormat.
    // OnPasswordChanged is called in both cases, and PasswordText() is then empty.
    FPasswordHex = false;
    if (Made()) {
        EditPassword->clear();
        ApplyPasswordFormat();
        EditPassword->setEchoMode(QLineEdit::Password);
    }
    if (OnPasswordChanged)
        OnPasswordChanged();
}

// Brings an entry to four upper-case digits: "1F" becomes "001F", and an empty or unreadable entry
// becomes "0000". Only the VID is reported from here; the user security code is reported by its
// Set button.
void TKSMPage::HexEntryLeft(QLineEdit* entry) {
    const QString t = entry->text().trimmed().isEmpty() ? QStringLiteral("0") : entry->text().trimmed();
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    entry->setText(QString::asprintf("%.4X", ok ? v & 0xFFFF : 0u));
    if (entry == EditVID && OnVIDChanged)
        OnVIDChanged(uint16_t(v));
}

// Handles the MID box first and returns, then the three line edits; what remains are the group
// boxes, labels and the content widget.
bool TKSMPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditMID) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Delayed until the current event is done, because the mouse click that brings the
            // focus would otherwise set the cursor and drop the selection.
            QTimer::singleShot(0, EditMID->lineEdit(), &QLineEdit::selectAll);
            break;
        case QEvent::FocusOut:
            // Opening the list also takes the focus from the box; that is not leaving the entry,
            // so nothing is reported while the list is visible.
            if (OnMIDLeft && !EditMID->view()->isVisible())
                OnMIDLeft();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                // The session's MID is put back before the focus moves, so the FocusOut that
                // follows reports the restored text. Enter moves the focus with the typed text in
                // place.
                if (key == Qt::Key_Escape && SessionMIDText)
                    EditMID->setEditText(SessionMIDText());
                AuthorizationGroupBox->setFocus(Qt::OtherFocusReason);
                // The key is consumed, so it reaches neither the box nor the window around the
                // page.
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    auto* entry = qobject_cast<QLineEdit*>(watched);
    if (entry && event->type() == QEvent::FocusOut) {
        if (entry == EditUserSec || entry == EditVID)
            HexEntryLeft(entry);
        else if (entry == EditPassword && OnPasswordChanged)
            OnPasswordChanged();
    }
    if (entry && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            // Escape restores the session's code or VID before the entry is left. The password has
            // no stored value to return to, so for it Escape acts like Enter.
            if (key->key() == Qt::Key_Escape) {
                if (entry == EditUserSec && SessionUserSec)
                    entry->setText(QString::asprintf("%.4X", uint(SessionUserSec())));
                else if (entry == EditVID && SessionVID)
                    entry->setText(QString::asprintf("%.4X", uint(SessionVID())));
            }
            // Nothing is committed here directly: the loss of focus sends FocusOut back through
            // this filter, which formats the entry or reports the password.
            AuthorizationGroupBox->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    // The press is still passed on afterwards, so the clicked group or label handles it as usual.
    if (!entry && event->type() == QEvent::MouseButtonPress)
        ScrollBoxKSM->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}
