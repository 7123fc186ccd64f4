/*
 * Combines a line edit and two arrow buttons into a field for a coordinator address. Buttons and
 * arrow keys both end in Step, which writes the text, and a text change reaches TextChanged, where
 * the value is limited and compared with FLast to decide whether the network model is reset. The
 * event filter sees the edit's keys and focus changes before the edit does.
 */
#include "network/ui/coordinatoraddressedit.h"

#include "network/meshkro.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TCoordinatorAddressEdit::TCoordinatorAddressEdit(QWidget* parent) : QWidget(parent) {
    Edit = new QLineEdit(QStringLiteral("0"), this);
    Edit->setObjectName(QStringLiteral("EditMapNAdr"));
    Edit->setMaxLength(3);
    Edit->setAlignment(Qt::AlignRight);
    Edit->setFixedWidth(40);
    Edit->installEventFilter(this);
    FLast = Edit->text();
    SpinUp = new QToolButton(this);
    SpinUp->setObjectName(QStringLiteral("SpinMapNAdrUp"));
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown = new QToolButton(this);
    SpinDown->setObjectName(QStringLiteral("SpinMapNAdrDown"));
    SpinDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {SpinUp, SpinDown}) {
        b->setFixedSize(16, 11);
        // A click on an arrow leaves the focus in the edit, so focusLeft is not emitted for it.
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto* spin = new QVBoxLayout;
    spin->setContentsMargins(0, 0, 0, 0);
    spin->setSpacing(0);
    spin->addWidget(SpinUp);
    spin->addWidget(SpinDown);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(Edit);
    layout->addLayout(spin);
    setFocusProxy(Edit);
    connect(SpinUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(SpinDown, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(Edit, &QLineEdit::textChanged, this, &TCoordinatorAddressEdit::TextChanged);
}

QString TCoordinatorAddressEdit::text() const {
    return Edit->text();
}

void TCoordinatorAddressEdit::setText(const QString& text) {
    Edit->setText(text);
}

void TCoordinatorAddressEdit::SetTextKeepingModel(const QString& text) {
    // FLast must be set first: TextChanged runs inside setText and then finds equal values, so the
    // model stays.
    FLast = text;
    Edit->setText(text);
}

void TCoordinatorAddressEdit::Step(int delta) {
    const int value = Edit->text().toInt(); // an empty text counts as 0
    // Adding MeshAddressCount keeps the sum from going negative, as % would keep the minus sign:
    // stepping down from 0 gives MeshAddressCount - 1.
    Edit->setText(QString::number((value + delta + MeshAddressCount) % MeshAddressCount));
}

void TCoordinatorAddressEdit::TextChanged() {
    const QString text = Edit->text();
    if (!text.isEmpty() && text.toInt() > MeshMaxNode) {
        Edit->setText(QString::number(MeshMaxNode));
        Edit->selectAll();
        return; // the change of the text comes back here
    }
    // Only a new value drops the network shown for the old one.
    if (text.toInt() != FLast.toInt())
        ResetNetworkModel();
    // The comparison above is by number, so "7" and "07", or an empty text and "0", count as the
    // same value; FLast still takes the new text.
    FLast = text;
}

bool TCoordinatorAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            Step(1);
            return true;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            Step(-1);
            return true;
        default:
            break;
        }
        const QString typed = key->text();
        // Backspace carries a control character, which is not printable, so it goes on to the
        // edit.
        if (typed.size() == 1 && typed[0].isPrint() && !(typed[0] >= u'0' && typed[0] <= u'9'))
            return true; // only digits are typed
        break;
    }
    case QEvent::FocusIn:
        emit focusEntered();
        break;
    case QEvent::FocusOut:
        // An empty text already counted as 0, so filling in "0" does not reset the model.
        if (Edit->text().isEmpty())
            Edit->setText(QStringLiteral("0"));
        emit focusLeft();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
