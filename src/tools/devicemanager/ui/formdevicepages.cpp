/*
 * Builds and fills the device form's pages for USB devices, cloud accounts and cloud gateways. The
 * Create functions make named widgets once, and the Show functions look them up by name and load
 * them from the record picked in the tree. Edits come back through editor watches: entering an
 * editor sets an edit flag, Esc clears it, and leaving the editor either stores the text or puts
 * the stored value back. The selection keys FSelectKey and FSelectCloudKey tell these handlers
 * which record they work on, so the keys must be right before a page is filled or an editor is
 * left.
 */
#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/ui/pickonlycombo.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "state/setupide.h"
#include "tools/devicemanager/comparameters.h"
#include "tools/devicemanager/deviceconnection.h"
#include "tools/devicemanager/devicefilters.h"
#include "tools/devicemanager/devicerows.h"
#include "tools/devicemanager/ui/deviceimages.h"
#include "tools/devicemanager/ui/editwatch.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/devicemanager/ui/pagewidgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// The text that stands in a gateway's IP field when it has no address; ShowCloudGWPage compares
// against it before it styles the field as a link.
const QString NotAvailable = QStringLiteral("N/A");

// An editable drop-down that remembers earlier entries. It must be made editable before lineEdit()
// is used, since a combo box that is not editable has no line edit and returns null. NoInsert
// stops Qt from adding the text on Enter by itself, because WatchAlias decides what joins the list
// of an alias editor.
QComboBox* AliasBox(QWidget* parent, int maxLength) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxCount(10);
    c->lineEdit()->setMaxLength(maxLength);
    return c;
}

// Lets the pages fill an edit, an editable combo box or a label by name without knowing which it
// is. A null pointer or another widget type matches no cast and is passed over without a message.
void SetText(QWidget* w, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
}

// The reading side of SetText, for edits and combo boxes only. A label or any other widget gives
// an empty string, so the caller can't tell it from an empty editor.
QString TextOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return QString();
}

} // namespace

// A link that opens only an http address built from a checked host, never a path or a name.
QUrl DeviceHostLink(const QString& host) {
    // The two checks report in opposite ways: ValidateHost returns 0 for a host it accepts,
    // ValidateIP returns true. The host is refused only when neither accepts it.
    if (TUDP::ValidateHost(host) != 0 && !TUDP::ValidateIP(host))
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    // QUrl becomes invalid when setHost is given text that can't be a host, so that case also ends
    // as an empty URL. Callers need to test only for an empty result.
    return url.isValid() ? url : QUrl();
}

// Hands an address to the desktop only when it is http or https and names a host. Anything else,
// including the empty product address of a device type without a page, is dropped without a
// message, so callers may pass what they have unchecked.
void TFormDevice::OpenLink(const QString& address) {
    const QUrl url = QUrl(address);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
        !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

// Makes one page's row of three quick access buttons. Each page calls it with its own prefix for
// the widget names, while the buttons share the same three actions and are collected in
// FQuickButtons, so that ShowQuickButtons can keep every row in step.
QWidget* TFormDevice::QuickButtonsRow(const QString& prefix) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Quick access:"), row));
    for (int n = 1; n <= 3; ++n) {
        auto* b = Named(new QPushButton(row), prefix + QString::number(n));
        b->setCheckable(true);
        b->setFixedWidth(34);
        b->setToolTip(QStringLiteral("Quick Access %1 (Ctrl+%1)").arg(n));
        QAction* action = Action(QStringLiteral("ActionDeviceQuick%1").arg(n));
        // The click has checked or unchecked the button; the action takes the same state.
        connect(b, &QPushButton::clicked, this, [action](bool checked) {
            // trigger() flips a checkable action before its handler runs, so the action is first
            // put in the opposite state. When a click turns the button on, checked is true, the
            // action is set to false, and trigger() brings it to true.
            action->setChecked(!checked);
            action->trigger();
        });
        // n runs from 1 to 3 for names and actions, while the array counts from 0: button 3 goes
        // into FQuickButtons[2].
        FQuickButtons[n - 1].append(b);
        h->addWidget(b);
    }
    h->addStretch();
    return row;
}

// Ties an alias editor to its page's exit function. FAliasEdit is shared by the alias editors,
// which works because only one of them can have the focus; exit reads it to choose between storing
// the text and restoring the old alias.
void TFormDevice::WatchAlias(QWidget* editor, const std::function<void()>& exit) {
    // The alias editors: typed characters filtered; Esc cancels, Enter commits, both go back to the tree.
    auto* watch = new TEditWatch(editor, this);
    watch->Accept = AliasCharAccepted;
    // The text found on entering has to live from the Enter call to the Exit call, after this
    // function has returned, so both lambdas share ownership of it.
    auto shown = std::make_shared<QString>();
    watch->Enter = [this, editor, shown] {
        FAliasEdit = true;
        *shown = TextOf(editor);
    };
    watch->Exit = [this, editor, exit, shown] {
        // Worked out before exit() runs, because exit() may write the stored alias back into the
        // editor and the comparison with the text found on entering would then say something else.
        const bool typed = FAliasEdit && TextOf(editor) != *shown;
        exit();
        // A typed alias joins the editor's drop-down, newest first; the box keeps the last 10.
        auto* combo = qobject_cast<QComboBox*>(editor);
        const QString text = combo ? combo->currentText() : QString();
        if (!typed || text.isEmpty())
            return;
        // Removing and inserting items can change the current item and with it the edit text.
        // Signals are held back meanwhile, and setEditText at the end puts back the text that was
        // read before the list was touched.
        const QSignalBlocker block(combo);
        // An alias used before is moved to the top and not listed twice. findText compares exactly
        // and with case by default, so "Pump" and "pump" stay two entries.
        if (const int old = combo->findText(text); old >= 0)
            combo->removeItem(old);
        combo->insertItem(0, text);
        while (combo->count() > 10)
            combo->removeItem(combo->count() - 1);
        combo->setEditText(text);
    };
    watch->Key = [this](int key) {
        // The flag must be cleared before the focus moves: leaving the editor runs the exit
        // function, which takes the text as an edit as long as FAliasEdit is set.
        if (key == Qt::Key_Escape)
            FAliasEdit = false;
        TreeDevice->setFocus();
        return true;
    };
}

// Brings the three actions and the buttons on all pages in line with one record's quick access
// value. Only setChecked is used, which does not emit clicked, so showing a device never triggers
// an action. If Checked is 2, the second action and its buttons go on and the others off; a value
// outside 1 to 3 leaves all of them off.
void TFormDevice::ShowQuickButtons(uint8_t quick) {
    const TQuickButtons b = QuickButtons(quick);
    for (int n = 0; n < 3; ++n) {
        Action(QStringLiteral("ActionDeviceQuick%1").arg(n + 1))->setChecked(b.Checked == n + 1);
        for (QPushButton* button : FQuickButtons[n]) {
            button->setIcon(QIcon(DeviceMenuImage(b.Images[size_t(n)])));
            button->setChecked(b.Checked == n + 1);
        }
    }
}

// ---- USB page

QHBoxLayout* TFormDevice::PageHead(QWidget* page, const QString& picture, const QString& caption, const QString& link,
                                   const std::function<void()>& openLink) {
    auto* top = new QHBoxLayout;
    top->addWidget(Named(DevicePicture(page), picture));
    top->addWidget(Named(TypeCaption(page), caption), 1);
    // An empty link name means a page head without a product link. The address is not fixed here:
    // openLink runs at each click and looks up the device selected at that moment.
    if (!link.isEmpty()) {
        auto* www = Named(new QLabel(QStringLiteral("<a href=\"#\">Product page</a>"), page), link);
        connect(www, &QLabel::linkActivated, this, [openLink] { openLink(); });
        top->addWidget(www);
    }
    return top;
}

// Creates the USB page's widgets and gives them the names by which ShowUSBPage, UpdateUSBActions
// and SetUSBPageLayout find them. A name changed here must be changed in those functions too.
// Nothing is read from a device yet.
QWidget* TFormDevice::CreateUSBPage() {
    auto* page = Named(new QWidget, QStringLiteral("DeviceUSB"));
    auto* v = new QVBoxLayout(page);
    // The type is read when the link is clicked. value() gives a default record if the selected
    // device has gone from the list meanwhile, so the lambda needs no check of its own.
    v->addLayout(PageHead(page, QStringLiteral("USBImageDevice"), QStringLiteral("USBLabelType"),
                          QStringLiteral("LabelWWW"),
                          [this] { OpenLink(GetDeviceProductURL(uint8_t(FS.USB->value(FSelectKey).DType))); }));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ID:"), Named(ReadOnlyField(page), QStringLiteral("USBEditID")));
    auto* alias = Named(AliasBox(page, 12), QStringLiteral("USBEditAlias"));
    form->addRow(QStringLiteral("Alias:"), alias);
    form->addRow(QStringLiteral("FW version:"), Named(ReadOnlyField(page), QStringLiteral("USBEditFWVersion")));
    form->addRow(QStringLiteral("New FW version:"), Named(ReadOnlyField(page), QStringLiteral("USBEditFWVersionNew")));
    form->addRow(QStringLiteral("Driver:"), Named(ReadOnlyField(page), QStringLiteral("USBEditDriverType")));
    v->addLayout(form);
    v->addWidget(QuickButtonsRow(QStringLiteral("USBButtonShotcut")));
    auto* spi = Named(new QGroupBox(QStringLiteral(" S&PI Speed "), page), QStringLiteral("GroupBoxSPI"));
    auto* sv = new QVBoxLayout(spi);
    auto* rm2 = Named(new QRadioButton(QStringLiteral(" RM-2xM legacy mode "), spi), QStringLiteral("RadioButtonRM2x"));
    auto* rm4 = Named(new QRadioButton(QStringLiteral(" RM-4xM faster mode "), spi), QStringLiteral("RadioButtonRM4x"));
    sv->addWidget(rm2);
    sv->addWidget(rm4);
    // clicked comes from the user only, unlike toggled, so the setChecked calls in ShowUSBPage
    // don't count as a change of speed.
    connect(rm2, &QRadioButton::clicked, this, [this] { RadioButtonSpeedClick(); });
    connect(rm4, &QRadioButton::clicked, this, [this] { RadioButtonSpeedClick(); });
    auto* cdcBox = Named(new QWidget(page), QStringLiteral("USBPanelCDC"));
    auto* cdcRow = new QHBoxLayout(cdcBox);
    cdcRow->setContentsMargins(0, 0, 0, 0);
    auto* cdc = Named(new QComboBox(cdcBox), QStringLiteral("ComboBoxCDC"));
    ChooseOnlyFromOpenList(cdc);
    auto* cdcButton =
        Named(new QPushButton(QStringLiteral("Switch"), cdcBox), QStringLiteral("ComboBoxCDCButton"));
    // The index is the mode that is passed on: 0 is ORVA, 1 SPI and 2 UART, in the order in which
    // ShowUSBPage adds the items. Reordering those items would change what the button asks for.
    // The disconnect follows whether or not a SwitchCDC callback is set.
    connect(cdcButton, &QPushButton::clicked, this, [this, cdc] {
        if (FS.SwitchCDC)
            FS.SwitchCDC(cdc->currentIndex());
        ActionDeviceDisconnectExecute();
    });
    cdcRow->addWidget(cdc, 1);
    cdcRow->addWidget(cdcButton);
    // The grid and the named buttons must exist before SetUSBPageLayout is called below. The
    // buttons are only created in this loop; their cells come from the tables in that function.
    FUSBButtons = new QGridLayout;
    for (const auto& [action, name] : {std::pair{"ActionDeviceConnect", "USBButtonConnect"},
                                       {"ActionDeviceDisconnect", "USBButtonDisconnect"},
                                       {"ActionDeviceUSBLock", "USBButtonLock"},
                                       {"ActionDeviceUSBUnlock", "USBButtonUnlock"},
                                       {"ActionDeviceUSBIndicate", "USBButtonDeviceIndicate"},
                                       {"ActionDeviceShortcut", "USBButtonDeviceShortcut"},
                                       {"ActionDeviceFirmware", "USBButtonDeviceFirmware"}})
        Named(ActionButton(Action(QString::fromLatin1(action)), page), QString::fromLatin1(name));
    v->addLayout(FUSBButtons);
    v->addStretch();
    SetUSBPageLayout(true);

    WatchAlias(alias, [this] { USBEditAliasExit(); });
    return page;
}

// Moves the same nine widgets between two arrangements of one grid. It can be called again for
// each device shown, because every widget is taken out of the grid before it is put into its new
// cell.
void TFormDevice::SetUSBPageLayout(bool fastSPI) {
    // With the SPI Speed group: the group and the CDC mode below it on the left, the connection
    // buttons in a column beside them and the device's commands in a third. Without it: Connect and
    // Disconnect, Lock and Unlock in two rows, the CDC mode below them, the device's commands on the
    // right.
    struct TPlace {
        const char* Name;
        int Row, Column, ColumnSpan;
    };
    static const TPlace withSPI[] = {{"GroupBoxSPI", 0, 0, 1},
                                     {"USBPanelCDC", 3, 0, 1},
                                     {"USBButtonLock", 0, 1, 1},
                                     {"USBButtonUnlock", 1, 1, 1},
                                     {"USBButtonConnect", 2, 1, 1},
                                     {"USBButtonDisconnect", 3, 1, 1},
                                     {"USBButtonDeviceIndicate", 1, 2, 1},
                                     {"USBButtonDeviceShortcut", 2, 2, 1},
                                     {"USBButtonDeviceFirmware", 3, 2, 1}};
    // The SPI group keeps an entry although ShowUSBPage hides it in this arrangement. It gets row
    // 3, below the buttons, so that its cell doesn't collide with one in use.
    static const TPlace withoutSPI[] = {{"GroupBoxSPI", 3, 0, 1},
                                        {"USBPanelCDC", 2, 0, 2},
                                        {"USBButtonConnect", 0, 0, 1},
                                        {"USBButtonDisconnect", 0, 1, 1},
                                        {"USBButtonLock", 1, 0, 1},
                                        {"USBButtonUnlock", 1, 1, 1},
                                        {"USBButtonDeviceIndicate", 0, 2, 1},
                                        {"USBButtonDeviceShortcut", 1, 2, 1},
                                        {"USBButtonDeviceFirmware", 2, 2, 1}};
    // Both tables must have the same number of entries. The conditional yields an array only when
    // both sides have the same array type; with different lengths they would decay to pointers and
    // the range loop would not compile.
    for (const TPlace& p : fastSPI ? withSPI : withoutSPI) {
        QWidget* w = Control(QString::fromLatin1(p.Name));
        FUSBButtons->removeWidget(w);
        // The group spans the three rows of buttons beside it.
        const int rows = fastSPI && p.Row == 0 && p.Column == 0 ? 3 : 1;
        FUSBButtons->addWidget(w, p.Row, p.Column, rows, p.ColumnSpan);
    }
}

// Loads one USB record into the page. A key that is no longer in the list returns before FFilling
// is set, so the flag can't be left on. UpdateUSBActions comes first for the buttons, and the
// lines after it narrow what it allowed.
void TFormDevice::ShowUSBPage(int32_t key) {
    if (!FS.USB->contains(key))
        return;
    FFilling = true;
    ButtonBack->hide();
    const TUSBDeviceInfo& rec = (*FS.USB)[key];
    SetText(Control("USBLabelType"), DeviceTypeToStr(uint8_t(rec.DType)));
    SetText(Control("USBEditID"), rec.SN.Text());
    SetText(Control("USBEditAlias"), rec.Alias.Text());
    SetText(Control("USBEditFWVersion"), WordVersionToStr(uint16_t(rec.Ver_I), 255));
    // An update version of 0 means that there is none to offer, and a dash is shown for it.
    SetText(Control("USBEditFWVersionNew"),
            rec.UpdateFW_Ver == 0 ? QStringLiteral(" -") : WordVersionToStr(uint16_t(rec.UpdateFW_Ver), 255));
    SetText(Control("USBEditDriverType"), DriverTypeToStr(rec.DriverType));
    ShowQuickButtons(rec.QuickDevice);
    // Both buttons are set explicitly from the one flag, so that exactly one is on after each
    // fill, whatever the device shown before had.
    qobject_cast<QRadioButton*>(Control("RadioButtonRM4x"))->setChecked(rec.FastSPIMode);
    qobject_cast<QRadioButton*>(Control("RadioButtonRM2x"))->setChecked(!rec.FastSPIMode);
    Control("GroupBoxSPI")->setVisible(rec.FastSPIEnabled);
    auto* image = qobject_cast<QLabel*>(Control("USBImageDevice"));
    image->clear();
    image->setPixmap(DevicePictureImage(GetDeviceImageIndex(uint8_t(rec.DType))));
    Control("LabelWWW")->setVisible(!GetDeviceProductURL(uint8_t(rec.DType)).isEmpty());
    UpdateUSBActions(key);
    SetUSBPageLayout(rec.FastSPIEnabled);
    const uint16_t t = rec.DType;
    const int v = rec.Ver_I;
    // Must come after UpdateUSBActions, which enables the firmware action for any connected
    // device. Here types 10, 15, 16 and 18 are taken out again, connected or not.
    const bool upload = rec.Connect && t != 10 && t != 15 && t != 16 && t != 18;
    Action("ActionDeviceFirmware")->setEnabled(upload);
    // Which devices offer a CDC mode depends on type and firmware version, compared as hexadecimal
    // words. Type 3 with version 0x202 shows nothing and with 0x203 shows the box; types 14, 20
    // and 21 show it with any version.
    const bool cdcShown = (t == 3 && v >= 0x203) || (t == 6 && v >= 0x120) || (t == 7 && v >= 0x100) ||
                          (t == 9 && v >= 0x100) || t == 14 || t == 20 || t == 21;
    auto* cdc = qobject_cast<QComboBox*>(Control("ComboBoxCDC"));
    cdc->setVisible(cdcShown);
    Control("ComboBoxCDCButton")->setVisible(cdcShown);
    cdc->clear();
    if (cdcShown) {
        cdc->addItem(QStringLiteral("CDC ORVA mode"));
        // The SPI and UART modes need more than the box itself does. A type 9 device at 0x105 gets
        // one entry and at 0x106 three; type 14 gets three from 0x110 on, type 20 always, and type
        // 21 only the first.
        if ((t == 14 && v >= 0x110) || (t == 9 && v >= 0x106) || t == 20)
            cdc->addItems({QStringLiteral("CDC SPI mode"), QStringLiteral("CDC UART mode")});
        cdc->setCurrentIndex(0);
        // Switching needs a device that is plugged in and in use, with no service tool running.
        // When no ServiceToolActive callback is set, the tool counts as not running.
        const bool enabled = rec.Connect && rec.Used && !(FS.ServiceToolActive && FS.ServiceToolActive());
        cdc->setEnabled(enabled);
        Control("ComboBoxCDCButton")->setEnabled(enabled);
    }
    SetDeviceActionsVisible(true, true, true, true);
    QAction* remove = Action("ActionDeviceDeleteDevice");
    remove->setToolTip(QStringLiteral("Delete selected device"));
    remove->setText(QStringLiteral("Delete device"));
    FFilling = false;
}

// Derives the enabled state of the device actions from the record and from the device this
// instance holds. It changes no text, so it can run without refilling the page.
void TFormDevice::UpdateUSBActions(int32_t key) {
    if (!FS.USB->contains(key))
        return;
    const TUSBDeviceInfo& rec = (*FS.USB)[key];
    const TUSBDeviceInfo* own = FS.Connection->Own();
    // Own() may return null and an ID of 0 stands for no device, so both are ruled out before the
    // record's Used flag counts.
    const bool hasDevice = own && own->ID != 0 && rec.Used;
    Action("ActionDeviceConnect")->setEnabled(rec.Connect && !rec.Used && !rec.BootLoader);
    // The device this instance uses stays its own while it is unplugged: the user can still let it
    // go, or lock the instance to it so that it is taken again when it comes back.
    Action("ActionDeviceDisconnect")->setEnabled(hasDevice);
    // Lock and Unlock are never enabled together: with a device held, rec.Lock picks one of them,
    // and without one both are off.
    Action("ActionDeviceUSBLock")->setEnabled(hasDevice && !rec.Lock);
    Action("ActionDeviceUSBUnlock")->setEnabled(hasDevice && rec.Lock);
    // A device in its boot loader can't be connected, indicated or given a shortcut, but the
    // firmware action stays available to it. With Connect and BootLoader both true, indicate is
    // false and ActionDeviceFirmware is still enabled.
    const bool indicate = rec.Connect && !rec.BootLoader;
    Action("ActionDeviceUSBIndicate")->setEnabled(indicate);
    Action("ActionDeviceShortcut")->setEnabled(indicate);
    Action("ActionDeviceFirmware")->setEnabled(rec.Connect);
    for (const char* name : {"GroupBoxSPI", "RadioButtonRM2x", "RadioButtonRM4x"})
        Control(QString::fromLatin1(name))->setEnabled(indicate && rec.FastSPIEnabled);
}

// Runs when the alias editor is left. Without FAliasEdit, as after Esc, the stored alias goes back
// into the editor; an unchanged text ends here too, so that the tree and the quick access list are
// refreshed only for a real change.
void TFormDevice::USBEditAliasExit() {
    if (FSelectKey == 0 || !FS.USB->contains(FSelectKey))
        return;
    QWidget* editor = Control("USBEditAlias");
    TUSBDeviceInfo rec = (*FS.USB)[FSelectKey];
    if (!FAliasEdit) {
        SetText(editor, rec.Alias.Text());
        return;
    }
    const QString text = TextOf(editor).left(12);
    if (text == rec.Alias.Text())
        return;
    // The alias is set on a copy and the record is stored before the refreshes, since they have to
    // find the new alias in the list.
    rec.Alias.SetText(text);
    FS.USB->insert(FSelectKey, rec);
    RefreshDevice(iUSB, -1, FSelectKey);
    FS.Quick->UpdateQuickDevices();
    if (const TUSBDeviceInfo* own = FS.Connection->Own(); own && own->ID == FSelectKey)
        ShowUsedDevicePanel(iUSB);
}

// ---- Cloud pages

QWidget* TFormDevice::CreateCloudPage() {
    // One page serves both a stored account and a new one; FSelectCloudKey is -1 for a new one.
    // The path and user rows each hold an editor and a read-only field, and ShowCloudLoginEditors
    // shows one of the two.
    auto* page = Named(new QWidget, QStringLiteral("Cloud"));
    auto* v = new QVBoxLayout(page);
    auto* server = Named(new QGroupBox(QStringLiteral(" ORVA Cloud Server "), page), QStringLiteral("GroupBoxCloud"));
    auto* form = new QFormLayout(server);
    auto* alias = Named(new QLineEdit(server), QStringLiteral("EditCloudAlias"));
    alias->setMaxLength(30);
    form->addRow(QStringLiteral("Alias:"), alias);
    auto* path = Named(AliasBox(server, 255), QStringLiteral("EditCloudPath"));
    auto* pathLabel = Named(ReadOnlyField(server), QStringLiteral("LabelEditCloudPath"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path);
    pathRow->addWidget(pathLabel);
    FCloudCaptions[0] = new QLabel(QStringLiteral("Path:"), server);
    form->addRow(FCloudCaptions[0], pathRow);
    auto* user = Named(AliasBox(server, 100), QStringLiteral("EditCloudUserName"));
    auto* userLabel = Named(ReadOnlyField(server), QStringLiteral("LabelEditCloudUserName"));
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(user);
    userRow->addWidget(userLabel);
    pathLabel->installEventFilter(this);
    userLabel->installEventFilter(this);
    FCloudCaptions[1] = new QLabel(QStringLiteral("Username:"), server);
    form->addRow(FCloudCaptions[1], userRow);
    auto* password = Named(new QLineEdit(server), QStringLiteral("EditCloudPassword"));
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(20);
    form->addRow(QStringLiteral("Password:"), password);
    auto* buttons = new QHBoxLayout;
    QToolButton* add = ActionButton(Action("ActionCloudAdd"), server);
    buttons->addWidget(add);
    buttons->addWidget(ActionButton(Action("ActionCloudListGW"), server));
    form->addRow(buttons);
    v->addWidget(server);
    auto* records = Named(new QGroupBox(QStringLiteral(" Records to Download "), page),
                          QStringLiteral("GroupBoxRecords"));
    auto* rh = new QHBoxLayout(records);
    auto* news = Named(new QRadioButton(QStringLiteral(" New only "), records), QStringLiteral("RadioButtonNew"));
    auto* last = Named(new QRadioButton(QStringLiteral(" Last "), records), QStringLiteral("RadioButtonLast"));
    auto* count = Named(new QSpinBox(records), QStringLiteral("LastRecord"));
    count->setRange(1, 1000000);
    rh->addWidget(news);
    rh->addWidget(last);
    rh->addWidget(count);
    rh->addStretch();
    v->addWidget(records);
    v->addStretch();
    // The radio buttons report only user clicks, but valueChanged of the spin box also comes when
    // ShowCloudPage sets the value. UpdateRecordsDownload therefore checks FFilling.
    connect(news, &QRadioButton::clicked, this, [this] { UpdateRecordsDownload(); });
    connect(last, &QRadioButton::clicked, this, [this] { UpdateRecordsDownload(); });
    connect(count, &QSpinBox::valueChanged, this, [this] { UpdateRecordsDownload(); });
    connect(path, &QComboBox::editTextChanged, this, [this] { EditCloudChange(); });
    connect(user, &QComboBox::editTextChanged, this, [this] { EditCloudChange(); });
    connect(password, &QLineEdit::textChanged, this, [this] { EditCloudChange(); });
    connect(pathLabel, &QLineEdit::selectionChanged, this, [] {});

    auto* aliasWatch = new TEditWatch(alias, this);
    aliasWatch->Enter = [this] { FCloudAliasEdit = true; };
    aliasWatch->Exit = [this] { EditCloudAliasExit(); };
    aliasWatch->Key = [this, path](int key) {
        // For a new account Enter walks on through the fields, from alias to path, user and
        // password. For a stored one the path and user can't be edited, so the focus goes back to
        // the tree and Esc drops the edit.
        if (FSelectCloudKey == -1) {
            if (key != Qt::Key_Escape)
                path->setFocus();
            return true;
        }
        if (key == Qt::Key_Escape)
            FCloudAliasEdit = false;
        TreeDevice->setFocus();
        return true;
    };
    auto* pathWatch = new TEditWatch(path, this);
    // On leaving the path of a new account, the text is normalised and shown with its scheme, as
    // ShowCloudPage does for a stored server. The first drop-down entry is rewritten as well, so
    // that the list doesn't offer the raw text again. A stored account is left alone, since its
    // path is not edited here.
    pathWatch->Exit = [this, path] {
        if (FSelectCloudKey != -1)
            return;
        const QString validated = QStringLiteral("https://") + TCloud::ValidateName(path->currentText());
        path->setEditText(validated);
        if (path->count() > 0)
            path->setItemText(0, validated);
    };
    pathWatch->Key = [path, user](int key) {
        if (key != Qt::Key_Escape && !path->currentText().isEmpty())
            user->setFocus();
        return true;
    };
    auto* userWatch = new TEditWatch(user, this);
    userWatch->Exit = [this, user] { FS.Cloud->CloudUser = user->currentText().left(100); };
    userWatch->Key = [user, password](int key) {
        if (key != Qt::Key_Escape && !user->currentText().isEmpty())
            password->setFocus();
        return true;
    };
    auto* passwordWatch = new TEditWatch(password, this);
    passwordWatch->Enter = [this] { FCloudPwdEdit = true; };
    passwordWatch->Exit = [this] { EditCloudPasswordExit(); };
    passwordWatch->Key = [this, password, add](int key) {
        if (FSelectCloudKey == -1) {
            // As a click on Add would: the password is left (and kept) before the account is added.
            if (key != Qt::Key_Escape && !password->text().isEmpty() && Action("ActionCloudAdd")->isEnabled()) {
                add->setFocus();
                Action("ActionCloudAdd")->trigger();
            }
            return true;
        }
        if (key == Qt::Key_Escape)
            FCloudPwdEdit = false;
        TreeDevice->setFocus();
        return true;
    };
    return page;
}

void TFormDevice::EditCloudChange() {
    if (FSelectCloudKey != -1)
        return;
    const QString path = TextOf(Control("EditCloudPath"));
    Action("ActionCloudAdd")->setEnabled(!path.isEmpty() && path != QLatin1String("https://") &&
                                          !TextOf(Control("EditCloudUserName")).isEmpty() &&
                                          !TextOf(Control("EditCloudPassword")).isEmpty());
}

void TFormDevice::ShowCloudPage(int32_t account) {
    if (!FS.Lists->CloudsInfo.contains(account))
        return;
    // Keeps UpdateRecordsDownload from writing back while the controls are being loaded. A stored
    // LastCount of 0 is shown as 1, the lowest value of the box; the flag keeps that from being
    // stored as if the user had entered it.
    FFilling = true;
    const TCloudInfo& a = FS.Lists->CloudsInfo[account];
    SetText(Control("EditCloudAlias"), a.Alias);
    SetText(Control("LabelEditCloudPath"), QStringLiteral("https://") + a.Server);
    SetText(Control("LabelEditCloudUserName"), a.UserName);
    ShowCloudLoginEditors(false);
    SetText(Control("EditCloudPassword"), a.Password);
    Action("ActionCloudAdd")->setVisible(false);
    Action("ActionCloudListGW")->setVisible(true);
    Control("GroupBoxRecords")->setVisible(true);
    // Mode 2 is "New only" and every other value is shown as "Last", so a mode that was never set
    // still selects a button.
    qobject_cast<QRadioButton*>(Control("RadioButtonNew"))->setChecked(a.Mode == 2);
    qobject_cast<QRadioButton*>(Control("RadioButtonLast"))->setChecked(a.Mode != 2);
    qobject_cast<QSpinBox*>(Control("LastRecord"))->setValue(std::max(1, a.LastCount));
    SetDeviceActionsVisible(false, false, false, false);
    Action("ActionDeviceDeleteDevice")->setToolTip(QStringLiteral("Delete ORVA Cloud"));
    Action("ActionDeviceDeleteDevice")->setText(QStringLiteral("Delete ORVA Cloud"));
    FFilling = false;
}

// A new account types its server and user into drop-downs; a stored one shows them read-only.
void TFormDevice::ShowCloudLoginEditors(bool editable) {
    const char* const editors[2] = {"EditCloudPath", "EditCloudUserName"};
    const char* const readOnly[2] = {"LabelEditCloudPath", "LabelEditCloudUserName"};
    for (int i = 0; i < 2; ++i) {
        QWidget* shown = Control(QString::fromLatin1(editable ? editors[i] : readOnly[i]));
        // The field that is not wanted is hidden first, so that the two never stand side by side
        // in the row. The caption's buddy then follows the visible one.
        Control(QString::fromLatin1(editable ? readOnly[i] : editors[i]))->setVisible(false);
        shown->setVisible(true);
        FCloudCaptions[i]->setBuddy(shown);
    }
}

// Runs when the account alias is left. It stores the text only if the edit was not cancelled and
// differs from the stored alias, and clears the flag at the end for the next visit.
void TFormDevice::EditCloudAliasExit() {
    if (FSelectCloudKey == -1 || !FS.Lists->CloudsInfo.contains(FSelectCloudKey))
        return;
    TCloudInfo& a = FS.Lists->CloudsInfo[FSelectCloudKey];
    const QString text = TextOf(Control("EditCloudAlias")).left(30);
    if (!FCloudAliasEdit) {
        SetText(Control("EditCloudAlias"), a.Alias);
    } else if (text != a.Alias) {
        a.Alias = text;
        RefreshDevice(iCloud, FSelectCloudKey, -1);
        FS.Cloud->Alias = text;
        const TInstanceSlot* slot = FS.Connection->OwnSlot();
        // The hint is renewed only if this instance is connected through the account being edited.
        // An account without an alias is shown by its server: an empty alias, server S and user U
        // give "S - [U]". The names are escaped so that a < or & in them stays plain text where
        // the hint is shown as rich text.
        if (FS.Device->DeviceInterface() == iCloud && slot && slot->CloudUsed && slot->CloudUserKey == FSelectCloudKey &&
            FS.SetInterfaceHint)
            FS.SetInterfaceHint((a.Alias.isEmpty() ? a.Server : a.Alias).toHtmlEscaped() + QStringLiteral(" - [") +
                                a.UserName.toHtmlEscaped() + QStringLiteral("]"));
    }
    FCloudAliasEdit = false;
}

// For a new account the password is only kept in FS.Cloud, as there is no record to store it in.
// For a stored one a changed password goes into the record and ends this instance's connection
// through that account, which was made with the old one.
void TFormDevice::EditCloudPasswordExit() {
    const QString text = TextOf(Control("EditCloudPassword")).left(20);
    if (FSelectCloudKey == -1) {
        FS.Cloud->CloudPwd = text;
        return;
    }
    if (!FS.Lists->CloudsInfo.contains(FSelectCloudKey))
        return;
    TCloudInfo& a = FS.Lists->CloudsInfo[FSelectCloudKey];
    if (!FCloudPwdEdit) {
        SetText(Control("EditCloudPassword"), a.Password);
    } else if (text != a.Password) {
        a.Password = text;
        RefreshDevice(iCloud, FSelectCloudKey, -1);
        const TInstanceSlot* slot = FS.Connection->OwnSlot();
        if (FS.Device->DeviceInterface() == iCloud && slot && slot->CloudUsed && slot->CloudUserKey == FSelectCloudKey)
            FS.Connection->DisconnectCloud();
    }
    FCloudPwdEdit = false;
}

// Writes the download choice of the selected account. For a new account the key -1 is not in the
// list, so nothing is stored. The modes written are 2 for new records only and 1 for the last
// ones, matching how ShowCloudPage reads them.
void TFormDevice::UpdateRecordsDownload() {
    if (FFilling || !FS.Lists->CloudsInfo.contains(FSelectCloudKey))
        return;
    TCloudInfo& a = FS.Lists->CloudsInfo[FSelectCloudKey];
    a.Mode = qobject_cast<QRadioButton*>(Control("RadioButtonNew"))->isChecked() ? 2 : 1;
    a.LastCount = qobject_cast<QSpinBox*>(Control("LastRecord"))->value();
}

// Turns the cloud page into an empty form for a new account. The keys are set after SelectItem, so
// that they hold -1 whatever selecting the group does, and before the texts are set, because the
// editors' handlers look at FSelectCloudKey.
void TFormDevice::ActionCloudMAddExecute() {
    if (NotebookPage() != QLatin1String("Devices"))
        return;
    SelectItem(FGroups[1]);
    FSelectCloudKey = -1;
    FSelectKey = -1;
    FFilling = true;
    Action("ActionCloudAdd")->setVisible(true);
    // Setting the path below may call EditCloudChange while an earlier user and password are still
    // in their editors. Clearing those two afterwards runs the check again, so Add ends up
    // disabled.
    Action("ActionCloudAdd")->setEnabled(false);
    Action("ActionCloudListGW")->setVisible(false);
    Control("GroupBoxRecords")->setVisible(false);
    ShowCloudLoginEditors(true);
    SetText(Control("EditCloudAlias"), QString());
    // A new account starts from the maker's service, never from the account shown before.
    SetText(Control("EditCloudPath"), QStringLiteral("https://") + QLatin1String(OrvaCloudServer));
    SetText(Control("EditCloudUserName"), QString());
    SetText(Control("EditCloudPassword"), QString());
    FFilling = false;
    ShowPage(pgCloud);
    Control("EditCloudAlias")->setFocus();
}

// Adds the account from the editors, with the same length limits as the fields have. On failure
// only the user and password are cleared, so that the server and alias need not be typed again.
// Both ways reach the end, where the wait cursor is taken off; an early return added here would
// leave it on.
void TFormDevice::ActionCloudAddExecute() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString server = TCloud::ValidateName(TextOf(Control("EditCloudPath")));
    const bool added = FS.Cloud->Add(server, TextOf(Control("EditCloudUserName")).left(100),
                                     TextOf(Control("EditCloudPassword")).left(20), TextOf(Control("EditCloudAlias")));
    if (added) {
        FTreeRebuild = true;
        AddDeviceTree();
        // The new account is taken to be the last child of the cloud group, which holds as long as
        // AddDeviceTree keeps new accounts at the end.
        if (FGroups[1]->childCount() > 0)
            SelectItem(FGroups[1]->child(FGroups[1]->childCount() - 1));
    } else {
        SetText(Control("EditCloudUserName"), QString());
        SetText(Control("EditCloudPassword"), QString());
    }
    QApplication::restoreOverrideCursor();
}

// Fetches the gateways of the selected account, then rebuilds the tree and the quick access list,
// in that order, since both are drawn from what Update has stored.
void TFormDevice::ActionCloudListGWExecute() {
    if (!FS.Lists->CloudsInfo.contains(FSelectCloudKey))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FS.Cloud->Update(FSelectCloudKey);
    FTreeRebuild = true;
    AddDeviceTree();
    FS.Quick->UpdateQuickDevices();
    QApplication::restoreOverrideCursor();
}

QWidget* TFormDevice::CreateCloudGWPage() {
    auto* page = Named(new QWidget, QStringLiteral("DeviceCLOUD"));
    auto* v = new QVBoxLayout(page);
    // Account and gateway are looked up at the click. Each value() call falls back to a default
    // record when its key is gone, so the chain can't reach into a missing entry.
    v->addLayout(PageHead(page, QStringLiteral("CloudImageDevice"), QStringLiteral("CloudLabelGWType"),
                          QStringLiteral("LabelCloudDeviceWWW"), [this] {
                              OpenLink(GetDeviceProductURL(uint8_t(
                                  FS.Lists->CloudsInfo.value(FSelectCloudKey).Gateways.value(FSelectKey).Type)));
                          }));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ID:"), Named(ReadOnlyField(page), QStringLiteral("CloudEditGWID")));
    auto* alias = Named(AliasBox(page, 12), QStringLiteral("CloudEditGWAlias"));
    form->addRow(QStringLiteral("Alias:"), alias);
    auto* ip = Named(ReadOnlyField(page), QStringLiteral("CloudEditGWIP"));
    form->addRow(QStringLiteral("IP address:"), ip);
    auto* password = Named(new QLineEdit(page), QStringLiteral("CloudEditGWPwd"));
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(8);
    form->addRow(QStringLiteral("GW password:"), password);
    form->addRow(QStringLiteral("Registered:"), Named(ReadOnlyField(page), QStringLiteral("CloudLabelGWRegister")));
    form->addRow(QStringLiteral("Password changed:"), Named(ReadOnlyField(page), QStringLiteral("CloudLabelGWPwd")));
    form->addRow(QStringLiteral("Last communication:"), Named(ReadOnlyField(page), QStringLiteral("CloudLabelGWComm")));
    auto* users = Named(new QListWidget(page), QStringLiteral("CloudListUser"));
    users->setMaximumHeight(70);
    form->addRow(QStringLiteral("Users:"), users);
    v->addLayout(form);
    v->addWidget(QuickButtonsRow(QStringLiteral("CloudButtonShotcut")));
    auto* buttons = new QHBoxLayout;
    for (const char* name : {"ActionDeviceConnect", "ActionDeviceDisconnect", "ActionCloudUpdateGW"})
        buttons->addWidget(ActionButton(Action(QString::fromLatin1(name)), page));
    v->addLayout(buttons);
    v->addStretch();
    ip->installEventFilter(this);
    // Keeps the update action tied to the text in the editor and not to the stored password: it
    // becomes available with the first character typed, before the editor is left.
    connect(password, &QLineEdit::textChanged, this,
            [this](const QString& text) { Action("ActionCloudUpdateGW")->setEnabled(!text.isEmpty()); });

    WatchAlias(alias, [this] { CloudEditGWAliasExit(); });
    auto* passwordWatch = new TEditWatch(password, this);
    // Codes 13 and 27 are carriage return and escape. They are handled as keys below and must not
    // end up as characters in the password.
    passwordWatch->Accept = [](QChar c) { return c.unicode() != 13 && c.unicode() != 27; };
    passwordWatch->Enter = [this] { FGWPwdEdit = true; };
    passwordWatch->Exit = [this] { CloudEditGWPwdExit(); };
    passwordWatch->Key = [this](int key) {
        if (key == Qt::Key_Escape)
            FGWPwdEdit = false;
        TreeDevice->setFocus();
        return true;
    };
    return page;
}

// Loads one gateway of one account; both keys must exist or the page stays as it is. It is called
// again after each change, since a query can alter more of the record than the field that was
// edited.
void TFormDevice::ShowCloudGWPage(int32_t account, int32_t key) {
    if (!FS.Lists->CloudsInfo.contains(account) || !FS.Lists->CloudsInfo[account].Gateways.contains(key))
        return;
    FFilling = true;
    ButtonBack->hide(); // a firmware page left by the tree offers no way back
    const TCloudInfo& a = FS.Lists->CloudsInfo[account];
    const TGWInfo& gw = a.Gateways[key];
    // The shared cloud object is given this gateway's account, because the user may have come here
    // from another account and the object would still hold that one's server and login.
    FS.Cloud->SetCloudName(a.Server);
    FS.Cloud->CloudUser = a.UserName.left(100);
    FS.Cloud->CloudPwd = a.Password.left(20);
    SetText(Control("CloudLabelGWType"), DeviceTypeToStr(uint8_t(gw.Type)));
    SetText(Control("CloudEditGWID"), gw.IDText);
    SetText(Control("CloudEditGWAlias"), gw.Alias);
    SetText(Control("CloudEditGWPwd"), gw.Password);
    auto* ip = qobject_cast<QLineEdit*>(Control("CloudEditGWIP"));
    ip->setText(gw.IP);
    const bool gsm = gw.Type == 8 || gw.Type == 13 || gw.Type == 17;
    // The address looks like a link only if there is one and the type is not 8, 13 or 17. Font,
    // colour and cursor are all set for both cases, as the same field is reused for the next
    // gateway.
    const bool link = gw.IP != NotAvailable && !gsm;
    QFont f = ip->font();
    f.setUnderline(link);
    ip->setFont(f);
    ip->setStyleSheet(link ? QStringLiteral("color: rgb(0, 105, 210);") : QString());
    ip->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    SetText(Control("CloudLabelGWRegister"), gw.Registration);
    SetText(Control("CloudLabelGWPwd"), gw.PasswordChange);
    SetText(Control("CloudLabelGWComm"), gw.LastCommunication);
    auto* users = qobject_cast<QListWidget*>(Control("CloudListUser"));
    users->clear();
    users->addItems(gw.Users);
    if (users->count() > 0)
        users->setCurrentRow(0);
    // Set here as well as by textChanged, because that signal does not come when the new password
    // equals the text already in the editor.
    Action("ActionCloudUpdateGW")->setEnabled(!gw.Password.isEmpty());
    ShowQuickButtons(gw.QuickDevice);
    if (auto* image = qobject_cast<QLabel*>(Control("CloudImageDevice"))) {
        image->clear();
        image->setPixmap(DevicePictureImage(GetDeviceImageIndex(uint8_t(gw.Type))));
    }
    Control("LabelCloudDeviceWWW")->setVisible(!GetDeviceProductURL(uint8_t(gw.Type)).isEmpty());
    const TInstanceSlot* slot = FS.Connection->OwnSlot();
    // Connecting needs a gateway that is online and not in use; disconnecting needs one in use
    // while this instance's own slot has a cloud connection. A missing slot counts as no
    // connection.
    Action("ActionDeviceConnect")->setEnabled(gw.State[gwOnline] && !gw.State[gwUsed]);
    Action("ActionDeviceDisconnect")->setEnabled(slot && slot->CloudUsed && gw.State[gwUsed]);
    SetDeviceActionsVisible(true, false, false, true);
    Action("ActionDeviceDeleteDevice")->setToolTip(QStringLiteral("Delete selected device"));
    Action("ActionDeviceDeleteDevice")->setText(QStringLiteral("Delete device"));
    Action("ActionDeviceDeleteDevice")->setEnabled(true);
    FFilling = false;
}

// Unlike a USB alias, this one is sent to the gateway's cloud account first and stored only when
// SetGWAlias succeeds. On failure the old alias returns to the editor. The page and the tree are
// redrawn either way.
void TFormDevice::CloudEditGWAliasExit() {
    if (FSelectKey == -1 || !FS.Lists->CloudsInfo.contains(FSelectCloudKey) ||
        !FS.Lists->CloudsInfo[FSelectCloudKey].Gateways.contains(FSelectKey))
        return;
    QWidget* editor = Control("CloudEditGWAlias");
    // A copy is enough for the comparisons with the old values. The change itself is written
    // through the list, and the record is read from there again afterwards.
    TGWInfo gw = FS.Lists->CloudsInfo[FSelectCloudKey].Gateways[FSelectKey];
    // Every visit says so, not only an edit: the alias stays out of reach until the password is set.
    // Switching to another window leaves the editor too; that says nothing but takes no edit either.
    if (gw.Password.isEmpty()) {
        if (isActiveWindow())
            ShowError(QStringLiteral("The GW password must be set before the Alias is changed."), 400);
        // Clearing the flag sends a gateway without a password through the branch below, which
        // puts the stored alias back, even if something was typed.
        FAliasEdit = false;
    }
    if (!FAliasEdit) {
        SetText(editor, gw.Alias);
        return;
    }
    const QString text = TextOf(editor).left(12);
    if (text == gw.Alias)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (FS.Cloud->SetGWAlias(FSelectCloudKey, FSelectKey, text)) {
        FS.Lists->CloudsInfo[FSelectCloudKey].Gateways[FSelectKey].Alias = text;
        FS.Cloud->UpdateGW(FSelectCloudKey, FSelectKey, true);
    } else {
        SetText(editor, gw.Alias);
    }
    ShowCloudGWPage(FSelectCloudKey, FSelectKey);
    RefreshDevice(iCloud, FSelectCloudKey, FSelectKey);
    // Read again after UpdateGW, which may have changed the state as well as the alias; the copy
    // taken at the top is out of date here. The quick access list and the device panel are renewed
    // only if this gateway appears in them.
    const TGWInfo& now = FS.Lists->CloudsInfo[FSelectCloudKey].Gateways[FSelectKey];
    if (now.QuickDevice)
        FS.Quick->UpdateQuickDevices();
    if (now.State[gwUsed] && FS.ShowDevicePanel)
        FS.ShowDevicePanel(CloudDevicePanel(now));
    QApplication::restoreOverrideCursor();
}

// Leaving the password editor without an edit restores the stored text. A changed password is
// taken and checked at once; the page is then filled from the record, so that the state shown is
// the one the check has found.
void TFormDevice::CloudEditGWPwdExit() {
    if (FSelectKey == 0 || FSelectKey == -1 || !FS.Lists->CloudsInfo.contains(FSelectCloudKey) ||
        !FS.Lists->CloudsInfo[FSelectCloudKey].Gateways.contains(FSelectKey))
        return;
    QWidget* editor = Control("CloudEditGWPwd");
    TGWInfo& gw = FS.Lists->CloudsInfo[FSelectCloudKey].Gateways[FSelectKey];
    const QString text = TextOf(editor).left(8);
    if (!FGWPwdEdit) {
        SetText(editor, gw.Password);
    } else if (text != gw.Password) {
        TakeCloudGWPassword(text, true);
        ShowCloudGWPage(FSelectCloudKey, FSelectKey);
        RefreshDevice(iCloud, FSelectCloudKey, FSelectKey);
        TreeDevice->setFocus();
    }
    Action("ActionCloudUpdateGW")->setEnabled(!TextOf(editor).isEmpty());
}

// The selected gateway's password as typed: stored, a gateway without one is offline, one with
// one is asked for when check says so, and this instance's connection through it ends (it was made
// with the old one).
void TFormDevice::TakeCloudGWPassword(const QString& text, bool check) {
    // Both keys must be known to exist: the callers test them, and this function does not.
    // UpdateGW can change the record behind gw, so the reference is not used after that call.
    TGWInfo& gw = FS.Lists->CloudsInfo[FSelectCloudKey].Gateways[FSelectKey];
    gw.Password = text;
    // Without a password there is nothing to ask with, so the state is set by hand and no query is
    // sent. For a text that is not empty and check false, the caller does the asking, as
    // ActionCloudUpdateGWExecute does.
    if (text.isEmpty()) {
        gw.State[gwOnline] = 0;
        gw.State[gwPasswordMissing] = 1;
    } else if (check) {
        FS.Cloud->UpdateGW(FSelectCloudKey, FSelectKey, true);
    }
    const TInstanceSlot* slot = FS.Connection->OwnSlot();
    // Interface, account and gateway must all match. A connection through another gateway of the
    // same account goes on.
    if (FS.Device->DeviceInterface() == iCloud && slot && slot->CloudUsed &&
        slot->CloudUserKey == FSelectCloudKey && slot->CloudGatewayKey == FSelectKey)
        FS.Connection->DisconnectCloud();
}

void TFormDevice::ActionCloudUpdateGWExecute() {
    // Disabled for the time of the request, so that it can't be started a second time before the
    // first has ended.
    QAction* action = Action("ActionCloudUpdateGW");
    action->setEnabled(false);
    // The button takes no focus, so a password typed and not yet taken by leaving its editor is
    // still only in the editor: the update asks with it, not with the one it replaces, and the
    // editor's leaving later finds nothing more to take.
    if (FGWPwdEdit && FSelectKey != 0 && FSelectKey != -1 && FS.Lists->CloudsInfo.contains(FSelectCloudKey) &&
        FS.Lists->CloudsInfo[FSelectCloudKey].Gateways.contains(FSelectKey)) {
        const QString text = TextOf(Control("CloudEditGWPwd")).left(8);
        // An empty text is not taken here; clearing a password is left to CloudEditGWPwdExit.
        // check is false because the update below asks anyway, and a true would send the same
        // query twice.
        if (!text.isEmpty() && text != FS.Lists->CloudsInfo[FSelectCloudKey].Gateways[FSelectKey].Password)
            TakeCloudGWPassword(text, false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The full state is asked for only if the alias could be read. If that fails, the page and the
    // tree are still redrawn, from what the record holds then.
    if (FS.Cloud->UpdateGWAlias(FSelectCloudKey, FSelectKey))
        FS.Cloud->UpdateGW(FSelectCloudKey, FSelectKey, true);
    ShowCloudGWPage(FSelectCloudKey, FSelectKey);
    RefreshDevice(iCloud, FSelectCloudKey, FSelectKey);
    FS.Quick->UpdateQuickDevices();
    QApplication::restoreOverrideCursor();
    action->setEnabled(true);
}
