/*
 * Checks hexadecimal or decimal combo boxes as the user types in and leaves them. Add registers a
 * box and installs the event filter; the filter drops unfit keys and calls FieldExit on leaving,
 * which either stores the value in the project and the history or marks the field and explains the
 * refusal. Check runs the same validation for a step that needs the value, without storing or
 * explaining it. FFields holds each box's tag, mark and whether a refusal is still to be
 * explained, and the colour of the box's panel follows the mark.
 */
#include "network/ui/valuefields.h"

#include "common/texthelpers.h"
#include "common/ui/balloonhint.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/editerrorlock.h"
#include "common/ui/edithelpers.h"
#include "network/valuefieldcheck.h"
#include "state/project.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

constexpr int kBalloonImage = 2;
constexpr int kBalloonMs = 3000;

// The live TValueFields objects, entered by the constructor and taken out by the destructor, so
// that the static CommitFocusedField can find the owner of a box without meeting a dead pointer.
QSet<TValueFields*>& Instances() {
    static QSet<TValueFields*> instances;
    return instances;
}

bool ReadOnly(const QComboBox* combo) {
    return !combo->isEditable() || (combo->lineEdit() && combo->lineEdit()->isReadOnly());
}

// Characters the fields take: hexadecimal digits and the "x" of the 0x notation.
bool Admitted(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == 'x' || u == 'X';
}

} // namespace

void PushComboHistory(QComboBox* combo, const QString& text) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    PushHistory(items, text);
    const QString shown = combo->currentText();
    // Clearing the list empties the edit text as well, hence the copy in shown. Signals are
    // blocked so that the rebuild does not pass for a change of the text.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    combo->setEditText(shown);
}

TValueFields::TValueFields(QObject* parent) : QObject(parent) {
    Instances().insert(this);
}

TValueFields::~TValueFields() {
    Instances().remove(this);
}

void TValueFields::Add(QComboBox* combo, int tag, const char* panelName) {
    TField f;
    f.Tag = tag;
    FFields.insert(combo, f);
    if (QWidget* parent = combo->parentWidget(); parent && parent->layout()) {
        auto* panel = new QWidget;
        panel->setObjectName(panelName ? QString::fromLatin1(panelName)
                                       : combo->objectName() + QStringLiteral("Panel"));
        // replaceWidget hands back the layout item that held the box, and the caller has to delete
        // it. The box itself lives on and moves into the panel.
        if (QLayoutItem* old = parent->layout()->replaceWidget(combo, panel))
            delete old;
        auto* l = new QHBoxLayout(panel);
        l->setContentsMargins(2, 2, 2, 2);
        l->addWidget(combo);
        TintPanel(panel, kPanelNeutralRgb);
    }
    combo->installEventFilter(this);
    // Typing arms the explanation again; a text the program sets carries no mark.
    if (QLineEdit* edit = combo->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this, combo] {
            if (auto it = FFields.find(combo); it != FFields.end())
                it->ShowError = true;
        });
    // A new text in a box without focus clears the mark, since the refusal belonged to the old
    // text. While the user types the mark stays until the next check.
    connect(combo, &QComboBox::editTextChanged, this, [this, combo] {
        if (!combo->hasFocus() && Marked(combo))
            SetMarked(combo, false);
    });
    // The pointer serves only as a key here; the box is already being destroyed and must not be
    // used.
    connect(combo, &QObject::destroyed, this, [this, combo] { FFields.remove(combo); });
}

// Gives 0 for an accepted text, otherwise the code that ValueFieldRefusalText turns into words.
// The rule is fetched anew at each call because the plug-in state may have changed.
int TValueFields::Validate(QComboBox* combo, const TField& field, uint16_t& value) const {
    const TValueFieldRule r = ValueFieldRule(field.Tag, Plugin());
    return ValidateEditValue(combo, r.Digits, r.Min, value, r.Divisor, r.Max);
}

bool TValueFields::Check(QComboBox* combo, uint16_t* value) {
    auto it = FFields.find(combo);
    if (it == FFields.end())
        return false;
    uint16_t v = 0;
    bool ok = false;
    // A read-only text is judged without touching the mark, as the user could not correct it in
    // the field.
    if (ReadOnly(combo)) {
        const TValueFieldCheck c = CheckValueFieldText(combo->currentText(), it->Tag, Plugin());
        ok = c.Result == 0;
        v = c.Value;
    } else {
        ok = Validate(combo, *it, v) == 0;
        SetMarked(combo, !ok);
    }
    if (value)
        *value = v;
    return ok;
}

bool TValueFields::FieldExit(QComboBox* combo) {
    auto it = FFields.find(combo);
    // A box that is not registered has nothing to refuse, so leaving it succeeds, whereas Check
    // gives false for it.
    if (it == FFields.end())
        return true;
    if (ReadOnly(combo)) {
        RestoreDeleteShortcut();
        return true;
    }
    uint16_t value = 0;
    const int result = Validate(combo, *it, value);
    if (result == 0) {
        if (CurrentProject)
            StoreUploadValue(CurrentProject->ORVNETMap.Upload, it->Tag, value);
        SetMarked(combo, false);
        // A zero goes into the drop-down history only for the node address.
        if (it->Tag == vfNodeAddress || value != 0)
            PushComboHistory(combo, combo->currentText());
        RestoreDeleteShortcut();
        if (it->Tag == vfNodeAddress && CurrentProject)
            CurrentProject->Modifi();
        return true;
    }
    SetMarked(combo, true);
    // Explained once, and only where the user sees the field; otherwise the mark stays for the step
    // that reads the field, and Delete belongs to the Remove commands again.
    if (!it->ShowError || !combo->isVisible()) {
        RestoreDeleteShortcut();
        return false;
    }
    // Disarmed before the balloon appears: leaving again with the same text takes the branch above
    // and returns false without a second message.
    it->ShowError = false;
    SetEditErrorLock(combo, it->Tag != vfNodeAddress);
    QString title, text;
    ValueFieldRefusalText(result, it->Tag, Plugin(), title, text);
    ShowValueBalloon(combo, title, text, kBalloonImage, kBalloonMs);
    // Back in the field the refused text is selected for typing over.
    QTimer::singleShot(0, combo, [field = QPointer<QComboBox>(combo)] {
        if (field && field->lineEdit())
            field->lineEdit()->selectAll();
    });
    return false;
}

bool TValueFields::Marked(QComboBox* combo) const {
    const auto it = FFields.constFind(combo);
    return it != FFields.cend() && it->Marked;
}

void TValueFields::SetMarked(QComboBox* combo, bool marked) {
    auto it = FFields.find(combo);
    if (it == FFields.end())
        return;
    it->Marked = marked;
    QWidget* panel = combo->parentWidget();
    // The green of a changed value stays on an accepted field.
    if (panel &&
        (marked || panel->palette().color(QPalette::Window).rgb() != (0xFF000000u | kPanelChangedRgb)))
        TintPanel(panel, marked ? kPanelInvalidRgb : kPanelNeutralRgb);
}

void TValueFields::CommitFocusedField() {
    auto* focused = qobject_cast<QComboBox*>(QApplication::focusWidget());
    if (!focused)
        return;
    // A box belongs to the object it was added to, so the search ends at the first owner.
    for (TValueFields* fields : std::as_const(Instances()))
        if (fields->FFields.contains(focused)) {
            fields->FieldExit(focused);
            return;
        }
}

bool TValueFields::eventFilter(QObject* watched, QEvent* event) {
    // A combo box being destroyed is a plain widget by now, and still gets its focus-out.
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (!combo)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Key combinations such as Ctrl+V pass, so pasted text is not filtered here but checked on
        // leaving. Keys without a printable character, such as Backspace, pass too; a plain "g" is
        // swallowed and "A" goes through.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && !text.isEmpty() && text.at(0).isPrint() && !Admitted(text.at(0)))
            return true;
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A drop-down list or another application taking the focus for a while is no leaving.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            break;
        // Entering takes the Delete key and FieldExit gives it back, except after a refusal it has
        // just explained, when the focus is to return to the field.
        if (event->type() == QEvent::FocusIn)
            TakeDeleteShortcut();
        else
            FieldExit(combo);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
