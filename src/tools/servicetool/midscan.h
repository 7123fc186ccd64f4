#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QTimer;
class TDeviceCommands;
class TProject;
class TServiceModeHost;
class TServiceToolCommands;
class TmyUSBDevice;
struct TLogKSMData;
struct TTypeModule;
template <typename T> class QList;

// The MID scan of the service mode: the service tool listens for every module that announces
// itself in service mode; each announcement becomes a row of the project's service-mode log and is
// counted in the window's MID list. Runs on the user-interface thread until the progress dialog's
// Stop (or a Connect) ends it; the window stays usable meanwhile.
class TMIDScan {
public:
    TMIDScan(TmyUSBDevice& device, TDeviceCommands& commands, TServiceToolCommands* tool,
             TServiceModeHost& host);

    void ActionKSMScannerExecute();
    bool Running() const { return FRunning; }
    // Ends a running scan and waits until its device command has ended, so that the caller (a
    // Connect) can use the device; the scan loop does not start another command.
    void StopAndWait();

private:
    void RunScanCommands();

    TmyUSBDevice& FDevice;
    TDeviceCommands& FCommands;
    TServiceToolCommands* FTool;
    TServiceModeHost& FHost;
    bool FRunning = false;
    bool FStop = false;
    QTimer* FLatch = nullptr; // keeps the abort flag set once Stop was seen
};

// Steps the scan shares with Connect: the access password typed in the entry into the session, and
// the Output-log line of the RF parameters sent to the tool.
void StoreKSMAccessPassword(TmyUSBDevice& device, const TServiceModeHost& host);
QString KSMRFParametersLine(const TProject& p);

// The texts of one row of the MID scan log, by column: "Line", "Time", "ΔTime", "MID", "TR Module",
// "OS Ver.", "OS Build". Values from the air are escaped.
QString MIDScanLogText(const TLogKSMData& row, int column, const QList<TTypeModule>& types);
inline constexpr int MIDScanLogColumns = 7;

// The MID entry left with text: "First available" (empty, zero or not hexadecimal) or 8 upper-case
// hexadecimal digits; mid receives the session's MID (0 for "First available").
QString NormalizeMIDEntry(const QString& text, uint32_t& mid);
// The entry's list: "First available" first, then at most 19 MIDs, the latest first. A MID already
// in the list moves to position 1; a new one is inserted there. True when the list changed.
bool PutMIDInHistory(QStringList& items, const QString& mid);
inline constexpr int MIDHistoryMax = 20;
