#pragma once

#include "common/configimage.h"

#include <QString>

// What the TR configuration's uploads and downloads need of the configuration editor window. The
// window installs its implementation while it exists (SetConfigTransferHost); without one the
// transfers run headless: no file, nothing changed, no Data page.
class TConfigTransferHost {
public:
    virtual ~TConfigTransferHost() = default;

    // The file name the editor shows; "none" when the configuration comes from no file.
    virtual QString FileName() const { return QStringLiteral("none"); }
    // The configuration differs from its file (FModified).
    virtual bool Modified() const { return false; }
    // A changed item of selective editing needs a restart (FRestartNeeded, kept by the editor and
    // rebuilt with the images).
    virtual bool RestartNeeded() const { return false; }
    virtual void SetRestartNeeded(bool /*needed*/) {}
    // A network upload changed node configurations: closing the editor asks for a reset or restart.
    virtual bool RestartNotice() const { return false; }
    virtual void SetRestartNotice(bool /*notice*/) {}
    // Upload takes the focus first, so an edit in progress is finished (and checked) before the
    // image is made, by key as by mouse.
    virtual void FocusUploadButton() {}
    // The warning that channel 0 belongs to the service mode has just been shown: the click that
    // follows is consumed (true, and the flag is cleared).
    virtual bool ConsumeSkipClick() { return false; }
    // The Change Log page comes forward (selective uploads show what they send).
    virtual void ShowChangeLogPage() {}
    // The Data page is the active page, and its rows 1 to 31.
    virtual bool DataPageActive() const { return false; }
    virtual TConfigDataRows DataRows() const { return {}; }
    // The rows after the upload took them (module bits removed): shown, marks cleared; the element
    // controls follow the images (without the passwords) and the modified state is recomputed.
    virtual void DataRowsTaken(const TConfigDataRows& /*rows*/) {}
    // A module's images were read into DataF/DataE: the Data rows, the controls, the band limits,
    // the context rules, the modified and the rule state follow them.
    virtual void ShowReadImages() {}
    // The definition index the version list shows, and switching it (the pages are rebuilt).
    virtual int SelectedVersion() const { return -1; }
    virtual void SwitchVersion(int /*index*/) {}
    // The buttons and the window.
    virtual void SetUploadEnabled(bool /*enabled*/) {}
    virtual void SetDownloadEnabled(bool /*enabled*/) {}
    virtual void SetDefaultEnabled(bool /*enabled*/) {}
    virtual void SetEditorEnabled(bool /*enabled*/) {}
    virtual bool EditorExists() const { return false; }
};

TConfigTransferHost& ConfigTransferHost();
// Installs the editor's host (nullptr restores the one that does nothing). The caller keeps
// ownership.
void SetConfigTransferHost(TConfigTransferHost* host);
