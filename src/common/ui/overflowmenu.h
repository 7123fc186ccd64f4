#pragma once

// A tool bar hides the commands it has no room for behind its extension button, where each stands as
// a plain menu entry: a command whose button opens choices names on itself, under this property (a
// QObject* to a QMenu), the menu that stands in for it there.
inline constexpr char kOverflowMenuProperty[] = "overflowMenu";
