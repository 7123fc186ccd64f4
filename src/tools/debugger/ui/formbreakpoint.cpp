/*
 * Lets the user change the hit-count condition of the breakpoint that the list's EditedBreakpoint
 * names. The constructor builds the controls and fills them from that breakpoint; OK writes mode
 * and count back through the list and closes, Cancel closes without writing them. Reset acts on
 * the list at once, so a later Cancel does not bring the old count back.
 */
#include "tools/debugger/ui/formbreakpoint.h"

#include "tools/debugger/breakpointlist.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFormBreakpoint::TFormBreakpoint(TBreakpointList& list, QWidget* parent) : QDialog(parent), L(list) {
    setObjectName(QStringLiteral("FormBreakpoint"));
    setWindowTitle(QStringLiteral("Breakpoint Hit Count "));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(
        "A brekpoint is hit when the breakpoint location is reached and condition is\r\nsatisfied. The hit count is "
        "the number of times  the breakpoint has been hit.")));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("When the breakpoint is hit:")), 0, 0, 1, 2);
    ComboBoxHit = new QComboBox;
    ComboBoxHit->setObjectName(QStringLiteral("ComboBoxHit"));
    // The entry's index is the HitCountMode value, read and written without translation, so the
    // order here must stay.
    ComboBoxHit->addItems({QStringLiteral("break always"), QStringLiteral("break when the hit count is equal to"),
                           QStringLiteral("break when the hit count is a multiple of"),
                           QStringLiteral("break when the hit count is greater that or equal to")});
    grid->addWidget(ComboBoxHit, 1, 0);
    EditHitCount = new QSpinBox;
    EditHitCount->setObjectName(QStringLiteral("EditHitCount"));
    EditHitCount->setRange(1, 999999999);
    EditHitCount->setValue(1);
    grid->addWidget(EditHitCount, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current hit count:")), 2, 0);
    LabelCurrentCount = new QLabel(QStringLiteral("0"));
    LabelCurrentCount->setObjectName(QStringLiteral("LabelCurrentCount"));
    grid->addWidget(LabelCurrentCount, 2, 1);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox;
    QPushButton* reset = buttons->addButton(QStringLiteral("Reset"), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("ButtonReset"));
    // In a dialog push buttons are auto-default unless told otherwise, and Enter must not fall to
    // Reset.
    reset->setAutoDefault(false);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    layout->addWidget(buttons);
    connect(reset, &QPushButton::clicked, this, &TFormBreakpoint::ButtonResetClick);
    connect(ok, &QPushButton::clicked, this, &TFormBreakpoint::ButtonOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (const TBreakpoint* b = L.Find(L.EditedBreakpoint)) {
        LabelCurrentCount->setText(QString::number(b->PassCount));
        ComboBoxHit->setCurrentIndex(b->HitCountMode);
        EditHitCount->setVisible(b->HitCountMode != hitAlways);
        // Bounded as unsigned before the cast: a stored 0 shows as 1, and 4000000000 shows as
        // 999999999 instead of turning negative as an int.
        EditHitCount->setValue(int(std::max<uint32_t>(1, std::min<uint32_t>(b->HitCount, 999999999))));
    } else {
        EditHitCount->setVisible(false);
    }
    // Only the user's choice emits activated, so a setCurrentIndex call never puts the count back
    // to 1.
    connect(ComboBoxHit, &QComboBox::activated, this, &TFormBreakpoint::ComboBoxHitChange);
}

// Choosing a mode that needs a count starts it again from 1. Going back to index 0 only hides the
// box; its value stays and OK still passes it on.
void TFormBreakpoint::ComboBoxHitChange(int index) {
    EditHitCount->setVisible(index != 0);
    if (index != 0)
        EditHitCount->setValue(1);
}

void TFormBreakpoint::ButtonOKClick() {
    L.SetHitCount(L.EditedBreakpoint, ComboBoxHit->currentIndex(), uint32_t(EditHitCount->value()));
    accept();
}

void TFormBreakpoint::ButtonResetClick() {
    L.ResetPassCount(L.EditedBreakpoint);
    LabelCurrentCount->setText(QStringLiteral("0"));
}
