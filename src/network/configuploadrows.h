#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// One node of the progress dialog's configuration upload page: its address and MID, whether it
// shows a check box (ticked: the node did not answer and may be tried again) and its Upload cell
// (the success picture text or "N/A").
struct TConfigUploadRow {
    uint8_t Address = 0;
    int32_t MID = 0;
    bool CheckBox = false;
    bool Checked = false;
    QString Upload;
};

// The page's rows as the upload left them; the dialog shows them (ConfigUploadRowsChanged).
QList<TConfigUploadRow>& ConfigUploadRows();

// An all-nodes selective configuration upload waits until the progress dialog is closed; the
// dialog's Close (OK, Cancel) clears it.
extern bool NetworkDialogWait;

// What the configuration upload to the network needs of the network manager's window and its
// progress dialog. The network manager installs its implementation; every call has a default, so
// the upload runs headless.
class TConfigUploadPageHost {
public:
    virtual ~TConfigUploadPageHost() = default;
    // The configuration page's "All Nodes" choice and its HWPID field's text.
    virtual bool ConfigAllNodesChosen() const { return false; }
    virtual QString ConfigHWPIDText() const { return QStringLiteral("0xFFFF"); }
    // The rows changed: the tree is filled from them, enabled, and Try Selected follows its ticked
    // rows.
    virtual void ConfigUploadRowsChanged() {}
    // The addresses of the ticked rows of that tree.
    virtual QList<int> CheckedConfigUploadRows() const { return {}; }
    // The page's bar and label while a transfer runs ("Uploading data", endless) or after it
    // (stopped, empty).
    virtual void SetConfigUploadRunning(bool /*running*/) {}
    // While a selective upload waits for the dialog: Try Selected runs retry, and the dialog's Close
    // only ends the wait (the editor stays open behind it). An empty retry ends this.
    virtual void SetConfigUploadWait(std::function<void()> /*retry*/) {}
};

TConfigUploadPageHost& ConfigUploadPage();
// Installs the page (nullptr restores the one that does nothing). The caller keeps ownership.
void SetConfigUploadPage(TConfigUploadPageHost* page);
