/*
 * Works out from a set of facts alone which network commands are enabled, touching no window and
 * no global state. Without Full the map, file and page commands are absent from the result, which
 * is not the same as disabled.
 */
#include "network/networkactions.h"

TNetworkActionStates NetworkActionStates(const TNetworkActionFacts& f) {
    TNetworkActionStates s;
    auto set = [&s](const char* name, bool on) { s.Enabled.insert(QString::fromLatin1(name), on); };
    const bool L = f.Loaded, T = f.TableHasNodes;
    // With bit 7 cleared, 0x02A6 compares as 0x0226.
    const unsigned V = f.KROVersion & 0xFF7F;
    const bool I = f.KROVersionID != 0, N = f.CoordinatorAtProgrammer;
    if (f.Full) {
        const bool map = f.Page == 1;
        set("ActionNetworkFit", map && L);
        set("ActionNetworkZoomIn", map && L && !f.ZoomInLimit);
        set("ActionNetworkZoomOut", map && L && !f.ZoomOutLimit);
        set("ActionNetworkImport", map);
        set("ActionNetworkScreenShot", map && L);
        set("ActionNetworkExport", L && T);
        s.ExportHint = f.Page == 2 ? QStringLiteral("Export Table") : QStringLiteral("Export Map");
        set("ActionNetworkFind", L);
        set("ActionNetworkPerform", L && T);
        set("ActionNetworkSaveAsMap", L);
        set("ActionNetworkSaveMap", L && f.MapFileNamed);
        set("ActionNetworkOpenMap", true);
        set("ActionNetworkUpdate", f.ConnectionUp);
    }
    // A partial update treats the model as loaded for the backup, restore and MID commands.
    const bool P = L || !f.Full;
    for (const char* n : {"ActionBackupC", "ActionBackupNode", "ActionBackupNetwork", "ButtonBackup"})
        set(n, P && I);
    set("ActionRestoreC", P && I && N);
    set("ActionSetMID", P && I && V >= 0x0210 && V < 0x0300 && N);
    set("ActionGetFRCParams", L && I && V >= 0x0226);
    set("ActionSetFRCParams", L && I && V >= 0x0226);
    // The configuration commands open in two steps: at 0x0225 the coordinator and a single node
    // can be chosen, but "all nodes" needs 0x0227.
    const bool config = L && V >= 0x0222;
    for (const char* n : {"ActionKROConfig", "ActionKROReset", "ActionKRORestart", "RadioButtonCfgC",
                          "RadioButtonCfgN", "GroupBoxSourceCfg"})
        set(n, config);
    const bool all = L && V >= 0x0227;
    set("RadioButtonCfgAll", all);
    s.ClearSourceCfgCheck = !config;
    s.CheckConfigC = !all && f.ConfigAllChecked;
    return s;
}
