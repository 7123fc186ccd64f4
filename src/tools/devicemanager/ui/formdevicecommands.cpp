/*
 * Runs the commands of the device manager window and of its edit popup. The device commands read
 * the selection from FSelectInterface, FSelectCloudKey and FSelectKey, act through the services
 * and tables in FS, and where rows change they refresh the selected row or rebuild the tree. The
 * edit commands take a second path: CreateEditPopup ties each listed control to a kind,
 * DeviceEditPopupMenuPopup shows the commands that fit that kind, and ActionDeviceEditExecute
 * applies the picked one. FEditPopupControl links the last two and is set only while the menu is
 * open. The actions and controls are looked up by name, so they must be registered first.
 */
#include "common/instancetable.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "platform/desktopshortcut.h"
#include "state/setupide.h"
#include "tools/devicemanager/deviceconnection.h"
#include "tools/devicemanager/devicefilters.h"
#include "tools/devicemanager/devicerows.h"
#include "tools/devicemanager/ui/formdevice.h"

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

// The selected interface decides which keys identify the target: a gateway needs its account key
// and its own key, the other kinds FSelectKey alone. The check mode flag is set before the
// attempt, so it holds whatever the outcome. The row is refreshed afterwards even if no connection
// was tried.
void TFormDevice::ActionDeviceConnectExecute() {
    FCheckModeOnClose = true;
    switch (FSelectInterface) {
    case iUSB:
        // Indexing a QMap with a missing key inserts an empty record, so the key is tested first;
        // otherwise a stale selection would add a device to the table.
        if (FS.USB->contains(FSelectKey))
            FS.Connection->ConnectUSB((*FS.USB)[FSelectKey].ID);
        break;
    case iCloud:
        FS.Connection->ConnectCloud(FSelectCloudKey, FSelectKey);
        break;
    case iUDP:
        FS.Connection->ConnectUDP(FSelectKey);
        break;
    case iCOM:
        FS.Connection->ConnectCOM(FSelectKey);
        break;
    default:
        break;
    }
    RefreshDevice(FSelectInterface, FSelectCloudKey, FSelectKey);
}

// Disconnect takes no key and need not concern the selected row, so the whole tree is rebuilt
// instead of one row being refreshed.
void TFormDevice::ActionDeviceDisconnectExecute() {
    FS.Connection->Disconnect();
    AddDeviceTree();
}

// The slot number is part of the action's name, so slot 2 reads ActionDeviceQuick2. A checkable
// action has already toggled when its handler runs, so isChecked() is the state the user asks for.
void TFormDevice::ActionDeviceQuickExecute(int slot) {
    QAction* action = Action(QStringLiteral("ActionDeviceQuick%1").arg(slot));
    FS.Quick->Assign(Selection(), slot, action->isChecked());
    // The quick field is read only after Assign, so the buttons show what is stored, not what was
    // clicked. With no field for the selection the buttons are left alone.
    if (const uint8_t* quick = QuickFieldOf(Tables(), Selection()))
        ShowQuickButtons(*quick);
}

void TFormDevice::ActionDeviceDeleteQuickExecute() {
    FS.Quick->Remove(Selection());
    RefreshDevice(FSelectInterface, FSelectCloudKey, FSelectKey);
}

// A USB alias is cleared straight in its record, and the row, quick devices and status panel are
// updated here. The other kinds go through their page's editor: FAliasEdit is set, the text is
// emptied, and the editor's exit handler is called as if the user had left the field. The flag
// must be set before that call.
void TFormDevice::ActionDeviceDeleteAliasExecute() {
    switch (FSelectInterface) {
    case iUSB:
        if (FS.USB->contains(FSelectKey)) {
            (*FS.USB)[FSelectKey].Alias.Clear();
            RefreshDevice(iUSB, -1, FSelectKey);
            FS.Quick->UpdateQuickDevices();
            // The status bar panel describes the device in use, so it is redrawn only when the
            // cleared alias belongs to that device.
            if (const TUSBDeviceInfo* own = FS.Connection->Own(); own && own->ID == FSelectKey)
                ShowUsedDevicePanel(iUSB);
        }
        break;
    case iCloud:
        FAliasEdit = true;
        qobject_cast<QComboBox*>(Control("CloudEditGWAlias"))->setEditText(QString());
        CloudEditGWAliasExit();
        break;
    case iUDP:
        FAliasEdit = true;
        qobject_cast<QComboBox*>(Control("UDPEditGWAlias"))->setEditText(QString());
        UDPEditGWAliasExit();
        break;
    case iCOM:
        FAliasEdit = true;
        qobject_cast<QComboBox*>(Control("COMEditAlias"))->setEditText(QString());
        COMEditAliasExit();
        break;
    default:
        break;
    }
}

// A key of -1 widens the deletion: FSelectKey -1 means a whole USB, UDP or COM group or one cloud
// account, and FSelectCloudKey -1 means every account. Only these wide deletions ask first, and
// answering no leaves everything as it was. Quick assignments go before the records they point to.
void TFormDevice::ActionDeviceDeleteDeviceExecute() {
    auto ask = [] {
        return InfoShow(0, mtWarning, QStringLiteral("Are you sure?"), cbYesNo, 280, 0) == mrBoxFirst;
    };
    TInstanceSlot* slot = FS.Connection->OwnSlot();
    const TDeviceInterface iface = FS.Device->DeviceInterface();
    switch (FSelectInterface) {
    case iUSB:
        if (FSelectKey == -1) {
            if (!ask())
                return;
            // keys() returns a list of its own, so records can be removed from the map inside the
            // loop.
            for (const int32_t key : FS.USB->keys()) {
                const TUSBDeviceInfo rec = FS.USB->value(key);
                // Group -1 stands for all families. With group 2 selected, for example, a record
                // stays unless USBTypeInFamily accepts its type for 2.
                if (FSelectUSBGroup != -1 && !USBTypeInFamily(rec.DType, FSelectUSBGroup))
                    continue;
                // This instance may still hold a device that is marked used but no longer
                // connected; that hold is released before the record goes.
                if (slot && slot->Device.ID == key && slot->Device.Used && !slot->Device.Connect)
                    FS.Connection->DisconnectUSB();
                // Records of connected devices survive a group deletion together with their quick
                // assignments.
                if (rec.Connect)
                    continue;
                FS.Quick->RemoveQuickDevice({iUSB, -1, key});
                FS.USB->remove(key);
            }
        } else {
            FS.Quick->RemoveQuickDevice({iUSB, -1, FSelectKey});
            FS.USB->remove(FSelectKey);
        }
        break;
    case iCloud: {
        // True only if a slot exists, so the branches below may read slot->CloudUserKey once this
        // flag has been tested.
        const bool cloudInUse = iface == iCloud && slot && slot->CloudUsed;
        if (FSelectCloudKey == -1) {
            if (!ask())
                return;
            if (cloudInUse)
                FS.Connection->DisconnectCloud();
            // Gateway key -1 addresses the account as a whole. The loop takes its keys from the
            // map, so it has to run before the map is cleared.
            for (const int32_t account : FS.Lists->CloudsInfo.keys())
                FS.Quick->RemoveQuickDevice({iCloud, account, -1});
            FS.Lists->CloudsInfo.clear();
        } else if (FSelectKey == -1) {
            if (!ask())
                return;
            FS.Quick->RemoveQuickDevice({iCloud, FSelectCloudKey, -1});
            if (cloudInUse && slot->CloudUserKey == FSelectCloudKey)
                FS.Connection->DisconnectCloud();
            FS.Lists->CloudsInfo.remove(FSelectCloudKey);
        } else {
            // The gateway in use is known by its gateway key, not by the USB device's ID.
            if (cloudInUse && slot->CloudUserKey == FSelectCloudKey && slot->CloudGatewayKey == FSelectKey)
                FS.Connection->DisconnectCloud();
            FS.Quick->RemoveQuickDevice({iCloud, FSelectCloudKey, FSelectKey});
            // The account is tested first because indexing with a missing key would create an
            // empty account just to remove a gateway from it.
            if (FS.Lists->CloudsInfo.contains(FSelectCloudKey))
                FS.Lists->CloudsInfo[FSelectCloudKey].Gateways.remove(FSelectKey);
        }
        break;
    }
    case iUDP:
    case iCOM: {
        const bool udp = FSelectInterface == iUDP;
        const bool inUse = iface == FSelectInterface && slot && (udp ? slot->UDPUsed : slot->COMUsed);
        // Without a slot the key falls back to 0, but inUse is then false, so that 0 is never
        // compared with the selection.
        const int32_t usedKey = slot ? (udp ? slot->UDPKey : slot->COMKey) : 0;
        if (FSelectKey == -1) {
            if (!ask())
                return;
            if (inUse)
                udp ? FS.Connection->DisconnectUDP() : FS.Connection->DisconnectCOM();
            // The keys are copied out while the table is still filled; after clear() there would
            // be nothing left to remove quick assignments for.
            const QList<int32_t> keys = udp ? FS.Lists->UDPInfo.keys() : FS.Lists->COMInfo.keys();
            for (int32_t key : keys)
                FS.Quick->RemoveQuickDevice({FSelectInterface, -1, key});
            udp ? FS.Lists->UDPInfo.clear() : FS.Lists->COMInfo.clear();
        } else {
            if (inUse && usedKey == FSelectKey)
                udp ? FS.Connection->DisconnectUDP() : FS.Connection->DisconnectCOM();
            FS.Quick->RemoveQuickDevice({FSelectInterface, -1, FSelectKey});
            udp ? void(FS.Lists->UDPInfo.remove(FSelectKey)) : void(FS.Lists->COMInfo.remove(FSelectKey));
        }
        break;
    }
    // With no interface selected nothing was deleted, so the action's state and the tree stay
    // untouched.
    default:
        return;
    }
    Action(QStringLiteral("ActionDeviceDeleteDevice"))->setEnabled(false);
    AddDeviceTree();
}

// The same window also shows the information pages, where the command does nothing. The callback
// is optional and is tested before use.
void TFormDevice::ActionDeviceExportExecute() {
    if (NotebookPage() == QLatin1String("Devices") && FS.Export)
        FS.Export();
}

// The launch argument carries the serial number and the alias only names the shortcut, so a later
// change of alias does not break the link. A device with the alias Lab is named from Lab, one
// without an alias from its serial.
void TFormDevice::ActionDeviceShortcutExecute() {
    if (!FS.USB->contains(FSelectKey))
        return;
    const TUSBDeviceInfo& rec = (*FS.USB)[FSelectKey];
    const QString sn = rec.SN.Text();
    // Without a usable serial the argument could not identify a device, so no shortcut is made.
    if (!IsDeviceSerial(sn))
        return;
    const QString alias = rec.Alias.Text();
    const QString name = ShortcutFileName(alias.isEmpty() ? sn : alias);
    CreateDesktopShortcut(DesktopFolder(), FS.ProgramFile, {QStringLiteral("USBdev:") + sn},
                          QStringLiteral("Launch ORVA IDE with assigned USB device."),
                          QStringLiteral("ORVA IDE4 [") + name + QStringLiteral("]"), 0);
}

// Works for a selected USB device and for a COM device whose protocol is pCDC_ORVA. The USB
// record's Used flag is passed on so that the callback can choose its route.
void TFormDevice::ActionDeviceUSBIndicateExecute() {
    if (NotebookPage() != QLatin1String("Devices"))
        return;
    if (FSelectInterface == iUSB && FS.USB->contains(FSelectKey)) {
        if (FS.IndicateUSB)
            FS.IndicateUSB(FSelectKey, (*FS.USB)[FSelectKey].Used);
    } else if (FSelectInterface == iCOM && FS.Lists->COMInfo.value(FSelectKey).Protocol == pCDC_ORVA &&
               FS.Lists->COMInfo.contains(FSelectKey)) {
        // value() returns a default record for an unknown key, so the protocol test alone is not
        // enough; contains() confirms that the device is really listed.
        FS.COM->Indicate(FSelectKey);
    }
}

// Clicks are ignored while FFilling is set, so setting the radio buttons from a record at that
// time does not send a speed to the device.
void TFormDevice::RadioButtonSpeedClick() {
    if (!FS.USB->contains(FSelectKey) || FFilling)
        return;
    // The change is made on a copy, which goes back into the table only after SetSPIMode has been
    // called.
    TUSBDeviceInfo rec = (*FS.USB)[FSelectKey];
    const bool fast = Control(QStringLiteral("RadioButtonRM4x"))->property("checked").toBool();
    rec.FastSPIMode = fast;
    const bool inUse = rec.Used;
    // The connection keeps a record of its own for the device in use, so the new speed has to be
    // written there as well as in the table.
    if (inUse)
        if (TUSBDeviceInfo* own = FS.Connection->Own())
            own->FastSPIMode = fast;
    if (FS.SetSPIMode)
        FS.SetSPIMode(FSelectKey, inUse, fast);
    FS.USB->insert(FSelectKey, rec);
}

namespace {

// The kinds of control the edit popup of the device manager is opened over.
enum TEditPopupKind { epInfoValue, epUserList, epPassword, epEditor, epHistoryEditor, epReadOnly, epSearchList, epLocal };

// The line edit that holds a control's text: the control itself, an editable combo box's editor
// or a spin box's editor.
QLineEdit* TextEditOf(QWidget* control) {
    if (!control)
        return nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    // A combo box that is not editable has no line edit and gives null here. Callers use that to
    // recognise a plain drop-down list, whose chosen text can still be copied.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->lineEdit();
    // QAbstractSpinBox keeps its lineEdit() accessor protected, so the editor is found as a child
    // widget.
    if (qobject_cast<QAbstractSpinBox*>(control))
        return control->findChild<QLineEdit*>();
    return nullptr;
}

} // namespace

// Call this after the actions and pages have been created, since both are fetched by name here.
void TFormDevice::CreateEditPopup() {
    DeviceEditPopupMenu = new QMenu(this);
    DeviceEditPopupMenu->setObjectName(QStringLiteral("DeviceEditPopupMenu"));
    for (const char* name : {"ActionDeviceEditClear", "ActionDeviceEditCut", "ActionDeviceEditCopy",
                             "ActionDeviceEditPaste", "", "ActionDeviceEditSelectAll", "", "ActionDeviceEditClearHistory"})
        *name ? void(DeviceEditPopupMenu->addAction(Action(QString::fromLatin1(name))))
              : void(DeviceEditPopupMenu->addSeparator());
    // Hidden until the menu opens over a field with a history. QMenu collapses separators at its
    // ends, so the one before this entry does not show either.
    Action(QStringLiteral("ActionDeviceEditClearHistory"))->setVisible(false);
    // The kind beside each name decides which commands the menu offers there. A new field needs a
    // row here, or it keeps its default context menu.
    const std::pair<const char*, TEditPopupKind> controls[] = {
        {"LabelPar1", epInfoValue},           {"LabelPar2", epInfoValue},
        {"LabelPar3", epInfoValue},           {"LabelPar4", epInfoValue},
        {"LabelPar5", epInfoValue},           {"LabelPar6", epInfoValue},
        {"LabelPar7", epInfoValue},           {"CloudListUser", epUserList},
        {"CloudEditGWPwd", epPassword},       {"EditCloudPassword", epPassword},
        {"USBEditAlias", epEditor},           {"CloudEditGWAlias", epEditor},
        {"EditCloudAlias", epEditor},         {"COMEditAlias", epEditor},
        {"EditCloudUserName", epHistoryEditor}, {"EditCloudPath", epHistoryEditor},
        {"EditUDPHost", epHistoryEditor},     {"EditUDPMAC", epHistoryEditor},
        {"EditUDPLocalPort", epEditor},       {"EditUDPRemotePort", epEditor},
        {"UDPEditGWAlias", epEditor},         {"USBEditID", epReadOnly},
        {"USBEditFWVersion", epReadOnly},     {"USBEditFWVersionNew", epReadOnly},
        {"USBEditDriverType", epReadOnly},    {"CloudEditGWID", epReadOnly},
        {"CloudEditGWIP", epReadOnly},        {"CloudLabelGWRegister", epReadOnly},
        {"CloudLabelGWPwd", epReadOnly},      {"CloudLabelGWComm", epReadOnly},
        {"LabelEditCloudPath", epReadOnly},   {"LabelEditCloudUserName", epReadOnly},
        {"UDPEditGWID", epReadOnly},          {"UDPEditGWFirmware", epReadOnly},
        {"UDPEditGWHost", epReadOnly},        {"UDPEditGWMAC", epReadOnly},
        {"UDPEditGWIP", epReadOnly},          {"UDPEditGWPublicIP", epReadOnly},
        {"UDPEditGWLocalIP", epReadOnly},     {"UDPEditGWLocalPort", epReadOnly},
        {"UDPEditGWRemotePort", epReadOnly},  {"UDPEditGWConnection", epReadOnly},
        {"UDPEditGWORVADNS", epReadOnly},     {"UDPEditGWORVAOS", epReadOnly},
        {"UDPEditGWMode", epReadOnly},        {"COMEditType", epReadOnly},
        {"COMEditID", epReadOnly},            {"COMEditFWVersion", epReadOnly},
        {"COMEditFWVersionNew", epReadOnly},  {"ListUDPSearch", epSearchList},
        {"EditUDPLocal", epLocal}};
    for (const auto& [name, kind] : controls) {
        QWidget* control = Control(QString::fromLatin1(name));
        Q_ASSERT(control);
        if (!control)
            continue;
        // The right click may land on the control or on the editor inside it.
        QList<QWidget*> targets{control};
        if (QLineEdit* edit = TextEditOf(control); edit && edit != control)
            targets.append(edit);
        for (QWidget* target : targets) {
            // Without this policy an inner line edit would open Qt's own edit menu instead of this
            // one.
            target->setContextMenuPolicy(Qt::CustomContextMenu);
            // The position arrives in the coordinates of the widget that was clicked, so target
            // maps it to the screen, while control is what the commands work on. The kind is
            // copied by an init capture because C++17 lambdas cannot capture a structured binding
            // directly.
            connect(target, &QWidget::customContextMenuRequested, this,
                    [this, control, target, kind = kind](const QPoint& pos) {
                        DeviceEditPopupMenuPopup(control, kind, target->mapToGlobal(pos));
                    });
        }
    }
}

void TFormDevice::DeviceEditPopupMenuPopup(QWidget* control, int kind, const QPoint& global) {
    // The gateway's user list and the search list offer their menu only while they have the focus
    // (a click in them gives it).
    if ((kind == epUserList || kind == epSearchList) && !control->hasFocus())
        return;
    // The commands act on the focused control: the one the menu is opened over.
    control->setFocus(Qt::PopupFocusReason);
    QAction* clear = Action(QStringLiteral("ActionDeviceEditClear"));
    QAction* cut = Action(QStringLiteral("ActionDeviceEditCut"));
    QAction* copy = Action(QStringLiteral("ActionDeviceEditCopy"));
    QAction* paste = Action(QStringLiteral("ActionDeviceEditPaste"));
    QAction* all = Action(QStringLiteral("ActionDeviceEditSelectAll"));
    QAction* history = Action(QStringLiteral("ActionDeviceEditClearHistory"));
    const QList<QAction*> commands{clear, cut, copy, paste, all, history};
    const bool clipboardText = !QApplication::clipboard()->text().isEmpty();
    // Hides every command not listed and enables them all, so any rule that disables a command has
    // to come after this call.
    const auto show = [&](std::initializer_list<QAction*> visible) {
        for (QAction* a : commands) {
            a->setVisible(std::find(visible.begin(), visible.end(), a) != visible.end());
            a->setEnabled(true);
        }
    };
    // Copy and Cut by the selection, Select All unless all is selected, Paste by the clipboard.
    const auto selectionRules = [&] {
        const QLineEdit* edit = TextEditOf(control);
        const bool selected = edit && edit->hasSelectedText();
        // A drop-down list without an editor has no selection to test, yet Copy stays enabled
        // because it takes the current entry.
        copy->setEnabled(selected || (!edit && qobject_cast<QComboBox*>(control)));
        cut->setEnabled(selected);
        // Compares lengths: with 3 of 5 characters selected the command is enabled, with 5 of 5 it
        // is not. An empty field gives 0 against 0 and disables it too.
        all->setEnabled(edit && edit->selectedText().size() != edit->text().size());
        paste->setEnabled(clipboardText);
    };
    switch (TEditPopupKind(kind)) {
    case epInfoValue:
    case epReadOnly:
        show({copy, all});
        selectionRules();
        break;
    case epUserList:
    case epLocal:
        show({copy});
        break;
    case epPassword:
        // Cut and Copy are left out for passwords. Paste appears only if the clipboard holds text,
        // instead of being shown greyed as in the other editors.
        show({clear});
        paste->setVisible(clipboardText);
        break;
    case epEditor:
        show({clear, cut, copy, paste, all});
        selectionRules();
        break;
    case epHistoryEditor:
        show({clear, cut, copy, paste, all, history});
        selectionRules();
        break;
    case epSearchList:
        show({clear, copy});
        // Copy takes the current row, so it needs one; Clear empties the list and is offered
        // regardless.
        copy->setEnabled(qobject_cast<QTreeWidget*>(control)->currentItem() != nullptr);
        break;
    }
    // The command picked acts on this control, wherever the focus is while the menu closes.
    FEditPopupControl = control;
    // exec() blocks until the menu closes, and the picked action's handler runs within it. The
    // control must therefore be set before the call and may be dropped right after.
    DeviceEditPopupMenu->exec(global);
    FEditPopupControl = nullptr;
    // The shortcuts of the commands work again on every control of the window.
    for (QAction* a : commands) {
        a->setVisible(a != history);
        a->setEnabled(true);
    }
}

// The target is the control under the open popup, or the focused widget when the command comes
// from a shortcut. Lists are handled first and return early; everything else is reduced to a line
// edit, plus its combo box if it has one. Unsupported commands on a target do nothing.
void TFormDevice::ActionDeviceEditExecute(const QString& command) {
    QWidget* focus = FEditPopupControl ? FEditPopupControl.data() : QApplication::focusWidget();
    // The user list's rows are the user names.
    if (auto* list = qobject_cast<QListWidget*>(focus)) {
        if (command == QLatin1String("Copy") && list->currentItem())
            QApplication::clipboard()->setText(list->currentItem()->text());
        return;
    }
    // The search list's rows carry the text to copy: the found gateway's address, name, MAC and type.
    if (focus && focus == Control(QStringLiteral("ListUDPSearch"))) {
        auto* list = static_cast<QTreeWidget*>(focus);
        if (command == QLatin1String("Copy") && list->currentItem())
            QApplication::clipboard()->setText(list->currentItem()->data(0, SearchCopyText).toString());
        else if (command == QLatin1String("Clear"))
            list->clear();
        return;
    }
    QLineEdit* edit = TextEditOf(focus);
    auto* combo = qobject_cast<QComboBox*>(focus);
    // If the focus is on a child of a combo box that yields no line edit itself, the combo box is
    // taken as the target.
    if (!edit && focus && qobject_cast<QComboBox*>(focus->parentWidget())) {
        combo = qobject_cast<QComboBox*>(focus->parentWidget());
        edit = combo->lineEdit();
    }
    // A list to choose from gives its chosen text.
    if (!edit && combo && command == QLatin1String("Copy"))
        QApplication::clipboard()->setText(combo->currentText());
    if (!edit)
        return;
    // The host field also controls ActionUDPAddGW: the editing commands below switch that action
    // along with the text.
    const bool host = combo && combo == Control(QStringLiteral("EditUDPHost"));
    if (command == QLatin1String("Clear")) {
        // Of the read-only fields only the COM device's identity may be emptied: the page fills it
        // again from the device; the other fields keep what they show.
        bool identity = false;
        for (const char* name : {"COMEditType", "COMEditID", "COMEditFWVersion", "COMEditFWVersionNew"})
            identity = identity || edit == Control(QString::fromLatin1(name));
        if (!edit->isReadOnly() || identity)
            edit->clear();
        if (host)
            Action(QStringLiteral("ActionUDPAddGW"))->setEnabled(false);
    } else if (command == QLatin1String("Cut")) {
        // Password fields never give their text away.
        if (edit->echoMode() == QLineEdit::Normal && !edit->isReadOnly())
            edit->cut();
        if (host)
            Action(QStringLiteral("ActionUDPAddGW"))->setEnabled(false);
    } else if (command == QLatin1String("Copy")) {
        // A field with a hidden echo mode is skipped, so a shortcut cannot copy a password either,
        // although the popup never offers it.
        if (edit->echoMode() == QLineEdit::Normal)
            edit->copy();
    } else if (command == QLatin1String("Paste")) {
        // The shortcuts reach read-only fields as well, so the check is made here and not left to
        // the menu.
        if (!edit->isReadOnly())
            edit->paste();
        if (host)
            Action(QStringLiteral("ActionUDPAddGW"))->setEnabled(true);
    } else if (command == QLatin1String("SelectAll")) {
        edit->selectAll();
    } else if (command == QLatin1String("ClearHistory") && combo) {
        // Removing the entries can also reset the editor's text, so what the user typed is saved
        // first and put back. Only the list of earlier entries is lost.
        const QString text = combo->currentText();
        combo->clear();
        combo->setEditText(text);
    }
}
