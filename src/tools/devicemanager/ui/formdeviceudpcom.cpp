/*
 * Builds and drives the UDP and COM parts of the device manager form: the UDP add page with its
 * gateway search, the page of one gateway and the page of one serial port. The Create methods
 * build widgets under fixed object names, and the other methods find them again by those names, so
 * a name must be the same in both places. What the user edits is written to the entry of UDPInfo
 * or COMInfo under FSelectKey, and ShowUDPPage or ShowCOMPage then refills the page from that
 * entry. FSearchFill and FFilling are set while code fills widgets, so that handlers which test
 * them do not take the filling for user input. Widgets must exist before a Show method or a
 * handler runs, as the looked-up pointers are used without a null check.
 */
#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/ui/pickonlycombo.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/udp.h"
#include "state/setupide.h"
#include "state/transportlists.h"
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
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QUrl DeviceHostLink(const QString& host);

namespace {

// An empty style sheet takes the grey background off again, so the same call serves both
// directions and can be repeated freely.
void SetBackground(QWidget* w, bool enabled) {
    w->setEnabled(enabled);
    w->setStyleSheet(enabled ? QString() : QStringLiteral("background: rgb(228, 233, 239);"));
}

// The search marks a grey caption with this exact prefix, and ActionUDPSearchExecute removes it by
// plain text match. The string must therefore agree with the prefix in the caption character for
// character; the rows get the same colour through their foreground instead.
const QString Grey = QStringLiteral("<html><FONT color=\"#6D6D6D\">");

// A user gateway's own picture: a file of the user pictures' folder named by the gateway list (a
// name never leads out of the folder); a missing or unreadable file shows no picture.
QPixmap UserGatewayPicture(const QString& folder, const QString& listedName) {
    // Backslashes become slashes first, so that both kinds of separator count on every platform. A
    // listed name passes only if it equals its own last path part: "gw.png" stays "gw.png" and is
    // loaded, while "pics\gw.png" gives "gw.png", differs from the listed text and yields no
    // picture.
    const QString listed = QString(listedName).replace(u'\\', u'/');
    const QString base = QFileInfo(listed).fileName();
    if (base.isEmpty() || base != listed || base == QLatin1String(".."))
        return QPixmap();
    QPixmap picture;
    if (!picture.load(QDir(folder).filePath(base)))
        return QPixmap();
    // Only pictures above 64 pixels on a side are scaled, with the proportions kept: 128 by 32
    // becomes 64 by 16, while 48 by 48 is returned as it is and is not blown up.
    return picture.width() > 64 || picture.height() > 64
               ? picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : picture;
}

} // namespace

// ---- UDP: the add page with the search list

QWidget* TFormDevice::CreateUDPAddPage() {
    // Builds the page once and wires it; the values come from ActionUDPAddExecute each time the
    // page is opened. Enabled states depend on the chosen mode and are kept in
    // RadioButtonUDPClick, not here.
    auto* page = Named(new QWidget, QStringLiteral("UDP"));
    auto* v = new QVBoxLayout(page);
    auto* modes = new QHBoxLayout;
    auto* wan = Named(new QRadioButton(QStringLiteral(" &WAN "), page), QStringLiteral("RadioButtonUDPWAN"));
    auto* lan = Named(new QRadioButton(QStringLiteral(" LA&N  "), page), QStringLiteral("RadioButtonUDPLAN"));
    auto* broadcast = Named(new QRadioButton(QStringLiteral(" &BROADCAST  "), page),
                            QStringLiteral("RadioButtonUDPBroadcast"));
    auto* dns = Named(new QCheckBox(QStringLiteral("  ORVA &DNS"), page), QStringLiteral("CheckUDPORVADNS"));
    for (QWidget* w : {static_cast<QWidget*>(wan), static_cast<QWidget*>(lan), static_cast<QWidget*>(broadcast),
                       static_cast<QWidget*>(dns)})
        modes->addWidget(w);
    modes->addStretch();
    v->addLayout(modes);
    auto* form = new QFormLayout;
    auto* host = Named(new QComboBox(page), QStringLiteral("EditUDPHost"));
    host->setEditable(true);
    // Qt adds nothing to the history on its own with NoInsert. The Exit handler below inserts a
    // text after it has passed validation.
    host->setInsertPolicy(QComboBox::NoInsert);
    // Fifteen characters are just enough for a dotted IPv4 address, four groups of three digits
    // and three dots. The field takes host names too, so the same limit holds for them.
    host->lineEdit()->setMaxLength(15);
    host->setToolTip(QStringLiteral("Enter IP address or Host name"));
    form->addRow(QStringLiteral("Host:"), host);
    auto* mac = Named(new QComboBox(page), QStringLiteral("EditUDPMAC"));
    mac->setEditable(true);
    mac->setInsertPolicy(QComboBox::NoInsert);
    mac->setToolTip(QStringLiteral("Format: xx-xx-xx-xx-xx-xx or xx:xx:xx:xx:xx:xx"));
    auto* macLabel = Named(new QLabel(QStringLiteral("MAC:"), page), QStringLiteral("LabelUDPMAC"));
    form->addRow(macLabel, mac);
    auto* local = Named(new QComboBox(page), QStringLiteral("EditUDPLocal"));
    ChooseOnlyFromOpenList(local);
    form->addRow(QStringLiteral("Local interface:"), local);
    auto* mode = Named(new QComboBox(page), QStringLiteral("EditUDPMode"));
    ChooseOnlyFromOpenList(mode);
    mode->setToolTip(QStringLiteral("Communication protocol type"));
    // The position in this list is what counts later: the add and the search pass the combo's
    // current index as the protocol, so the items must keep the order of UDPModes.
    for (const auto& m : FS.Lists->UDPModes)
        mode->addItem(m.first);
    form->addRow(QStringLiteral("Protocol:"), mode);
    auto* localPort = Named(new QSpinBox(page), QStringLiteral("EditUDPLocalPort"));
    localPort->setRange(0, 65535);
    localPort->setToolTip(QStringLiteral("Listening port of the ORVA IDE"));
    auto* remotePort = Named(new QSpinBox(page), QStringLiteral("EditUDPRemotePort"));
    remotePort->setRange(0, 65535);
    remotePort->setToolTip(QStringLiteral("Listening port of the device"));
    form->addRow(QStringLiteral("Local port:"), localPort);
    form->addRow(QStringLiteral("Remote port:"), remotePort);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ActionButton(Action("ActionUDPAddGW"), page));
    buttons->addWidget(ActionButton(Action("ActionUDPSearch"), page));
    buttons->addStretch();
    v->addLayout(buttons);
    auto* list = Named(new QTreeWidget(page), QStringLiteral("ListUDPSearch"));
    list->setColumnCount(3);
    list->setHeaderLabels({QStringLiteral("IP address"), QStringLiteral("Host name"), QStringLiteral("Type")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    v->addWidget(list, 1);

    // The clicked signal comes from the user's clicks and not from setChecked. Code that changes
    // the mode itself therefore has to call RadioButtonUDPClick afterwards, as ActionUDPAddExecute
    // and ListUDPSearchSelected do.
    for (QRadioButton* r : {wan, lan, broadcast})
        connect(r, &QRadioButton::clicked, this, [this] { RadioButtonUDPClick(); });
    connect(dns, &QCheckBox::clicked, this, [this] { RadioButtonUDPClick(); });
    // The Add action follows the host text at each change, also when code changes it.
    // RadioButtonUDPClick relies on running later than this slot when it has to allow adding with
    // an empty host.
    connect(host, &QComboBox::editTextChanged, this,
            [this](const QString& text) { Action("ActionUDPAddGW")->setEnabled(!text.isEmpty()); });
    connect(list, &QTreeWidget::currentItemChanged, this, [this] { ListUDPSearchSelected(); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { ListUDPSearchDblClick(); });
    list->installEventFilter(this);
    auto* hostWatch = new TEditWatch(host, this);
    hostWatch->Accept = HostCharAccepted;
    // Runs when the host editor is left. An empty text is no error but blocks adding; a valid new
    // text goes to the top of the history, and one already listed is not added twice. The
    // comparison by findText is case sensitive, so a name in other letter case counts as new.
    hostWatch->Exit = [this, host] {
        const QString text = host->currentText();
        if (text.isEmpty()) {
            Action("ActionUDPAddGW")->setEnabled(false);
            return;
        }
        // The field is disabled in broadcast mode and with WAN plus ORVA DNS. Its text was then
        // set by code, so it is neither checked nor put into the history.
        if (!host->isEnabled())
            return;
        // ValidateHost tells the two failures apart: 1 stands for a bad IP address and 2 for a bad
        // host name. With other results the text is taken into the history.
        const int check = TUDP::ValidateHost(text);
        if (check == 1)
            ShowError(QStringLiteral("Invalid format of IP address."), 300);
        else if (check == 2)
            ShowError(QStringLiteral("Invalid format of Hostname."), 300);
        else if (host->findText(text) < 0)
            host->insertItem(0, text);
    };
    auto* macWatch = new TEditWatch(mac, this);
    // The MAC matters for WAN with ORVA DNS, the one mode in which RadioButtonUDPClick enables
    // this field. In the other modes its text, such as the one copied from a search row, is left
    // unchecked here.
    macWatch->Exit = [mac] {
        const QString text = mac->currentText();
        if (text.isEmpty() || !mac->isEnabled())
            return;
        if (!TUDP::ValidateMAC(text))
            ShowError(QStringLiteral("Invalid format of MAC address."), 300);
        else if (mac->findText(text) < 0)
            mac->insertItem(0, text);
    };
    return page;
}

// Opens the add page in a fixed starting state: LAN mode, no search rows, empty host, default
// ports. It works from the "Devices" page of the notebook and does nothing elsewhere.
void TFormDevice::ActionUDPAddExecute() {
    if (NotebookPage() != QLatin1String("Devices"))
        return;
    // The group is selected first and the selection fields are set afterwards, so that whatever
    // SelectItem leaves in them is replaced. The key -1 says that no single gateway is selected.
    SelectItem(FGroups[2]);
    FSelectInterface = iUDP;
    FSelectKey = -1;
    qobject_cast<QTreeWidget*>(Control("ListUDPSearch"))->clear();
    auto* host = qobject_cast<QComboBox*>(Control("EditUDPHost"));
    host->setEditText(QString());
    qobject_cast<QComboBox*>(Control("EditUDPMAC"))->setEditText(QStringLiteral("00-00-00-00-00-00"));
    auto* dns = qobject_cast<QCheckBox*>(Control("CheckUDPORVADNS"));
    dns->setEnabled(true);
    dns->setChecked(false);
    // Checking the button from code sends no clicked signal, hence the direct call that follows.
    // It disables the DNS box and the MAC field again and enables the search.
    qobject_cast<QRadioButton*>(Control("RadioButtonUDPLAN"))->setChecked(true);
    RadioButtonUDPClick();
    auto* local = qobject_cast<QComboBox*>(Control("EditUDPLocal"));
    local->clear();
    local->addItems(TUDP::GetLocalIP());
    local->setCurrentIndex(0);
    qobject_cast<QComboBox*>(Control("EditUDPMode"))->setCurrentIndex(0);
    qobject_cast<QSpinBox*>(Control("EditUDPLocalPort"))->setValue(UDPDefaultLocalPort);
    qobject_cast<QSpinBox*>(Control("EditUDPRemotePort"))->setValue(UDPDefaultRemotePort);
    // Repeated after the fields are filled, since the page opens with an empty host and there is
    // nothing to add yet.
    Action("ActionUDPAddGW")->setEnabled(false);
    ShowPage(pgUDP);
    host->setFocus();
}

// Brings the fields and actions in line with the chosen mode. Searching is possible in LAN and
// broadcast mode, ORVA DNS belongs to WAN, and the MAC is needed for WAN with ORVA DNS, where it
// takes the place of the host. In broadcast mode the host is fixed; otherwise the user types it.
void TFormDevice::RadioButtonUDPClick() {
    const bool wan = qobject_cast<QRadioButton*>(Control("RadioButtonUDPWAN"))->isChecked();
    const bool broadcast = qobject_cast<QRadioButton*>(Control("RadioButtonUDPBroadcast"))->isChecked();
    const bool dns = qobject_cast<QCheckBox*>(Control("CheckUDPORVADNS"))->isChecked();
    auto* host = qobject_cast<QComboBox*>(Control("EditUDPHost"));
    auto* mac = Control("EditUDPMAC");
    Action("ActionUDPSearch")->setEnabled(!wan);
    Control("CheckUDPORVADNS")->setEnabled(wan);
    Control("LabelUDPMAC")->setEnabled(wan);
    SetBackground(mac, wan && dns);
    // The result is gathered here and applied after the host text has been set. Emptying the host
    // fires editTextChanged, whose slot disables the Add action; with WAN and DNS that must be
    // overruled, because there the gateway is identified by its MAC.
    bool add = true;
    if (wan && dns) {
        host->setEditText(QString());
        SetBackground(host, false);
    } else if (broadcast) {
        SetBackground(host, false);
        host->setEditText(QStringLiteral("255.255.255.255"));
    } else {
        SetBackground(host, true);
        const QString text = host->currentText();
        // The broadcast address left over from broadcast mode is no host to address singly, so it
        // is removed. A text the user typed survives a change between LAN and WAN without DNS.
        if (text == QLatin1String("255.255.255.255"))
            host->setEditText(QString());
        add = !host->currentText().isEmpty();
    }
    Action("ActionUDPAddGW")->setEnabled(add);
    // A search row belongs to LAN mode, so the other modes drop the current row. Later choosing
    // the same row again then counts as a change and runs ListUDPSearchSelected. The flag keeps
    // that handler quiet during the clearing.
    if (wan || broadcast) {
        FSearchFill = true;
        auto* list = qobject_cast<QTreeWidget*>(Control("ListUDPSearch"));
        list->setCurrentItem(nullptr);
        list->clearSelection();
        FSearchFill = false;
    }
}

// Validates the input by mode, hands it to the UDP object and shows the new gateway in the tree.
// With WAN and DNS the MAC is checked, in broadcast mode nothing is, and in the remaining cases
// the host is. A failed check puts the focus into the field concerned and leaves the page as it
// is.
void TFormDevice::ActionUDPAddGWExecute() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt keeps override cursors on a stack, so each set needs one restore. The destructor provides
    // it on every return path, including the early ones after a failed check.
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const bool wan = qobject_cast<QRadioButton*>(Control("RadioButtonUDPWAN"))->isChecked();
    const bool broadcast = qobject_cast<QRadioButton*>(Control("RadioButtonUDPBroadcast"))->isChecked();
    const bool dns = qobject_cast<QCheckBox*>(Control("CheckUDPORVADNS"))->isChecked();
    auto* host = qobject_cast<QComboBox*>(Control("EditUDPHost"));
    auto* mac = qobject_cast<QComboBox*>(Control("EditUDPMAC"));
    if (wan && dns) {
        if (!TUDP::ValidateMAC(mac->currentText())) {
            ShowError(QStringLiteral("Invalid format of MAC address."), 300);
            mac->setFocus();
            return;
        }
    } else if (!broadcast) {
        // Spaces around the host are ignored both here and in the Add call below, so the text that
        // was checked is also the text that is added. A result of 0 means valid.
        const int check = TUDP::ValidateHost(host->currentText().trimmed());
        if (check != 0) {
            ShowError(check == 1 ? QStringLiteral("Invalid format of IP address.")
                                 : QStringLiteral("Invalid format of Hostname."),
                      300);
            host->setFocus();
            return;
        }
    }
    auto* local = qobject_cast<QComboBox*>(Control("EditUDPLocal"));
    // The interface is passed as its text and its list position, and the protocol as its list
    // position. The MAC goes along in the other modes as well, where it has not been checked.
    const bool added =
        FS.UDP->Add(host->currentText().trimmed(), local->currentText(), local->currentIndex(),
                    qobject_cast<QSpinBox*>(Control("EditUDPRemotePort"))->value(),
                    qobject_cast<QSpinBox*>(Control("EditUDPLocalPort"))->value(),
                    qobject_cast<QComboBox*>(Control("EditUDPMode"))->currentIndex(), broadcast, dns, wan,
                    mac->currentText());
    if (!added)
        return;
    // The flag is set before AddDeviceTree so that the tree takes in the new entry. The map is
    // ordered by key and lastKey gives the highest one, so finding the new gateway this way relies
    // on Add giving it a key above the existing ones.
    FTreeRebuild = true;
    AddDeviceTree();
    if (QTreeWidgetItem* item = DeviceItem(iUDP, -1, FS.Lists->UDPInfo.lastKey()))
        SelectItem(item);
}

// Asks for gateways on the chosen interface and lists the answers. The old rows go first, so a
// failed search leaves an empty list. The action is disabled and the wait cursor shown until the
// rows are in place; there is no early return, so both are undone at the end.
void TFormDevice::ActionUDPSearchExecute() {
    QAction* action = Action("ActionUDPSearch");
    action->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* list = qobject_cast<QTreeWidget*>(Control("ListUDPSearch"));
    list->clear();
    auto* local = qobject_cast<QComboBox*>(Control("EditUDPLocal"));
    QList<TUDPSearchRow> rows;
    if (FS.UDP->Search(rows, local->currentText(), local->currentIndex(),
                       qobject_cast<QSpinBox*>(Control("EditUDPRemotePort"))->value(),
                       qobject_cast<QSpinBox*>(Control("EditUDPLocalPort"))->value(),
                       qobject_cast<QComboBox*>(Control("EditUDPMode"))->currentIndex())) {
        // ListUDPSearchSelected returns while this flag is set, so a change of the current row
        // during filling cannot overwrite the host and the MAC.
        FSearchFill = true;
        for (const TUDPSearchRow& row : rows) {
            // A negative Tag marks a row that cannot be added by selecting it. The mark is stored
            // in the item, where the selection and double click handlers read it.
            const bool grey = row.Tag < 0;
            QString caption = row.Caption;
            if (grey)
                caption.remove(Grey);
            // The answers are outside text: shown as plain text, never as markup.
            auto* item = new QTreeWidgetItem({row.IP, caption, row.Type});
            // The item keeps one line of text with address, caption, hint and type separated by
            // commas. The hint is also stored on its own as the MAC, which the handlers copy into
            // the MAC field.
            item->setData(0, SearchCopyText, row.IP + QStringLiteral(", ") + caption + QStringLiteral(", ") +
                                                 row.Hint + QStringLiteral(", ") + row.Type);
            item->setData(0, SearchGrey, grey);
            item->setData(0, SearchMAC, row.Hint);
            for (int column = 0; column < 3; ++column) {
                item->setToolTip(column, row.Hint);
                if (grey)
                    item->setForeground(column, QColor(0x6D, 0x6D, 0x6D));
            }
            list->addTopLevelItem(item);
        }
        FSearchFill = false;
    } else {
        // After a failed search the interfaces are read anew and the first is selected, since the
        // list on the page may no longer match the machine. The user's earlier choice of interface
        // is not kept.
        local->clear();
        local->addItems(TUDP::GetLocalIP());
        local->setCurrentIndex(0);
    }
    QApplication::restoreOverrideCursor();
    action->setEnabled(true);
}

// A double click or Enter on a found gateway adds it; a grey row only empties the host. A gateway
// that answered without its host name is left to the Add button.
void TFormDevice::ListUDPSearchDblClick() {
    auto* list = qobject_cast<QTreeWidget*>(Control("ListUDPSearch"));
    QTreeWidgetItem* item = list->currentItem();
    if (!item || list->topLevelItemCount() == 0)
        return;
    // A grey row passes the test for a missing host name, because it has to reach the branch that
    // empties the host.
    const bool grey = item->data(0, SearchGrey).toBool();
    if (!grey && item->text(1).isEmpty())
        return;
    auto* host = qobject_cast<QComboBox*>(Control("EditUDPHost"));
    if (grey) {
        host->setEditText(QString());
        Action("ActionUDPAddGW")->setEnabled(false);
        return;
    }
    // The fields are filled from the row once more, so that text typed after selecting it does not
    // count. Making a row current switches the page to LAN, and the WAN and broadcast modes drop
    // the current row, so the add normally runs in LAN mode.
    host->setEditText(item->text(0));
    qobject_cast<QComboBox*>(Control("EditUDPMAC"))->setEditText(item->data(0, SearchMAC).toString());
    ActionUDPAddGWExecute();
}

// Copies the selected row into the input fields and switches to LAN if needed. It also runs when
// the current row disappears, for instance when the list is cleared; the item is then null and the
// fields stay as they are.
void TFormDevice::ListUDPSearchSelected() {
    if (FSearchFill)
        return;
    auto* list = qobject_cast<QTreeWidget*>(Control("ListUDPSearch"));
    QTreeWidgetItem* item = list->currentItem();
    if (!item)
        return;
    auto* lan = qobject_cast<QRadioButton*>(Control("RadioButtonUDPLAN"));
    // The mode must change before the host is filled, because RadioButtonUDPClick may empty the
    // host and enables the field. In LAN mode it leaves the list's current row alone, so the item
    // stays selected.
    if (!lan->isChecked()) {
        lan->setChecked(true);
        RadioButtonUDPClick();
    }
    qobject_cast<QComboBox*>(Control("EditUDPMAC"))->setEditText(item->data(0, SearchMAC).toString());
    auto* host = qobject_cast<QComboBox*>(Control("EditUDPHost"));
    if (item->data(0, SearchGrey).toBool()) {
        host->setEditText(QString());
        // Set directly and not left to editTextChanged, because that signal does not come when the
        // host was empty already.
        Action("ActionUDPAddGW")->setEnabled(false);
    } else {
        host->setEditText(item->text(0));
        Action("ActionUDPAddGW")->setEnabled(true);
    }
}

// ---- UDP: the page of one gateway

QWidget* TFormDevice::CreateUDPPage() {
    auto* page = Named(new QWidget, QStringLiteral("DeviceUDP"));
    auto* v = new QVBoxLayout(page);
    v->addLayout(PageHead(page, QStringLiteral("UDPImageDevice"), QStringLiteral("UDPLabelGWType"),
                          QStringLiteral("LabelUDPDeviceWWW"), [this] {
                              // The gateway is looked up at the moment of the click, since the
                              // same page serves one gateway after another. A user type takes its
                              // address from the user list by type name, and other types take it
                              // from the product table.
                              const TUDPGWInfo gw = FS.Lists->UDPInfo.value(FSelectKey);
                              if (gw.Type == UDPUserType) {
                                  for (const TUDPGWUserInfoItem& u : FS.Lists->UDPUserInfo)
                                      if (u.Name == gw.UserType)
                                          OpenLink(u.URL);
                              } else {
                                  OpenLink(GetDeviceProductURL(uint8_t(gw.Type)));
                              }
                          }));
    auto* grid = new QGridLayout;
    // Pairs of object name and caption. ShowUDPPage and the handlers use these names, so renaming
    // an entry means changing them there as well. The order decides the place in the grid.
    const char* fields[][2] = {{"UDPEditGWID", "ID:"},
                               {"UDPEditGWAlias", "Alias:"},
                               {"UDPEditGWIP", "IP address:"},
                               {"UDPEditGWPublicIP", "Public IP:"},
                               {"UDPEditGWFirmware", "Firmware:"},
                               {"UDPEditGWMAC", "MAC:"},
                               {"UDPEditGWHost", "Host name:"},
                               {"UDPEditGWConnection", "Connection:"},
                               {"UDPEditGWORVADNS", "ORVA DNS:"},
                               {"UDPEditGWORVAOS", "ORVA OS:"},
                               {"UDPEditGWMode", "Protocol:"},
                               {"UDPEditRemoteHost", "Remote host:"},
                               {"UDPEditGWRemotePort", "Remote port:"},
                               {"UDPEditGWLocalPort", "Local port:"},
                               {"UDPEditGWLocalIP", "Local interface:"}};
    for (int i = 0; i < int(std::size(fields)); ++i) {
        const QString name = QString::fromLatin1(fields[i][0]);
        QWidget* editor;
        if (name == QLatin1String("UDPEditGWAlias")) {
            auto* c = new QComboBox(page);
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->lineEdit()->setMaxLength(12);
            editor = c;
        } else if (name == QLatin1String("UDPEditGWLocalIP")) {
            auto* c = new QComboBox(page);
            ChooseOnlyFromOpenList(c);
            editor = c;
        } else {
            editor = ReadOnlyField(page);
        }
        Named(editor, name);
        QLabel* label = new QLabel(QString::fromLatin1(fields[i][1]), page);
        if (name == QLatin1String("UDPEditGWORVADNS"))
            Named(label, QStringLiteral("LabelUDPORVADNS"));
        // Eight fields go below one another, then the next pair of columns begins. Entry 7 lands
        // in row 7, columns 0 and 1; entry 8 in row 0, columns 2 and 3; entry 14, the last, in row
        // 6 of the same columns.
        grid->addWidget(label, i % 8, (i / 8) * 2);
        grid->addWidget(editor, i % 8, (i / 8) * 2 + 1);
    }
    v->addLayout(grid);
    // Both address fields pass their events through the form's event filter. ShowUDPPage gives
    // them an underline and a hand cursor when they hold the addresses of a single gateway.
    Control("UDPEditGWIP")->installEventFilter(this);
    Control("UDPEditGWPublicIP")->installEventFilter(this);
    // The activated signal comes from a choice by the user, so refilling the list in ShowUDPPage
    // does not write back here. The test for the key matters, as the map's index operator would
    // create an empty entry for an unknown one.
    connect(qobject_cast<QComboBox*>(Control("UDPEditGWLocalIP")), &QComboBox::activated, this, [this](int index) {
        if (FS.Lists->UDPInfo.contains(FSelectKey))
            FS.Lists->UDPInfo[FSelectKey].LocalIndex = index;
    });
    v->addWidget(QuickButtonsRow(QStringLiteral("UDPButtonShotcut")));
    auto* buttons = new QHBoxLayout;
    for (const char* name : {"ActionDeviceConnect", "ActionDeviceDisconnect", "ActionUDPUpdateGW", "ActionUDPReset"})
        buttons->addWidget(ActionButton(Action(QString::fromLatin1(name)), page));
    v->addLayout(buttons);
    v->addStretch();
    WatchAlias(Control("UDPEditGWAlias"), [this] { UDPEditGWAliasExit(); });
    return page;
}

// Fills the gateway page from the entry and sets the actions to match its state. An unknown key
// leaves the page untouched. The widgets are shared by all gateways, so both branches must set
// whatever the other may have left behind. The entry itself can change too: a local interface
// index out of range is corrected in it.
void TFormDevice::ShowUDPPage(int32_t key) {
    if (!FS.Lists->UDPInfo.contains(key))
        return;
    FFilling = true;
    ButtonBack->hide(); // a firmware page left by the tree offers no way back
    TUDPGWInfo& gw = FS.Lists->UDPInfo[key];
    // Picks the setter by the widget's real class, so one call serves the read-only fields, the
    // editable alias combo and the type label. Combos that are not editable are filled separately
    // below.
    auto set = [this](const char* name, const QString& text) {
        QWidget* w = Control(QString::fromLatin1(name));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(text);
        else if (auto* c = qobject_cast<QComboBox*>(w))
            c->setEditText(text);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(text);
    };
    QStringList modes;
    for (const auto& m : FS.Lists->UDPModes)
        modes << m.first;
    auto linkLook = [this](const char* name, bool link) {
        auto* e = qobject_cast<QLineEdit*>(Control(QString::fromLatin1(name)));
        QFont f = e->font();
        f.setUnderline(link);
        e->setFont(f);
        e->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    };
    auto* image = qobject_cast<QLabel*>(Control("UDPImageDevice"));
    // Cleared before the branches, because a broadcast entry sets no picture and would otherwise
    // show that of the gateway before it.
    image->clear();
    if (gw.Broadcast) {
        set("UDPLabelGWType", QStringLiteral("BROADCAST"));
        // The alias receives the dash along with the other fields and gets its real text further
        // down, so that later call has to stay behind this loop.
        for (const char* name : {"UDPEditGWID", "UDPEditGWAlias", "UDPEditGWIP", "UDPEditGWFirmware", "UDPEditGWMAC",
                                 "UDPEditGWPublicIP", "UDPEditGWORVADNS", "UDPEditGWORVAOS", "UDPEditGWHost"})
            set(name, QStringLiteral("-"));
        linkLook("UDPEditGWIP", false);
        linkLook("UDPEditGWPublicIP", false);
        set("UDPEditGWConnection", QStringLiteral("LAN"));
        // Takes back the disabled field and the grey label that a LAN gateway shown earlier may
        // have left.
        Control("UDPEditGWORVADNS")->setEnabled(true);
        Control("LabelUDPORVADNS")->setStyleSheet(QString());
        set("UDPEditGWAlias", gw.Alias);
        set("UDPEditRemoteHost", QStringLiteral("255.255.255.255"));
        Control("LabelUDPDeviceWWW")->setVisible(false);
    } else {
        set("UDPLabelGWType", UDPTypeName(gw));
        set("UDPEditGWID", gw.IDText);
        set("UDPEditGWAlias", gw.Alias);
        set("UDPEditGWIP", gw.IP);
        set("UDPEditGWPublicIP", gw.PublicIP);
        linkLook("UDPEditGWIP", true);
        linkLook("UDPEditGWPublicIP", true);
        set("UDPEditGWFirmware", gw.FWVersion);
        set("UDPEditGWMAC", gw.MAC);
        set("UDPEditGWConnection", gw.WAN ? QStringLiteral("WAN") : QStringLiteral("LAN"));
        set("UDPEditGWORVADNS", gw.WAN ? (gw.NameService ? QStringLiteral("Yes") : QStringLiteral("No"))
                                       : QStringLiteral("-"));
        // ORVA DNS has a meaning for WAN gateways, which show Yes or No. For a LAN gateway the
        // field shows a dash and both field and label are greyed.
        Control("UDPEditGWORVADNS")->setEnabled(gw.WAN);
        Control("LabelUDPORVADNS")->setStyleSheet(gw.WAN ? QString() : QStringLiteral("color: rgb(160, 160, 160);"));
        set("UDPEditGWORVAOS", gw.OSVersion);
        set("UDPEditGWHost", gw.HostName);
        set("UDPEditRemoteHost", gw.RemoteHost);
        bool label = false;
        if (gw.Type == UDPUserType) {
            const TUDPGWUserInfoItem* user = nullptr;
            // The first entry with the right name wins if the list holds duplicates. Without a
            // match the pointer stays null, which means picture index 0 and no product link.
            for (const TUDPGWUserInfoItem& u : FS.Lists->UDPUserInfo)
                if (!user && u.Name == gw.UserType)
                    user = &u;
            label = user != nullptr;
            // A user gateway found in the list whose picture file is missing or unreadable gets an
            // empty pixmap, not the picture of index 0.
            image->setPixmap(user ? UserGatewayPicture(FS.UserPictureFolder, user->Image)
                                  : DevicePictureImage(0));
        } else {
            label = !GetDeviceProductURL(uint8_t(gw.Type)).isEmpty();
            image->setPixmap(DevicePictureImage(GetDeviceImageIndex(uint8_t(gw.Type))));
        }
        Control("LabelUDPDeviceWWW")->setVisible(label);
    }
    set("UDPEditGWLocalPort", QString::number(gw.LocalPort));
    set("UDPEditGWRemotePort", QString::number(gw.RemotePort));
    set("UDPEditGWMode", GetUDPProtocolName(gw.Mode, modes));
    auto* local = qobject_cast<QComboBox*>(Control("UDPEditGWLocalIP"));
    local->clear();
    local->addItems(TUDP::GetLocalIP());
    // The interface is remembered as a list position, and the list is read anew at each showing.
    // If 3 is stored and two interfaces are left, the entry falls back to 0 and keeps that value.
    if (gw.LocalIndex >= local->count() || gw.LocalIndex < 0)
        gw.LocalIndex = 0;
    local->setCurrentIndex(gw.LocalIndex);
    ShowQuickButtons(gw.QuickDevice);
    // The slot can be null, so it is tested before use. Disconnecting needs both this instance's
    // slot to be using UDP and the shown gateway to be the one in use; connecting needs a
    // reachable entry that is not in use yet.
    const TInstanceSlot* slot = FS.Connection->OwnSlot();
    Action("ActionDeviceConnect")->setEnabled(gw.Connect && !gw.Used);
    Action("ActionDeviceDisconnect")->setEnabled(slot && slot->UDPUsed && gw.Used);
    SetDeviceActionsVisible(true, false, false, true);
    Action("ActionDeviceDeleteDevice")->setToolTip(QStringLiteral("Delete selected device"));
    Action("ActionDeviceDeleteDevice")->setText(QStringLiteral("Delete device"));
    Action("ActionDeviceDeleteDevice")->setEnabled(true);
    Action("ActionUDPUpdateGW")->setEnabled(!gw.Broadcast);
    // While the gateway is in use its interface is locked, so the entry cannot be moved to another
    // one under a running connection.
    local->setEnabled(!gw.Used);
    FFilling = false;
}

// Takes over the alias when the editor is left. Without FAliasEdit the typed text is dropped and
// the stored alias put back. An unchanged text ends here and saves redrawing the page, the tree
// and the panels.
void TFormDevice::UDPEditGWAliasExit() {
    if (FSelectKey == 0 || !FS.Lists->UDPInfo.contains(FSelectKey))
        return;
    auto* editor = qobject_cast<QComboBox*>(Control("UDPEditGWAlias"));
    TUDPGWInfo& gw = FS.Lists->UDPInfo[FSelectKey];
    if (!FAliasEdit) {
        editor->setEditText(gw.Alias);
        return;
    }
    // Keeps the same bound of 12 characters as the editor's maximum length, so the stored alias
    // fits the field when it is shown again.
    const QString text = editor->currentText().left(12);
    if (text == gw.Alias)
        return;
    gw.Alias = text;
    ShowUDPPage(FSelectKey);
    RefreshDevice(iUDP, -1, FSelectKey);
    // The entry is looked up again after the redraw and not read through the earlier reference.
    // The quick devices and the device panel are refreshed just when this gateway appears there;
    // the panel callback may be unset, so it is tested first.
    const TUDPGWInfo& now = FS.Lists->UDPInfo[FSelectKey];
    if (now.QuickDevice)
        FS.Quick->UpdateQuickDevices();
    if (now.Used && FS.ShowDevicePanel)
        FS.ShowDevicePanel(UDPDevicePanel(now));
}

// Queries the selected gateway anew and redraws the page, its tree row and the quick devices
// whatever the outcome. If the query fails, the UDP connection is closed first, so the redraw
// already shows the state after that.
void TFormDevice::ActionUDPUpdateGWExecute() {
    QAction* action = Action("ActionUDPUpdateGW");
    action->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* local = qobject_cast<QComboBox*>(Control("UDPEditGWLocalIP"));
    if (!FS.UDP->Update(FSelectKey, local->currentText(), local->currentIndex()))
        FS.Connection->DisconnectUDP();
    ShowUDPPage(FSelectKey);
    RefreshDevice(iUDP, -1, FSelectKey);
    FS.Quick->UpdateQuickDevices();
    QApplication::restoreOverrideCursor();
    // ShowUDPPage sets this action too, but returns early for an unknown key. This line makes sure
    // the action does not stay disabled in that case, as value then gives a default entry and not
    // a new one in the map.
    action->setEnabled(!FS.Lists->UDPInfo.value(FSelectKey).Broadcast);
}

// Unlike the update, a reset changes nothing on the page: the result of the call is not used and
// the shown values stay until the next refresh.
void TFormDevice::ActionUDPResetExecute() {
    QAction* action = Action("ActionUDPReset");
    action->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* local = qobject_cast<QComboBox*>(Control("UDPEditGWLocalIP"));
    FS.UDP->Reset(FSelectKey, local->currentText(), local->currentIndex());
    QApplication::restoreOverrideCursor();
    action->setEnabled(true);
}

// ---- COM page

QWidget* TFormDevice::CreateCOMPage() {
    auto* page = Named(new QWidget, QStringLiteral("DeviceCOM"));
    auto* v = new QVBoxLayout(page);
    auto* title = Named(TypeCaption(page), QStringLiteral("COMLabelPort"));
    v->addWidget(title);
    auto* form = new QFormLayout;
    auto* portRow = new QHBoxLayout;
    auto* port = Named(new QComboBox(page), QStringLiteral("COMEditPort"));
    ChooseOnlyFromOpenList(port);
    auto* refresh = Named(new QToolButton(page), QStringLiteral("COMEditPortButton"));
    refresh->setText(QStringLiteral("..."));
    refresh->setToolTip(QStringLiteral("Refresh the port list"));
    portRow->addWidget(port, 1);
    portRow->addWidget(refresh);
    form->addRow(QStringLiteral("Port:"), portRow);
    auto* protocol = Named(new QComboBox(page), QStringLiteral("COMEditProtocol"));
    ChooseOnlyFromOpenList(protocol);
    // The order must follow TCOMProtocol, because ShowCOMPage uses the enum value as the index and
    // COMEditProtocolChange casts the index back to the enum.
    protocol->addItems({QStringLiteral("None"), QStringLiteral("CDC ORVA"), QStringLiteral("KRO HDLC")});
    form->addRow(QStringLiteral("Protocol:"), protocol);
    auto* alias = Named(new QComboBox(page), QStringLiteral("COMEditAlias"));
    alias->setEditable(true);
    alias->setInsertPolicy(QComboBox::NoInsert);
    alias->lineEdit()->setMaxLength(12);
    form->addRow(QStringLiteral("Alias:"), alias);
    v->addLayout(form);
    auto* notebook = Named(new QStackedWidget(page), QStringLiteral("NotebookCOM"));
    auto* uart = Named(new QWidget, QStringLiteral("UART"));
    auto* uartForm = new QFormLayout(uart);
    // This table runs in step with the captions below and the loop bound of 5, so a further
    // parameter has to be added in all three places, and in ShowCOMPage and COMLineChange. The
    // order of the names within a list matters too, since positions are stored and not texts.
    const std::pair<const char*, QStringList> lists[] = {{"COMEditBaud", COMBaudNames()},
                                                         {"COMEditDatBit", COMDataBitNames()},
                                                         {"COMEditParity", COMParityNames()},
                                                         {"COMEditStopBit", COMStopBitNames()},
                                                         {"COMEditFlow", COMFlowNames()}};
    const char* captions[] = {"Baud rate:", "Data bits:", "Parity:", "Stop bits:", "Flow control:"};
    for (int i = 0; i < 5; ++i) {
        auto* c = Named(new QComboBox(uart), QString::fromLatin1(lists[i].first));
        ChooseOnlyFromOpenList(c);
        c->addItems(lists[i].second);
        uartForm->addRow(QString::fromLatin1(captions[i]), c);
        // One handler serves the five lists and reads them together, so it need not know which one
        // changed.
        connect(c, &QComboBox::activated, this, [this] { COMLineChange(); });
    }
    uartForm->addRow(ActionButton(Action("ActionCOMDefault"), uart));
    notebook->addWidget(uart);
    auto* cdc = Named(new QWidget, QStringLiteral("CDC"));
    auto* cdcForm = new QFormLayout(cdc);
    cdcForm->addRow(QStringLiteral("Type:"), Named(ReadOnlyField(cdc), QStringLiteral("COMEditType")));
    cdcForm->addRow(QStringLiteral("ID:"), Named(ReadOnlyField(cdc), QStringLiteral("COMEditID")));
    cdcForm->addRow(QStringLiteral("FW version:"), Named(ReadOnlyField(cdc), QStringLiteral("COMEditFWVersion")));
    cdcForm->addRow(QStringLiteral("New FW version:"), Named(ReadOnlyField(cdc), QStringLiteral("COMEditFWVersionNew")));
    auto* www = Named(new QLabel(QStringLiteral("<a href=\"#\">Product page</a>"), cdc),
                      QStringLiteral("LabelCOMDeviceWWW"));
    connect(www, &QLabel::linkActivated, this,
            [this] { OpenLink(GetDeviceProductURL(uint8_t(FS.Lists->COMInfo.value(FSelectKey).DType))); });
    cdcForm->addRow(Named(new QLabel(cdc), QStringLiteral("COMImageDevice")), www);
    auto* cdcButtons = new QHBoxLayout;
    for (const char* name : {"ActionCOMIndicate", "ActionCOMReset", "ActionCOMUpdate"})
        cdcButtons->addWidget(ActionButton(Action(QString::fromLatin1(name)), cdc));
    cdcForm->addRow(cdcButtons);
    notebook->addWidget(cdc);
    v->addWidget(notebook);
    v->addWidget(QuickButtonsRow(QStringLiteral("COMButtonShotcut")));
    auto* buttons = new QHBoxLayout;
    for (const char* name : {"ActionDeviceConnect", "ActionDeviceDisconnect"})
        buttons->addWidget(ActionButton(Action(QString::fromLatin1(name)), page));
    buttons->addStretch();
    v->addLayout(buttons);
    v->addStretch();

    connect(refresh, &QToolButton::clicked, this, [this] { COMEditPortAltButtonClick(); });
    connect(port, &QComboBox::activated, this, [this] { COMEditPortChange(); });
    connect(protocol, &QComboBox::activated, this, [this] { COMEditProtocolChange(); });
    WatchAlias(alias, [this] { COMEditAliasExit(); });
    return page;
}

// Fills the COM page from the entry, chooses the inner page by protocol and sets the actions. An
// unknown key changes nothing. Handlers call it after they have written to the entry, so it must
// be able to run again and again for the same key.
void TFormDevice::ShowCOMPage(int32_t key) {
    if (!FS.Lists->COMInfo.contains(key))
        return;
    FFilling = true;
    ButtonBack->hide(); // a firmware page left by the tree offers no way back
    TCOMDeviceInfo& e = FS.Lists->COMInfo[key];
    auto* protocol = qobject_cast<QComboBox*>(Control("COMEditProtocol"));
    // An entry without a port cannot be reached. Connect is corrected before the action states
    // below are derived from it.
    if (e.Port == QLatin1String("None"))
        e.Connect = false;
    auto* notebook = qobject_cast<QStackedWidget*>(Control("NotebookCOM"));
    const bool cdc = e.Protocol == pCDC_ORVA;
    if (cdc) {
        notebook->setCurrentWidget(Control("CDC"));
        qobject_cast<QLineEdit*>(Control("COMEditType"))->setText(DeviceTypeToStr(uint8_t(e.DType)));
        qobject_cast<QLineEdit*>(Control("COMEditID"))->setText(e.IDText);
        qobject_cast<QLineEdit*>(Control("COMEditFWVersion"))->setText(WordVersionToStr(uint16_t(e.Ver_I), 255));
        // As on the USB page, " -" says that no newer firmware is there to offer.
        qobject_cast<QLineEdit*>(Control("COMEditFWVersionNew"))
            ->setText(e.UpdateFW_Ver == 0 ? QStringLiteral(" -") : WordVersionToStr(e.UpdateFW_Ver, 255));
        auto* image = qobject_cast<QLabel*>(Control("COMImageDevice"));
        image->clear();
        image->setPixmap(DevicePictureImage(GetDeviceImageIndex(uint8_t(e.DType))));
        Control("LabelCOMDeviceWWW")->setVisible(!GetDeviceProductURL(uint8_t(e.DType)).isEmpty());
    } else {
        notebook->setCurrentWidget(Control("UART"));
        // The baud rate is stored one higher than its list position: a stored 1 selects index 0,
        // and COMLineChange adds the 1 again. A stored 0 gives index -1, which selects nothing.
        // The other four values are list positions as they stand.
        const std::pair<const char*, int> values[] = {{"COMEditBaud", e.BaudRate - 1},
                                                      {"COMEditDatBit", e.DataBits},
                                                      {"COMEditParity", e.Parity},
                                                      {"COMEditStopBit", e.StopBits},
                                                      {"COMEditFlow", e.FlowControl}};
        for (const auto& [name, value] : values) {
            auto* c = qobject_cast<QComboBox*>(Control(QString::fromLatin1(name)));
            c->setCurrentIndex(value);
            c->setEnabled(!e.Used);
        }
    }
    // Visibility follows the protocol and the enabled state follows Connect, so for a CDC entry
    // that is not reachable the three actions stay visible but greyed.
    for (const char* name : {"ActionCOMIndicate", "ActionCOMReset", "ActionCOMUpdate"}) {
        Action(QString::fromLatin1(name))->setVisible(cdc);
        Action(QString::fromLatin1(name))->setEnabled(e.Connect);
    }
    Action("ActionCOMDefault")->setVisible(!cdc);
    Action("ActionCOMDefault")->setEnabled(!e.Used);
    auto* port = qobject_cast<QComboBox*>(Control("COMEditPort"));
    // The stored port may be absent from the list, for instance after its device was unplugged or
    // before the list was first read. It is added so that it can be selected and the entry still
    // shows its own port.
    if (port->findText(e.Port) < 0)
        port->addItem(e.Port);
    port->setCurrentText(e.Port);
    qobject_cast<QLabel*>(Control("COMLabelPort"))->setText(e.Port == QLatin1String("None") ? QString() : e.Port);
    qobject_cast<QComboBox*>(Control("COMEditAlias"))->setEditText(e.Alias);
    port->setEnabled(!e.Used);
    Control("COMEditPortButton")->setEnabled(!e.Used);
    protocol->setCurrentIndex(int(e.Protocol));
    // A protocol can be chosen once a port is set, and the port, protocol and line parameters are
    // locked while the entry is in use.
    protocol->setEnabled(e.Port != QLatin1String("None") && !e.Used);
    ShowQuickButtons(e.QuickDevice);
    const TInstanceSlot* slot = FS.Connection->OwnSlot();
    Action("ActionDeviceConnect")->setEnabled(e.Connect && !e.Used);
    Action("ActionDeviceDisconnect")->setEnabled(slot && slot->COMUsed && e.Used);
    SetDeviceActionsVisible(true, false, false, true);
    // Follows SetDeviceActionsVisible so that the state for this protocol is the last one set.
    Action("ActionDeviceUSBIndicate")->setVisible(cdc);
    Action("ActionDeviceUSBIndicate")->setEnabled(cdc && e.Connect);
    Action("ActionDeviceDeleteDevice")->setToolTip(QStringLiteral("Delete selected device"));
    Action("ActionDeviceDeleteDevice")->setText(QStringLiteral("Delete device"));
    Action("ActionDeviceDeleteDevice")->setEnabled(true);
    FFilling = false;
}

// Reads the ports anew and tries to keep the shown one. "None" is put in front after sorting, so
// it stays first whatever the port names are. This changes the combo and not the entry, whose port
// is written by COMEditPortChange.
void TFormDevice::COMEditPortAltButtonClick() {
    auto* port = qobject_cast<QComboBox*>(Control("COMEditPort"));
    const QString current = port->currentText();
    // The earlier value is put back at the end, not simply false, so a caller that is itself
    // filling the page keeps its protection.
    const bool filling = FFilling;
    FFilling = true;
    port->clear();
    QStringList ports = FS.COM->EnumComPorts();
    ports.sort();
    port->addItem(QStringLiteral("None"));
    port->addItems(ports);
    port->setCurrentText(current);
    FFilling = filling;
}

void TFormDevice::ActionCOMAddExecute() {
    if (NotebookPage() != QLatin1String("Devices"))
        return;
    // The port list is refreshed before the new entry is selected, so its page can offer the ports
    // present now. The new entry is then found by the highest key, as for gateways, which relies
    // on Add handing out rising keys.
    COMEditPortAltButtonClick();
    FS.COM->Add();
    const int32_t key = FS.Lists->COMInfo.lastKey();
    FTreeRebuild = true;
    AddDeviceTree();
    if (QTreeWidgetItem* item = DeviceItem(iCOM, -1, key))
        SelectItem(item);
}

// Stores the chosen port and checks whether it answers. The page, the tree row and the quick
// devices are redrawn in the end in either case.
void TFormDevice::COMEditPortChange() {
    if (FFilling || !FS.Lists->COMInfo.contains(FSelectKey))
        return;
    QString text = qobject_cast<QComboBox*>(Control("COMEditPort"))->currentText();
    if (text.isEmpty())
        text = QStringLiteral("None");
    TCOMDeviceInfo& e = FS.Lists->COMInfo[FSelectKey];
    e.Port = text;
    // "None" short-circuits the test, so no detection is tried without a port.
    e.Connect = text != QLatin1String("None") && FS.COM->DetectCOM(text);
    // A CDC entry on a detected port must also answer as CDC. If Update fails and the port is not
    // occupied, the user is told and the protocol goes to none. If the port was not detected,
    // Connect is false, Update is not called and the protocol stays as it was.
    if (e.Protocol == pCDC_ORVA && e.Connect && !FS.COM->Update(FSelectKey) && !FS.COM->Occupied()) {
        ShowInformation(QStringLiteral("CDC ORVA protocol not detected in connected device."), 380);
        FS.Lists->COMInfo[FSelectKey].Protocol = pNone;
    }
    ShowCOMPage(FSelectKey);
    RefreshDevice(iCOM, -1, FSelectKey);
    FS.Quick->UpdateQuickDevices();
}

// CDC ORVA is accepted if the device answers to it; other protocols are stored without a test. If
// Update fails, the index is turned into none before it is stored, and the redraw moves the combo
// to that choice. An occupied port leads to none as well, but without the message, since the
// device could not be asked.
void TFormDevice::COMEditProtocolChange() {
    if (FFilling || !FS.Lists->COMInfo.contains(FSelectKey))
        return;
    int index = qobject_cast<QComboBox*>(Control("COMEditProtocol"))->currentIndex();
    if (index == int(pCDC_ORVA) && !FS.COM->Update(FSelectKey)) {
        if (!FS.COM->Occupied())
            ShowInformation(QStringLiteral("CDC ORVA protocol not detected in connected device."), 380);
        index = int(pNone);
    }
    FS.Lists->COMInfo[FSelectKey].Protocol = TCOMProtocol(index);
    ShowCOMPage(FSelectKey);
    RefreshDevice(iCOM, -1, FSelectKey);
    FS.Quick->UpdateQuickDevices();
}

// Copies the five line parameters from the lists into the entry. The page already shows them, so
// no redraw follows.
void TFormDevice::COMLineChange() {
    if (FFilling || !FS.Lists->COMInfo.contains(FSelectKey))
        return;
    TCOMDeviceInfo& e = FS.Lists->COMInfo[FSelectKey];
    // The counterpart of the minus 1 in ShowCOMPage: the first baud rate in the list, index 0, is
    // stored as 1.
    e.BaudRate = uint8_t(qobject_cast<QComboBox*>(Control("COMEditBaud"))->currentIndex() + 1);
    e.DataBits = uint8_t(qobject_cast<QComboBox*>(Control("COMEditDatBit"))->currentIndex());
    e.Parity = uint8_t(qobject_cast<QComboBox*>(Control("COMEditParity"))->currentIndex());
    e.StopBits = uint8_t(qobject_cast<QComboBox*>(Control("COMEditStopBit"))->currentIndex());
    e.FlowControl = uint8_t(qobject_cast<QComboBox*>(Control("COMEditFlow"))->currentIndex());
}

// The defaults are set in the entry, so the page has to be filled again to show them.
void TFormDevice::ActionCOMDefaultExecute() {
    FS.COM->SetDefaultParameters(FSelectKey);
    ShowCOMPage(FSelectKey);
}

void TFormDevice::ActionCOMIndicateExecute() {
    QAction* action = Action("ActionCOMIndicate");
    action->setEnabled(false);
    FS.COM->Indicate(FSelectKey);
    action->setEnabled(true);
}

void TFormDevice::ActionCOMResetExecute() {
    QAction* action = Action("ActionCOMReset");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    action->setEnabled(false);
    FS.COM->Reset(FSelectKey);
    action->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Queries the device anew. On success the page and the tree row are refreshed; if there is no CDC
// answer the protocol also goes to none, so the refresh shows the line parameters. With an
// occupied port the entry's protocol, the page and the row are left as they were.
void TFormDevice::ActionCOMUpdateExecute() {
    QAction* action = Action("ActionCOMUpdate");
    action->setEnabled(false);
    const bool ok = FS.COM->Update(FSelectKey);
    if (!ok && !FS.COM->Occupied()) {
        ShowInformation(QStringLiteral("CDC ORVA protocol not detected in connected device."), 380);
        // Tested because the index operator would otherwise create an entry for a missing key.
        if (FS.Lists->COMInfo.contains(FSelectKey))
            FS.Lists->COMInfo[FSelectKey].Protocol = pNone;
    }
    if (!FS.COM->Occupied()) {
        RefreshDevice(iCOM, -1, FSelectKey);
        ShowCOMPage(FSelectKey);
    }
    action->setEnabled(true);
}

// Works as UDPEditGWAliasExit does, on the COM entry: without FAliasEdit the stored alias comes
// back, and a changed one is cut to 12 characters, stored and shown in the page, the tree and,
// where the port appears there, the quick devices and the device panel.
void TFormDevice::COMEditAliasExit() {
    if (FSelectKey == 0 || !FS.Lists->COMInfo.contains(FSelectKey))
        return;
    auto* editor = qobject_cast<QComboBox*>(Control("COMEditAlias"));
    TCOMDeviceInfo& e = FS.Lists->COMInfo[FSelectKey];
    if (!FAliasEdit) {
        editor->setEditText(e.Alias);
        return;
    }
    const QString text = editor->currentText().left(12);
    if (text == e.Alias)
        return;
    e.Alias = text;
    ShowCOMPage(FSelectKey);
    RefreshDevice(iCOM, -1, FSelectKey);
    const TCOMDeviceInfo& now = FS.Lists->COMInfo[FSelectKey];
    if (now.QuickDevice)
        FS.Quick->UpdateQuickDevices();
    if (now.Used && FS.ShowDevicePanel)
        FS.ShowDevicePanel(COMDevicePanel(now));
}
