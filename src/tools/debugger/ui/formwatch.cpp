/*
 * Edits how the watches of one view are shown, and renames a view, on two pages of one dialog.
 * PrepareProperties copies the view's items into EditItems, and ShowItem fills the controls from
 * the item at EditIndex. The handlers write the user's choices into that copy through Edited() and
 * call Changed() to enable Apply. ButtonApplyClick copies the items back to the project and then
 * runs OnApplied, so Cancel drops whatever was not applied. The size has to be settled before the
 * byte order, which depends on it.
 */
#include "tools/debugger/ui/formwatch.h"

#include "state/project.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Both are indexes in ComboBoxFormat; kDecimal is also the id of the " Decimal" radio button.
constexpr int kSingleBit = 4;
constexpr int kDecimal = 2;
constexpr int kPropertiesTopic = 126;
constexpr int kPreferencesTopic = 127;

QComboBox* Combo(const char* name, const QStringList& items = {}) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

} // namespace

TFormWatch::TFormWatch(TProject& project, QWidget* parent) : QDialog(parent), P(project) {
    setObjectName(QStringLiteral("FormWatch"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget;
    layout->addWidget(Pages);

    // Page "EditWatch" with its two tabs.
    auto* edit = new QWidget;
    edit->setObjectName(QStringLiteral("EditWatch"));
    auto* editLayout = new QVBoxLayout(edit);
    Tabs = new QTabWidget;
    editLayout->addWidget(Tabs);
    auto* props = new QWidget;
    auto* grid = new QGridLayout(props);
    Label2 = new QLabel(QStringLiteral("Symbol:"));
    ComboBoxSymbol = Combo("ComboBoxSymbol");
    LabelSize = new QLabel(QStringLiteral("Size:"));
    ComboBoxSize = Combo("ComboBoxSize");
    Label4 = new QLabel(QStringLiteral("Format:"));
    // The index is stored as TypeView.Format and compared with kDecimal and kSingleBit, so an
    // entry put in the middle would shift the meaning of stored formats.
    ComboBoxFormat =
        Combo("ComboBoxFormat", {QStringLiteral("Hex"), QStringLiteral("Binary"), QStringLiteral("Decimal"),
                                 QStringLiteral("ASCII"), QStringLiteral("Single Bit")});
    ComboBoxBits = Combo("ComboBoxBits");
    LabelByteOrder = new QLabel(QStringLiteral("Byte Order:"));
    ComboBoxByte = Combo("ComboBoxByte", {QStringLiteral("Low : High"), QStringLiteral("High : Low")});
    CheckBoxSigned = new QCheckBox(QStringLiteral(" Signed"));
    CheckBoxSigned->setObjectName(QStringLiteral("CheckBoxSigned"));
    LabelArray = new QLabel(QStringLiteral("Array:"));
    CheckBoxArray = new QCheckBox;
    CheckBoxArray->setObjectName(QStringLiteral("CheckBoxArray"));
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(ComboBoxSymbol, 0, 1, 1, 2);
    grid->addWidget(LabelSize, 1, 0);
    grid->addWidget(ComboBoxSize, 1, 1);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(ComboBoxFormat, 2, 1);
    // The bit choice and the sign share a place: only one of them shows, by the format.
    grid->addWidget(ComboBoxBits, 2, 2);
    grid->addWidget(CheckBoxSigned, 2, 2);
    ComboBoxBits->setVisible(false);
    grid->addWidget(LabelByteOrder, 3, 0);
    grid->addWidget(ComboBoxByte, 3, 1);
    grid->addWidget(LabelArray, 4, 0);
    grid->addWidget(CheckBoxArray, 4, 1);
    Tabs->addTab(props, QStringLiteral("Watch properties"));

    auto* prefs = new QWidget;
    auto* prefLayout = new QHBoxLayout(prefs);
    // A group of four radio buttons tagged 0 to 3.
    auto radioGroup = [&](const QString& title, const char* const(&captions)[4],
                          std::array<QRadioButton*, 4>& radios, QVBoxLayout*& inner) {
        auto* box = new QGroupBox(title);
        // Handed back through the reference so that the caller can add controls below the four
        // radios, as the format group does.
        inner = new QVBoxLayout(box);
        auto* group = new QButtonGroup(this);
        for (int t = 0; t < 4; ++t) {
            radios[size_t(t)] = new QRadioButton(QString::fromLatin1(captions[t]));
            // The id equals the index, so idClicked hands over the value to store: 0 for " Hex" or
            // " 8 bits", 3 for " ASCII" or " 32 bits".
            group->addButton(radios[size_t(t)], t);
            inner->addWidget(radios[size_t(t)]);
        }
        prefLayout->addWidget(box);
        return std::pair{box, group};
    };
    const char* const formats[4] = {" Hex", " Binary", " Decimal", " ASCII"};
    const char* const sizes[4] = {" 8 bits", " 16 bits", " 24 bits", " 32 bits"};
    QVBoxLayout* formatLayout = nullptr;
    QVBoxLayout* sizeLayout = nullptr;
    auto [formatBox, formatGroup] =
        radioGroup(QStringLiteral(" Default Type Format "), formats, PreFormat, formatLayout);
    formatLayout->addWidget(new QLabel(QStringLiteral("Byte Order:")));
    ComboBoxBytePref =
        Combo("ComboBoxBytePref", {QStringLiteral("Low : High"), QStringLiteral("High : Low")});
    formatLayout->addWidget(ComboBoxBytePref);
    CheckBoxPreSigned = new QCheckBox(QStringLiteral(" Signed"));
    CheckBoxPreSigned->setObjectName(QStringLiteral("CheckBoxPreSigned"));
    formatLayout->addWidget(CheckBoxPreSigned);
    auto [sizeBox, sizeGroup] = radioGroup(QStringLiteral(" Default Size "), sizes, PreSize, sizeLayout);
    Q_UNUSED(formatBox);
    // The preferences keep their controls, but their page and the size group stay hidden.
    sizeBox->setVisible(false);
    Tabs->addTab(prefs, QStringLiteral("Preferences"));
    Tabs->setTabVisible(1, false);

    auto* buttons = new QHBoxLayout;
    ButtonHelp = HelpButton("ButtonHelp");
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    ButtonApply = new QPushButton(QStringLiteral("Apply"));
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"));
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    for (QPushButton* b : {ButtonApply, ButtonCancel, ButtonOK})
        buttons->addWidget(b);
    editLayout->addLayout(buttons);
    // Nothing differs from the project yet; Changed() enables it at the first edit.
    ButtonApply->setEnabled(false);
    Pages->addWidget(edit);
    // Enter presses OK; left to the toolkit the first button of the row, the disabled Apply, would
    // be the default and Enter would do nothing. (A default button is the dialog's once it is in it.)
    ButtonOK->setDefault(true);
    // The buttons under the tabs tell the topic of the tab shown.
    auto tabTopic = [this](int tab) {
        for (QPushButton* b : {ButtonApply, ButtonCancel, ButtonOK})
            b->setProperty("HelpContext", tab == 0 ? kPropertiesTopic : kPreferencesTopic);
    };
    tabTopic(0);
    connect(Tabs, &QTabWidget::currentChanged, this, tabTopic);

    // Page "RenameWatch".
    auto* rename = new QWidget;
    rename->setObjectName(QStringLiteral("RenameWatch"));
    auto* renameLayout = new QGridLayout(rename);
    renameLayout->addWidget(new QLabel(QStringLiteral("Watch Name:")), 0, 0);
    EditNameWatch = new QLineEdit;
    EditNameWatch->setObjectName(QStringLiteral("EditNameWatch"));
    EditNameWatch->setMaxLength(30);
    renameLayout->addWidget(EditNameWatch, 0, 1, 1, 2);
    auto* renameCancel = new QPushButton(QStringLiteral("Cancel"));
    auto* renameOK = new QPushButton(QStringLiteral("&OK"));
    ButtonHelpRename = HelpButton("ButtonHelpRename");
    renameLayout->addWidget(ButtonHelpRename, 1, 0, Qt::AlignLeft);
    renameLayout->addWidget(renameCancel, 1, 1);
    renameLayout->addWidget(renameOK, 1, 2);
    Pages->addWidget(rename);

    connect(renameCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(renameOK, &QPushButton::clicked, this, &QDialog::accept);
    // The default button, ButtonOK, lies on the other page, so the name field itself accepts on
    // Enter.
    connect(EditNameWatch, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonApply, &QPushButton::clicked, this, &TFormWatch::ButtonApplyClick);
    // OK is Apply followed by closing, so the items are written and OnApplied runs even when
    // nothing was changed.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonApplyClick();
        accept();
    });
    // These signals come from the user's action, not from setCurrentIndex or setChecked. ShowItem
    // can therefore fill the controls without running the handlers or enabling Apply.
    connect(ComboBoxSymbol, &QComboBox::activated, this, &TFormWatch::SymbolChange);
    connect(ComboBoxSize, &QComboBox::activated, this, &TFormWatch::SizeChange);
    connect(ComboBoxFormat, &QComboBox::activated, this, &TFormWatch::FormatChange);
    connect(ComboBoxBits, &QComboBox::activated, this, &TFormWatch::BitChange);
    connect(ComboBoxByte, &QComboBox::activated, this, &TFormWatch::ByteOrderChange);
    connect(CheckBoxSigned, &QCheckBox::clicked, this, &TFormWatch::SignedChange);
    connect(CheckBoxArray, &QCheckBox::clicked, this, &TFormWatch::ArrayChange);
    // The preferences gather in EditPreType and reach P.WatchPreTypeView by Apply, just as the
    // items do.
    connect(sizeGroup, &QButtonGroup::idClicked, this, [this](int t) {
        EditPreType.Size = uint8_t(t);
        Changed();
    });
    connect(formatGroup, &QButtonGroup::idClicked, this, [this](int t) {
        EditPreType.Format = uint8_t(t);
        CheckBoxPreSigned->setVisible(t == kDecimal);
        Changed();
    });
    connect(ComboBoxBytePref, &QComboBox::activated, this, [this](int i) {
        EditPreType.ByteOrder = uint8_t(i);
        Changed();
    });
    connect(CheckBoxPreSigned, &QCheckBox::clicked, this, [this](bool on) {
        EditPreType.Signed = on;
        Changed();
    });
}

QPushButton* TFormWatch::HelpButton(const char* name) {
    auto* b = new QPushButton(QStringLiteral("&Help"));
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default; without this, Help would become the default
    // button while it has the focus.
    b->setAutoDefault(false);
    // The main window's "What is this": the next click on a control of the dialog opens its topic.
    connect(b, &QPushButton::clicked, this, [this] {
        // Tested at the click, because both help buttons are made in the constructor, before a
        // caller can set HelpAction.
        if (HelpAction)
            HelpAction->trigger();
    });
    return b;
}

// Centres the dialog over the program's QMainWindow. With several the last one listed counts, with
// none the dialog is not moved. A main window at left 100 and 1000 wide puts a dialog 329 wide at
// 100 + 671 / 2 = 435. The dialog must have its size before the call, since width() and height()
// enter the sum.
void TFormWatch::CenterOnMain() {
    QMainWindow* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w))
            main = m;
    if (!main)
        return;
    const QRect g = main->geometry();
    move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
}

void TFormWatch::PrepareProperties(int view, int itemNumber) {
    EditView = uint16_t(view);
    // Item number 0 wraps to 65535, far past the end of the emptied list, so Edited() returns null
    // and the handlers change no item.
    EditIndex = uint16_t(itemNumber - 1);
    Pages->setCurrentIndex(0);
    resize(329, 329);
    setWindowTitle(QStringLiteral("Watch Properties"));
    const TTypeView& pre = P.WatchPreTypeView;
    // There are four radios for each group, so a larger stored value is held to the last: a Format
    // of 4 would check " ASCII".
    PreSize[std::min<size_t>(pre.Size, 3)]->setChecked(true);
    PreFormat[std::min<size_t>(pre.Format, 3)]->setChecked(true);
    ComboBoxBytePref->setCurrentIndex(pre.ByteOrder ? 1 : 0);
    CheckBoxPreSigned->setChecked(pre.Signed);
    CheckBoxPreSigned->setVisible(pre.Format == kDecimal);
    // Starts from a fresh TTypeView and takes over the four fields the preferences can change; the
    // same four go back on Apply.
    EditPreType = TTypeView();
    EditPreType.Size = pre.Size;
    EditPreType.Format = pre.Format;
    EditPreType.ByteOrder = pre.ByteOrder;
    EditPreType.Signed = pre.Signed;
    EditItems.clear();
    ComboBoxSymbol->clear();
    // The item must exist in one of the views 1 to 4; otherwise no item is loaded and the controls
    // are disabled.
    if (itemNumber != 0 && view >= 1 && view <= 4 &&
        itemNumber <= int(P.WatchView[size_t(view)].Items.size())) {
        // Copied by value, so edits to several symbols can gather here until Apply.
        EditItems = P.WatchView[size_t(view)].Items;
        for (const TWatchItems& i : EditItems)
            ComboBoxSymbol->addItem(i.Name);
        ComboBoxSymbol->setCurrentIndex(EditIndex);
        // Called directly, because setCurrentIndex does not emit activated and SymbolChange does
        // not run.
        ShowItem(EditIndex);
    } else {
        for (QWidget* w :
             std::initializer_list<QWidget*>{ComboBoxSymbol, ComboBoxSize, ComboBoxFormat, ComboBoxByte,
                                             Label2, LabelSize, Label4, LabelByteOrder, CheckBoxArray})
            w->setEnabled(false);
        ComboBoxBits->setVisible(false);
    }
    ButtonApply->setEnabled(false);
}

int TFormWatch::ExecKeepingTheKeyboard() {
    // A guarded pointer: it turns null if the widget is destroyed while the modal loop runs.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int result = exec();
    // Closed, the window manager may hand the keyboard to the main window rather than to the
    // floating Watch window the dialog was opened from: the grid that had the keyboard asks for it
    // back.
    if (focus && focus->isVisible() && focus->isEnabled()) {
        // The keyboard follows the active window, so the widget's window is activated before the
        // widget takes the focus.
        if (!focus->isActiveWindow())
            focus->window()->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    }
    return result;
}

int TFormWatch::ShowProperties(int view, int itemNumber) {
    PrepareProperties(view, itemNumber);
    CenterOnMain();
    return ExecKeepingTheKeyboard();
}

// The name passed in is the text to start from. It is changed only when the dialog is accepted,
// and the caller has to store it.
int TFormWatch::ShowRename(QString& name) {
    Pages->setCurrentIndex(1);
    resize(354, 166);
    setWindowTitle(QStringLiteral("Rename Watch"));
    EditNameWatch->setText(name);
    CenterOnMain();
    const int result = ExecKeepingTheKeyboard();
    if (result == QDialog::Accepted) {
        name = EditNameWatch->text();
        P.Modifi();
    }
    return result;
}

// The item of the working copy that the controls show, or null when there is none. The pointer
// holds only until EditItems is filled again.
TWatchItems* TFormWatch::Edited() {
    return EditIndex < EditItems.size() ? &EditItems[EditIndex] : nullptr;
}

// Lists the bits from 0, so an entry's index is the bit itself. Clearing the box loses the chosen
// bit, so a caller that wants to keep it sets the index again afterwards.
void TFormWatch::FillBits(int entries) {
    ComboBoxBits->clear();
    for (int b = 0; b < entries; ++b)
        ComboBoxBits->addItem(QStringLiteral("Bit ") + QString::number(b));
}

// Fixes the size at 8 bits, in the box and in the edited copy, for one-byte symbols and for
// arrays. With touchArray true, used for a one-byte symbol, the array box is unticked and
// disabled. With false the caller has already settled that box and its tick stays.
void TFormWatch::EightBitMode(bool touchArray) {
    TWatchItems* item = Edited();
    if (touchArray) {
        CheckBoxArray->setEnabled(false);
        CheckBoxArray->setChecked(false);
        LabelArray->setEnabled(false);
    }
    ComboBoxSize->clear();
    ComboBoxSize->addItem(QStringLiteral("8 bits"));
    ComboBoxSize->setCurrentIndex(0);
    if (item)
        item->TypeView.Size = 0;
    FillBits(8);
    SingleByteOrder();
    ComboBoxSize->setEnabled(false);
    LabelSize->setEnabled(false);
}

// Goes by the index in ComboBoxSize, not by the item, so the size box must be settled before the
// call. Index 0 is 8 bits and has no byte order; from 16 bits on both orders are listed and the
// item's own is picked.
void TFormWatch::ByteOrderRule() {
    TWatchItems* item = Edited();
    ComboBoxByte->clear();
    if (ComboBoxSize->currentIndex() > 0) {
        ComboBoxByte->addItems({QStringLiteral("Low : High"), QStringLiteral("High : Low")});
        ComboBoxByte->setCurrentIndex(item && item->TypeView.ByteOrder ? 1 : 0);
        ComboBoxByte->setEnabled(true);
        LabelByteOrder->setEnabled(true);
    } else {
        SingleByteOrder();
    }
}

void TFormWatch::SingleByteOrder() {
    // A pick-only box shows only its current item, so the one item is made current; the box is
    // disabled and nothing reads its index at 8 bits.
    ComboBoxByte->clear();
    ComboBoxByte->addItem(QStringLiteral("Single Byte"));
    ComboBoxByte->setCurrentIndex(0);
    ComboBoxByte->setEnabled(false);
    LabelByteOrder->setEnabled(false);
}

// Shows the sign box for Decimal, the bit box for Single Bit and neither for the other formats.
// For those two it also moves the bit box to its first entry, so ShowItem sets the item's bit
// after this call.
void TFormWatch::FormatRule(int format) {
    CheckBoxSigned->setVisible(format == kDecimal);
    ComboBoxBits->setVisible(format == kSingleBit);
    if (format == kDecimal || format == kSingleBit)
        ComboBoxBits->setCurrentIndex(0);
}

void TFormWatch::ShowItem(int i) {
    EditIndex = uint16_t(i);
    TWatchItems* item = Edited();
    if (!item)
        return;
    FFilling = true;
    ComboBoxFormat->setCurrentIndex(item->TypeView.Format);
    FormatRule(item->TypeView.Format);
    if (item->Size <= 1) {
        EightBitMode(true);
    } else {
        // A symbol of 2 to 4 bytes can be shown as one value or as an array. A longer one is shown
        // as an array only: the box is ticked and locked.
        CheckBoxArray->setEnabled(item->Size <= 4);
        LabelArray->setEnabled(item->Size <= 4);
        CheckBoxArray->setChecked(item->TypeView.vArray || item->Size > 4);
        if (item->TypeView.vArray || item->Size > 4) {
            EightBitMode(false);
        } else {
            ComboBoxSize->clear();
            const char* const sizes[4] = {"8 bits", "16 bits", "24 bits", "32 bits"};
            // One entry for each byte of the symbol, up to four: three bytes give 8, 16 and 24
            // bits. The indexes 0 to 2 are the values of TypeView.Size.
            for (int s = 0; s < std::min<int>(item->Size, 4); ++s)
                ComboBoxSize->addItem(QString::fromLatin1(sizes[s]));
            ComboBoxSize->setCurrentIndex(item->TypeView.Size);
            // A TypeView.Size of 1 means 16 bits and gives 8 * 2 = 16 entries, Bit 0 to Bit 15.
            FillBits(8 * (item->TypeView.Size + 1));
            ComboBoxSize->setEnabled(true);
            LabelSize->setEnabled(true);
        }
    }
    // Set only now, because refilling the list and FormatRule both put the box back to its start.
    ComboBoxBits->setCurrentIndex(item->TypeView.Bit);
    ByteOrderRule();
    CheckBoxSigned->setChecked(item->TypeView.Signed);
    FFilling = false;
}

void TFormWatch::Changed() {
    ButtonApply->setEnabled(true);
}

void TFormWatch::SymbolChange(int index) {
    ShowItem(index);
    Changed();
}

void TFormWatch::SizeChange(int s) {
    TWatchItems* item = Edited();
    if (!item)
        return;
    FillBits(8 * (s + 1));
    // A smaller size can cut off the chosen bit, so the bit is held to the highest one of the new
    // size. Going to 8 bits, s = 0, turns bit 20 into min(7, 20) = 7; going to 16 bits keeps bit
    // 10. Bit and size are stored together so that they agree.
    const int bit = std::min<int>(s * 8 + 7, item->TypeView.Bit);
    ComboBoxBits->setCurrentIndex(bit);
    item->TypeView.Bit = uint8_t(bit);
    item->TypeView.Size = uint8_t(s);
    ByteOrderRule();
    Changed();
}

void TFormWatch::FormatChange(int index) {
    if (TWatchItems* item = Edited())
        item->TypeView.Format = uint8_t(index);
    FormatRule(index);
    Changed();
}

void TFormWatch::BitChange(int index) {
    if (TWatchItems* item = Edited())
        item->TypeView.Bit = uint8_t(index);
    Changed();
}

void TFormWatch::ByteOrderChange(int index) {
    if (TWatchItems* item = Edited())
        item->TypeView.ByteOrder = uint8_t(index);
    Changed();
}

void TFormWatch::SignedChange(bool on) {
    if (TWatchItems* item = Edited())
        item->TypeView.Signed = on;
    Changed();
}

void TFormWatch::ArrayChange(bool on) {
    TWatchItems* item = Edited();
    if (!item)
        return;
    item->TypeView.vArray = on;
    if (on) {
        EightBitMode(false);
    } else {
        ComboBoxSize->clear();
        const char* const sizes[4] = {"8 bits", "16 bits", "24 bits", "32 bits"};
        for (int s = 0; s < std::min<int>(item->Size, 4); ++s)
            ComboBoxSize->addItem(QString::fromLatin1(sizes[s]));
        ComboBoxSize->setEnabled(true);
        LabelSize->setEnabled(true);
        // Size counts bytes while TypeView.Size counts from 0, so unticking picks the full width
        // of the symbol: three bytes give 2, the entry "24 bits".
        item->TypeView.Size = uint8_t(item->Size - 1);
        ComboBoxSize->setCurrentIndex(item->TypeView.Size);
    }
    // Common to both ways. The entry shown gives the size to store, with an empty box counting as
    // 0, and the bit is held within that size. After ticking the box the entry is 0, so bit 13
    // becomes 7.
    const int entry = std::max(0, ComboBoxSize->currentIndex());
    const int bit = std::min<int>(entry * 8 + 7, item->TypeView.Bit);
    ComboBoxBits->setCurrentIndex(bit);
    item->TypeView.Bit = uint8_t(bit);
    item->TypeView.Size = uint8_t(entry);
    ByteOrderRule();
    Changed();
}

void TFormWatch::ButtonApplyClick() {
    if (EditView >= 1 && EditView <= 4) {
        auto& items = P.WatchView[EditView].Items;
        // Stops at the shorter of the two lists, so a view that lost items while the dialog was
        // open is not written past its end. With no item loaded EditItems is empty and only the
        // preferences are written.
        for (size_t i = 0; i < EditItems.size() && i < items.size(); ++i)
            items[i] = EditItems[i];
    }
    TTypeView& pre = P.WatchPreTypeView;
    pre.Size = EditPreType.Size;
    pre.Format = EditPreType.Format;
    pre.ByteOrder = EditPreType.ByteOrder;
    pre.Signed = EditPreType.Signed;
    P.Modifi();
    ButtonApply->setEnabled(false);
    // Called last, so that the callback finds the new settings in the project.
    if (OnApplied)
        OnApplied();
}
