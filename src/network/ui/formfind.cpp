/*
 * Asks for a search mode and a text in a modal dialog, then finds the node and shows it on the
 * map. The mode, 0 to 2, selects the radio button, the length limit and the characters that can be
 * typed; a click on a radio button stores it in the project, and showEvent reads it back. Typed
 * keys pass the event filter first, and a changed text then goes through EditFindChange, which
 * raises the case, limits the value and enables OK. FindNodeCommand drives the sequence and keeps
 * the dialog alive until its mode and text are read.
 */
#include "network/ui/formfind.h"

#include "common/messagesink.h"
#include "network/mapinteraction.h"
#include "network/ui/networkmapview.h"
#include "state/project.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int HelpTopic = 220;
// Indexed by mode: 5 digits reach 65535, 3 reach 239, and 8 hex digits cover a 32-bit MID.
constexpr int MaxLength[3] = {5, 3, 8};

} // namespace

TFormFind::TFormFind(QWidget* parent, QAction* helpContext) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Find Node"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(278, 215);
    setProperty("HelpContext", HelpTopic);

    auto* group = new QGroupBox(QStringLiteral(" According to "), this);
    RadioAddress = new QRadioButton(QStringLiteral(" Address  "), group);
    RadioVRN = new QRadioButton(QStringLiteral(" VRN  "), group);
    RadioID = new QRadioButton(QStringLiteral(" MID  "), group);
    auto* radios = new QButtonGroup(this);
    // The button ids are the mode values, so they must match the order of MaxLength and the tests
    // of FMode.
    radios->addButton(RadioAddress, 0);
    radios->addButton(RadioVRN, 1);
    radios->addButton(RadioID, 2);
    RadioAddress->setChecked(true);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(RadioAddress);
    groupLayout->addWidget(RadioVRN);
    groupLayout->addWidget(RadioID);

    auto* label = new QLabel(QStringLiteral("Find Node:"), this);
    EditFind = new QLineEdit(this);
    QPalette selection = EditFind->palette();
    selection.setColor(QPalette::Highlight, QColor(0xFF, 0xEC, 0xB5));
    selection.setColor(QPalette::HighlightedText, Qt::black);
    EditFind->setPalette(selection);
    EditFind->installEventFilter(this);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setEnabled(false);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setEnabled(helpContext != nullptr);
    if (helpContext)
        connect(help, &QPushButton::clicked, helpContext, &QAction::trigger);
    for (QWidget* w : std::initializer_list<QWidget*>{group, RadioAddress, RadioVRN, RadioID, EditFind,
                                                      ButtonOK, ButtonCancel, help})
        w->setProperty("HelpContext", HelpTopic);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(label);
    layout->addWidget(EditFind);
    layout->addStretch();
    layout->addLayout(buttons);

    // Keys go through keyPressEvent; the buttons are no default buttons.
    ButtonOK->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);
    help->setAutoDefault(false);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // idClicked comes from a click and not from setChecked, so ApplyMode can check a button
    // without writing to the project.
    connect(radios, &QButtonGroup::idClicked, this, &TFormFind::RadioFindClick);
    connect(EditFind, &QLineEdit::textChanged, this, &TFormFind::EditFindChange);
    ApplyMode(CurrentProject ? CurrentProject->ORVNETMap.Find : 0);
}

QString TFormFind::FindText() const {
    return EditFind->text();
}

void TFormFind::ApplyMode(int mode) {
    // A mode outside 0 to 2 becomes 0, which also keeps the index into MaxLength within range.
    FMode = mode >= 0 && mode <= 2 ? mode : 0;
    (FMode == 0 ? RadioAddress : FMode == 1 ? RadioVRN : RadioID)->setChecked(true);
    EditFind->setMaxLength(MaxLength[FMode]);
}

void TFormFind::showEvent(QShowEvent* event) {
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect m = main->frameGeometry();
        // Centres the dialog on the main window: with left 100 and width 1000, a dialog 278 wide
        // goes to 100 + 361 = 461.
        move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    }
    // Read again at each showing, since the stored mode may have changed after construction; with
    // no project the current mode stays.
    ApplyMode(CurrentProject ? CurrentProject->ORVNETMap.Find : FMode);
    QDialog::showEvent(event);
    // The dialog asks for the text to find: the keyboard starts in its field.
    EditFind->setFocus(Qt::OtherFocusReason);
}

void TFormFind::RadioFindClick(int mode) {
    if (CurrentProject) {
        CurrentProject->ORVNETMap.Find = uint8_t(mode);
        CurrentProject->Modifi();
    }
    ApplyMode(mode);
    // A text typed for one mode may not fit another, for instance hex letters in an address;
    // clearing it also disables OK through EditFindChange.
    EditFind->clear();
    EditFind->setFocus();
}

void TFormFind::EditFindChange() {
    const QString text = EditFind->text();
    ButtonOK->setEnabled(!text.isEmpty());
    const QString upper = text.toUpper();
    if (upper != text) {
        const int caret = EditFind->cursorPosition();
        // setText runs this handler again with the upper-case text, and that inner call checks the
        // limits; it also moves the caret to the end, hence the restored position.
        EditFind->setText(upper);
        EditFind->setCursorPosition(caret);
        return;
    }
    bool ok = false;
    // Hex letters make the conversion fail, which ends the check; an all-digit MID converts, but
    // mode 2 has no limit below.
    const uint value = text.toUInt(&ok, 10);
    if (!ok)
        return;
    if (FMode == 0 && value > 65535) {
        // Five digits allow up to 99999, so 70000 is replaced by 65535.
        EditFind->setText(QStringLiteral("65535"));
        EditFind->setCursorPosition(5);
    } else if (FMode == 1 && value >= 240) {
        EditFind->setText(QStringLiteral("239"));
        EditFind->setCursorPosition(3);
    }
}

bool TFormFind::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditFind && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc and Enter belong to the dialog.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Handled here and reported as consumed, so the edit does not process the key as well.
            keyPressEvent(key);
            return true;
        }
        // Typed characters are filtered; editing keys (Backspace, Delete, arrows) stay the box's own.
        const QString text = key->text();
        // Ctrl combinations are left out so that shortcuts such as copy and paste reach the edit.
        if (text.size() == 1 && text[0].isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
            const QChar c = text[0];
            const bool digit = c >= u'0' && c <= u'9';
            const bool hex = (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
            if (!(digit || (FMode == 2 && hex)))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormFind::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!EditFind->text().isEmpty())
            accept();
        // Enter on an empty field does nothing, in line with the disabled OK button.
        return;
    }
    QDialog::keyPressEvent(event);
}

int FindNodeCommand(QWidget* mainWindow, TNetworkMapView& map, QAction* helpContext) {
    if (mainWindow && !mainWindow->isActiveWindow())
        mainWindow->activateWindow();
    TFormFind dialog(mainWindow, helpContext);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    const TFindResult found = FindNode(dialog.Mode(), dialog.FindText());
    // A search without a number ends silently, unlike the negative address below, which tells the
    // user that the node was not found.
    if (!found.Number)
        return -1;
    if (found.Address < 0) {
        InfoShow(0, mtInformation, QStringLiteral("Requested node not found."), cbOK, 300, 3,
                 QStringLiteral("Information"));
        return -1;
    }
    map.ShowNode(found.Address);
    return found.Address;
}
