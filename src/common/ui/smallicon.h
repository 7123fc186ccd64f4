#pragma once
// A standard picture of the style for places that show it small (tabs, tool buttons, tree items).
#include <QIcon>
#include <QStyle>

// The style's icon keeps every size it has, up to 128 pixels; this one keeps only the pictures of
// up to 32 pixels (16 and, on a double-density screen, 32 are what small places draw), so that the
// large ones do not stay in memory for nothing. The disabled and selected looks are still made from
// them. Each picture is read once, when something first draws or measures it.
QIcon SmallStandardIcon(const QStyle* style, QStyle::StandardPixmap which);
