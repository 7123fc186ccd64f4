/*
 * Builds the pane from which terminal data is typed and sent, and keeps its widgets in step with a
 * session that holds the actual state. A click, key or edit goes to Control or Macros first, and
 * Refresh or RefreshMacros then copies the resulting state back into the widgets. Both
 * constructors end in Attach, which hooks the session's callbacks to the pane, builds the widgets
 * and does the first Refresh; the destructor unhooks them again. FRefreshing marks the time in
 * which widgets change on behalf of the state, so that their signals are not taken for user input.
 * The repeat timer follows Control's state through SyncTimer, at the end of each Refresh.
 */
#include "ide/terminal/ui/terminalpane.h"

#include "common/ui/deleteshortcut.h"
#include "ide/terminal/kropopup.h"
#include "ide/terminal/ui/macrotabbar.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

// The arrow button that folds a panel to its first line and unfolds it again.
QToolButton* CollapseButton(const char* name) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    // Checked means folded. A click hands the new checked state straight to the panel's handler as
    // its collapsed value, so the button has to start unchecked with the up arrow, matching an
    // unfolded body.
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setArrowType(Qt::UpArrow);
    b->setToolTip(QStringLiteral("Minimize"));
    return b;
}

// Sets button and body together so that arrow, hint and visibility cannot disagree. It serves both
// the click on the button and Refresh; the blocker keeps setChecked from sending signals while the
// state is being shown.
void ShowCollapsed(QToolButton* button, QWidget* body, bool collapsed) {
    const QSignalBlocker block(button);
    button->setChecked(collapsed);
    button->setArrowType(collapsed ? Qt::DownArrow : Qt::UpArrow);
    button->setToolTip(collapsed ? QStringLiteral("Maximize") : QStringLiteral("Minimize"));
    body->setVisible(!collapsed);
}

// Indexed by the header tag, 0 to 3, which is also the number Control takes for a header field.
// The order must therefore match the field arrays in BuildHeader and Refresh. The fifth label text
// belongs to the data row and has no edit or spin here.
const char* const kHeaderNames[4] = {"EditTermNAdr", "EditTermPNum", "EditTermPCmd", "EditTermHWProfile"};
const char* const kSpinNames[4] = {"SpinTermNAdr", "SpinTermPNum", "SpinTermPCmd", "SpinTermHWProfile"};
const char* const kLabelTexts[5] = {"NADR", "PNUM", "PCMD", "HWPID", "PDATA"};

// Turns a colour with red in its lowest byte into the #rrggbb text that QColor and style sheets
// read. For 0xC08040 the bytes come out as 40, 80 and c0, giving "#4080c0". The padding to two
// digits matters: without it a byte of 5 would shorten the text and shift the colours.
QString Rgb(uint32_t bgr) {
    return QStringLiteral("#%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// A padlock, closed or open.
QIcon LockIcon(bool locked) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x29, 0x39, 0x55), 1.6));
    // Qt counts arc angles in sixteenths of a degree from three o'clock, so 180 * 16 is the upper
    // half circle. Closed, the box starts at 1.5 and its middle is at 1.5 + 4.5 = 6, where both
    // legs begin. Open, the bow sits higher with its middle at 4.5, and only the right leg reaches
    // the body.
    p.drawArc(QRectF(4, locked ? 1.5 : 0, 8, 9), 0, 180 * 16);
    if (locked) {
        p.drawLine(QPointF(4, 6), QPointF(4, 8));
        p.drawLine(QPointF(12, 6), QPointF(12, 8));
    } else {
        p.drawLine(QPointF(12, 4.5), QPointF(12, 8));
    }
    p.fillRect(QRectF(2.5, 8, 11, 7), locked ? QColor(0xCA, 0x8A, 0x02) : QColor(0x7B, 0x93, 0xB7));
    return QIcon(pixmap);
}

// Drops the sizes a layout, its nested layouts and the layouts of its widgets keep from before:
// after widgets were shown or hidden their need is known only once these are recomputed.
void InvalidateLayouts(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // An item is either a nested layout or a widget, and a widget matters here only if it has
        // a layout of its own. The descent goes through both kinds, because a stale size kept at a
        // deep level would be added into the sizes above it.
        if (QLayout* nested = item->layout()) {
            InvalidateLayouts(nested);
        } else if (QWidget* w = item->widget(); w && w->layout()) {
            InvalidateLayouts(w->layout());
            // Clearing the inner layout does not tell the outer one that the widget's need has
            // changed; updateGeometry does.
            w->updateGeometry();
        }
    }
    layout->invalidate();
}

// Makes the one-character buttons beside the fields. The width is fixed from the text given here,
// at least 22 pixels, and is not computed again when Refresh later swaps H and D.
QToolButton* SmallButton(const QString& text, const QString& name) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(false);
    // Narrow, but never narrower than its text needs.
    b->setFixedWidth(std::max(22, b->sizeHint().width()));
    return b;
}

} // namespace

// Works on a session that belongs to the caller and may outlive the pane, which is why the
// destructor has to take the pane's callbacks out of it.
TTerminalPane::TTerminalPane(TTerminalSession& session, QWidget* parent)
    : QWidget(parent), Session(session), Host(session.Host), Macros(session.Macros), Control(session.Control),
      FProject(session.Project()), FFields(session.Fields()) {
    Attach();
}

// Makes a session of its own for a pane used without a shared one. Session is bound to
// *FOwnSession, and members are initialised in the order the class declares them, so FOwnSession
// has to be declared ahead of Session, Host, Macros and Control.
TTerminalPane::TTerminalPane(TProject& project, TTerminalFields& fields, QWidget* parent)
    : QWidget(parent), FOwnSession(std::make_unique<TTerminalSession>(project, fields)),
      Session(*FOwnSession), Host(Session.Host), Macros(Session.Macros), Control(Session.Control),
      FProject(project), FFields(fields) {
    Attach();
}

// The common part of both constructors. The order matters: the callbacks that touch buttons are
// set after Build has created them, and ShowMacroSets and Refresh come last because they need the
// finished widgets and the text measure.
void TTerminalPane::Attach() {
    setObjectName(QStringLiteral("TerminalPane"));
    // Lets the macro panel measure a caption without knowing the widgets. The font is read at each
    // call, so a later font change of the pane counts at the next measurement, and bold captions
    // are measured in bold as they are wider.
    Macros.TextWidth = [this](const QString& text, bool bold) {
        QFont f = font();
        f.setBold(bold);
        return QFontMetrics(f).horizontalAdvance(text);
    };
    // A send started by the macro panel itself passes no click handler of the pane, so the Refresh
    // is attached here to show its outcome.
    Macros.SendTermData = [this] {
        Control.SendTermData();
        Refresh();
    };
    // A rename dialog that someone else has already set is kept. FOwnRenameDialog records that the
    // pane supplied its own, so that the destructor removes that one and leaves a foreign one in
    // place.
    if (!Macros.RenameDialog) {
        FOwnRenameDialog = true;
        Macros.RenameDialog = [this](QString& name) {
            bool ok = false;
            const QString text = QInputDialog::getText(this, QStringLiteral("Rename Macro Set"),
                                                       QStringLiteral("Name:"), QLineEdit::Normal, name, &ok);
            // On Cancel the name is left untouched and false is returned. An accepted name is cut
            // to its first 100 characters, and an empty one is passed on as it is.
            if (ok)
                name = text.left(100);
            return ok;
        };
    }
    Session.OnProjectLoaded = [this] { Refresh(); };
    Build();
    // The buttons of a running send are shown disabled before it waits for the device thread.
    Control.OnBusy = [this] {
        ButtonTermSend->setEnabled(FFields.SendEnabled);
        ButtonTermGetData->setEnabled(Control.GetDataEnabled);
    };
    // The pane scrolls in the box that holds it (none while it is shown on its own).
    Control.OnScrollToTop = [this] {
        // Walks up the parents to the nearest scroll area and scrolls that one alone. If the pane
        // stands in none, the loop ends at the top-level window and nothing happens.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* box = qobject_cast<QScrollArea*>(w)) {
                box->verticalScrollBar()->setValue(0);
                return;
            }
    };
    TimerTerminalRepeat = new QTimer(this);
    TimerTerminalRepeat->setObjectName(QStringLiteral("TimerTerminalRepeat"));
    // Each timeout counts for one repeat. The timer is no longer active when its handler runs, so
    // the Refresh there reaches SyncTimer, which starts the next countdown if Control still wants
    // one. The period is thus counted from the end of the handling, and a slow send does not pile
    // up timeouts.
    TimerTerminalRepeat->setSingleShot(true);
    connect(TimerTerminalRepeat, &QTimer::timeout, this, [this] {
        Control.TimerTerminalRepeatTimer();
        Refresh();
    });
    // The macro captions are fitted to the pane's font now that it exists.
    Macros.ShowMacroSets();
    Refresh();
}

TTerminalPane::~TTerminalPane() {
    // The session may outlive the pane: nothing of it reaches the pane any more.
    Session.OnProjectLoaded = nullptr;
    Control.OnBusy = nullptr;
    Control.OnScrollToTop = nullptr;
    Macros.TextWidth = nullptr;
    // Macros keeps a working send, without the Refresh. The replacement captures the control and
    // not the pane, so a macro can still send after the pane is gone.
    Macros.SendTermData = [&control = Control] { control.SendTermData(); };
    if (FOwnRenameDialog)
        Macros.RenameDialog = nullptr;
}

// Creates the whole set of widgets once, for all three modes, from top to bottom: mode buttons,
// send group, macros, auto reply. Nothing is added or removed later; Refresh shows and hides what
// the mode needs. The handlers share one pattern: tell Control or Macros, then Refresh.
void TTerminalPane::Build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    auto* modes = new QHBoxLayout;
    modes->setObjectName(QStringLiteral("PanelTerminalMode"));
    const char* const captions[3] = {"Terminal", "SPI Test", "KRO Test"};
    const char* const hints[3] = {"Communication using text data packets",
                                  "Communication using raw data packets", "Communication using KRO protocol"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("AdvToolButtonTerm%1").arg(i + 1));
        b->setText(QString::fromLatin1(captions[i]));
        b->setToolTip(QString::fromLatin1(hints[i]));
        b->setCheckable(true);
        b->setMinimumWidth(90);
        // The loop counts from 0, while Control numbers the mode buttons from 1. The click has
        // already toggled the checkable button, so the Refresh is needed even if the mode stays
        // the same: it sets the pressed look back to PressedModeButton.
        connect(b, &QToolButton::clicked, this, [this, i] {
            Control.AdvToolButtonTermClick(i + 1);
            Refresh();
        });
        FModeButtons[size_t(i)] = b;
        modes->addWidget(b);
    }
    modes->addStretch(1);
    root->addLayout(modes);

    GroupBoxDataSend = new QGroupBox(QStringLiteral(" Data to send "));
    GroupBoxDataSend->setObjectName(QStringLiteral("GroupBoxDataSend"));
    // The rows of the group stack, so that the pane keeps every control in sight in a narrow dock:
    // the request header (KRO Test only) above the data, the data row with Send, the SPI buttons
    // and options, and the repeat controls on a row of their own.
    auto* group = new QVBoxLayout(GroupBoxDataSend);
    auto* headerRow = new QHBoxLayout;
    headerRow->addWidget(BuildHeader());
    headerRow->addStretch(1);
    group->addLayout(headerRow);

    auto* dataColumn = new QVBoxLayout;
    // The fifth label stands above the data field and not in the header grid, yet it shares the
    // array with the four header labels. Refresh shows it together with the header.
    LabelTermKRO[4] = new QLabel(QString::fromLatin1(kLabelTexts[4]));
    LabelTermKRO[4]->setObjectName(QStringLiteral("LabelTermKRO5"));
    dataColumn->addWidget(LabelTermKRO[4]);
    auto* dataRow = new QHBoxLayout;
    ComboBoxTermSend = new QComboBox;
    ComboBoxTermSend->setObjectName(QStringLiteral("ComboBoxTermSend"));
    ComboBoxTermSend->setEditable(true);
    // The field must not add entries on Enter by itself: the list is a copy of the history in
    // FFields, and Refresh would replace an entry that the combo box alone knew about.
    ComboBoxTermSend->setInsertPolicy(QComboBox::NoInsert);
    // Long history entries do not widen the field (and the pane) past the dock.
    ComboBoxTermSend->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxTermSend->setMinimumContentsLength(12);
    // The combo box holds the focus and hands typed keys to its edit part directly, past the edit
    // part's filters: the keys are filtered on the combo box (and on the edit part for keys sent to it).
    ComboBoxTermSend->installEventFilter(this);
    ComboBoxTermSend->lineEdit()->installEventFilter(this);
    GuardDeleteShortcut(ComboBoxTermSend);
    // Closing the history list leaves the caret at the end of the text.
    ComboBoxTermSend->view()->installEventFilter(this);
    // textEdited reports typing but not setText, so the text that Refresh writes into the field
    // does not come back here as an edit.
    connect(ComboBoxTermSend->lineEdit(), &QLineEdit::textEdited, this, &TTerminalPane::DataEdited);
    connect(ComboBoxTermSend, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        Control.ComboBoxTermSendSelectHistory(index);
        Refresh();
    });
    dataRow->addWidget(ComboBoxTermSend, 1);
    ComboBoxTermSendBase = SmallButton(QStringLiteral("H"), QStringLiteral("ComboBoxTermSendBase"));
    connect(ComboBoxTermSendBase, &QToolButton::clicked, this, [this] {
        Control.ComboBoxTermSendAltButtonClick();
        Refresh();
        ComboBoxTermSend->setFocus();
    });
    dataRow->addWidget(ComboBoxTermSendBase);
    ButtonTermSend = new QPushButton(QStringLiteral("Send"));
    ButtonTermSend->setObjectName(QStringLiteral("ButtonTermSend"));
    connect(ButtonTermSend, &QPushButton::clicked, this, [this] {
        Control.ButtonTermSendClick();
        // KROPacketText is optional and may be null. In KRO Test mode it receives the text of the
        // request just handled, so it has to be copied after the click has gone through Control.
        if (KROPacketText && FProject.Terminal.Mode == mKROTest)
            *KROPacketText = FFields.FSendText;
        Refresh();
    });
    dataRow->addWidget(ButtonTermSend);
    TermClear = SmallButton(QStringLiteral("\u2715"), QStringLiteral("TermClear"));
    TermClear->setToolTip(QStringLiteral("Clear TX Data"));
    connect(TermClear, &QToolButton::clicked, this, [this] {
        Control.TermClearClick();
        Refresh();
    });
    dataRow->addWidget(TermClear);
    dataColumn->addLayout(dataRow);

    auto* options = new QHBoxLayout;
    // Both this helper and check below take options by reference, so they add to whichever row the
    // pointer holds at the time of the call.
    const auto button = [&](QPushButton*& b, const char* text, const char* name, const char* hint) {
        b = new QPushButton(QString::fromLatin1(text));
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(hint));
        options->addWidget(b);
    };
    button(ButtonTermAdd, "Add $00", "ButtonTermAdd", "Add $00 to TX data");
    button(ButtonTermCRCM, "Add CRCM", "ButtonTermCRCM", "Calculate and add CRCM to TX data");
    button(ButtonTermGetData, "Get Data", "ButtonTermGetData", "Check data availability and read out");
    connect(ButtonTermAdd, &QPushButton::clicked, this, [this] {
        Control.ButtonTermAddClick();
        Refresh();
        ComboBoxTermSend->setFocus();
    });
    connect(ButtonTermCRCM, &QPushButton::clicked, this, [this] {
        Control.ButtonTermCRCMClick();
        Refresh();
        ComboBoxTermSend->setFocus();
    });
    connect(ButtonTermGetData, &QPushButton::clicked, this, [this] {
        Control.ButtonTermGetDataClick();
        Refresh();
    });
    const auto check = [&](QCheckBox*& c, const char* text, const char* name) {
        c = new QCheckBox(QString::fromLatin1(text));
        c->setObjectName(QString::fromLatin1(name));
        options->addWidget(c);
    };
    check(CheckBoxNumbers, "Use Numbers ", "CheckBoxNumbers");
    check(CheckBoxCR, " CR ", "CheckBoxCR");
    check(CheckBoxLF, " LF ", "CheckBoxLF");
    connect(CheckBoxNumbers, &QCheckBox::clicked, this, [this](bool on) {
        Control.CheckBoxNumbersClick(on);
        Refresh();
    });
    connect(CheckBoxCR, &QCheckBox::clicked, this, [this](bool on) { Control.CheckBoxCRClick(on); });
    connect(CheckBoxLF, &QCheckBox::clicked, this, [this](bool on) { Control.CheckBoxLFClick(on); });
    options->addStretch(1);
    dataColumn->addLayout(options);
    // From here the helpers fill the second row, as they see the new value of options. The first
    // row has to be put into dataColumn before this line, since the pointer to it is given up
    // here.
    options = new QHBoxLayout;
    check(CheckTermRepeat, " Auto Repeat ", "CheckTermRepeat");
    connect(CheckTermRepeat, &QCheckBox::clicked, this, [this](bool on) {
        Control.CheckTermRepeatClick(on);
        Refresh();
    });
    SpinEditTermRepeat = new QSpinBox;
    SpinEditTermRepeat->setObjectName(QStringLiteral("SpinEditTermRepeat"));
    // With the unit shown at the start, 100 ms, the range runs from 0.1 s to 36000 x 100 ms = 3600
    // s, one hour.
    SpinEditTermRepeat->setRange(1, 36000);
    SpinEditTermRepeat->setToolTip(QStringLiteral("Setting the auto transmission repetition time"));
    connect(SpinEditTermRepeat, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        // A value set by Refresh comes from Control and must not be sent back to it as if the user
        // had changed it.
        if (FRefreshing)
            return;
        Control.SpinEditTermRepeatChange(v);
        // A new period takes effect at once: a repeat already counting down the old period
        // starts counting the new one from now.
        if (TimerTerminalRepeat->isActive())
            TimerTerminalRepeat->start(Control.TimerInterval);
        // An active timer has just been restarted with the new interval. This call covers the
        // other cases: it stops the timer if the repeat is off, and starts it if the repeat is on
        // but nothing is counting.
        SyncTimer();
    });
    options->addWidget(SpinEditTermRepeat);
    LabelTerminalUnit = new QLabel(QStringLiteral("x 100ms"));
    LabelTerminalUnit->setObjectName(QStringLiteral("LabelTerminalUnit"));
    options->addWidget(LabelTerminalUnit);
    options->addStretch(1);
    dataColumn->addLayout(options);
    group->addLayout(dataColumn);
    // A group taller than its rows keeps the room below them: the rows stay where they are.
    group->addStretch(1);
    root->addWidget(GroupBoxDataSend);

    root->addWidget(BuildMacros());
    root->addWidget(BuildReply());
    root->addStretch(1);
}

// Lays the four fields out side by side, three grid columns each: edit at tag * 3, base button at
// + 1, arrows at + 2, with the label above across the three. PCMD, tag 2, thus takes columns 6 to
// 8. A hidden field leaves its columns empty, so the others need no new places.
QWidget* TTerminalPane::BuildHeader() {
    auto* header = new QWidget;
    FHeaderWidget = header;
    header->setObjectName(QStringLiteral("TerminalHeaderFields"));
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    for (int tag = 0; tag < 4; ++tag) {
        auto* label = new QLabel(QString::fromLatin1(kLabelTexts[tag]));
        label->setObjectName(QStringLiteral("LabelTermKRO%1").arg(tag + 1));
        LabelTermKRO[size_t(tag)] = label;
        grid->addWidget(label, 0, tag * 3, 1, 3);
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(kHeaderNames[tag]));
        edit->setFixedWidth(tag == 0 || tag == 3 ? 48 : 34);
        edit->installEventFilter(this);
        // Replaces the line edit's own context menu with the value popup. The label and the arrows
        // below are set the same way, so a right click on any of the three opens the popup for the
        // same tag.
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QLineEdit::textEdited, this, [this, tag](const QString& text) {
            // The new text is stored in the field's state before EditTermChange runs, because
            // Control is given the tag only and no text. The table must keep the tag order.
            TTermHeaderField* f[4] = {&FFields.EditTermNAdr, &FFields.EditTermPNum, &FFields.EditTermPCmd,
                                      &FFields.EditTermHWProfile};
            f[tag]->Text = text;
            Control.EditTermChange(tag);
            Refresh();
        });
        // Comes when the field loses the focus, or on an Enter that the event filter lets through.
        // Control finishes the entry and Refresh writes the resulting text back into the edit.
        connect(edit, &QLineEdit::editingFinished, this, [this, tag] {
            Control.EditTermExit(tag);
            Refresh();
        });
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, tag, edit](const QPoint& at) { KROPopupMenuPopup(tag, edit->mapToGlobal(at)); });
        FHeaderEdits[size_t(tag)] = edit;
        GuardDeleteShortcut(edit);
        grid->addWidget(edit, 1, tag * 3);
        QToolButton* base = SmallButton(QStringLiteral("H"), QString::fromLatin1(kHeaderNames[tag]) + "Base");
        connect(base, &QToolButton::clicked, this, [this, tag] {
            Control.EditTermButtonClick(tag);
            Refresh();
            FHeaderEdits[size_t(tag)]->setFocus();
            FHeaderEdits[size_t(tag)]->selectAll();
        });
        FHeaderBase[size_t(tag)] = base;
        grid->addWidget(base, 1, tag * 3 + 1);
        auto* spin = new QWidget;
        spin->setObjectName(QString::fromLatin1(kSpinNames[tag]));
        auto* spinLayout = new QVBoxLayout(spin);
        spinLayout->setContentsMargins(0, 0, 0, 0);
        spinLayout->setSpacing(0);
        // Up is made first and so lies above down. The handler copies tag and up, as both loop
        // variables are gone by the time an arrow is clicked. The step itself is the one the arrow
        // keys take in eventFilter.
        for (const bool up : {true, false}) {
            auto* arrow = new QToolButton;
            arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            arrow->setFixedSize(14, 11);
            connect(arrow, &QToolButton::clicked, this, [this, tag, up] {
                Control.StepTermField(tag, up);
                Refresh();
            });
            spinLayout->addWidget(arrow);
        }
        spin->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(spin, &QWidget::customContextMenuRequested, this,
                [this, tag, spin](const QPoint& at) { KROPopupMenuPopup(tag, spin->mapToGlobal(at)); });
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this,
                [this, tag, label](const QPoint& at) { KROPopupMenuPopup(tag, label->mapToGlobal(at)); });
        FHeaderSpins[size_t(tag)] = spin;
        grid->addWidget(spin, 1, tag * 3 + 2);
    }
    ImageLockNAdr = new QToolButton;
    ImageLockNAdr->setObjectName(QStringLiteral("ImageLockNAdr"));
    ImageLockNAdr->setAutoRaise(true);
    ImageLockNAdr->setFixedSize(18, 18);
    connect(ImageLockNAdr, &QToolButton::clicked, this, [this] {
        Control.ImageLockNAdrClick();
        Refresh();
    });
    // Column 2 of the label row is the end of the span the NADR label takes, so the padlock shares
    // that cell and stands above the NADR arrows.
    grid->addWidget(ImageLockNAdr, 0, 2);
    return header;
}

QWidget* TTerminalPane::BuildMacros() {
    TerminalPanelMacro = new QGroupBox;
    TerminalPanelMacro->setObjectName(QStringLiteral("TerminalPanelMacro"));
    auto* v = new QVBoxLayout(TerminalPanelMacro);
    CheckBoxTermMacro = new QCheckBox(QStringLiteral(" Send Macro Directly "));
    CheckBoxTermMacro->setObjectName(QStringLiteral("CheckBoxTermMacro"));
    CheckBoxTermMacro->setToolTip(QStringLiteral("Sending data in predefined macros"));
    connect(CheckBoxTermMacro, &QCheckBox::clicked, this,
            [this](bool on) { Control.CheckBoxTermMacroClick(on); });
    auto* top = new QHBoxLayout;
    top->addWidget(CheckBoxTermMacro);
    top->addStretch(1);
    TerminalPanelMacroCollapse = CollapseButton("TerminalPanelMacroCollapse");
    connect(TerminalPanelMacroCollapse, &QToolButton::clicked, this, [this](bool collapsed) {
        Control.SetMacroPanelCollapsed(collapsed);
        // Folding hides FMacroBody alone. The line with the check box and this button is outside
        // the body and stays, otherwise a folded panel could not be opened again.
        ShowCollapsed(TerminalPanelMacroCollapse, FMacroBody, collapsed);
    });
    top->addWidget(TerminalPanelMacroCollapse);
    v->addLayout(top);
    FMacroBody = new QWidget;
    auto* body = new QVBoxLayout(FMacroBody);
    body->setContentsMargins(0, 0, 0, 0);
    v->addWidget(FMacroBody);
    // Two pointers to one object: PageControlMacros is used for the ordinary tab bar calls, and
    // FMacroTabs reaches the colours that the plain QTabBar type does not have.
    PageControlMacros = FMacroTabs = new TMacroTabBar;
    PageControlMacros->setObjectName(QStringLiteral("PageControlMacros"));
    PageControlMacros->setMovable(true);
    PageControlMacros->setExpanding(false);
    PageControlMacros->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tabs are added before currentChanged is connected: the first tab added becomes the
    // current one and would otherwise report a switch of the macro set. The captions are
    // placeholders until RefreshMacros writes those of the sets.
    for (int i = 0; i < 10; ++i)
        PageControlMacros->addTab(QStringLiteral("Macro Set %1").arg(i + 1));
    connect(PageControlMacros, &QTabBar::currentChanged, this, [this](int index) {
        // An index of -1 means that the bar has no current tab, which must not be used as a set
        // number.
        if (FRefreshing || index < 0)
            return;
        Macros.PageControlMacrosChanging(index);
        Macros.PageControlMacrosChange(index);
        RefreshMacros();
    });
    connect(PageControlMacros, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (FRefreshing)
            return;
        // The bar has already moved its tab when this arrives. Macros makes the same move in its
        // own order, and RefreshMacros then writes captions and colours by position again, so that
        // both orders agree.
        Macros.MoveTab(from, to);
        RefreshMacros();
    });
    connect(PageControlMacros, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // tabAt gives -1 for a point outside the tabs. The answer of Macros decides which commands
        // can be chosen: rename, clear, import and export depend on it, while clearing all sets
        // stays available.
        const bool enabled = Macros.PageControlMacrosContextPopup(PageControlMacros->tabAt(at));
        Macros.MacrosPopupMenuPopup();
        RefreshMacros();
        QMenu menu;
        // The set commands leave the user on the tabs they came from.
        const auto command = [this](bool (TMacroPanel::*execute)()) {
            // Turns a TMacroPanel method into a menu handler that runs it, shows the changed sets
            // and, if the method returns true, puts the focus back on the tabs. The method pointer
            // is copied, since command has returned long before the choice is made.
            return [this, execute] {
                // Called through a named panel: GCC's null check of a member-function-pointer call
                // on a member reached through a captured this tests a register it never set (a false
                // report under UBSan).
                TMacroPanel& macros = Macros;
                const bool focusTabs = (macros.*execute)();
                RefreshMacros();
                if (focusTabs)
                    PageControlMacros->setFocus();
            };
        };
        menu.addAction(QStringLiteral("Rename"), this, command(&TMacroPanel::ActionMacroPopupRenameExecute))
            ->setEnabled(enabled);
        menu.addAction(QStringLiteral("Clear Macro Set "), this,
                       command(&TMacroPanel::ActionMacroPopupClearExecute))
            ->setEnabled(enabled);
        menu.addAction(QStringLiteral("Clear all Macro Sets "), this,
                       command(&TMacroPanel::ActionMacroPopupClearAllExecute));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Import Macros ..."), this,
                       [this] {
                           if (OnImportMacros)
                               OnImportMacros();
                       })
            ->setEnabled(enabled);
        menu.addAction(QStringLiteral("Export Macros ..."), this,
                       [this] {
                           if (OnExportMacros)
                               OnExportMacros();
                       })
            ->setEnabled(enabled);
        // exec returns once the menu has closed, and a chosen command runs within it. The menu can
        // therefore be a local variable.
        menu.exec(PageControlMacros->mapToGlobal(at));
    });
    body->addWidget(PageControlMacros);
    auto* grid = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
        auto* b = new QPushButton(QStringLiteral("M%1").arg(i + 1));
        b->setObjectName(QStringLiteral("ButtonTermM%1").arg(i + 1));
        b->setMinimumWidth(Macros.TestLengthWidth / 2);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, i] {
            // The buttons are numbered from 1 towards Macros. The result says whether the focus
            // should go to the data field afterwards.
            const bool focus = Macros.ButtonTermMacroClick(i + 1);
            // The Ctrl of a mouse press is that click's only: a later click from the keyboard
            // (Space on the focused button) must not send, or not send, by it.
            Macros.FMacroCtrlClick = false;
            // Unlike the Send button, a macro click leaves the packet text alone when FSendText is
            // empty.
            if (KROPacketText && FProject.Terminal.Mode == mKROTest && !FFields.FSendText.isEmpty())
                *KROPacketText = FFields.FSendText;
            if (focus) {
                // The user goes on typing after what the macro put in, whatever the caret was before.
                Control.DataSelStart = int(FFields.ComboBoxTermSend.Text.size());
                Control.DataSelLength = 0;
            }
            // Refresh puts the text and the caret set above into the field; the focus follows once
            // they are in place.
            Refresh();
            if (focus)
                ComboBoxTermSend->setFocus();
        });
        FMacroButtons[size_t(i)] = b;
        // Twelve buttons in three rows of four: M7 has i = 6 and lands in row 6 / 4 = 1, column 6
        // % 4 = 2.
        grid->addWidget(b, i / 4, i % 4);
    }
    body->addLayout(grid);
    return TerminalPanelMacro;
}

QWidget* TTerminalPane::BuildReply() {
    auto* panel = new QGroupBox(QStringLiteral("Macro Auto Reply"));
    panel->setObjectName(QStringLiteral("TerminalPanelRecent"));
    TerminalPanelRecent = panel;
    auto* column = new QVBoxLayout(panel);
    auto* top = new QHBoxLayout;
    column->addLayout(top);
    FReplyBody = new QWidget;
    column->addWidget(FReplyBody);
    auto* grid = new QGridLayout(FReplyBody);
    grid->setContentsMargins(0, 0, 0, 0);
    CheckBoxTermReply = new QCheckBox(QStringLiteral(" Auto Reply "));
    CheckBoxTermReply->setObjectName(QStringLiteral("CheckBoxTermReply"));
    CheckBoxTermReply->setToolTip(QStringLiteral("Automatic send data according to accepted"));
    connect(CheckBoxTermReply, &QCheckBox::clicked, this,
            [this](bool on) { Control.CheckBoxTermReplyClick(on); });
    top->addWidget(CheckBoxTermReply);
    top->addStretch(1);
    TerminalPanelRecentCollapse = CollapseButton("TerminalPanelRecentCollapse");
    connect(TerminalPanelRecentCollapse, &QToolButton::clicked, this, [this](bool collapsed) {
        Control.SetReplyPanelCollapsed(collapsed);
        ShowCollapsed(TerminalPanelRecentCollapse, FReplyBody, collapsed);
    });
    top->addWidget(TerminalPanelRecentCollapse);
    auto* any = new QLabel(QStringLiteral("Any data"));
    any->setObjectName(QStringLiteral("ElPanel111"));
    any->setFrameShape(QFrame::StyledPanel);
    // Each row pairs something received with a macro to send. The first row has the fixed label in
    // place of a list, so there are three receive lists but four send lists and check boxes. For k
    // = 2 the list is named ComboBoxTermRxM3, sits in slot 1 of its array and in grid row 3, and
    // reports as number 3 to Control.
    for (int k = 0; k < 4; ++k) {
        if (k == 0) {
            grid->addWidget(any, 1, 0);
        } else {
            auto* rx = new QComboBox;
            rx->setObjectName(QStringLiteral("ComboBoxTermRxM%1").arg(k + 1));
            rx->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            rx->setMinimumContentsLength(14);
            // activated comes from a choice by the user and not from setCurrentIndex, so filling
            // the lists in RefreshMacros does not change the replies.
            connect(rx, qOverload<int>(&QComboBox::activated), this, [this, k](int index) {
                Control.ComboBoxTermRxMChange(k + 1, index);
                RefreshMacros();
            });
            rx->installEventFilter(this);
            ComboBoxTermRxM[size_t(k - 1)] = rx;
            grid->addWidget(rx, k + 1, 0);
        }
        auto* tx = new QComboBox;
        tx->setObjectName(QStringLiteral("ComboBoxTermTxM%1").arg(k + 1));
        tx->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        tx->setMinimumContentsLength(14);
        connect(tx, qOverload<int>(&QComboBox::activated), this, [this, k](int index) {
            Control.ComboBoxTermTxMChange(k + 1, index);
            RefreshMacros();
        });
        tx->installEventFilter(this);
        ComboBoxTermTxM[size_t(k)] = tx;
        grid->addWidget(new QLabel(QStringLiteral("\u2192")), k + 1, 1);
        grid->addWidget(tx, k + 1, 2);
        auto* active = new QCheckBox;
        active->setObjectName(QStringLiteral("CheckBoxMRxTx%1").arg(k + 1));
        active->setToolTip(QStringLiteral("Active"));
        connect(active, &QCheckBox::clicked, this, [this, k](bool on) {
            Control.CheckBoxMRxTxClick(k + 1, on);
            RefreshMacros();
        });
        CheckBoxMRxTx[size_t(k)] = active;
        grid->addWidget(active, k + 1, 3);
    }
    // The lists take the room the dock gives beyond their narrow least width, so their choices
    // read whole wherever it allows, while that least width keeps the data row inside the dock.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    return panel;
}

// Maps a watched object to its header tag, 0 to 3, or gives -1 if it is not a header edit;
// eventFilter relies on the -1 to let other objects pass.
int TTerminalPane::HeaderTag(QObject* o) const {
    for (int tag = 0; tag < 4; ++tag)
        if (FHeaderEdits[size_t(tag)] == o)
            return tag;
    return -1;
}

bool TTerminalPane::IsReplyCombo(QObject* o) const {
    return std::find(ComboBoxTermRxM.begin(), ComboBoxTermRxM.end(), o) != ComboBoxTermRxM.end() ||
           std::find(ComboBoxTermTxM.begin(), ComboBoxTermTxM.end(), o) != ComboBoxTermTxM.end();
}

// Sees events before the watched widget does: true ends the event here, false or the base call
// lets the widget handle it. This is where Control judges typed characters before they get into a
// field. Text that is let through comes back as an edit signal, so the state is changed there and
// not here.
bool TTerminalPane::eventFilter(QObject* watched, QEvent* event) {
    // The auto-reply choices are picked from their open lists only: typed letters, arrow keys and
    // the wheel change nothing; the keys that open the list and move the focus still work.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel) && IsReplyCombo(watched)) {
        if (event->type() == QEvent::Wheel)
            return true;
        const auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const bool alt = key->modifiers() & Qt::AltModifier;
        const bool opens =
            k == Qt::Key_F4 || k == Qt::Key_Space || (alt && (k == Qt::Key_Down || k == Qt::Key_Up));
        const bool focus = k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Escape;
        // Down alone is neither an opening nor a focus key, so true is returned and the choice
        // stays. Alt+Down counts as opening and passes. Letters, digits and Enter are stopped in
        // the same way as Down.
        return !opens && !focus;
    }
    if (event->type() == QEvent::Hide && watched == ComboBoxTermSend->view()) {
        ComboBoxTermSend->lineEdit()->end(false);
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == ComboBoxTermSend || watched == ComboBoxTermSend->lineEdit()) {
            // The paste key is the window's Paste command, which checks the text for the mode (or
            // sets the length for it) first: the field's own paste would take any text.
            if (key->matches(QKeySequence::Paste)) {
                // The command is looked up by name in the window that holds the pane. Without such
                // an action, as when the pane is shown on its own, false leaves the paste to the
                // field.
                if (QAction* paste = window()->findChild<QAction*>(QStringLiteral("ActionPopupPaste"))) {
                    paste->trigger();
                    return true;
                }
                return false;
            }
            if (key->key() == Qt::Key_Backspace) {
                // Control hears of the key before the field deletes anything. The event then goes
                // on, and the shortened text arrives through DataEdited.
                Control.ComboBoxTermSendBackspace();
                return false;
            }
            // Return and the keypad Enter are both handed on as a carriage return. Keys without a
            // printable character, such as the cursor keys, Delete or Ctrl+A, skip this check and
            // act in the field as usual.
            if (enter || (!text.isEmpty() && text[0].isPrint())) {
                const bool pass = Control.ComboBoxTermSendKeyPress(enter ? QChar(u'\r') : text[0]);
                if (enter) {
                    if (KROPacketText && FProject.Terminal.Mode == mKROTest)
                        *KROPacketText = FFields.FSendText;
                    Refresh();
                }
                // A refused character is swallowed, so the text does not change and no edit signal
                // follows.
                return !pass;
            }
        } else if (const int tag = HeaderTag(watched); tag >= 0) {
            const int k = key->key();
            // Up and Page Up step the value up, the other two down. The key is used up here, and
            // the new value is left selected so that typing replaces it.
            if (k == Qt::Key_Up || k == Qt::Key_PageUp || k == Qt::Key_Down || k == Qt::Key_PageDown) {
                Control.StepTermField(tag, k == Qt::Key_Up || k == Qt::Key_PageUp);
                Refresh();
                FHeaderEdits[size_t(tag)]->selectAll();
                return true;
            }
            if (enter || (!text.isEmpty() && text[0].isPrint())) {
                const bool pass = Control.EditTermKeyPress(tag, enter ? QChar(u'\r') : text[0]);
                if (enter)
                    Refresh();
                return !pass;
            }
        }
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && watched == FHeaderEdits[0]) {
            // A press in NADR selects the whole address, ready to be typed over; the edit's own
            // handling runs first, as it would otherwise place the caret over the selection.
            static_cast<QObject*>(FHeaderEdits[0])->event(event);
            FHeaderEdits[0]->selectAll();
            // The direct event call above does not pass through the event filters, so it did not
            // lead back here. True then keeps the same press from being handled a second time.
            return true;
        }
        for (int i = 0; i < 12; ++i) {
            if (watched != FMacroButtons[size_t(i)])
                continue;
            // The press is noted here because the clicked signal that follows carries no
            // modifiers. A press with another button, or without Ctrl, clears the flag again.
            if (event->type() == QEvent::MouseButtonPress) {
                Macros.FMacroCtrlClick =
                    mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier);
            } else if (mouse->button() == Qt::RightButton && OnEditMacro) {
                // Receives the shown set and the macro number from 1 to 12. The edit may have
                // changed captions and the reply choices, so Macros rebuilds its lists and
                // captions first and RefreshMacros then copies them to the widgets; the other way
                // round, the widgets would show the old ones.
                OnEditMacro(Macros.ShownSet(), i + 1);
                Macros.FillReplyMacroLists();
                Macros.ShowMacroSets();
                RefreshMacros();
                PageControlMacros->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the menu with the values offered for one header field; target is the header tag. The
// present NADR and PNUM are passed to KROPopupItems, so the menu is built anew each time it opens.
void TTerminalPane::FillKROPopup(QMenu& menu, int target) {
    menu.setObjectName(QStringLiteral("KROPopupMenu"));
    const int pnum = Control.HeaderValue(1), nadr = Control.HeaderValue(0);
    // Adds a title with a separator below it; kind 0 gives the separator alone.
    const auto header = [&menu](int kind) {
        if (kind != 0) {
            auto* label = new QLabel(PopupHeaderText(kind));
            label->setStyleSheet(
                QStringLiteral("background:#E9ECEE;color:black;font-weight:bold;padding:3px 0 3px %1px;")
                    .arg(kind == 10   ? 70
                         : kind == 11 ? 30
                         : kind == 4  ? 60
                         : kind == 2  ? 55
                                      : 45));
            label->setMinimumSize(kind == 11 ? 250 : 200, 22);
            // The menu owns the action and the action owns the label, so nothing has to be freed
            // here. The action is disabled because a title is not a choice.
            auto* action = new QWidgetAction(&menu);
            action->setDefaultWidget(label);
            action->setEnabled(false);
            menu.addAction(action);
        }
        menu.addSeparator();
    };
    // Captures this and target by value: the entries keep copies of it, and they are chosen only
    // after this function has returned.
    const auto choose = [this, target](int value) {
        Control.PopupValueItemClick(target, value);
        Refresh();
        FHeaderEdits[size_t(target)]->setFocus();
        FHeaderEdits[size_t(target)]->selectAll();
    };
    for (const TKROPopupItem& item :
         KROPopupItems(SetupIDE.KRO, target, FProject.Terminal.KROVersion, pnum, nadr)) {
        if (item.Type == TKROPopupItem::Header) {
            header(item.Kind);
        } else if (item.Type == TKROPopupItem::ValueItem) {
            const int value = item.Value;
            menu.addAction(item.Name, this, [choose, value] { choose(value); });
        } else {
            // One submenu for an item with products. Each entry's value is worked out now from the
            // item's value and the product's number, so a click has a plain number to set, just
            // like a simple item.
            QMenu* sub = menu.addMenu(item.Name);
            for (const auto& product : item.Products) {
                const int value = ProductHWPID(item.Value, product.first);
                sub->addAction(product.second, this, [choose, value] { choose(value); });
            }
        }
    }
}

void TTerminalPane::KROPopupMenuPopup(int target, const QPoint& at) {
    if (!Control.Layout.HeaderShown)
        return;
    // The PCMD popup needs a peripheral with commands.
    if (target == 2 && !PCmdPopupAvailable(SetupIDE.KRO, Control.HeaderValue(1)))
        return;
    // The focus moves before the menu is filled. If another header field had it, that field
    // finishes its entry first, and FillKROPopup then reads the finished values.
    FHeaderEdits[size_t(target)]->setFocus();
    FHeaderEdits[size_t(target)]->selectAll();
    QMenu menu;
    FillKROPopup(menu, target);
    menu.exec(at);
}

void TTerminalPane::DataEdited(const QString& text) {
    // The cursor position goes along with the text, because Refresh afterwards sets the caret from
    // Control's DataSelStart; without it the caret could jump while the user types in the middle.
    Control.ComboBoxTermSendChange(text, ComboBoxTermSend->lineEdit()->cursorPosition());
    Refresh();
}

void TTerminalPane::SetTerminalMode(int mode) {
    Control.SetTerminalMode(mode);
    Refresh();
}

void TTerminalPane::StopTermRepeat() {
    // The Refresh also stops the running countdown, as it ends in SyncTimer, which looks at
    // Control.TimerEnabled.
    Control.StopTermRepeat();
    Refresh();
}

void TTerminalPane::SelectDataPiece(int from, int length) {
    Control.SelectDataPiece(from, length);
    Refresh();
    ComboBoxTermSend->setFocus();
    // The selection is made again after the focus has moved, and from Control's values rather than
    // from the arguments, so the field shows what Control holds as selected.
    ComboBoxTermSend->lineEdit()->setSelection(Control.DataSelStart, Control.DataSelLength);
}

void TTerminalPane::ActionSendPacketExecute(const QString& mapNAdrText, int targetAddress) {
    Control.ActionSendPacketExecute(mapNAdrText, targetAddress);
    // The packet text is written here whatever the terminal mode is; the Send button writes it in
    // KRO Test mode only.
    if (KROPacketText)
        *KROPacketText = FFields.FSendText;
    Refresh();
}

// Brings the timer in line with Control and leaves a running countdown alone. That matters because
// each Refresh ends here: with an interval of 1000 ms, a Refresh after 400 ms leaves the remaining
// 600 ms as they are, whereas a restart would put the send off with each keystroke.
void TTerminalPane::SyncTimer() {
    if (!Control.TimerEnabled) {
        TimerTerminalRepeat->stop();
    } else if (!TimerTerminalRepeat->isActive()) {
        TimerTerminalRepeat->start(Control.TimerInterval);
    }
}

void TTerminalPane::ClearSendHistory() {
    // Empties the history but not the text being edited. The combo box follows in Refresh, which
    // finds that its entries differ from the list.
    FFields.ComboBoxTermSend.Items.clear();
    FProject.Modifi();
    Refresh();
}

// Copies the state of Control, FFields and the project into the widgets. It is called after nearly
// each user action, also in the middle of typing, so it must not disturb caret, selection or focus
// without need: texts and lists are written only where they differ.
void TTerminalPane::Refresh() {
    FRefreshing = true;
    const TTermLayout& l = Control.Layout;
    const int mode = FProject.Terminal.Mode;
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(FModeButtons[size_t(i)]);
        FModeButtons[size_t(i)]->setChecked(Control.PressedModeButton == i + 1);
        FModeButtons[size_t(i)]->setEnabled(Control.ModeButtonEnabled[size_t(i)]);
        // A mode the device can take shows the hand over it, one it cannot the plain arrow.
        FModeButtons[size_t(i)]->setCursor(Control.ModeButtonEnabled[size_t(i)] ? Qt::PointingHandCursor
                                                                                : Qt::ArrowCursor);
    }
    const TTermHeaderField* fields[4] = {&FFields.EditTermNAdr, &FFields.EditTermPNum, &FFields.EditTermPCmd,
                                         &FFields.EditTermHWProfile};
    for (int tag = 0; tag < 4; ++tag) {
        const bool nodeField = tag == 0 || tag == 3;
        // NADR and HWPID, tags 0 and 3, need KSMNodeFields as well as the header, and HWPID also
        // needs its own flag. With the header and HWPID flags on but KSMNodeFields off, PNUM and
        // PCMD alone are shown.
        const bool shown =
            l.HeaderShown && (tag != 3 || l.HWPIDShown) && (!nodeField || Control.KSMNodeFields);
        LabelTermKRO[size_t(tag)]->setVisible(shown);
        QLineEdit* edit = FHeaderEdits[size_t(tag)];
        edit->setVisible(shown);
        FHeaderBase[size_t(tag)]->setVisible(shown);
        FHeaderSpins[size_t(tag)]->setVisible(shown);
        // As for the data field below: only a new limit, and before the text.
        if (edit->maxLength() != Control.HeaderMaxLength[size_t(tag)])
            edit->setMaxLength(Control.HeaderMaxLength[size_t(tag)]);
        // Writing an equal text again would lose the caret and the selection in the field the user
        // is typing in.
        if (edit->text() != fields[tag]->Text) {
            const QSignalBlocker block(edit);
            edit->setText(fields[tag]->Text);
            if (Control.HeaderSelectAll)
                edit->selectAll();
        }
        FHeaderBase[size_t(tag)]->setText(fields[tag]->Hex ? QStringLiteral("H") : QStringLiteral("D"));
        edit->setEnabled(Control.FieldsEnabled);
        FHeaderBase[size_t(tag)]->setEnabled(Control.FieldsEnabled);
        FHeaderSpins[size_t(tag)]->setEnabled(Control.FieldsEnabled);
    }
    LabelTermKRO[4]->setVisible(l.HeaderShown);
    ImageLockNAdr->setVisible(l.HeaderShown && Control.KSMNodeFields);
    const bool locked = Control.NAdrLocked();
    ImageLockNAdr->setIcon(LockIcon(locked));
    ImageLockNAdr->setStyleSheet(QStringLiteral("background:#D5DCE8;"));
    // The empty style sheet takes the yellow away again when the address is unlocked.
    FHeaderEdits[0]->setStyleSheet(locked ? QStringLiteral("background:#FFE28C;") : QString());

    {
        // Covers the combo box's own signals. The edit part needs no blocker, as setText does not
        // send textEdited, the one signal the pane listens to there.
        const QSignalBlocker block(ComboBoxTermSend);
        const QStringList& items = FFields.ComboBoxTermSend.Items;
        QStringList shown;
        for (int i = 0; i < ComboBoxTermSend->count(); ++i)
            shown << ComboBoxTermSend->itemText(i);
        if (shown != items) {
            // clear also empties the edit part, and adding entries can put the first of them
            // there. The text is therefore compared and restored further down, after the list.
            ComboBoxTermSend->clear();
            ComboBoxTermSend->addItems(items);
        }
        QLineEdit* edit = ComboBoxTermSend->lineEdit();
        // Setting a limit sets the text again, which drops a selection: only a new limit is set,
        // and before the text, so that a text the new limit allows is never cut by the old one.
        const int limit = Control.DataMaxLength > 0 ? Control.DataMaxLength : 32767;
        // A DataMaxLength of 0 or less means no limit from Control; the field then gets 32767.
        if (edit->maxLength() != limit)
            edit->setMaxLength(limit);
        if (edit->text() != FFields.ComboBoxTermSend.Text)
            edit->setText(FFields.ComboBoxTermSend.Text);
        // A refused send: the field takes the focus first, so that the bad piece stays selected.
        if (Control.FocusData) {
            // A request for one time only, so the flag is cleared, and cleared first: taking the
            // focus from a header field makes that field finish its entry, which calls Refresh
            // again.
            Control.FocusData = false;
            ComboBoxTermSend->setFocus();
        }
        // A length of 0 means a plain caret at DataSelStart. A selection also leaves the caret at
        // its end, so one of the two calls is enough.
        if (Control.DataSelLength > 0)
            edit->setSelection(Control.DataSelStart, Control.DataSelLength);
        else
            edit->setCursorPosition(Control.DataSelStart);
        ComboBoxTermSend->setEnabled(FFields.ComboBoxTermSend.Enabled);
    }
    ComboBoxTermSendBase->setVisible(l.AltButtonShown);
    ComboBoxTermSendBase->setText(Control.DataHex ? QStringLiteral("H") : QStringLiteral("D"));
    ComboBoxTermSendBase->setEnabled(Control.FieldsEnabled);
    ButtonTermSend->setEnabled(FFields.SendEnabled);
    for (QPushButton* b : {ButtonTermAdd, ButtonTermCRCM, ButtonTermGetData})
        b->setVisible(l.SPIButtonsShown);
    ButtonTermAdd->setEnabled(Control.AddEnabled);
    ButtonTermCRCM->setEnabled(Control.CRCMEnabled);
    ButtonTermGetData->setEnabled(Control.GetDataEnabled);
    CheckBoxNumbers->setVisible(l.UseNumbersShown);
    CheckBoxCR->setVisible(l.CRLFShown);
    CheckBoxLF->setVisible(l.CRLFShown);
    {
        // The spin box needs this most: setValue sends valueChanged even when the code sets it.
        // The check boxes are connected through clicked, which setChecked does not send.
        const QSignalBlocker a(CheckBoxNumbers), b(CheckBoxCR), c(CheckBoxLF), d(CheckTermRepeat),
            e(SpinEditTermRepeat);
        CheckBoxNumbers->setChecked(FProject.Terminal.UseNumbers);
        CheckBoxCR->setChecked(FProject.Terminal.CR);
        CheckBoxLF->setChecked(FProject.Terminal.LF);
        CheckTermRepeat->setChecked(Control.CheckTermRepeat);
        SpinEditTermRepeat->setValue(Control.SpinEditTermRepeat);
    }
    LabelTerminalUnit->setText(Control.LabelTerminalUnit);
    // The mode's height is a least height: the group never gets less than its rows need.
    // The rows' need is taken afresh from the rows now shown: the layouts' cached sizes still
    // hold the rows the previous mode showed (the request header after KRO Test).
    // Only a change of the rows shown asks for that (not every keystroke's refresh).
    const int rowsShown = int(l.HeaderShown) | int(l.HWPIDShown) << 1 | int(l.SPIButtonsShown) << 2 |
                          int(l.UseNumbersShown) << 3 | int(l.CRLFShown) << 4 |
                          int(Control.KSMNodeFields) << 5;
    // Each flag has its own bit. Header, HWPID and node fields give 1 + 2 + 32 = 35, the SPI
    // buttons alone give 4, so two different sets of rows never compare equal. A further flag
    // needs a free bit, from 6 on, or its change would leave the old height in place.
    if (rowsShown != FRowsShown) {
        FRowsShown = rowsShown;
        InvalidateLayouts(GroupBoxDataSend->layout());
        const int rows = GroupBoxDataSend->layout()->totalMinimumSize().height();
        GroupBoxDataSend->setMinimumHeight(std::max(l.GroupHeight, rows));
    }
    // The service-mode form without a session: the send group and the macros wait for one.
    GroupBoxDataSend->setEnabled(Control.KSMSendAllowed);
    // The body alone is disabled, so the check box and the fold button above it can still be used.
    FMacroBody->setEnabled(Control.KSMSendAllowed);
    TerminalPanelRecent->setVisible(l.ReplyPanelShown);
    TerminalPanelMacro->setVisible(mode >= mTerminal && mode <= mKROTest);
    ShowCollapsed(TerminalPanelMacroCollapse, FMacroBody, Control.MacroPanelCollapsed);
    ShowCollapsed(TerminalPanelRecentCollapse, FReplyBody, FProject.Terminal.TerminalColapsReply);
    // Cleared before RefreshMacros, which sets and clears the same flag itself.
    FRefreshing = false;
    RefreshMacros();
    SyncTimer();
}

// The macro part of Refresh, also called by itself when nothing but sets, macros or replies has
// changed. It reads from Macros and the project and writes to the widgets.
void TTerminalPane::RefreshMacros() {
    FRefreshing = true;
    {
        const QSignalBlocker block(PageControlMacros);
        for (int i = 0; i < 10 && i < PageControlMacros->count(); ++i) {
            const TMacroTab& tab = Macros.Tabs[size_t(i)];
            PageControlMacros->setTabText(i, tab.Caption);
            PageControlMacros->setTabTextColor(i, Qt::black);
        }
        // Shows the set that Macros holds as active. If the signal got out, the switch would be
        // carried out again as if the user had chosen the tab.
        PageControlMacros->setCurrentIndex(Macros.ActiveTab);
        // Each set in its colour; the active tab shows whether the macros can send now (the
        // service-mode form without a session holds them).
        for (int i = 0; i < 10; ++i)
            FMacroTabs->Colors[size_t(i)] = QColor(Rgb(Macros.Tabs[size_t(i)].Color));
        FMacroTabs->ActiveColor =
            Control.KSMSendAllowed ? QColor(0xFF, 0xE4, 0x96) : QColor(0xD5, 0xDC, 0xE8);
        FMacroTabs->update();
    }
    for (int i = 0; i < 12; ++i) {
        QPushButton* b = FMacroButtons[size_t(i)];
        const TMacroButton& m = Macros.Buttons[size_t(i)];
        b->setText(m.Caption);
        QFont f = b->font();
        f.setBold(m.Bold);
        b->setFont(f);
        b->setToolTip(m.Hint);
        // The twelve buttons take the colour of the active set. ActiveTab is used as an index
        // without a check, so it has to name an existing tab.
        const TMacroTab& tab = Macros.Tabs[size_t(Macros.ActiveTab)];
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;}").arg(Rgb(tab.Color)));
    }
    const QSignalBlocker block(CheckBoxTermMacro);
    CheckBoxTermMacro->setChecked(FProject.Terminal.MacroDirectly);
    const QSignalBlocker blockReply(CheckBoxTermReply);
    CheckBoxTermReply->setChecked(FProject.Terminal.AutoReply);
    // Rebuilds a list only if its entries differ, then sets choice and hint in either case. The
    // choice has to come after the entries, since clear drops the current index.
    const auto fill = [](QComboBox* box, const TReplyMacroList& list) {
        const QSignalBlocker b(box);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        if (shown != list.Items) {
            box->clear();
            box->addItems(list.Items);
        }
        box->setCurrentIndex(list.ItemIndex);
        box->setToolTip(list.Hint);
    };
    // Three receive lists against four send lists: the first reply has no list for what is
    // received.
    for (size_t k = 0; k < 3; ++k)
        fill(ComboBoxTermRxM[k], Macros.ComboBoxTermRxM[k]);
    for (size_t k = 0; k < 4; ++k) {
        fill(ComboBoxTermTxM[k], Macros.ComboBoxTermTxM[k]);
        const QSignalBlocker b(CheckBoxMRxTx[k]);
        CheckBoxMRxTx[k]->setChecked(Macros.CheckBoxMRxTx[k]);
    }
    FRefreshing = false;
}
