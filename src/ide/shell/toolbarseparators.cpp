/*
 * Holds a fixed table of toolbar separators and evaluates one rule against the buttons that are
 * visible. ToolBarSeparators hands out the table; a rule from it goes to SeparatorVisible together
 * with a predicate that takes a button name, so no widget is touched here. A button name is a
 * prefix plus a number and has to match the names the predicate knows.
 */
#include "ide/shell/toolbarseparators.h"

#include <algorithm>

namespace {

QStringList Buttons(const QString& prefix, std::initializer_list<int> numbers) {
    QStringList out;
    for (const int n : numbers)
        out << prefix + QString::number(n);
    return out;
}

} // namespace

const std::vector<TToolBarSeparator>& ToolBarSeparators() {
    static const QString prog = QStringLiteral("ProgramToolButton");
    static const QString proj = QStringLiteral("ProjectToolButton");
    static const QString dev = QStringLiteral("DeviceToolButton");
    static const QString desk = QStringLiteral("DesktopToolButton");
    static const QString file = QStringLiteral("FileToolButton");
    static const QString tools = QStringLiteral("ToolsToolButton");
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The numbers in a group form names, not positions, and their order does not change the
    // result.
    static const std::vector<TToolBarSeparator> rules{
        {"ToolBarProgram", "ProgramSeparator1", Buttons(prog, {2, 3, 10, 4}), Buttons(prog, {1})},
        {"ToolBarProgram", "ProgramSeparator2", Buttons(prog, {5}), Buttons(prog, {1, 2, 3, 10, 4})},
        {"ToolBarProgram", "ProgramSeparator3", Buttons(prog, {6}), Buttons(prog, {1, 2, 3, 4, 5, 10})},
        {"ToolBarProgram", "ProgramSeparator4", Buttons(prog, {7, 8, 9}),
         Buttons(prog, {1, 2, 3, 4, 5, 6, 10})},
        {"ToolBarProject", "ProjectSeparator1", Buttons(proj, {6, 7, 8, 9}), Buttons(proj, {1, 2, 3, 4, 5})},
        {"ToolBarProject", "ProjectSeparator2", Buttons(proj, {10, 11}),
         Buttons(proj, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"ToolBarDevice", "DeviceSeparator1", Buttons(dev, {3, 4}), Buttons(dev, {1, 2})},
        {"ToolBarDevice", "DeviceSeparator2", Buttons(dev, {6, 7, 8}), Buttons(dev, {1, 2, 3, 4, 5})},
        {"ToolBarDesktop", "DesktopSeparator1", Buttons(desk, {3}), Buttons(desk, {1, 2})},
        {"ToolBarFile", "FileSeparator1", Buttons(file, {5}), Buttons(file, {1, 2, 3, 4})},
        {"ToolBarFile", "FileSeparator2", Buttons(file, {6, 7}), Buttons(file, {1, 2, 3, 4, 5})},
        {"ToolBarTools", "ToolsSeparator1", Buttons(tools, {1, 10}), Buttons(tools, {1, 10})},
        {"ToolBarTools", "ToolsSeparator2", Buttons(tools, {2, 3, 8, 9}),
         Buttons(tools, {4, 5, 6, 7, 11, 12})},
    };
    return rules;
}

bool SeparatorVisible(const TToolBarSeparator& rule, const std::function<bool(const QString&)>& visible) {
    // An empty group gives false and would keep its separator hidden. ProgramSeparator1 needs
    // button 1 and one of 2, 3, 10 and 4: with 1 and 10 visible it shows, with 2 and 3 alone it
    // does not.
    const auto any = [&](const QStringList& group) {
        return std::any_of(group.begin(), group.end(), visible);
    };
    return any(rule.ShownBy) && any(rule.KeptBy);
}
