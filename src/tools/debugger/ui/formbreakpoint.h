#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QSpinBox;
class TBreakpointList;

// "Breakpoint Hit Count ": the hit-count condition of the edited breakpoint. Created for one use
// by the "Hit Count ..." command.
class TFormBreakpoint : public QDialog {
    Q_OBJECT
public:
    TFormBreakpoint(TBreakpointList& list, QWidget* parent = nullptr);

    QComboBox* ComboBoxHit = nullptr;
    QSpinBox* EditHitCount = nullptr;
    QLabel* LabelCurrentCount = nullptr;

    void ComboBoxHitChange(int index);
    void ButtonOKClick();
    void ButtonResetClick();

private:
    TBreakpointList& L;
};
