#pragma once

#include "tools/trconfig/configtransfer.h"

#include <QObject>

#include <memory>

class TFormMain;

// The main window's part in the TR configuration editor's uploads and downloads: it builds the
// transfers on the window's device, commands and hosts, installs them for the editor, and
// answers what they need of the window (service mode, the RF programmer, the serial link).
class TConfigTransferLink : public QObject, public TConfigMainHost {
public:
    // A child of the window, which it outlives only while the window is destroyed.
    explicit TConfigTransferLink(TFormMain& form);
    ~TConfigTransferLink() override;

    void LeaveServiceMode() override;
    void RefreshServiceInfo() override;
    void RFProgrammerGone() override;
    bool ComConnected() const override;

private:
    TFormMain& FForm;
    std::unique_ptr<TConfigTransfer> FTransfer;
};
