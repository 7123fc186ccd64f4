#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The coordinator address field with its spin buttons: "0" for the main network, or the node address
// 1 to 239 of a nested network's coordinator. Digits only, at most 239, Up and Down wrap around.
// Every change of the value resets the shown network model.
class TCoordinatorAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit TCoordinatorAddressEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // Shows a value without dropping the network model (the model already belongs to it).
    void SetTextKeepingModel(const QString& text);

    QLineEdit* Edit = nullptr;       // EditMapNAdr
    QToolButton* SpinUp = nullptr;   // SpinMapNAdr, up
    QToolButton* SpinDown = nullptr; // SpinMapNAdr, down

signals:
    // The field got or lost the focus: while it has it, Delete edits the field instead of removing
    // project or watch items.
    void focusEntered();
    void focusLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int delta);
    void TextChanged();
    QString FLast;
};
