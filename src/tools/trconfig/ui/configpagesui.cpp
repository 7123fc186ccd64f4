// The editor's pages: built from the definition in SetupIDE.Config, one control per element, and
// the handlers that store each change in its element.
#include "common/configimage.h"
#include "common/messagesink.h"
#include "common/passwordstrength.h"
#include "common/texthelpers.h"
#include "common/ui/edithelpers.h"
#include "common/ui/mainwindowowner.h"
#include "common/ui/pickonlycombo.h"
#include "network/kroversion.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/trconfig/configpages.h"
#include "tools/trconfig/ui/configrulemarks.h"
#include "tools/trconfig/ui/formconfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBitListCaption = 14; // the bit list box's caption above its client area
constexpr int kPageMargin = 12;     // free space right of and below a page's controls
// Name of the dynamic property that ties a control to its element ID. FindControlByTag and the
// change handlers rely on it, so a control built without it cannot be found or stored.
const char* const kTag = "Tag";

int TagOf(const QObject* o) {
    const QVariant v = o->property(kTag);
    // Widgets without a tag, such as panels or the line edit inside a spin box, give -1 and so do
    // not match a real element ID.
    return v.isValid() ? v.toInt() : -1;
}

QFont ElementFont(int points, bool bold = false) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

TConfig& Config() {
    // A reference to the shared configuration: what a handler stores through it is at once what
    // saving and exporting read.
    return SetupIDE.Config;
}

// Used both for measuring the columns and for building the controls, so the widths measured are
// exactly those of labels that get built. A password element without a name has no label.
bool Labelled(const TElementCnfg& e) {
    return e.TypeV == ConfigBits || e.TypeV == ConfigByte || e.TypeV == ConfigBytes || e.TypeV == ConfigInt ||
           (e.TypeV == ConfigEditPwd && !e.Name.isEmpty());
}

// The widest label of each column of a page (the labelled editors that start at the same left).
// The definitions line their editors up by the labels' widths in the font they were laid out
// with; in the font the program has, the editors of a column line up behind its widest label.
QHash<int, int> ColumnLabelWidths(const TConfig& config, int group) {
    // Keyed by the element's Left. Two editors with Left 10 and label widths 80 and 120 share the
    // entry 10 -> 120.
    QHash<int, int> widths;
    QLabel measure;
    // Must be the font BuildElement gives its labels; with another one the measured widths would
    // not fit the labels shown.
    measure.setFont(ElementFont(10));
    for (const TElementCnfg& e : std::as_const(config.Element))
        if (e.ElementGroup == group && Labelled(e)) {
            measure.setText(e.Name + QStringLiteral(":"));
            widths[e.Left] = std::max(widths.value(e.Left), measure.sizeHint().width());
        }
    return widths;
}

// Windows colour values keep blue in the high byte.
QColor WinColour(uint32_t c) {
    // Example: 14206908 is 0xD8C7BC, which gives red 188, green 199 and blue 216.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void PaintPanel(QWidget* panel, uint32_t colour) {
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, WinColour(colour));
    panel->setPalette(p);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // mark would stay invisible.
    panel->setAutoFillBackground(true);
    panel->update();
}

// The first object below parent (depth first, creation order) that matches.
template <typename T, typename Pred> T* FindFirst(const QObject* parent, Pred pred) {
    // The parent itself is not tested. A child is tested before its own children, so an outer
    // control wins over one nested in it.
    for (QObject* c : parent->children()) {
        if (auto* t = qobject_cast<T*>(c); t && pred(t))
            return t;
        if (T* found = FindFirst<T>(c, pred))
            return found;
    }
    return nullptr;
}

// Hexadecimal passwords take digits only; the blanks belong to the mask shown with visible
// characters.
QValidator* HexPasswordValidator(QObject* parent) {
    // The pattern also accepts an empty text and says nothing about the length, which the edit's
    // maximum length or its mask limits.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f ]*")), parent);
}

int64_t UnchangedValue(const QSpinBox* s) {
    return s->value() == s->minimum() && s->minimum() == -1 ? -1 : s->value();
}

} // namespace

// ---- Rule marks: the pages answer for their check boxes

bool TConfigRuleMarks::IsElementSet(int tag) {
    QWidget* c = FForm.FindControlByTag(tag);
    // A partially checked box, which in selective mode means "leave unchanged", counts as not set.
    if (auto* box = qobject_cast<QCheckBox*>(c))
        return box->checkState() == Qt::Checked;
    // Covers the checkable frames that switch a password on; frames that are mere headings are not
    // checkable and answer false.
    if (auto* frame = qobject_cast<QGroupBox*>(c))
        return frame->isCheckable() && frame->isChecked();
    return false;
}

bool TConfigRuleMarks::MarkElement(int tag, uint32_t normal, uint32_t mark) {
    auto* box = FindFirst<QCheckBox>(FForm.ConfigPager, [tag](QCheckBox* b) { return TagOf(b) == tag; });
    if (!box)
        return false;
    // BuildElement puts each check box into a frame of its own, and that frame carries the colour.
    // A box placed directly on a page would colour the whole page.
    QWidget* panel = box->parentWidget();
    if (box->checkState() == Qt::Checked) {
        PaintPanel(panel, mark);
        return true;
    }
    // Returns true only for a checked box. In selective mode a box left at "unchanged" is turned
    // into an explicit off, so its element changes although the user did not click it;
    // CheckBoxClick therefore rebuilds the images after the marks.
    if (box->checkState() == Qt::PartiallyChecked && Config().Selective) {
        // The conflicting item is written as off.
        const QSignalBlocker block(box);
        box->setCheckState(Qt::Unchecked);
        if (auto it = Config().Element.find(tag); it != Config().Element.end()) {
            it->Bit_Value = false;
            it->Modifi = true;
        }
    }
    PaintPanel(panel, normal);
    return false;
}

void TConfigRuleMarks::PaintElement(int tag, uint32_t colour) {
    if (auto* box = FindFirst<QCheckBox>(FForm.ConfigPager, [tag](QCheckBox* b) { return TagOf(b) == tag; }))
        PaintPanel(box->parentWidget(), colour);
}

uint32_t TConfigRuleMarks::PanelColour(int tag) const {
    auto* box = FindFirst<QCheckBox>(FForm.ConfigPager, [tag](QCheckBox* b) { return TagOf(b) == tag; });
    if (!box)
        return kRuleNormalColour;
    const QColor c = box->parentWidget()->palette().color(QPalette::Window);
    // The reverse of WinColour, so the result can be compared with the rule colours: red 188,
    // green 199 and blue 216 give 14206908 again.
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

void TConfigRuleMarks::ClearMarks() {
    for (QCheckBox* box : FForm.ConfigPager->findChildren<QCheckBox*>())
        if (box->objectName().startsWith(QLatin1String("CheckBox_")))
            PaintPanel(box->parentWidget(), kRuleNormalColour);
}

// ---- Building

QWidget* TFormConfiguration::FindControlByTag(int tag) const {
    // Sees only pages already inserted into ConfigPager. Labels and strength displays carry the
    // element ID plus an offset, so the plain ID leads to the editor.
    return FindFirst<QWidget>(ConfigPager, [tag](QWidget* w) { return TagOf(w) == tag; });
}

void TFormConfiguration::EnableElement(int tag, bool enabled) {
    if (QWidget* w = FindControlByTag(tag))
        w->setEnabled(enabled);
}

// Adds one page per element group in front of the fixed pages. The images, data grid, rules and
// version list are set up only on the first build; a later build leaves them to the caller.
void TFormConfiguration::BuildConfigPages(bool first) {
    TConfig& config = Config();
    const bool selective = config.Selective;
    // A counter, not a flag, so suppressed sections can nest. While it is above zero the change
    // handlers return at once, and setting a control does not store anything.
    ++FSuppress;
    for (int i = 0; i < config.ElementGroup.size(); ++i) {
        const TElementGroup& g = config.ElementGroup[i];
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("ConfigPage%1").arg(i));
        page->setProperty("HelpContext", g.HelpContextID);
        auto* scroll = new QScrollArea(page);
        scroll->setObjectName(QStringLiteral("ELScrollBox%1").arg(100 + i));
        scroll->setFrameShape(QFrame::NoFrame);
        // The content keeps the size computed below and the area scrolls over it, since the
        // controls have fixed positions and no layout.
        scroll->setWidgetResizable(false);
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("ELScrollContent%1").arg(100 + i));
        // Frames first, so the editors lie on top of them.
        FColumnLabelWidth = ColumnLabelWidths(config, i);
        // BuildElement is called for each element of the group in both passes and returns at once
        // when the element does not belong to the pass.
        for (const TElementCnfg& e : std::as_const(config.Element))
            if (e.ElementGroup == i)
                BuildElement(content, i, e, true);
        for (const TElementCnfg& e : std::as_const(config.Element))
            if (e.ElementGroup == i)
                BuildElement(content, i, e, false);
        // The page is as large as what was placed on it: an editor stands right of its label,
        // whose width only the font tells, and a password's strength display lies below it.
        const QRect used = content->childrenRect();
        // QRect::right() is the last pixel inside, hence the + 1: a rightmost pixel of 399 gives a
        // width of 399 + 1 + 12 = 412.
        content->resize(used.right() + 1 + kPageMargin, used.bottom() + 1 + kPageMargin);
        scroll->setWidget(content);
        // Asked for while the window takes its size (FitToPages).
        scroll->setMinimumSize(content->size() + QSize(2, 2) * scroll->frameWidth());
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        // Inserting at i keeps the pages in the order of the groups and pushes the fixed pages to
        // the end, which the tab numbers below count on.
        ConfigPager->insertTab(i, page, g.Name);
        ConfigPager->setTabToolTip(i, g.Hint);
    }
    const int pages = ConfigPager->count();
    // The last but one tab is shown in selective mode only.
    ConfigPager->setTabVisible(pages - 2, selective);
    ConfigPager->setTabVisible(pages - 1, true);
    // The page shown last is restored if it still exists and is visible. If it was the tab hidden
    // just above, the first page is taken and remembered instead.
    if (config.AktPages < pages && ConfigPager->isTabVisible(config.AktPages)) {
        ConfigPager->setCurrentIndex(config.AktPages);
    } else {
        ConfigPager->setCurrentIndex(0);
        config.AktPages = 0;
    }
    --FSuppress;
    if (first) {
        // The images are built before the grid is filled and the rules are checked. The calls that
        // follow find controls by tag, so they must come after the pages have been inserted.
        BuildConfigBytes(config, &FRestartNeeded);
        ReferenceFromCurrent();
        HWPToolButtonDiscard->setEnabled(false);
        FillDataGrid(false, false);
        UpdateRuleState();
        ApplyContextRules(true, 0);
        // Refilling the list changes its current index; blocked, this is not reported as the user
        // choosing another version.
        const QSignalBlocker block(ComboBoxConfigVersion);
        ComboBoxConfigVersion->clear();
        for (const TVersion& v : KROVersions())
            ComboBoxConfigVersion->addItem(v.VerS);
        // The items are in the order of KROVersions(), so the version's index is also the row.
        ComboBoxConfigVersion->setCurrentIndex(config.VersionID);
    }
    FitToPages(first);
}

void TFormConfiguration::FitToPages(bool first) {
    // The window is as large as every page whole wants where the screen has room for it; on a
    // smaller screen it keeps inside the screen with its buttons, and the pages scroll.
    layout()->activate();
    // Has to be read before the loop below: here the scroll areas still demand their pages' full
    // size, which makes the hint large enough for the largest page.
    const QSize wanted = sizeHint().expandedTo(minimumSizeHint());
    // Drops that demand again, so the window can be made smaller than its pages and they scroll.
    for (QScrollArea* scroll : ConfigPager->findChildren<QScrollArea*>())
        if (scroll->objectName().startsWith(QLatin1String("ELScrollBox")))
            scroll->setMinimumSize(0, 0);
    if (first) {
        FitOnScreen(this, wanted, MainWindowOwner());
        return;
    }
    const QRect room = ScreenRoom(this, MainWindowOwner());
    // A rebuild does not shrink a window within the room of the screen: wanted 600 x 500 and
    // present 800 x 400 give 800 x 500. The line below then cuts that to the screen if its size is
    // known.
    const QSize grown = wanted.expandedTo(size());
    resize(room.isValid() ? grown.boundedTo(room.size()) : grown);
}

// Builds the control for one element, tags it and connects its handler. Values are set before the
// connection is made, so showing the initial value does not count as a change.
void TFormConfiguration::BuildElement(QWidget* page, int g, const TElementCnfg& e, bool framesPass) {
    const TConfig& config = Config();
    const bool selective = config.Selective;
    // Group 2 and ID 302 give "_2_302".
    const QString suffix = QStringLiteral("_%1_%2").arg(g).arg(e.ID);
    // ConfigFrameCheck is not among these: it is built with the editors and put behind them by
    // lower() instead.
    const bool framed = e.TypeV == ConfigBitList || e.TypeV == ConfigFrame || e.TypeV == ConfigText;
    if (framesPass != framed)
        return;
    // Falls back to no help context when the group number is outside the list.
    const int help = g < config.ElementGroup.size() ? config.ElementGroup[g].HelpContextID : 0;
    auto tag = [help](QWidget* w, int t) {
        w->setProperty(kTag, t);
        w->setProperty("HelpContext", help);
    };
    switch (e.TypeV) {
    case ConfigBitList: {
        auto* box = new QGroupBox(QStringLiteral(" ") + e.Name + QStringLiteral(" "), page);
        // This name is how a ConfigBit finds the box it belongs to, which is also why the boxes
        // have to exist before the pass that builds the bits.
        box->setObjectName(QStringLiteral("AdvGroupBox%1").arg(e.BitListIndex));
        box->setFont(ElementFont(9, true));
        box->setGeometry(e.Left, e.Top, e.Width, e.Height);
        tag(box, e.ID);
        return;
    }
    case ConfigFrame: {
        auto* box = new QGroupBox(QStringLiteral(" ") + e.Name + QStringLiteral(" "), page);
        box->setObjectName(QStringLiteral("Frame%1").arg(e.ID));
        box->setFont(ElementFont(9, true));
        box->setFlat(true);
        // A heading: its caption on the frame colour over the whole of its low frame (a group
        // box's own title would not fit into it and leave an empty frame).
        box->setStyleSheet(QStringLiteral("QGroupBox { background-color: %1; border: none; "
                                          "border-bottom: 1px solid %2; margin: 0px; padding: 0px; }"
                                          "QGroupBox::title { subcontrol-origin: border; "
                                          "subcontrol-position: left center; color: %3; padding: 0px 4px; }")
                               .arg(WinColour(14206908).name(), WinColour(12030843).name(),
                                    WinColour(5585193).name()));
        box->setGeometry(e.Left, e.Top, e.Width, e.Height);
        tag(box, e.ID);
        // Puts the heading behind the siblings that are already on the page.
        box->lower();
        return;
    }
    case ConfigText: {
        auto* label = new QLabel(e.Name, page);
        label->setObjectName(QStringLiteral("Frame%1").arg(e.ID));
        label->setTextFormat(Qt::RichText);
        label->setFont(ElementFont(9));
        label->setGeometry(e.Left, e.Top, e.Width, e.Height);
        tag(label, e.ID);
        return;
    }
    default:
        break;
    }

    QLabel* label = nullptr;
    int editorLeft = e.Left;
    const bool labelled = Labelled(e);
    if (labelled) {
        label = new QLabel(e.Name + QStringLiteral(":"), page);
        label->setObjectName(QStringLiteral("ElLabel%1%2").arg(g).arg(e.ID));
        label->setFont(ElementFont(10));
        label->adjustSize();
        label->move(e.Left, e.Top + 4);
        // The offset matters: the label is created before its editor, and the search goes in
        // creation order, so with the bare ID the label would be found in place of the editor.
        tag(label, e.ID + kLabelTag);
        // Example: Left 10, own label 80 wide, widest label of the column 120 and Space 5 put the
        // editor at 10 + 120 + 10 + 5 = 145.
        editorLeft = e.Left + std::max(label->width(), FColumnLabelWidth.value(e.Left)) + 10 + e.Space;
    } else if (e.TypeV == ConfigEditPwd) {
        editorLeft = e.Left;
    }
    QWidget* editor = nullptr;
    switch (e.TypeV) {
    case ConfigBit: {
        QWidget* parent = page;
        int left = e.Left - 1, top = e.Top - 1;
        // Inside a bit list the element's position is relative to the box's client area, so the
        // caption height is added: Top 20 becomes 20 - 1 + 14 = 33. If no such box is found, the
        // bit stays on the page itself.
        if (e.Bit_ListIndex != 0) {
            // The page is not in the pager yet: its own boxes are searched.
            const QString name = QStringLiteral("AdvGroupBox%1").arg(e.Bit_ListIndex);
            if (auto* list =
                    FindFirst<QGroupBox>(page, [&name](QGroupBox* b) { return b->objectName() == name; })) {
                parent = list;
                top += kBitListCaption;
            }
        }
        // The frame holds the rule colour behind the check box and has no tag, so searches lead to
        // the box.
        auto* panel = new QFrame(parent);
        panel->setObjectName(QStringLiteral("ElPanel") + suffix);
        panel->setGeometry(left, top, e.Width + 2, e.Height);
        PaintPanel(panel, kRuleNormalColour);
        auto* box = new QCheckBox(QStringLiteral(" ") + e.Name, panel);
        box->setObjectName(QStringLiteral("CheckBox") + suffix);
        box->setFont(ElementFont(9));
        box->setGeometry(3, -1, e.Width, e.Height);
        // The third state exists only in selective mode, where it means that the item is not to be
        // written.
        box->setTristate(selective && e.ID != ConfigId::SecurityTab);
        box->setCheckState(e.Bit_Value ? Qt::Checked : Qt::Unchecked);
        if (selective && !e.ReadOnly && e.ID != ConfigId::SecurityTab)
            box->setCheckState(Qt::PartiallyChecked);
        // clicked comes from the user only; setCheckState in the code does not raise it.
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxClick(box); });
        editor = box;
        break;
    }
    case ConfigBits: {
        auto* list = new QComboBox(page);
        list->setObjectName(QStringLiteral("ComboBox") + suffix);
        // The item data is the value itself, from 0 up; the blank row added further down carries
        // -1, and ListChange recognises it by that.
        for (int k = 0; k < e.Bits_ValuesCnt(); ++k)
            list->addItem(e.Bits_Values[k], k);
        list->setCurrentIndex(e.Bits_Value);
        // With a module or network attached the band is given by that side, so the list is locked
        // and its label greyed. The label exists here because ConfigBits is a labelled type.
        const bool fixedBand = e.ID == ConfigId::RFBand && (KSMActive() || NetworkMode());
        if (fixedBand) {
            list->setEnabled(false);
            label->setAutoFillBackground(true);
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, WinColour(6776679));
            p.setColor(QPalette::Window, WinColour(14206908));
            label->setPalette(p);
        }
        if (selective && !e.ReadOnly && e.ID != ConfigId::AccessPasswordFormat &&
            e.ID != ConfigId::UserKeyFormat) {
            // The blank row for "unchanged" moves each value down by one: value 2 is then at index
            // 3. The two password format lists do without it, as their index is used directly as
            // the format.
            list->insertItem(0, QString(), -1);
            list->setCurrentIndex(0);
        }
        ChooseOnlyFromOpenList(list);
        // Connected after the list has been filled and set, because currentIndexChanged is raised
        // by code as well as by the user.
        connect(list, &QComboBox::currentIndexChanged, this,
                [this, list](int index) { ListChange(list, index); });
        editor = list;
        break;
    }
    case ConfigByte:
    case ConfigInt: {
        auto* spin = new QSpinBox(page);
        spin->setObjectName(QStringLiteral("SpinEdit") + suffix);
        int max = e.TypeV == ConfigByte ? e.Byte_Max : e.Int_Max;
        if (IsBandChannel(e.ID) && e.TypeV == ConfigByte) {
            // A negative maximum means that there is no band limit, and the definition's own
            // maximum stays.
            const int bandMax = BandChannelMaximum(CurrentBand());
            if (bandMax >= 0)
                max = bandMax;
        }
        // In selective mode -1 is added below the real values to mean "unchanged". A spin box
        // shows its special text at the minimum, so the field then looks blank.
        const int min = selective ? -1 : e.TypeV == ConfigByte ? e.Byte_Min : e.Int_Min;
        spin->setRange(min, max);
        spin->setSpecialValueText(selective ? QStringLiteral(" ") : QString());
        // Must come after setRange: a spin box cuts values to its range, which is 0 to 99 by
        // default.
        spin->setValue(selective && !e.ReadOnly ? -1 : e.TypeV == ConfigByte ? e.Byte_Value : e.Int_Value);
        spin->setSingleStep(1);
        if (e.TypeV == ConfigByte) {
            connect(spin, &QSpinBox::valueChanged, this, [this, spin] { ByteChange(spin, false); });
            // Leaving the edit finishes its change and warns about channel 0.
            connect(spin, &QSpinBox::editingFinished, this, [this, spin] { ByteChange(spin, true); });
        } else {
            connect(spin, &QSpinBox::valueChanged, this, [this, spin] { IntChange(spin); });
        }
        editor = spin;
        break;
    }
    case ConfigBytes: {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("Combobox") + suffix);
        edit->setReadOnly(e.ReadOnly);
        // Two digits per byte, so a size of 4 allows 8 characters.
        edit->setMaxLength(2 * e.Bytes_Size);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), edit));
        // Padded with zeros to the full width: 0x1A2 with size 4 is shown as 000001A2.
        edit->setText(
            QString::number(quint64(e.Bytes_Value), 16).toUpper().rightJustified(2 * e.Bytes_Size, u'0'));
        // textEdited is not raised by setText, so writing the upper-case text back does not call
        // this again. The cursor is saved because setText moves it to the end.
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
            const int pos = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(pos);
            BytesChange(edit);
        });
        editor = edit;
        break;
    }
    case ConfigFrameCheck: {
        auto* frame = new QGroupBox(QStringLiteral(" ") + e.Name + QStringLiteral(" "), page);
        frame->setObjectName(QStringLiteral("Frame%1").arg(e.ID));
        frame->setFont(ElementFont(9, true));
        frame->setCheckable(true);
        frame->setChecked(e.FrameCheck_Value);
        frame->setGeometry(e.Left, e.Top, e.Width, e.Height);
        connect(frame, &QGroupBox::clicked, this, [this, frame](bool on) { FrameCheckClick(frame, on); });
        tag(frame, e.ID);
        frame->setEnabled(!e.ReadOnly);
        frame->setToolTip(e.Hint);
        // Built in the same pass as the editors, so it is sent behind those already placed;
        // otherwise it could cover the password controls that lie within it.
        frame->lower();
        return;
    }
    case ConfigEditPwd: {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("MaskEdit") + suffix);
        edit->setReadOnly(e.ReadOnly);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(e.EditPwd_Size);
        // A size of 32 marks a password given as hexadecimal digits; other sizes take characters
        // without a validator.
        if (e.EditPwd_Size == 32)
            edit->setValidator(HexPasswordValidator(edit));
        edit->setText(e.EditPwd_Value);
        edit->setToolTip(e.EditPwd_Size == 32 ? HexPasswordHint() : PrintablePasswordHint());
        edit->setGeometry(editorLeft, e.Top, e.Width, e.Height);
        tag(edit, e.ID);
        const int below = e.Top + e.Height;
        auto* strength = new QLabel(page);
        strength->setObjectName(QStringLiteral("ElLabelPWDStrength%1%2").arg(g).arg(e.ID));
        // The length label takes the row's last 40 pixels; the strength text ends before it.
        strength->setGeometry(editorLeft, below + 15, e.Width - 40, 16);
        tag(strength, e.ID + kStrengthLabelTag);
        auto* length = new QLabel(page);
        length->setObjectName(QStringLiteral("ElLabelPWDLength%1%2").arg(g).arg(e.ID));
        length->setAlignment(Qt::AlignRight);
        length->setGeometry(editorLeft + e.Width - 40, below + 15, 40, 16);
        tag(length, e.ID + kLengthLabelTag);
        auto* bar = new QProgressBar(page);
        bar->setObjectName(QStringLiteral("AdvProgressBar%1%2").arg(g).arg(e.ID));
        bar->setGeometry(editorLeft + 1, below + 7, e.Width, 8);
        bar->setRange(0, 5);
        bar->setValue(0);
        bar->setTextVisible(false);
        // The three displays are found again in UpdatePasswordInfo as the password's ID plus their
        // offset.
        tag(bar, e.ID + kStrengthBarTag);
        // textChanged is also raised by setText, so code that fills this edit later has to raise
        // FSuppress first, or the password would be marked as changed.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { PasswordChange(edit); });
        edit->setEnabled(!e.ReadOnly);
        UpdatePasswordInfo(edit);
        // Geometry, tag and enabling were done above, so the common end of the method is left out.
        return;
    }
    case ConfigMemo: {
        auto* memo = new QPlainTextEdit(page);
        memo->setObjectName(QStringLiteral("Memo%1").arg(e.ID));
        memo->setFont(ElementFont(9));
        memo->setGeometry(e.Left, e.Top, e.Width, e.Height);
        memo->setPlainText(QString(e.MemoValue).remove(u'\r'));
        // The memo has no "unchanged" state, so in selective mode it can only be read.
        memo->setEnabled(!selective);
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { MemoChange(memo); });
        tag(memo, e.ID);
        memo->setToolTip(e.Hint);
        return;
    }
    default:
        return;
    }
    // A check box is already placed within its coloured frame and must not get the page
    // coordinates.
    if (e.TypeV != ConfigBit) {
        editor->setFont(ElementFont(10));
        editor->setGeometry(editorLeft, e.Top, e.Width, e.Height);
    }
    tag(editor, e.ID);
    editor->setToolTip(e.Hint);
    // The current state is kept in the test so that a band list locked above is not enabled again.
    editor->setEnabled(editor->isEnabled() && !e.ReadOnly);
}

// ---- Showing values

void TFormConfiguration::ShowElementValues(bool includeSecurity) {
    TConfig& config = Config();
    const bool selective = config.Selective;
    // Without this each setter below would run its handler and write the shown value, or the
    // blank, back into the element.
    ++FSuppress;
    for (const TElementCnfg& e : std::as_const(config.Element)) {
        const bool security = e.ID == ConfigId::AccessPasswordOn || e.ID == ConfigId::UserKeyOn ||
                              e.ID == ConfigId::AccessPassword || e.ID == ConfigId::UserKey ||
                              e.ID == ConfigId::SecurityTab || e.ID == ConfigId::AccessPasswordFormat ||
                              e.ID == ConfigId::UserKeyFormat;
        if (security && !includeSecurity)
            continue;
        QWidget* c = FindControlByTag(e.ID);
        if (!c)
            continue;
        if (auto* box = qobject_cast<QCheckBox*>(c)) {
            if (selective && box->isEnabled() && e.ID != ConfigId::SecurityTab)
                box->setCheckState(Qt::PartiallyChecked);
            else
                box->setCheckState(e.Bit_Value ? Qt::Checked : Qt::Unchecked);
        } else if (auto* list = qobject_cast<QComboBox*>(c)) {
            // More rows than the element has values means that the blank row is there; the index
            // is then the value plus one.
            const bool blank = list->count() > e.Bits_ValuesCnt();
            if (selective && blank && list->isEnabled())
                list->setCurrentIndex(0);
            else
                list->setCurrentIndex(e.Bits_Value + (blank ? 1 : 0));
        } else if (auto* spin = qobject_cast<QSpinBox*>(c)) {
            // The value -1 can be reached because selective mode has set the minimum to -1 when
            // the page was built.
            if (selective && spin->isEnabled())
                spin->setValue(-1);
            else
                spin->setValue(e.TypeV == ConfigByte ? e.Byte_Value : e.Int_Value);
        } else if (auto* frame = qobject_cast<QGroupBox*>(c); frame && e.TypeV == ConfigFrameCheck) {
            frame->setChecked(e.FrameCheck_Value);
        } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            if (e.TypeV == ConfigBytes) {
                edit->setText(QString::number(quint64(e.Bytes_Value), 16)
                                  .toUpper()
                                  .rightJustified(2 * e.Bytes_Size, u'0'));
            } else if (e.TypeV == ConfigEditPwd) {
                const auto show = config.DefaultValues.constFind(ConfigId::SecurityTab);
                // Set before SetPasswordFormat is called, which reads it to choose between the
                // masked digits and the plain field.
                FShowPasswords = show != config.DefaultValues.constEnd() && show->Bit_Value;
                // The old mask goes first: while one is set, it decides the length and shape of
                // the text, and the two calls below would not take effect as meant.
                edit->setInputMask(QString());
                edit->setMaxLength(e.EditPwd_Size);
                edit->setText(e.EditPwd_Value);
                edit->setEchoMode(FShowPasswords ? QLineEdit::Normal : QLineEdit::Password);
                // The format element's ID is the password's ID less one. Nothing is converted,
                // because the text already has the form its size names.
                SetPasswordFormat(e.ID - 1, e.EditPwd_Size != 32, false);
            }
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(c)) {
            memo->setPlainText(QString(e.MemoValue).remove(u'\r'));
        }
    }
    --FSuppress;
    FResetSecurity = false;
}

// Takes the opposite way to BuildConfigBytes: from the image bytes into the elements and on into
// the controls. The password controls follow only when includeSecurity is set, and the boxes show
// real values even in selective mode.
void TFormConfiguration::ApplyBytesToElements(bool includeSecurity) {
    TConfig& config = Config();
    ::ApplyBytesToElements(config);
    // Setting the controls must not run their handlers, which would build the bytes anew from
    // elements that are only partly shown.
    ++FSuppress;
    for (const TElementCnfg& e : std::as_const(config.Element)) {
        QWidget* c = FindControlByTag(e.ID);
        if (!c)
            continue;
        switch (e.TypeV) {
        case ConfigBit:
            if (auto* box = qobject_cast<QCheckBox*>(c); box && e.ID != ConfigId::SecurityTab)
                box->setCheckState(e.Bit_Value ? Qt::Checked : Qt::Unchecked);
            break;
        case ConfigBits:
            // The format lists are left alone here; a changed format also needs the password's
            // text and mask changed, which is SetPasswordFormat's work.
            if (auto* list = qobject_cast<QComboBox*>(c);
                list && e.ID != ConfigId::AccessPasswordFormat && e.ID != ConfigId::UserKeyFormat)
                list->setCurrentIndex(e.Bits_Value + (list->count() > e.Bits_ValuesCnt() ? 1 : 0));
            break;
        case ConfigByte:
            if (auto* spin = qobject_cast<QSpinBox*>(c))
                spin->setValue(e.Byte_Value);
            break;
        case ConfigInt:
            if (auto* spin = qobject_cast<QSpinBox*>(c))
                spin->setValue(e.Int_Value);
            break;
        case ConfigBytes:
            if (auto* edit = qobject_cast<QLineEdit*>(c))
                edit->setText(QString::number(quint64(e.Bytes_Value), 16)
                                  .toUpper()
                                  .rightJustified(2 * e.Bytes_Size, u'0'));
            break;
        case ConfigFrameCheck:
            if (auto* frame = qobject_cast<QGroupBox*>(c); frame && includeSecurity)
                frame->setChecked(e.FrameCheck_Value);
            break;
        case ConfigEditPwd:
            if (auto* edit = qobject_cast<QLineEdit*>(c); edit && includeSecurity) {
                edit->setInputMask(QString());
                edit->setMaxLength(e.EditPwd_Size);
                edit->setText(e.EditPwd_Value);
                SetPasswordFormat(e.ID - 1, e.EditPwd_Size != 32, false);
            }
            break;
        case ConfigMemo:
            if (auto* memo = qobject_cast<QPlainTextEdit*>(c))
                memo->setPlainText(QString(e.MemoValue).remove(u'\r'));
            break;
        default:
            break;
        }
    }
    --FSuppress;
}

int TFormConfiguration::CurrentBand() const {
    // With a module or network attached the band comes from its data and not from the element the
    // user sees. Without either, a definition that lacks the band element gives 0.
    if (KSMActive() || NetworkMode())
        return Config().KSMDataE[kCfgRFBandByte] & 3;
    const auto it = Config().Element.constFind(ConfigId::RFBand);
    return it == Config().Element.constEnd() ? 0 : it->Bits_Value;
}

void TFormConfiguration::ApplyBandLimits(bool store) {
    TConfig& config = Config();
    // Needed before the [] below, which on a QMap would insert an empty element for a missing key.
    if (!config.Element.contains(ConfigId::RFBand))
        return;
    const int max = BandChannelMaximum(config.Element[ConfigId::RFBand].Bits_Value);
    if (max < 0)
        return;
    // Lowering the maximum can change a spin box's value and raise valueChanged; suppressed, this
    // does not set off ByteChange for each channel.
    ++FSuppress;
    for (int id : {ConfigId::ChannelA, ConfigId::ChannelB, 16, 33}) {
        auto* spin = qobject_cast<QSpinBox*>(FindControlByTag(id));
        if (!spin)
            continue;
        spin->setMaximum(max);
        auto it = config.Element.find(id);
        // Stores the value after the cut: channel 60 under a maximum of 44 becomes 44. The
        // "unchanged" value -1 is not stored.
        if (store && it != config.Element.end() && spin->value() >= 0)
            it->Byte_Value = uint8_t(spin->value());
    }
    --FSuppress;
}

// ---- Passwords

bool TFormConfiguration::SetPasswordFormat(int formatID, bool ascii, bool convert) {
    auto* edit = qobject_cast<QLineEdit*>(FindControlByTag(formatID + 1));
    // Without a field there is nothing to convert and nothing to refuse, so the caller goes on as
    // after success.
    if (!edit)
        return true;
    ++FSuppress;
    // Read before mask and length are changed below. Both tests for hexadecimal are needed: a mask
    // sets the length to its own 47 characters, 32 digits and 15 blanks, so a masked field does
    // not report 32.
    QByteArray text =
        PasswordEditValue(edit->text(), edit->maxLength() == 32 || !edit->inputMask().isEmpty()).toLatin1();
    if (ascii) {
        if (convert && !ConvertPasswordText(true, text)) {
            // Declining leaves text, element and field as they were. The counter has to be lowered
            // before this return, or the handlers would stay silent from then on.
            if (InfoShow(0, mtWarning,
                         QStringLiteral(
                             "The password contains unprintable characters.\rSwitching the password type "
                             "will clear the password.\rContinue?"),
                         cbYesNo, 280, 0) != 1) {
                --FSuppress;
                return false;
            }
            text.clear();
        }
        edit->setToolTip(PrintablePasswordHint());
    } else {
        if (convert)
            ConvertPasswordText(false, text);
        edit->setToolTip(HexPasswordHint());
    }
    auto it = Config().Element.find(formatID + 1);
    if (it != Config().Element.end()) {
        // The element gets the converted text and the new size here, because the field is set
        // under FSuppress and PasswordChange does not run.
        it->EditPwd_Value = QString::fromLatin1(text).left(254);
        it->EditPwd_Size = ascii ? 16 : 32;
    }
    // Removing the mask also drops its length limit, so the maximum length must be set after it.
    edit->setInputMask(QString());
    edit->setMaxLength(ascii ? 16 : 32);
    edit->setValidator(ascii ? nullptr : HexPasswordValidator(edit));
    if (!ascii && FShowPasswords) {
        // Digits shown openly are grouped in pairs by a mask that wants all 32, so the shown text
        // is filled with zeros on the right: AB12 is followed by 28 zeros. The element keeps the
        // text without them.
        const QString padded = QString::fromLatin1(text).leftJustified(32, u'0');
        edit->setInputMask(QStringLiteral(">HH HH HH HH HH HH HH HH HH HH HH HH HH HH HH HH;0"));
        edit->setText(padded);
    } else {
        edit->setText(QString::fromLatin1(text));
    }
    --FSuppress;
    UpdatePasswordInfo(edit);
    return true;
}

void TFormConfiguration::UpdatePasswordInfo(QLineEdit* edit) {
    // ApplyContextRules passes the result of a cast straight on, so a missing field arrives here
    // as null.
    if (!edit)
        return;
    const int tag = edit->property(kTag).toInt();
    auto* strength = qobject_cast<QLabel*>(FindControlByTag(tag + kStrengthLabelTag));
    auto* bar = qobject_cast<QProgressBar*>(FindControlByTag(tag + kStrengthBarTag));
    auto* length = qobject_cast<QLabel*>(FindControlByTag(tag + kLengthLabelTag));
    const bool hex = edit->maxLength() == 32 || !edit->inputMask().isEmpty();
    QByteArray text = PasswordEditValue(edit->text(), hex).toLatin1();
    // The strength is judged on the characters that the digits stand for, not on the digits.
    if (hex)
        ConvertPasswordText(true, text);
    if (strength && bar)
        ShowPasswordStrength(QString::fromLatin1(text), bar, strength);
    if (length) {
        // A masked field is always full, so it counts as 32. Otherwise ten characters give 10/16
        // in a field of 16 and 10/32 in a hexadecimal one.
        const int count = edit->inputMask().isEmpty() ? int(edit->text().size()) : 32;
        length->setText(QStringLiteral("%1/%2").arg(count).arg(hex ? 32 : edit->maxLength()));
    }
}

// ---- Change handlers

void TFormConfiguration::CommonTail(int id, bool limits) {
    TConfig& config = Config();
    BuildConfigBytes(config, &FRestartNeeded);
    if (limits && config.Selective) {
        // Version 0 is passed when no project is open.
        const uint16_t version = CurrentProject ? CurrentProject->Terminal.KROVersion : 0;
        const TChangeRefusal refusal = SelectiveChangeRefusal(config, version);
        if (refusal != TChangeRefusal::None) {
            RefuseSelectiveChange(id, ChangeRefusalText(refusal));
            // RefuseSelectiveChange has already rebuilt the images and updated the modified state
            // after taking the change back.
            return;
        }
    }
    UpdateModifiedState();
}

void TFormConfiguration::RefuseSelectiveChange(int id, const QString& text) {
    InfoShow(0, mtWarning, text, cbOK, 350, 0);
    TConfig& config = Config();
    // The control is put back to "unchanged" (partly checked, row 0 or -1) without its handler
    // storing that as a new change.
    ++FSuppress;
    if (QWidget* c = FindControlByTag(id)) {
        if (auto* box = qobject_cast<QCheckBox*>(c))
            box->setCheckState(Qt::PartiallyChecked);
        else if (auto* list = qobject_cast<QComboBox*>(c))
            list->setCurrentIndex(0);
        else if (auto* spin = qobject_cast<QSpinBox*>(c))
            spin->setValue(-1);
    }
    --FSuppress;
    if (auto it = config.Element.find(id); it != config.Element.end()) {
        // The value fields are cleared whatever the element's type, which saves a switch here;
        // Modifi false is what takes the element out of the change.
        it->Bit_Value = false;
        it->Bits_Value = 0;
        it->Byte_Value = 0;
        it->Int_Value = 0;
        it->Modifi = false;
    }
    // The images were built with the refused value, so they have to be built again from the
    // cleared element.
    BuildConfigBytes(config, &FRestartNeeded);
    UpdateModifiedState();
}

void TFormConfiguration::CheckBoxClick(QCheckBox* box) {
    if (FSuppress)
        return;
    TConfig& config = Config();
    const int id = TagOf(box);
    // This box only switches how passwords are displayed. It returns before any element is stored
    // or the images are rebuilt.
    if (id == ConfigId::SecurityTab) {
        FShowPasswords = box->isChecked();
        for (int pwd : {ConfigId::AccessPassword, ConfigId::UserKey}) {
            if (auto* edit = qobject_cast<QLineEdit*>(FindControlByTag(pwd))) {
                edit->setEchoMode(FShowPasswords ? QLineEdit::Normal : QLineEdit::Password);
                // The third argument is false, so the text stays as it is; the call only puts the
                // mask on or takes it off to suit FShowPasswords.
                SetPasswordFormat(pwd - 1, edit->maxLength() != 32 && edit->inputMask().isEmpty(), false);
            }
        }
        return;
    }
    // A click moves a three-state box from off to partly checked. While a conflict trigger is set
    // that state is skipped, so the user's click goes on to checked.
    if (config.Selective && box->checkState() == Qt::PartiallyChecked &&
        AnyConflictTriggerSet(config, *FMarks)) {
        const QSignalBlocker block(box);
        box->setCheckState(Qt::Checked);
    }
    auto it = config.Element.find(id);
    if (it != config.Element.end()) {
        it->Bit_Value = box->checkState() == Qt::Checked;
        // The partly checked state clears Modifi, so the item is left out of a selective change.
        it->Modifi = box->checkState() != Qt::PartiallyChecked;
    }
    ApplyContextRules(false, id);
    // Old colours must go before the rules are applied, because PanelColour below reads a box's
    // state from its colour.
    FMarks->ClearMarks();
    FRuleError = false;
    QString message;
    const bool conflict = MarkConflicts(config, *FMarks, message);
    bool shown = false;
    // The hint appears only if this very box was switched on and is part of the conflict, not for
    // a conflict found elsewhere on the page.
    if (conflict && box->checkState() == Qt::Checked && FMarks->PanelColour(id) == kRuleConflictColour) {
        ShowWarningHint(box->parentWidget(), message, QPoint(90, 80));
        shown = true;
    }
    if (conflict) {
        FRuleError = true;
        SetPageIcon(1, 2);
        ButtonUpload->setEnabled(false);
    } else {
        SetUploadFromDevice();
        SetPageIcon(1, -1);
    }
    // Only the first protocol version in the list has these further rules. They run after the
    // branch above, so an error found here switches the upload off again even if there was no
    // conflict.
    if (config.VersionID == 0) {
        QString invalidMessage, missingMessage;
        const bool invalid = MarkInvalid(config, *FMarks, invalidMessage);
        // shown keeps a single click from raising more than one hint: a conflict comes before an
        // invalid item, and that before a missing one.
        if (invalid && !shown && box->checkState() == Qt::Checked &&
            FMarks->PanelColour(id) == kRuleConflictColour) {
            ShowWarningHint(box->parentWidget(), invalidMessage, QPoint(90, 80));
            shown = true;
        }
        const bool missing = MarkMissing(config, *FMarks, id, missingMessage);
        if (missing && !shown && FMarks->PanelColour(id) == kRuleMissingColour)
            ShowWarningHint(box->parentWidget(), missingMessage, QPoint(90, 80));
        if (invalid || missing) {
            FRuleError = true;
            SetPageIcon(1, 2);
            ButtonUpload->setEnabled(false);
        }
    }
    // Comes last, because marking can itself switch elements off in selective mode, and the images
    // must include that.
    CommonTail(id, true);
}

void TFormConfiguration::ListChange(QComboBox* list, int index) {
    // An index of -1 means that nothing is selected, for instance while the list is being cleared.
    if (FSuppress || index < 0)
        return;
    TConfig& config = Config();
    const int id = TagOf(list);
    const bool blank = list->count() > 0 && list->itemData(0).toInt() == -1;
    if (id == ConfigId::AccessPasswordFormat || id == ConfigId::UserKeyFormat) {
        // Row 1 is the character format and row 0 the hexadecimal one. If the user keeps a
        // password that cannot be converted, the list goes back to row 0 without raising this
        // handler again.
        if (!SetPasswordFormat(id, index == 1, true)) {
            const QSignalBlocker block(list);
            list->setCurrentIndex(0);
            return;
        }
    }
    auto it = config.Element.find(id);
    if (it != config.Element.end()) {
        // With the blank row, index 3 stores the value 2; index 0 stores 0 and clears Modifi.
        it->Bits_Value = uint8_t(blank ? std::max(index - 1, 0) : index);
        it->Modifi = !(blank && index == 0);
    }
    // Runs after the new band is in the element, which it reads, and before CommonTail, so
    // channels cut to the new maximum reach the images.
    if (id == ConfigId::RFBand)
        ApplyBandLimits(true);
    CommonTail(id, true);
}

void TFormConfiguration::ByteChange(QSpinBox* spin, bool leaving) {
    if (FSuppress)
        return;
    TConfig& config = Config();
    const int id = TagOf(spin);
    const int value = int(UnchangedValue(spin));
    // The spacing is checked while the value changes, but the hint is raised only once until the
    // edit is left; otherwise each step of the arrows would raise it.
    if ((id == ConfigId::ChannelA || id == ConfigId::ChannelB) && !FChannelSpacingWarned && value >= 0) {
        const int other = id == ConfigId::ChannelA ? ConfigId::ChannelB : ConfigId::ChannelA;
        const auto o = config.Element.constFind(other);
        const auto self = config.Element.constFind(id);
        // In selective mode the spacing matters only if both channels are marked to be written.
        const bool bothMarked = !config.Selective || (o != config.Element.constEnd() && o->Modifi &&
                                                      self != config.Element.constEnd() && self->Modifi);
        if (o != config.Element.constEnd() && bothMarked && ChannelSpacingTooSmall(value, o->Byte_Value)) {
            // The tail points at the edit changed, from just below it: 45 pixels down would reach the
            // other channel's edit below it.
            ShowWarningHint(spin, QStringLiteral("Recommended A - B channel space is more then 6."),
                            QPoint(std::min(90, spin->width() / 2), spin->height()));
            FChannelSpacingWarned = true;
        }
    }
    auto it = config.Element.find(id);
    if (it != config.Element.end()) {
        // The "unchanged" -1 is stored as 0, since cast to a byte it would become 255; Modifi
        // tells it apart from a real 0.
        it->Byte_Value = uint8_t(std::max(value, 0));
        it->Modifi = value >= 0;
    }
    CommonTail(id, true);
    // The check for channel 0 waits until the edit is left, so passing 0 on the way to another
    // channel does not raise it.
    if (!leaving)
        return;
    FChannelSpacingWarned = false;
    FSkipClick = false;
    if (WarnsAboutChannelZero(id) && value == 0 && FMouseOutsideButtons) {
        InfoShow(0, mtWarning,
                 QStringLiteral(
                     "Channel 0 is reserved for KRO Service Mode purposes.\rIt is not recommended to use "
                     "it for regular communication."),
                 cbOK, 350, 0);
        // The warning stops the command whose click or key took the focus from the edit, and only
        // that one: a mouse press that raised it never completes its click, so the flag goes once
        // the event that raised it has been handled and the user's next press acts.
        FSkipClick = true;
        QTimer::singleShot(0, this, [this] { FSkipClick = false; });
    }
}

void TFormConfiguration::IntChange(QSpinBox* spin) {
    if (FSuppress)
        return;
    const int id = TagOf(spin);
    auto it = Config().Element.find(id);
    const int value = spin->value();
    if (it != Config().Element.end()) {
        // In selective mode -1 means "unchanged" and is stored as 0; otherwise the value is kept
        // as it is, negative ones included.
        it->Int_Value = std::max(value, Config().Selective ? 0 : value);
        it->Modifi = !(Config().Selective && value == -1);
    }
    CommonTail(id, true);
}

void TFormConfiguration::BytesChange(QLineEdit* edit) {
    if (FSuppress)
        return;
    TConfig& config = Config();
    // An empty field counts as 0. The digits are read as an unsigned 64-bit number and kept as
    // signed, so sixteen F digits become -1; the display casts back and shows the same digits.
    if (auto it = config.Element.find(TagOf(edit)); it != config.Element.end())
        it->Bytes_Value = edit->text().isEmpty() ? 0 : int64_t(edit->text().toULongLong(nullptr, 16));
    BuildConfigBytes(config, &FRestartNeeded);
    UpdateModifiedState();
}

void TFormConfiguration::MemoChange(QPlainTextEdit* memo) {
    if (FSuppress)
        return;
    TConfig& config = Config();
    // Elements hold CR LF line ends, while the field works with LF: "a\nb" is stored as "a\r\nb".
    // Showing the text and writing the XML both remove the CR again.
    if (auto it = config.Element.find(TagOf(memo)); it != config.Element.end())
        it->MemoValue = memo->toPlainText().replace(QLatin1String("\n"), QLatin1String("\r\n"));
    BuildConfigBytes(config, &FRestartNeeded);
    config.ModifiDescript = true;
    UpdateModifiedState();
}

void TFormConfiguration::PasswordChange(QLineEdit* edit) {
    if (FSuppress)
        return;
    TConfig& config = Config();
    const int id = TagOf(edit);
    // The length and strength shown follow each character, before the text is stored.
    UpdatePasswordInfo(edit);
    ApplyContextRules(false, id);
    const bool hex = edit->maxLength() == 32 || !edit->inputMask().isEmpty();
    if (auto it = config.Element.find(id); it != config.Element.end())
        it->EditPwd_Value = PasswordEditValue(edit->text(), hex);
    // Building the images can throw for a password that is not complete yet. Caught here, typing
    // goes on, and the element already holds the text so far.
    try {
        BuildConfigBytes(config, &FRestartNeeded);
    } catch (const EConfigSecret&) {
        // The validator keeps other characters out; a half-typed text builds once it is whole.
    }
    if (id == ConfigId::AccessPassword)
        config.ModifiPWDAccess = true;
    if (id == ConfigId::UserKey)
        config.ModifiPWDUser = true;
    UpdateModifiedState();
}

void TFormConfiguration::FrameCheckClick(QGroupBox* frame, bool on) {
    if (FSuppress)
        return;
    TConfig& config = Config();
    const int id = TagOf(frame);
    // Only switching protection on can be refused; switching it off in selective mode goes through
    // without a test.
    if (config.Selective && on) {
        const uint16_t version = CurrentProject ? CurrentProject->Terminal.KROVersion : 0;
        const TChangeRefusal refusal = FrameCheckRefusal(config, version);
        if (refusal != TChangeRefusal::None) {
            InfoShow(0, mtWarning, ChangeRefusalText(refusal), cbOK, 350, 0);
            // After a refusal the method goes on with on set to false, so the element and its
            // password are stored as off and unmarked instead of being left half changed.
            const QSignalBlocker block(frame);
            frame->setChecked(false);
            on = false;
        }
    }
    if (auto it = config.Element.find(id); it != config.Element.end()) {
        it->FrameCheck_Value = on;
        it->Modifi = on;
    }
    if (config.Selective) {
        // The two IDs after the frame's are its format and its password: frame 300 goes with 301
        // and 302. They are marked together, so a selective change does not carry one without the
        // others.
        for (int k : {id + 1, id + 2})
            if (auto it = config.Element.find(k); it != config.Element.end())
                it->Modifi = on;
    }
    ApplyContextRules(true, 0);
    BuildConfigBytes(config, &FRestartNeeded);
    UpdateModifiedState();
}

// ---- Rules

void TFormConfiguration::ApplyContextRules(bool all, int id) {
    const TConfig& config = Config();
    const auto isSet = [this](int tag) { return FMarks->IsElementSet(tag); };
    for (const TContextState& s : ContextRuleStates(config, all, id, isSet)) {
        EnableElement(s.ID, s.Enabled);
        EnableElement(s.ID + kLabelTag, s.Enabled);
        if (s.ID == ConfigId::AccessPassword || s.ID == ConfigId::UserKey) {
            EnableElement(s.ID + kStrengthLabelTag, s.Enabled);
            EnableElement(s.ID + kLengthLabelTag, s.Enabled);
            // Refreshes the display before the grey below is put on; in the other order the
            // refresh could colour the bar again.
            UpdatePasswordInfo(qobject_cast<QLineEdit*>(FindControlByTag(s.ID)));
            // A disabled password keeps its strength shown, in grey.
            if (auto* bar = qobject_cast<QProgressBar*>(FindControlByTag(s.ID + kStrengthBarTag));
                bar && !s.Enabled && bar->value() > 0)
                bar->setStyleSheet(
                    StrengthBarStyle(QColor::fromRgb(QRgb(0x808080)), QColor::fromRgb(QRgb(0xC0C0C0))));
        }
    }
    // Older protocol versions, or a pager with fewer tabs, have no icon on tab 2 to set.
    if (config.VersionID < 2 || ConfigPager->count() < 5) {
        return;
    }
    const auto empty = [this](int tag) {
        auto* edit = qobject_cast<QLineEdit*>(FindControlByTag(tag));
        // A field that does not exist counts as empty, so protection without a place for its
        // password is shown as incomplete.
        return !edit || PasswordEditValue(edit->text(), edit->maxLength() == 32).isEmpty();
    };
    const bool access = FMarks->IsElementSet(ConfigId::AccessPasswordOn);
    const bool user = FMarks->IsElementSet(ConfigId::UserKeyOn);
    // Incomplete protection is tested first: if one of the two lacks its password or key, its icon
    // wins even though the other is complete. GetSecurityState ranks its states the same way.
    if ((access && empty(ConfigId::AccessPassword)) || (user && empty(ConfigId::UserKey)))
        SetPageIcon(2, 29);
    else if (access || user)
        SetPageIcon(2, 30);
    else
        SetPageIcon(2, -1);
}

// Checks all rules without a click as cause, so the marks, the tab icon and the upload button are
// set but no hint is shown and the message texts are dropped.
void TFormConfiguration::UpdateRuleState() {
    const TConfig& config = Config();
    FMarks->ClearMarks();
    QString message;
    const bool c = MarkConflicts(config, *FMarks, message);
    bool m = false, i = false;
    // As in CheckBoxClick, the rules for missing and invalid items apply to the first protocol
    // version only; for later versions both stay false.
    if (config.VersionID == 0) {
        m = MarkMissing(config, *FMarks, 0, message);
        i = MarkInvalid(config, *FMarks, message);
    }
    FRuleError = c || m || i;
    SetPageIcon(1, FRuleError ? 2 : -1);
    // The host may leave this callback unset, which counts as no device being ready.
    const bool deviceReady = FHost.DeviceReady ? FHost.DeviceReady() : false;
    // With neither a ready device, a module in service mode nor a network there is nowhere to
    // upload to, whatever the rules say.
    if (!deviceReady && !KSMActive() && !NetworkMode())
        ButtonUpload->setEnabled(false);
    else if (config.Selective)
        ButtonUpload->setEnabled(HWPToolButtonDiscard->isEnabled() && !FRuleError);
    else
        ButtonUpload->setEnabled(!FRuleError);
}

// ---- Fixed pages

void TFormConfiguration::FillDataGrid(bool withE, bool prefixed) {
    const QList<TDataRow> rows = DataPageRows(Config(), withE, prefixed);
    // Putting items into the table raises its change signal; suppressed, this is not taken for
    // typing in DataCellChanged.
    ++FSuppress;
    GridConfigData->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto* a = new QTableWidgetItem(rows[r].Address);
        a->setFlags(Qt::ItemIsEnabled);
        a->setTextAlignment(Qt::AlignCenter);
        auto* v = new QTableWidgetItem(QString::number(rows[r].Value));
        v->setTextAlignment(Qt::AlignCenter);
        // The first 29 values can be edited, as they are the ones DataGridToImage reads back; the
        // rows after them are for display.
        if (r >= 29)
            v->setFlags(Qt::ItemIsEnabled);
        GridConfigData->setItem(r, 0, a);
        GridConfigData->setItem(r, 1, v);
    }
    --FSuppress;
}

void TFormConfiguration::DataGridToImage() {
    TConfig& config = Config();
    // Row r belongs to byte r + 1, so rows 0 to 28 fill DataF[1] to DataF[29] and DataF[0] is left
    // alone. The row count is tested too, since the grid may hold fewer rows.
    for (int r = 0; r < 29 && r < GridConfigData->rowCount(); ++r)
        if (QTableWidgetItem* v = GridConfigData->item(r, 1))
            config.DataF[size_t(r + 1)] = uint8_t(v->text().toInt());
}

void TFormConfiguration::DataCellChanged(int row, int column) {
    if (FSuppress || column != 1 || row >= 29)
        return;
    QTableWidgetItem* item = GridConfigData->item(row, column);
    if (!item)
        return;
    // Writing the corrected text raises the change signal for the same cell, which would lead
    // straight back into this method.
    ++FSuppress;
    item->setText(ValidateDataCell(item->text()));
    --FSuppress;
    // The order counts: the grid goes into the image first, then the image into elements and
    // controls. The false keeps the password controls out of it.
    DataGridToImage();
    ApplyBytesToElements(false);
    UpdateModifiedState();
}

void TFormConfiguration::ConfigPagerChange() {
    // Inserting tabs can change the current page while the pages are still being built; such a
    // change is ignored.
    if (!FPagesReady)
        return;
    TConfig& config = Config();
    QWidget* page = ConfigPager->currentWidget();
    if (page == AdvPageData) {
        // The bytes are rebuilt from the elements before they are listed, so the grid shows the
        // changes made on the other pages.
        RebuildImagesKeepingModuleBits(config, &FRestartNeeded);
        FillDataGrid(true, true);
    } else if (page == AdvPageChange) {
        const QList<TChangeLogRow> rows = ChangeLogRows(config);
        // One row more than there are changes: the last stays blank, and without any change the
        // table has just that row.
        GridChangeLog->setRowCount(int(rows.size()) + 1);
        for (int r = 0; r < rows.size(); ++r) {
            // The table takes ownership of each new item and deletes the one it replaces, so
            // filling it again on each visit needs no clean-up.
            GridChangeLog->setItem(r, 0, new QTableWidgetItem(rows[r].Group));
            GridChangeLog->setItem(r, 1, new QTableWidgetItem(rows[r].Name));
            GridChangeLog->setItem(r, 2, new QTableWidgetItem(rows[r].Value));
        }
        for (int c = 0; c < 3; ++c)
            GridChangeLog->setItem(int(rows.size()), c, new QTableWidgetItem);
    }
}
