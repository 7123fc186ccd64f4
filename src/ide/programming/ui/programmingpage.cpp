/*
 * Builds a page of check boxes bound directly to fields of the global CurrentProject. A user's
 * click runs a handler that writes the field through SetProjectFlag and, for some boxes, then
 * tells the owner through a callback. In the other direction, Refresh and ApplyStates load marks
 * and enabled states into the boxes, with FFilling set so that the handlers return at once. The
 * handlers and both loaders allow for a missing project, and the callbacks are optional.
 */
#include "ide/programming/ui/programmingpage.h"

#include "ide/programming/programmingoptions.h"
#include "state/project.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

// The object name is more than a label: ApplyStates finds the rules for an erase box by it, so a
// renamed box silently loses its rules.
QCheckBox* Box(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
    auto* b = new QCheckBox(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}

// The group gets its own vertical layout here, which callers pass on as group->layout() when
// adding boxes; without it that pointer would be null.
QGroupBox* Group(QWidget* parent, QLayout* layout, const char* name, const char* caption, bool checkable) {
    auto* g = new QGroupBox(QString::fromLatin1(caption), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setCheckable(checkable);
    g->setLayout(new QVBoxLayout);
    layout->addWidget(g);
    return g;
}

// Tag 0 is Flash, tag 1 the internal EEPROM, and every other value falls to the external EEPROM.
// The pointer leads into the project, so it must not outlive it.
bool* VerificationField(TProject& p, int tag) {
    return tag == 0 ? &p.FFLASHVerification : tag == 1 ? &p.FEEPROMVerification : &p.FEEEPROMVerification;
}

} // namespace

TProgrammingPage::TProgrammingPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProgrammingPage"));
    auto* layout = new QVBoxLayout(this);
    QGroupBox* device = Group(this, layout, "GroupBoxDevice", "Programming", false);
    CheckDeviceAutoProg = Box(device, device->layout(), "CheckDeviceAutoProg", "Auto Upload");
    CheckDeviceRFProg = Box(device, device->layout(), "CheckDeviceRFProg", "RF Programming");
    // clicked, unlike toggled, is not emitted by setChecked, so loading a value does not come back
    // here as a user's choice. An unchanged value returns early, without the callback.
    connect(CheckDeviceAutoProg, &QCheckBox::clicked, this, [this](bool on) {
        if (FFilling || !CurrentProject || CurrentProject->FAutoUpload == on)
            return;
        SetProjectFlag(*CurrentProject, &CurrentProject->FAutoUpload, on);
        if (AutoUploadChanged)
            AutoUploadChanged();
    });
    // The flag is written before the callback runs, so the owner already reads the new value from
    // the project.
    connect(CheckDeviceRFProg, &QCheckBox::clicked, this, [this](bool on) {
        if (FFilling || !CurrentProject || CurrentProject->RFProgrammer.Active == on)
            return;
        SetProjectFlag(*CurrentProject, &CurrentProject->RFProgrammer.Active, on);
        if (RFProgrammingChanged)
            RFProgrammingChanged();
    });

    AdvGroupBox14 = Group(this, layout, "AdvGroupBox14", "Erase Before Upload", true);
    static const char* const eraseNames[] = {"CheckEraseFlash", "CheckEraseLic", "CheckEraseEEPROM",
                                             "CheckEraseAppInfo", "CheckEraseEEEPROM"};
    static const char* const eraseCaptions[] = {"Flash", "Extended Flash", "Internal EEPROM",
                                                "Application Info", "External EEPROM"};
    // One tag indexes the box array and both text tables and selects the mask field, so their
    // orders must agree: tag 1 is CheckEraseLic, "Extended Flash". The handler captures the tag by
    // value because the loop variable is gone by the time of a click.
    for (int tag = 0; tag < 5; ++tag) {
        CheckErase[tag] = Box(AdvGroupBox14, AdvGroupBox14->layout(), eraseNames[tag], eraseCaptions[tag]);
        connect(CheckErase[tag], &QCheckBox::clicked, this, [this, tag](bool on) {
            if (!FFilling && CurrentProject)
                SetProjectFlag(*CurrentProject, EraseBeforeField(CurrentProject->FEraseBeforMask, tag), on);
        });
    }
    connect(AdvGroupBox14, &QGroupBox::clicked, this, &TProgrammingPage::EraseBeforeClicked);

    QGroupBox* verification = Group(this, layout, "GroupBoxVerification", "Upload Verification", false);
    static const char* const verifyNames[] = {"CheckFlashVerification", "CheckEEPROMVerification",
                                              "CheckEEEPROMVerification"};
    static const char* const verifyCaptions[] = {"Flash", "Internal EEPROM", "External EEPROM"};
    for (int tag = 0; tag < 3; ++tag) {
        CheckVerification[tag] =
            Box(verification, verification->layout(), verifyNames[tag], verifyCaptions[tag]);
        connect(CheckVerification[tag], &QCheckBox::clicked, this, [this, tag](bool on) {
            if (FFilling || !CurrentProject)
                return;
            SetProjectFlag(*CurrentProject, VerificationField(*CurrentProject, tag), on);
            bool image = false;
            // Asked after the flag is stored, so the title and the image reflect the new state of
            // all the verification flags.
            const QString title = VerificationHintTitle(*CurrentProject, &image);
            if (VerificationChanged)
                VerificationChanged(title, image);
        });
    }

    BoxPreUpload = Group(this, layout, "BoxPreUpload", "Pre-upload Step", true);
    connect(BoxPreUpload, &QGroupBox::clicked, this, [this](bool on) {
        if (!FFilling && CurrentProject)
            SetProjectFlag(*CurrentProject, &CurrentProject->FPreUpload, on);
    });
    layout->addStretch();
}

void TProgrammingPage::EraseBeforeClicked(bool on) {
    if (FFilling || !CurrentProject)
        return;
    // An unset DeviceReady callback counts as a device that is not ready. The result tells whether
    // the Extended Flash box may be used.
    const bool lic = ApplyEraseBefore(*CurrentProject, on, DeviceReady && DeviceReady());
    CheckErase[1]->setEnabled(lic);
    // Switched off, the box is only greyed and keeps its choice; it is cleared, with the project's
    // choice, only where the module or the device cannot have the extended Flash erased.
    CheckErase[1]->setChecked(CurrentProject->FEraseBeforMask.FlashLic);
}

// Both maps are keyed by object name. If only "CheckEraseLic" is listed as disabled, that box is
// greyed, the other enabled states stay, and all five marks are reloaded from the project. A mark
// taken from the map is only shown, not written to the project.
void TProgrammingPage::ApplyStates(const QHash<QString, bool>& enabled, const QHash<QString, bool>& checked) {
    FFilling = true;
    for (int tag = 0; tag < 5; ++tag) {
        QCheckBox* box = CheckErase[tag];
        const QString name = box->objectName();
        if (const auto e = enabled.constFind(name); e != enabled.cend())
            box->setEnabled(*e);
        // Without a rule of its own the box shows the project's mark.
        if (const auto c = checked.constFind(name); c != checked.cend())
            box->setChecked(*c);
        else if (CurrentProject)
            box->setChecked(*EraseBeforeField(CurrentProject->FEraseBeforMask, tag));
    }
    FFilling = false;
}

void TProgrammingPage::Refresh() {
    if (!CurrentProject)
        return;
    TProject& p = *CurrentProject;
    // Set after the null check, so that the early return cannot leave it on. Any exit added below
    // has to clear it, or the handlers would ignore every later click.
    FFilling = true;
    CheckDeviceAutoProg->setChecked(p.FAutoUpload);
    CheckDeviceRFProg->setChecked(p.RFProgrammer.Active);
    AdvGroupBox14->setChecked(p.FEraseBefor);
    for (int tag = 0; tag < 5; ++tag)
        CheckErase[tag]->setChecked(*EraseBeforeField(p.FEraseBeforMask, tag));
    // Extended Flash needs all of these at once: erasing switched on, a ready device and a module
    // type that has it. Only the enabled state depends on this; the mark set above stays visible
    // on a greyed box.
    const bool lic = p.FEraseBefor && DeviceReady && DeviceReady() && HasExtendedFlash(p.FModuleType);
    CheckErase[1]->setEnabled(lic);
    // The external EEPROM depends on the module's OS alone, so this box can be used without a
    // ready device.
    CheckErase[4]->setEnabled(HasExternalEeprom(p.FModuleOS));
    for (int tag = 0; tag < 3; ++tag)
        CheckVerification[tag]->setChecked(*VerificationField(p, tag));
    BoxPreUpload->setChecked(p.FPreUpload);
    FFilling = false;
}
