/*
 * Drives the firmware page of the device window, from choosing an image to following its upload.
 * ActionDeviceFirmwareExecute turns away unsuitable cases, shows the selected device and offers
 * the versions listed for its type or a file from disk. ButtonUploadClick takes that choice, locks
 * the window and runs a TFirmwareUpdate within the click, while TFirmwarePageHost turns the
 * update's requests into widget changes, device calls and optional service hooks. FFirmwareList
 * and the version combo form one state and have to be refilled together. Widgets are found by
 * object name, so CreateFirmwarePage must have run before the other methods.
 */
#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/ui/edithelpers.h"
#include "common/ui/pickonlycombo.h"
#include "device/gatewaycommands.h"
#include "device/myusbdevice.h"
#include "image/fwdata.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/devicemanager/deviceconnection.h"
#include "tools/devicemanager/firmwareupdate.h"
#include "tools/devicemanager/ui/deviceimages.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/devicemanager/ui/pagewidgets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The address the refusal of a device that cannot be upgraded points to.
const char* const SupportEmail = "support@orva-ide.example";
const char* const RefusedDeviceID = "14770527";
// Upper limit for the wait in ActionDeviceUpdateExecute: 20 seconds, after which the tree is
// rebuilt with whatever the list holds.
constexpr int kRescanWaitMs = 20000;

// Indexed from 0 while the update counts its steps from 1, so step 3 is StepCaptions[2],
// "Uploading new firmware". The size 4 is repeated in CreateFirmwarePage's loop and in
// SetUpdateStep's range check.
const char* const StepCaptions[4] = {"Launching bootloader", "Erasing old firmware", "Uploading new firmware",
                                     "Launching new firmware"};

QLabel* ValueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The page's side of an update: step rows, buttons, progress and the program around the window.
class TFirmwarePageHost final : public TFirmwareUpdateHost {
public:
    // The callbacks are copied into members, so the caller may pass temporary lambdas. The form,
    // the services and the three widgets are held by reference and have to outlive the host.
    TFirmwarePageHost(TFormDevice& form, const TDeviceManagerServices& services, QProgressBar& bar,
                      QLabel& result, QPushButton& abort, const std::function<void()>& enableWindow,
                      const std::function<void()>& rescan, const std::function<void()>& finished)
        : FForm(form), FS(services), FBar(bar), FResult(result), FAbort(abort), FEnableWindow(enableWindow),
          FRescan(rescan), FFinished(finished) {}
    // Takes the wait cursor off if the update ended while it was still on; when it is already off,
    // SetBusyCursor returns without touching Qt's cursor stack.
    ~TFirmwarePageHost() override { SetBusyCursor(false); }

    void SetUpdateStep(int step, int image, bool active) override {
        FForm.SetUpdateStep(step, image, active);
    }
    void SetAbortButton(bool visible, bool enabled) override {
        FAbort.setVisible(visible);
        FAbort.setEnabled(enabled);
    }
    // A range of 0 to 0 makes QProgressBar show its busy animation. Leaving that mode brings back
    // the remembered maximum, raised to at least 1, because a maximum of 0 would start the
    // animation again.
    void SetProgressEndless(bool endless) override {
        FBar.setRange(0, endless ? 0 : std::max(FMaximum, 1));
        FBar.setValue(0);
    }
    // The raw value is kept so that SetProgressEndless(false) can restore it later. Setting a
    // maximum also ends the endless display and starts counting from 0.
    void SetProgressMaximum(int maximum) override {
        FMaximum = maximum;
        FBar.setRange(0, std::max(maximum, 1));
        FBar.setValue(0);
    }
    // Repainting at once keeps the bar moving even when the update does not return to the event
    // loop between two steps. With a maximum of 1 or more, a step beyond it is ignored by
    // QProgressBar.
    void StepProgress() override {
        FBar.setValue(FBar.value() + 1);
        FBar.repaint();
    }
    // The texts break their lines at CR, while QLabel breaks plain text at LF. The replacement
    // works on a copy because the argument is const.
    void SetResultText(const QString& text) override { FResult.setText(QString(text).replace(u'\r', u'\n')); }
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. Ignoring a
    // repeated state keeps the two balanced however often the update asks for the same cursor.
    void SetBusyCursor(bool busy) override {
        if (busy == FBusy)
            return;
        FBusy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    // ButtonUploadClick stays inside Run for the whole update, so a click on Abort is delivered
    // when events are processed here.
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void AddLog(const QString& html) override { LogToOutput(html); }
    // Manual mode is switched on before the wait and off after the boot command. An early return
    // added between the two calls would leave the device in manual mode.
    void SendBootThroughDevice() override {
        TmyUSBDevice& d = *FS.Device;
        d.SetManual(true);
        d.WaitCheckInactive();
        CommandSetBoot(d);
        d.SetManual(false);
    }
    void CloseDevice() override { FS.Device->Close(); }
    // The hooks in the services are optional: without one, this call and the similar ones below do
    // nothing.
    void Enumerate() override {
        if (FS.EnumerateUSB)
            FS.EnumerateUSB();
    }
    void ForceDeviceRecount() override {
        if (FS.ForceDeviceRecount)
            FS.ForceDeviceRecount();
    }
    // Without the hook the answer is false, so the update sees no pending change.
    bool DeviceChangePending() const override { return FS.DeviceChangePending && FS.DeviceChangePending(); }
    void ClearDeviceChangePending() override {
        if (FS.ClearDeviceChangePending)
            FS.ClearDeviceChangePending();
    }
    void EnableWindow() override { FEnableWindow(); }
    void Reconnect(int32_t id) override { FS.Connection->ConnectUSB(id); }
    void Rescan() override { FRescan(); }
    void Finished() override { FFinished(); }

private:
    TFormDevice& FForm;
    const TDeviceManagerServices& FS;
    QProgressBar& FBar;
    QLabel& FResult;
    QPushButton& FAbort;
    // Supplied by ButtonUploadClick: the first unlocks the tree and toolbar, the second lists the
    // devices again, the third gives back the Close and Back buttons.
    std::function<void()> FEnableWindow, FRescan, FFinished;
    // Used when the endless display is switched off before any maximum has been set.
    int FMaximum = 100;
    // True while this host has its own wait cursor on Qt's stack.
    bool FBusy = false;
};

} // namespace

// Builds the page with an inner stack of two views, "Update" for the choice and "Info" for the
// progress. The page is returned without a parent, so the caller has to place it. The object names
// matter: other methods fetch these widgets with Control() and use the cast result without a null
// test, so a name has to be changed in both places.
QWidget* TFormDevice::CreateFirmwarePage() {
    auto* page = Named(new QWidget, QStringLiteral("DeviceFirmware"));
    auto* v = new QVBoxLayout(page);
    v->addLayout(
        PageHead(page, QStringLiteral("FWImageDevice"), QStringLiteral("FWLabelType"), QString(), {}));
    auto* group =
        Named(new QGroupBox(QStringLiteral(" Upload Firmware "), page), QStringLiteral("GroupBoxFirmware"));
    auto* gv = new QVBoxLayout(group);
    Notebook2 = Named(new QStackedWidget(group), QStringLiteral("Notebook2"));
    gv->addWidget(Notebook2);
    v->addWidget(group, 1);

    // "Update": what the device runs and what replaces it.
    auto* update = Named(new QWidget, QStringLiteral("Update"));
    auto* form = new QFormLayout(update);
    form->addRow(QStringLiteral("Device:"), Named(ValueLabel(update), QStringLiteral("LabelDevice")));
    form->addRow(QStringLiteral("ID:"), Named(ValueLabel(update), QStringLiteral("LabelID")));
    form->addRow(QStringLiteral("Current version:"),
                 Named(ValueLabel(update), QStringLiteral("LabelVersion")));
    form->addRow(QStringLiteral("Boot mode:"), Named(ValueLabel(update), QStringLiteral("LabelBoot")));
    form->addRow(QStringLiteral("Driver type:"),
                 Named(ValueLabel(update), QStringLiteral("LabelDriverType")));
    // Entry 0 will be "File" with data -1; entries after it carry their index in FFirmwareList.
    // ActionDeviceFirmwareExecute fills it for each device.
    ComboBoxVersion = Named(new QComboBox(update), QStringLiteral("ComboBoxVersion"));
    ChooseOnlyFromOpenList(ComboBoxVersion);
    form->addRow(QStringLiteral("New version:"), ComboBoxVersion);
    auto* fileCaption = Named(new QLabel(QStringLiteral("File:"), update), QStringLiteral("LabelFile"));
    form->addRow(fileCaption, Named(ValueLabel(update), QStringLiteral("LabelFileName")));
    auto* versionCaption =
        Named(new QLabel(QStringLiteral("File version:"), update), QStringLiteral("LabelFileVer"));
    form->addRow(versionCaption, Named(ValueLabel(update), QStringLiteral("LabelFileVersion")));
    auto* buttons = new QHBoxLayout;
    auto* browse =
        Named(new QPushButton(QStringLiteral("Browse..."), update), QStringLiteral("ButtonBrowse"));
    auto* upload = Named(new QPushButton(QStringLiteral("Upload"), update), QStringLiteral("ButtonUpload"));
    auto* info = Named(new QPushButton(QStringLiteral("Info"), update), QStringLiteral("ButtonInfo"));
    buttons->addWidget(browse);
    buttons->addWidget(upload);
    buttons->addWidget(info);
    buttons->addStretch();
    form->addRow(buttons);
    Notebook2->addWidget(update);
    // The activated signal comes from a choice by the user, not from setCurrentIndex.
    // ActionDeviceFirmwareExecute therefore sets the buttons itself after it preselects an entry.
    connect(ComboBoxVersion, &QComboBox::activated, this, [this] { ComboBoxVersionChange(); });
    connect(browse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
    connect(upload, &QPushButton::clicked, this, [this] { ButtonUploadClick(); });
    connect(info, &QPushButton::clicked, this, [this] { ButtonInfoClick(); });

    // "Info": the four steps of an update, its progress and its result.
    auto* steps = Named(new QWidget, QStringLiteral("Info"));
    auto* grid = new QGridLayout(steps);
    // Steps 1 to 4 take grid rows 0 to 3, and the object names count from 1 as the update does:
    // index 0 is ImageInfo1 and LabelInfo1.
    for (int i = 0; i < 4; ++i) {
        FStepImages[i] = Named(new QLabel(steps), QStringLiteral("ImageInfo%1").arg(i + 1));
        // A fixed size keeps the captions in place while pictures appear and are cleared.
        FStepImages[i]->setFixedSize(18, 18);
        FStepImages[i]->setAlignment(Qt::AlignCenter);
        FStepImages[i]->setStyleSheet(QStringLiteral("background: #D5DBE8;"));
        FStepLabels[i] = Named(new QLabel(QString::fromLatin1(StepCaptions[i]), steps),
                               QStringLiteral("LabelInfo%1").arg(i + 1));
        grid->addWidget(FStepImages[i], i, 0);
        grid->addWidget(FStepLabels[i], i, 1);
    }
    ProgressBarInfo = Named(new QProgressBar(steps), QStringLiteral("ProgressBarInfo"));
    ProgressBarInfo->setTextVisible(false);
    grid->addWidget(ProgressBarInfo, 4, 0, 1, 2);
    auto* result = Named(new QLabel(steps), QStringLiteral("LabelFinall"));
    QFont bold = result->font();
    bold.setBold(true);
    result->setFont(bold);
    grid->addWidget(result, 5, 0, 1, 2);
    auto* abort = Named(new QPushButton(QStringLiteral("Abort"), steps), QStringLiteral("ButtonAbort"));
    grid->addWidget(abort, 6, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // Row 7 holds nothing and takes the spare height, which keeps the steps, the bar, the result
    // and the button together at the top.
    grid->setRowStretch(7, 1);
    Notebook2->addWidget(steps);
    // FUpdate is set just while ButtonUploadClick runs an update, so at other times the click has
    // no effect.
    connect(abort, &QPushButton::clicked, this, [this] {
        if (FUpdate)
            FUpdate->Abort();
    });
    return page;
}

// Shows one step's state: image 0 or less leaves the picture blank, and an active step gets a blue
// caption instead of a black one. Steps outside 1 to 4 are ignored, which also guards the arrays,
// since step 1 lives at index 0.
void TFormDevice::SetUpdateStep(int step, int image, bool active) {
    if (step < 1 || step > 4)
        return;
    QLabel* picture = FStepImages[step - 1];
    picture->clear();
    // The number and, further down, the active flag are stored as properties because neither can
    // be read back easily from the pixmap or the style sheet.
    picture->setProperty("image", image);
    if (image > 0)
        picture->setPixmap(DeviceMenuImage(image));
    FStepLabels[step - 1]->setStyleSheet(active ? QStringLiteral("color: #1C7DD8;")
                                                : QStringLiteral("color: black;"));
    FStepLabels[step - 1]->setProperty("active", active);
    // Painted immediately, so the mark changes even if the update goes on without processing
    // events.
    picture->repaint();
}

// Returns null for "File" (index 0) and for an empty combo (index -1). Otherwise the entry's data
// selects the item: with three listed versions, combo index 3 carries 2 and gives the third. The
// pointer goes into the list in SetupIDE.Firmware and must not be kept across a change of that
// list.
const TCfgFirm* TFormDevice::ChosenFirmware() const {
    if (!FFirmwareList || ComboBoxVersion->currentIndex() < 1)
        return nullptr;
    const int index = ComboBoxVersion->currentData().toInt();
    return index >= 0 && index < FFirmwareList->size() ? &(*FFirmwareList)[index] : nullptr;
}

// Opens the page for the device under FSelectKey. The refusals come first, before any widget is
// changed, so a refused call leaves the window as it was.
void TFormDevice::ActionDeviceFirmwareExecute() {
    if (NotebookPage() != QLatin1String("Devices"))
        return;
    // Without an instance table the count is taken as 1 and the page opens, but ButtonUploadClick
    // returns at once while the table is absent.
    const int instances = FS.Connection->Table ? FS.Connection->Table->InstanceCount : 1;
    if (instances >= 2) {
        InfoShow(0, mtWarning,
                 QStringLiteral(
                     "Firmware update is possible if just one IDE instance is active.\rIDE is running in ") +
                     QString::number(instances) + QStringLiteral(" instances right now."),
                 cbOK, 340, 0);
        return;
    }
    // A copy, so all labels describe the device as it was listed at this moment, even if the list
    // changes while a message is shown.
    const TUSBDeviceInfo r = FS.USB->value(FSelectKey);
    if (r.SN.Text() == QLatin1String(RefusedDeviceID)) {
        InfoShow(
            0, mtWarning,
            QStringLiteral(" This device cannot be upgraded, contact support at ") +
                QLatin1String(SupportEmail) +
                QStringLiteral(".\rPlease, click the Copy button and paste copied information to the email."),
            cbCopyOK, 340, 0);
        return;
    }
    InfoShow(0, mtInformation,
             QStringLiteral("Do not connect or disconnect any USB device during firmware update!"), cbOK, 380,
             3);
    ShowPage(pgDeviceFirmware);
    Notebook2->setCurrentWidget(Control(QStringLiteral("Update")));
    ButtonBack->show();
    ButtonBack->setEnabled(true);
    const QString type = DeviceTypeToStr(uint8_t(r.DType));
    qobject_cast<QLabel*>(Control("LabelDevice"))->setText(type);
    qobject_cast<QLabel*>(Control("FWLabelType"))->setText(type);
    auto* picture = qobject_cast<QLabel*>(Control("FWImageDevice"));
    picture->clear();
    picture->setPixmap(DevicePictureImage(GetDeviceImageIndex(uint8_t(r.DType))));
    qobject_cast<QLabel*>(Control("LabelID"))->setText(r.SN.Text());
    qobject_cast<QLabel*>(Control("LabelVersion"))->setText(WordVersionToStr(uint16_t(r.Ver_I), 255));
    // ButtonUploadClick compares this label with "BootLoader" to recognise the boot mode, so the
    // wording is more than display text.
    qobject_cast<QLabel*>(Control("LabelBoot"))
        ->setText(r.BootLoader ? QStringLiteral("BootLoader") : QStringLiteral("Application"));
    qobject_cast<QLabel*>(Control("LabelDriverType"))->setText(DriverTypeToStr(r.DriverType));
    // Kept for LoadFirmwareFile, which receives it both for a browsed file and for a listed
    // version.
    FFirmwareDeviceType = r.DType;

    // Start from a state where nothing can be uploaded; the branches below then open what fits the
    // case.
    Control("ButtonUpload")->setEnabled(false);
    Control("ButtonBrowse")->setEnabled(true);
    Control("ButtonInfo")->setEnabled(false);
    qobject_cast<QLabel*>(Control("LabelFileName"))->clear();
    qobject_cast<QLabel*>(Control("LabelFileVersion"))->clear();
    Control("LabelFile")->hide();
    Control("LabelFileVer")->hide();
    // The old list is dropped before the combo is refilled, so ChosenFirmware cannot match new
    // entries with the list of the device shown before.
    FFirmwareList = nullptr;
    ComboBoxVersion->clear();
    ComboBoxVersion->addItem(QStringLiteral("File"), -1);
    const auto list = SetupIDE.Firmware.constFind(r.DType);
    if (list != SetupIDE.Firmware.constEnd() && !list->isEmpty()) {
        // Points into SetupIDE.Firmware itself, not to a copy, so it holds only as long as that
        // container is left unchanged.
        FFirmwareList = &*list;
        for (int i = 0; i < list->size(); ++i)
            ComboBoxVersion->addItem((*list)[i].Version, i);
        // The last entry is preselected and treated as the newest. With two listed versions the
        // combo has three entries, so index 2 is chosen, whose data 1 is the same item as
        // list->last().
        ComboBoxVersion->setCurrentIndex(ComboBoxVersion->count() - 1);
        Control("ButtonUpload")->setEnabled(true);
        Control("ButtonBrowse")->setEnabled(false);
        const TCfgFirm& newest = list->last();
        // The combo's index is already set here, which ButtonInfoClick needs because it asks
        // ChosenFirmware for the entry.
        Control("ButtonInfo")->setEnabled(!newest.Info.isEmpty());
        if (!newest.Info.isEmpty() && newest.Notice)
            ButtonInfoClick();
    } else {
        ComboBoxVersion->setCurrentIndex(0);
        Control("LabelFile")->show();
        Control("LabelFileVer")->show();
    }
    Notebook2->setCurrentWidget(Control(QStringLiteral("Update")));
}

// Runs when the user picks an entry. Both file labels are emptied in either case, so going back to
// "File" means browsing again: Upload stays disabled until ButtonBrowseClick has loaded a file. A
// listed version can be uploaded at once, and one marked Notice shows its text without a click on
// Info.
void TFormDevice::ComboBoxVersionChange() {
    qobject_cast<QLabel*>(Control("LabelFileName"))->clear();
    qobject_cast<QLabel*>(Control("LabelFileVersion"))->clear();
    const bool file = ComboBoxVersion->currentIndex() < 1;
    Control("ButtonBrowse")->setEnabled(file);
    Control("ButtonUpload")->setEnabled(!file);
    Control("LabelFile")->setVisible(file);
    Control("LabelFileVer")->setVisible(file);
    const TCfgFirm* chosen = ChosenFirmware();
    Control("ButtonInfo")->setEnabled(chosen && !chosen->Info.isEmpty());
    if (chosen && !chosen->Info.isEmpty() && chosen->Notice)
        ButtonInfoClick();
}

// CR LF is replaced before the single LF so that a pair yields one break: "a\r\nb" becomes "a\rb",
// whereas the reverse order would give "a\r\rb" with a blank line between. Without a chosen entry,
// or with an empty text, nothing is shown.
void TFormDevice::ButtonInfoClick() {
    // The definition file breaks a notice's lines with line feeds; the box breaks them at CR.
    if (const TCfgFirm* chosen = ChosenFirmware(); chosen && !chosen->Info.isEmpty())
        InfoShow(0, mtInformation,
                 QString(chosen->Info).replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r')),
                 cbOK, 380, 3);
}

void TFormDevice::ButtonBrowseClick() {
    const QString folder = CurrentProject ? CurrentProject->FFirmwareDir : QString();
    const QString title = QStringLiteral("Open firmware device file");
    // A hook, when present, takes the place of Qt's dialog; it gets the filter in the
    // "text|pattern" form, while Qt takes the pattern in parentheses.
    const QString path =
        FS.AskOpenFile
            ? FS.AskOpenFile(folder, QStringLiteral("ORVA firmware device file (*.orvafw)|*.orvafw"), title)
            : QFileDialog::getOpenFileName(this, title, folder,
                                           QStringLiteral("ORVA firmware device file (*.orvafw)"));
    // An empty path means the dialog was cancelled; a file loaded earlier stays chosen.
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // The folder is remembered before the file is examined, so the next dialog opens there even if
    // this file is refused.
    if (CurrentProject) {
        CurrentProject->FFirmwareDir = info.absolutePath();
        CurrentProject->Modifi();
    }
    auto* name = qobject_cast<QLabel*>(Control("LabelFileName"));
    auto* version = qobject_cast<QLabel*>(Control("LabelFileVersion"));
    QString text;
    // On success, text holds the version shown in LabelFileVersion, which ButtonUploadClick reads
    // back as the new version. On failure the labels are emptied and Upload is disabled, so an
    // earlier file does not remain on display.
    if (LoadFirmwareFile(path, uint8_t(FFirmwareDeviceType), text, false)) {
        // The name may be shortened to fit the label, so the tooltip carries the full path.
        name->setText(ShortenLabelText(info.completeBaseName(), name));
        name->setToolTip(path);
        version->setText(text);
        Control("ButtonUpload")->setEnabled(true);
    } else {
        Control("ButtonUpload")->setEnabled(false);
        name->clear();
        name->setToolTip(QString());
        version->clear();
    }
}

// Runs the whole update before returning. A browsed file was loaded by ButtonBrowseClick, while a
// listed version is located and loaded here. Each early return comes before the window is locked,
// so the user can simply choose again.
void TFormDevice::ButtonUploadClick() {
    if (!FS.Connection->Table)
        return;
    const TCfgFirm* chosen = ChosenFirmware();
    if (!chosen) {
        FNewVersion = qobject_cast<QLabel*>(Control("LabelFileVersion"))->text();
    } else {
        const QString path = ListedFirmwarePath(FS.FirmwareFolder, chosen->FileName);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            InfoShow(0, mtError, MissingFirmwareText(chosen->FileName, FS.FirmwareFolder), cbClose, 350, 2);
            return;
        }
        QString version;
        if (!LoadFirmwareFile(path, uint8_t(FFirmwareDeviceType), version, true))
            return;
        FNewVersion = ComboBoxVersion->currentText();
    }
    const bool bootLoader =
        qobject_cast<QLabel*>(Control("LabelBoot"))->text() == QLatin1String("BootLoader");
    // A device in boot mode is reported with "?" as its current version, not with the number on
    // the page.
    FCurrentVersion =
        bootLoader ? QStringLiteral("?") : qobject_cast<QLabel*>(Control("LabelVersion"))->text();
    TFirmwareUpdateTarget target;
    target.Key = FSelectKey;
    target.Device = qobject_cast<QLabel*>(Control("LabelDevice"))->text();
    target.ID = qobject_cast<QLabel*>(Control("LabelID"))->text();
    target.CurrentVersion = FCurrentVersion;
    target.NewVersion = FNewVersion;

    qobject_cast<QLabel*>(Control("LabelFinall"))->clear();
    Notebook2->setCurrentWidget(Control(QStringLiteral("Info")));
    // Events may be processed during the run, so the ways to leave the page or start another
    // command are closed. They return in two parts through the host: tree and toolbar by
    // EnableWindow, Close and Back by Finished.
    ButtonBack->setEnabled(false);
    ButtonClose->setEnabled(false);
    TreeDevice->setEnabled(false);
    ToolBar->setEnabled(false);
    // Copied before the run, so the rescan callback selects the device the update began with,
    // whatever FSelectKey holds by then.
    const int32_t key = FSelectKey;
    // Declared before the update object and so destroyed after it, which keeps the host valid for
    // the update's entire life.
    TFirmwarePageHost host(
        *this, FS, *ProgressBarInfo, *qobject_cast<QLabel*>(Control("LabelFinall")),
        *qobject_cast<QPushButton*>(Control("ButtonAbort")),
        [this] {
            TreeDevice->setEnabled(true);
            ToolBar->setEnabled(true);
            FTreeRebuild = true;
        },
        [this, key] {
            ActionDeviceUpdateExecute();
            UpdateUSBActions(key);
        },
        [this] {
            ButtonClose->setEnabled(true);
            ButtonBack->setEnabled(true);
        });
    TFirmwareUpdate update(*FS.Connection->Table, FS.Connection->Slot, *FS.USB, host);
    // Gives the Abort button access to an object on this stack frame. It has to be reset before
    // the function ends, or a later click would call into a destroyed update.
    FUpdate = &update;
    update.Run(target, FWData);
    FUpdate = nullptr;
}

void TFormDevice::ButtonBackClick() {
    // Whatever way the update ended, the way back leaves the tree and its commands usable.
    TreeDevice->setEnabled(true);
    ToolBar->setEnabled(true);
    ShowPage(pgDeviceUSB);
    ShowUSBPage(FSelectKey);
}

// Asks for a new device list, waits for it and rebuilds the tree; on a timeout the tree is rebuilt
// as well. It does nothing unless the "Devices" notebook page is shown.
void TFormDevice::ActionDeviceUpdateExecute() {
    if (NotebookPage() != QLatin1String("Devices"))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Cleared before the broadcast: a flag left from an earlier listing would end the wait at
    // once, and clearing it afterwards could wipe out a quick answer.
    if (FS.ClearUSBListReady)
        FS.ClearUSBListReady();
    // The leading instance lists the devices again and tells every instance with code 2.
    if (FS.Broadcast)
        FS.Broadcast(3, 0);
    const int64_t end = Clock().NowMs() + kRescanWaitMs;
    // Without the USBListReady hook there is no wait. Processing events lets messages arrive while
    // waiting, and the 10 ms pause keeps the loop from occupying the processor.
    while (FS.USBListReady && !FS.USBListReady() && Clock().NowMs() <= end) {
        QCoreApplication::processEvents();
        Clock().SleepMs(10);
    }
    if (DevicePage() == QLatin1String("DeviceFirmware"))
        FTreeRebuild = true;
    AddDeviceTree();
    QApplication::restoreOverrideCursor();
}
