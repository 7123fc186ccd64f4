#pragma once

#include "state/watchview.h"

#include <QDialog>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class TProject;

// The watch properties dialog (how each watch of a view is shown) and the renaming of a view.
// Changes are made on a copy and reach the view by "Apply" or "OK".
class TFormWatch : public QDialog {
    Q_OBJECT
public:
    explicit TFormWatch(TProject& project, QWidget* parent = nullptr);

    // itemNumber: 0 none, else the watch's position + 1.
    int ShowProperties(int view, int itemNumber);
    int ShowRename(QString& name);
    // Sets the dialog up as ShowProperties does, without showing it.
    void PrepareProperties(int view, int itemNumber);

    // Evaluates the views again after Apply.
    std::function<void()> OnApplied;
    // The main window's context-help command, run by the help button of each page.
    QAction* HelpAction = nullptr;

    uint16_t EditView = 0;
    uint16_t EditIndex = 0;
    std::vector<TWatchItems> EditItems;
    TTypeView EditPreType;

    QTabWidget* Tabs = nullptr;
    QStackedWidget* Pages = nullptr;
    QComboBox* ComboBoxSymbol = nullptr;
    QComboBox* ComboBoxSize = nullptr;
    QComboBox* ComboBoxFormat = nullptr;
    QComboBox* ComboBoxBits = nullptr;
    QComboBox* ComboBoxByte = nullptr;
    QCheckBox* CheckBoxSigned = nullptr;
    QCheckBox* CheckBoxArray = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* LabelSize = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LabelByteOrder = nullptr;
    QLabel* LabelArray = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonHelpRename = nullptr;
    QLineEdit* EditNameWatch = nullptr;
    std::array<QRadioButton*, 4> PreFormat{};
    std::array<QRadioButton*, 4> PreSize{};
    QComboBox* ComboBoxBytePref = nullptr;
    QCheckBox* CheckBoxPreSigned = nullptr;

    void ShowItem(int i);
    void SymbolChange(int index);
    void SizeChange(int index);
    void FormatChange(int index);
    void BitChange(int index);
    void ByteOrderChange(int index);
    void SignedChange(bool on);
    void ArrayChange(bool on);
    void ButtonApplyClick();

private:
    // Shows the dialog modally; afterwards the widget that had the keyboard has it again.
    int ExecKeepingTheKeyboard();
    TWatchItems* Edited();
    void EightBitMode(bool touchArray);
    void FillBits(int entries);
    void ByteOrderRule();
    // The byte order at 8 bits: "Single Byte", disabled with its label.
    void SingleByteOrder();
    void FormatRule(int format);
    void Changed();
    void CenterOnMain();
    QPushButton* HelpButton(const char* name);

    TProject& P;
    bool FFilling = false;
};
