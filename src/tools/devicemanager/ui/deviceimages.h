#pragma once

#include <QPixmap>

// The pictures of the device manager and of the status bar's device panels, by their number in the
// program's menu image list (tree rows, HTML images of the rows, quick-access panels and buttons,
// popup items). A number the list does not hold gives an empty picture.
QPixmap DeviceMenuImage(int index);
