/*
 * Fills one shared information page with the facts of either the connected USB or COM device or
 * the TR module, then runs the window as a modal dialog. The two Prepare methods set the title,
 * captions, values and visible rows, and the Show methods call them before exec. ButtonCopyClick
 * and ButtonSetProjectClick act on what is displayed; the copy text is partly read back from the
 * fields, so the order of the rows and some of their texts are shared between the methods. A click
 * with Shift carries out the button's action and then closes the dialog.
 */
#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/moduleinfo.h"
#include "common/systeminfo.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "state/setupide.h"
#include "state/transportlists.h"
#include "tools/devicemanager/deviceconnection.h"
#include "tools/devicemanager/ui/deviceimages.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/devicemanager/ui/pagewidgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The module's picture: the oldest OS builds by their MCU, the others by their module type.
int ModulePictureIndex(const TModuleInfo& m) {
    // Below OS_B 0x35 the module type is not consulted: PIC16F886 gives picture 11, PIC16LF1938
    // gives 12 and other controllers give 0.
    if (m.OS_B < 0x35)
        return m.MCU == PIC16F886 ? 11 : m.MCU == PIC16LF1938 ? 12 : 0;
    // Indexed by MType, with 13 entries for types 0 to 12: type 3 gives picture 20. A larger
    // value, such as 255, fails the size check and gives 0.
    static const int byType[] = {11, 11, 13, 20, 14, 15, 16, 17, 19, 31, 23, 30, 17};
    return m.MType < std::size(byType) ? byType[m.MType] : 0;
}

// Set on a field by PrepareModuleInfo's mark; both Prepare methods remove it by setting an empty
// style sheet.
const char* const Red = "QLineEdit { background: #FF4040; color: white; }";

} // namespace

// Creates seven rows without caption texts, because the same page serves both kinds of
// information. PrepareUSBDeviceInfo uses rows 0 to 4 and PrepareModuleInfo uses all seven. The
// object names count from 1, so row 0 is LabelN1 and LabelPar1.
void TFormDevice::CreateInfoPage() {
    auto* page = Named(new QWidget, QStringLiteral("InfoDevice"));
    auto* v = new QVBoxLayout(page);
    auto* box = Named(new QGroupBox(page), QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(box);
    DevImage = Named(new QLabel(box), QStringLiteral("DevImage"));
    DevImage->setFixedSize(64, 64);
    DevImage->setAlignment(Qt::AlignCenter);
    DevImage->setStyleSheet(QStringLiteral("background: rgb(213, 220, 232);"));
    grid->addWidget(DevImage, 0, 0, 7, 1, Qt::AlignTop);
    for (int i = 0; i < 7; ++i) {
        FInfoCaptions[i] = Named(new QLabel(box), QStringLiteral("LabelN%1").arg(i + 1));
        FInfoValues[i] = Named(new QLineEdit(box), QStringLiteral("LabelPar%1").arg(i + 1));
        FInfoValues[i]->setReadOnly(true);
        FInfoValues[i]->setMinimumWidth(200); // the longest values: an OS version with its build, an MCU
        // The buddy makes the "&" in a caption work as a shortcut: with "&Type:", Alt+T moves the
        // focus to the type field, from which the value can be copied.
        FInfoCaptions[i]->setBuddy(FInfoValues[i]);
        grid->addWidget(FInfoCaptions[i], i, 1);
        grid->addWidget(FInfoValues[i], i, 2);
    }
    v->addWidget(box, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = Named(new QPushButton(QStringLiteral("&OK"), page), QStringLiteral("Button1"));
    ButtonCopy = Named(new QPushButton(QStringLiteral("&Copy"), page), QStringLiteral("ButtonCopy"));
    ButtonCopy->setToolTip(QStringLiteral("Copy information to the Clipboard"));
    ButtonSetProject = Named(new QPushButton(QStringLiteral("&Set to Project"), page), QStringLiteral("ButtonSetProject"));
    ButtonSetProject->setToolTip(
        QStringLiteral("Set TR Module item in Project window according to the connected TR module."));
    buttons->addWidget(WhatIsThisButton(QStringLiteral("HelpButton"), page));
    buttons->addWidget(ButtonSetProject);
    buttons->addStretch();
    buttons->addWidget(ButtonCopy);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(ButtonCopy, &QPushButton::clicked, this, [this] { ButtonCopyClick(); });
    connect(ButtonSetProject, &QPushButton::clicked, this, [this] { ButtonSetProjectClick(); });
    // The clicked signal does not tell whether Shift was held, yet both click handlers depend on
    // FShiftClick; the filter lets the form see the buttons' events itself.
    ButtonCopy->installEventFilter(this);
    ButtonSetProject->installEventFilter(this);
    Notebook1->addWidget(page);
}

// Prepares the page without running the dialog. The window may have shown a module before, so rows
// 5 and 6 are hidden and the red styles are taken off.
void TFormDevice::PrepareUSBDeviceInfo() {
    // Without the hook, the remembered check mode is false.
    FCheckModeOnClose = FS.ProjectCheckMode ? FS.ProjectCheckMode() : false;
    FModuleInfoMode = false;
    // ButtonCopyClick compares the title with this exact text to decide what to copy, so both
    // places have to change together.
    setWindowTitle(QStringLiteral("USB Device Information"));
    ButtonSetProject->hide();
    for (int i = 0; i < 7; ++i) {
        FInfoCaptions[i]->setVisible(i < 5);
        FInfoValues[i]->setVisible(i < 5);
        FInfoValues[i]->setStyleSheet(QString());
        FInfoValues[i]->setToolTip(QString());
        FInfoCaptions[i]->setStyleSheet(QString());
    }
    // Decides the meaning of row 4, driver type or COM port, as well as the source of the values.
    const bool usb = FS.Device->DeviceInterface() == iUSB;
    const QString captions[] = {"&Type:", "&ID:", "&Alias:", "&Version:",
                                usb ? QStringLiteral("&Driver type:") : QStringLiteral("COM &port:")};
    for (int i = 0; i < 5; ++i)
        FInfoCaptions[i]->setText(captions[i]);
    // If the connection has no entry of its own, these stay empty and the type stays 0; the page
    // is still shown.
    QString values[5];
    uint16_t type = 0;
    if (usb) {
        if (const TUSBDeviceInfo* own = FS.Connection->Own()) {
            type = own->DType;
            // Alias and driver type come from the device list, looked up by the ID of the
            // connection's own record; type, serial number and version come from that record
            // itself.
            const TUSBDeviceInfo entry = FS.USB->value(own->ID);
            values[0] = DeviceTypeToStr(uint8_t(own->DType));
            values[1] = own->SN.Text();
            values[2] = entry.Alias.Text();
            values[3] = own->Ver_S.Text();
            values[4] = DriverTypeToStr(entry.DriverType);
        }
    } else if (const TInstanceSlot* slot = FS.Connection->OwnSlot()) {
        // For COM, the instance's slot holds just the key, and the details come from the shared
        // COM list. The version is formatted from its number here, while the USB branch takes a
        // ready text.
        const TCOMDeviceInfo e = FS.Lists->COMInfo.value(slot->COMKey);
        type = e.DType;
        values[0] = DeviceTypeToStr(uint8_t(e.DType));
        values[1] = e.IDText;
        values[2] = e.Alias;
        values[3] = WordVersionToStr(uint16_t(e.Ver_I), 255);
        values[4] = e.Port;
    }
    for (int i = 0; i < 5; ++i)
        FInfoValues[i]->setText(values[i]);
    DevImage->clear();
    DevImage->setPixmap(DevicePictureImage(GetDeviceImageIndex(uint8_t(type))));
    Control("GroupBox1")->setToolTip(QStringLiteral("Information about USB devices"));
    Control("InfoDevice")->setProperty("HelpContext", 48); // the page and every control on it
    ShowNotebookPage(QStringLiteral("InfoDevice"));
    // The number of visible rows differs between the two kinds of information, so the window is
    // fitted again after they are set.
    adjustSize();
    Control("Button1")->setFocus();
}

int TFormDevice::ShowUSBDeviceInfo() {
    PrepareUSBDeviceInfo();
    return exec();
}

// Shows what is known of the module, puts "-" where a value does not apply, and then marks
// suspicious rows red. Styles and hints are reset first, so marks from a previous module do not
// remain.
void TFormDevice::PrepareModuleInfo() {
    FCheckModeOnClose = FS.ProjectCheckMode ? FS.ProjectCheckMode() : false;
    FModuleInfoMode = true;
    setWindowTitle(QStringLiteral("TR Module Information"));
    ButtonSetProject->show();
    ButtonSetProject->setEnabled(true);
    const QString captions[] = {"&Module type:", "&FCC ID:",         "MCU &type:",   "M&ID:",
                                "OS &version:",  "O&riginal OS version:", "OS c&hecksum:"};
    for (int i = 0; i < 7; ++i) {
        FInfoCaptions[i]->setVisible(true);
        FInfoValues[i]->setVisible(true);
        FInfoCaptions[i]->setText(captions[i]);
        FInfoCaptions[i]->setStyleSheet(QString());
        FInfoCaptions[i]->setToolTip(QString());
        FInfoValues[i]->setStyleSheet(QString());
        FInfoValues[i]->setToolTip(QString());
    }
    // With no module the page is filled from a default TModuleInfo, which spares the code below a
    // null test for each value.
    const TModuleInfo* m = FS.ModuleInfo ? FS.ModuleInfo() : nullptr;
    static const TModuleInfo none;
    if (!m)
        m = &none;
    // OS_B decides which rows carry a value: type and FCC ID from 0x35, checksum from 0x37,
    // original OS from 0x40. A module with 0x38 can thus show its type and checksum, but "-" for
    // the original OS.
    const bool old = m->OS_B < 0x35;
    QString type = old ? QStringLiteral("-") : GetModuleTypeName(SetupIDE.TypeModule, m->MType, true, m->KRM);
    if (!old && m->IL)
        type += QStringLiteral("-IL");
    const TDeviceInterface iface = FS.Device->DeviceInterface();
    const bool tool = FS.ServiceToolActive && FS.ServiceToolActive();
    // The last two rows need a USB connection, or a COM one with Upload set, and in both cases no
    // active service tool.
    const bool details = (iface == iUSB || (iface == iCOM && FS.COM->Upload.load())) && !tool;
    QString original = QStringLiteral("-");
    QString checksum = QStringLiteral("-");
    // A service tool reports the original OS only from its programmer version 23 on, and never a
    // checksum that could be trusted.
    const bool toolOriginal = tool && iface == iUSB && FS.ServiceToolProgrammerVersion &&
                              FS.ServiceToolProgrammerVersion() > 22;
    if (details || toolOriginal)
        original = m->OS_B < 0x40 ? QStringLiteral("-") : GetOriginalOSText(SetupIDE.OriginalOS, *m);
    // Four upper-case hexadecimal digits padded with zeros, so 0x1AF is shown as "01AF".
    if (details)
        checksum = m->OS_B < 0x37 ? QStringLiteral("-") : QStringLiteral("%1").arg(m->OS_CheckSum, 4, 16, QLatin1Char('0')).toUpper();
    // The order must follow the captions above. The marks below and ButtonCopyClick address the
    // rows by number.
    const QString values[] = {type,
                              old ? QStringLiteral("-") : GetFCCIDText(m->MType, m->FCC),
                              PICTypeToStr(m->MCU),
                              m->ID,
                              m->OS + QStringLiteral(" (") + m->OS_Build + QStringLiteral(")"),
                              original,
                              checksum};
    for (int i = 0; i < 7; ++i)
        FInfoValues[i]->setText(values[i]);
    // A marked row always shows its caption red; `captionHint` also puts the hint on the caption.
    auto mark = [this](int row, const QString& hint, bool captionHint) {
        FInfoValues[row]->setStyleSheet(QString::fromLatin1(Red));
        FInfoValues[row]->setToolTip(hint);
        FInfoCaptions[row]->setStyleSheet(QStringLiteral("color: red;"));
        if (captionHint)
            FInfoCaptions[row]->setToolTip(hint);
    };
    // The comparisons with the OriginalOS table are made just for USB without a service tool; the
    // mark for an unofficial OS does not depend on the connection.
    const bool usbNoTool = iface == iUSB && !tool;
    // An unofficial OS marks both version and checksum, and the checksum is then not compared with
    // the table.
    if (!m->OS_Official) {
        mark(4, QStringLiteral("Unofficial OS build"), true);
        mark(6, QStringLiteral("Unofficial OS build"), true);
    } else if (m->OS_B >= 0x37 && usbNoTool) {
        // A build absent from the table leaves the row unmarked, since there is no checksum to
        // compare with.
        const auto it = SetupIDE.OriginalOS.constFind(m->OS_Build);
        if (it != SetupIDE.OriginalOS.constEnd() && it->CheckSum != m->OS_CheckSum)
            mark(6, QStringLiteral("Invalid OS checksum"), true);
    }
    // Tested apart from the checks above, so row 5 can be red together with the others. Three
    // builds are accepted without being in the table.
    if (m->OS_B >= 0x40 && usbNoTool && m->OS_OriginalBuild != QLatin1String("3737") &&
        m->OS_OriginalBuild != QLatin1String("3838") && m->OS_OriginalBuild != QLatin1String("3939") &&
        !SetupIDE.OriginalOS.contains(m->OS_OriginalBuild))
        mark(5, QStringLiteral("Unofficial OS build"), false);
    DevImage->clear();
    DevImage->setPixmap(DevicePictureImage(ModulePictureIndex(*m)));
    Control("GroupBox1")->setToolTip(QStringLiteral("Information about ORVA transceiver module"));
    Control("InfoDevice")->setProperty("HelpContext", 49);
    ShowNotebookPage(QStringLiteral("InfoDevice"));
    adjustSize();
    ButtonCopy->setFocus();
}

int TFormDevice::ShowModuleInfo() {
    PrepareModuleInfo();
    return exec();
}

// Collects the facts and hands them to the copy function for the kind of information on display,
// which the window title tells.
void TFormDevice::ButtonCopyClick() {
    if (windowTitle() == QLatin1String("USB Device Information")) {
        TInfoDevice device;
        device.Present = true;
        device.Model = FInfoValues[0]->text();
        device.ID = FInfoValues[1]->text();
        device.Version = FInfoValues[3]->text();
        if (FS.Device->DeviceInterface() == iUSB)
            device.Driver = FInfoValues[4]->text();
        else
            device.Port = FInfoValues[4]->text();
        CopyUSBDeviceInfo(FS.Device->DeviceInterface(), device, FShiftClick, QString());
    } else {
        // The module is asked for again, not remembered from PrepareModuleInfo. If there is none
        // now, CopyModuleInfo receives default facts.
        const TModuleInfo* m = FS.ModuleInfo ? FS.ModuleInfo() : nullptr;
        TModuleInfoFacts facts;
        if (m) {
            facts.ID = m->ID;
            facts.OS_B = m->OS_B;
            facts.IL = m->IL;
            facts.FCC = m->FCC;
            // The text adds "-IL" itself: the type's name alone, not the field that shows it with.
            facts.TypeName = GetModuleTypeName(SetupIDE.TypeModule, m->MType, true, m->KRM);
            facts.FCCIDText = FInfoValues[1]->text();
            facts.OS = m->OS;
            facts.OS_Build = m->OS_Build;
            facts.OS_Official = m->OS_Official;
            facts.MCUName = FInfoValues[2]->text();
            // The checksum field already reflects the rules of PrepareModuleInfo, so its "-" is
            // used as the answer: OS_B 0x36 over USB shows "-" and gives false here.
            facts.ShowOSDetails = FInfoValues[6]->text() != QLatin1String("-");
            facts.OriginalOSText = FInfoValues[5]->text();
            facts.OS_CheckSum = m->OS_CheckSum;
        }
        CopyModuleInfo(facts, FShiftClick);
    }
    // The flag is reset before closing, so that a later plain click does not close the window too.
    if (FShiftClick) {
        FShiftClick = false;
        reject();
    }
}

// The lambda is called on the spot: its returns leave just the inner part, so the focus change and
// the Shift handling below run in each case.
void TFormDevice::ButtonSetProjectClick() {
    // A refused module or OS is told; either way the focus goes to OK, and a Shift-click closes.
    [this] {
        const TModuleInfo* m = FS.ModuleInfo ? FS.ModuleInfo() : nullptr;
        if (!m)
            return;
        int type = -1;
        // Finds the project's module type: PIC16F886 is 0, PIC16LF1938 with OS_B below 0x35 is 2,
        // and from 0x35 on MType is taken as it is. There 255 is refused; with an older OS MType
        // is not looked at, so 255 does not matter.
        switch (m->MCU) {
        case PIC16F886:
            type = 0;
            break;
        case PIC16LF1938:
            if (m->OS_B >= 0x35 && m->MType == 255) {
                ShowWarning(QStringLiteral("Not supported TR module type."), 380);
                return;
            }
            type = m->OS_B >= 0x35 ? m->MType : 2;
            break;
        case MCUUNKNOWN:
            ShowWarning(QStringLiteral("Not supported TR module type."), 380);
            return;
        default:
            return;
        }
        int os = -1;
        // The position in SetupIDE.OS is what gets passed on, not the text. A module reporting
        // "4.03" matches the entry "OS 4.03", and the first match wins.
        for (int i = 0; i < SetupIDE.OS.size(); ++i)
            if (SetupIDE.OS[i].Text == QStringLiteral("OS ") + m->OS) {
                os = i;
                break;
            }
        if (os < 0) {
            ShowWarning(QStringLiteral("Not supported OS version."), 380);
            return;
        }
        // Reached when both type and OS were found, so the project is not given one without the
        // other.
        if (FS.SetModuleAndOS)
            FS.SetModuleAndOS(type, os);
    }();
    Control("Button1")->setFocus();
    if (FShiftClick) {
        FShiftClick = false;
        reject();
    }
}
