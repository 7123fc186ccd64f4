/*
 * Connects the configuration editor's transfers with the main window. The constructor builds the
 * transfer object and registers it with SetConfigTransfer; the transfer gets this object as its
 * host, and the host methods look up the window's parts at each call instead of storing them.
 */
#include "ide/shell/ui/configtransferlink.h"

#include "device/com.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/servicemodelink.h"
#include "ide/shell/ui/servicetoollink.h"

#include <QAction>
#include <QCheckBox>

TConfigTransferLink::TConfigTransferLink(TFormMain& form) : QObject(&form), FForm(form) {
    // These four parts are handed over as references, so they have to exist before this object is
    // created; if one is missing, no transfer is registered.
    if (form.USBDevice() && form.DeviceCommands() && form.Programming && form.Hosts) {
        FTransfer = std::make_unique<TConfigTransfer>(*form.USBDevice(), *form.DeviceCommands(),
                                                      *form.Programming, *form.Hosts, *this);
        SetConfigTransfer(FTransfer.get());
    }
}

TConfigTransferLink::~TConfigTransferLink() {
    // Takes back only its own registration, and does so before FTransfer is destroyed, so that no
    // pointer to a deleted transfer stays registered.
    if (ConfigTransfer() == FTransfer.get())
        SetConfigTransfer(nullptr);
}

void TConfigTransferLink::LeaveServiceMode() {
    FForm.UpdateDeviceActions(true, false);
    if (FForm.Connection)
        FForm.Connection->SetKSMActive(false);
}

void TConfigTransferLink::RefreshServiceInfo() {
    if (FForm.ServiceTool && FForm.ServiceTool->KSM)
        FForm.ServiceTool->KSM->UpdateKSMDeviceInfo();
}

void TConfigTransferLink::RFProgrammerGone() {
    if (QAction* rf = FForm.Actions->Action(QStringLiteral("ActionRFProg")))
        rf->setChecked(false);
    if (FForm.Programming && FForm.Programming->Page())
        FForm.Programming->Page()->CheckDeviceRFProg->setChecked(false);
    if (FForm.ProjectTree)
        FForm.ProjectTree->ReloadFromProject();
    FForm.Hosts->ShowRFProgrammerPanel(true);
    // Has is asked first because the result of Action is dereferenced without a check.
    for (const char* name : {"ActionRFProgrammerRemove", "ActionEndProg"})
        if (FForm.Actions->Has(QString::fromLatin1(name)))
            FForm.Actions->Action(QString::fromLatin1(name))->setEnabled(false);
}

bool TConfigTransferLink::ComConnected() const {
    return FForm.Connection && FForm.Connection->COM().Connected();
}
