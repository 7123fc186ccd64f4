#pragma once
// An icon whose picture is read only when it is first drawn or measured.
#include <QIcon>

#include <functional>

// `read` gives the picture; it runs once, on the thread that first draws or measures the icon (and
// on none, for an icon never drawn). The icon says it holds a picture without reading it, as a
// button's layout asks whether it has one, shown or not: give it only pictures that exist.
QIcon IconReadWhenUsed(std::function<QIcon()> read);
