/*
 * Translates a context-help click into a topic number, with 0 for none. RefineHelpTopic checks
 * children of the trees and controls without a topic first, then names whose topic depends on the
 * click position or the terminal mode, and otherwise keeps the control's own topic. HelpTopicDock
 * tells the caller which dock window to measure DockOffset from, so it must list the same names as
 * the offset rules. The remaining functions are lookups by control name, project tree row and
 * device interface.
 */
#include "ide/shell/helptopics.h"

#include "common/deviceinterface.h"

#include <initializer_list>
#include <utility>

namespace {

// The first topic whose threshold the offset lies above, else the last one.
int ByOffset(int offset, std::initializer_list<std::pair<int, int>> steps, int otherwise) {
    // The steps must be in descending order, and the comparison is strict. For HeaderBuild an
    // offset of 300 fails 480 and 360 but exceeds 240, giving 108; exactly 240 gives 107.
    for (const auto& [above, topic] : steps)
        if (offset > above)
            return topic;
    return otherwise;
}

} // namespace

QString HelpTopicDock(const QString& name) {
    if (name == QLatin1String("HeaderBuild"))
        return QStringLiteral("WinBuild");
    if (name == QLatin1String("HeaderBreakPoints"))
        return QStringLiteral("WinBreakPoints");
    if (name == QLatin1String("NetworkManagerPager"))
        return QStringLiteral("WinNetworkMap");
    if (name == QLatin1String("RAKTPager"))
        return QStringLiteral("WinRAKT");
    return QString();
}

int RefineHelpTopic(const THelpPick& p) {
    // This comes before the test of OwnTopic, so a nameless child of the tree gets 234 whatever
    // topic it carries; a named child without one gets 207.
    if (p.Name.isEmpty() && p.ParentName == QLatin1String("TreeTableView"))
        return 234;
    // The rules by name below are reached only with a positive OwnTopic: HeaderBuild with 0 yields
    // 0, whatever the offset.
    if (p.OwnTopic <= 0) {
        if (p.ParentName == QLatin1String("TreeTableView"))
            return 207;
        if (p.ParentName == QLatin1String("TreeDeviceInfo"))
            return 250;
        return 0;
    }
    const int d = p.DockOffset;
    if (p.Name == QLatin1String("HeaderBuild"))
        return ByOffset(d, {{480, 94}, {360, 230}, {240, 108}, {120, 107}}, 94);
    if (p.Name == QLatin1String("HeaderBreakPoints"))
        return ByOffset(d, {{120, 260}}, 259);
    if (p.Name == QLatin1String("NetworkManagerPager"))
        return ByOffset(d, {{217, 207}, {114, 206}}, 205);
    if (p.Name == QLatin1String("RAKTPager"))
        return ByOffset(d, {{255, 314}, {114, 241}}, 240);
    // The terminal log: its header strip (the top 13 pixels) and its rows have topics of their own.
    if (p.Name == QLatin1String("LogTerminalList"))
        return p.LocalY <= 13 ? 187 : 113;
    if (p.Name == QLatin1String("PanelTerminalMode")) {
        // Three areas of 64 pixels, both ends included, with gaps of 7 between them. An x of 190
        // falls in the first gap and keeps the control's own topic.
        const int x = p.LocalX;
        if (x >= 122 && x <= 185)
            return 112;
        if (x >= 193 && x <= 256)
            return 115;
        if (x >= 264 && x <= 327)
            return 191;
        return p.OwnTopic;
    }
    if (p.Name == QLatin1String("GroupBoxDataSend") || p.Name == QLatin1String("TermScrollBox") ||
        p.ParentName == QLatin1String("GroupBoxDataSend")) {
        // Modes 1 to 3 lead to the same topics as the three areas of PanelTerminalMode.
        switch (p.TerminalMode) {
        case 1:
            return 112;
        case 2:
            return 115;
        case 3:
            return 191;
        default:
            return p.OwnTopic;
        }
    }
    return p.OwnTopic;
}

int NamedHelpTopic(const QString& name) {
    static const std::pair<const char*, int> topics[] = {
        {"HeaderBuild", 94},       {"PanelTerminalMode", 112}, {"NetworkManagerPager", 205},
        {"GroupBoxDataSend", 112}, {"TermScrollBox", 112},     {"WinDocument", 145},
        {"TreeProject", 93},       {"TreeSetup", 56},          {"TreeDevice", 272},
    };
    for (const auto& [n, topic] : topics)
        if (name == QLatin1String(n))
            return topic;
    return 0;
}

// The child row matters only under top-level row 1; there -1, the node itself, gives 96 like the
// other branches.
int ProjectTreeHelpTopic(int top, int child) {
    switch (top) {
    case 0:
        return 95; // the project
    case 1:        // "TR Module": Auto Upload and RF Programming have pages of their own
        return child == 2 ? 40 : child == 3 ? 173 : 96;
    case 2:
        return 99; // Source
    case 3:
        return 100; // Output HEX
    case 4:
        return 101; // Plug-ins
    case 5:
        return 197; // TR Configuration
    case 6:
        return 198; // Important Files
    default:
        return 93;
    }
}

int DeviceTreeHelpTopic(int deviceInterface) {
    switch (deviceInterface) {
    case iCOM:
        return 290;
    case iCloud:
        return 278;
    case iUDP:
        return 282;
    default:
        return 272;
    }
}
