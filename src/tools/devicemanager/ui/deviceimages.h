#pragma once

#include <QPixmap>

// The pictures of the device manager and of the status bar's device panels, by their number in the
// program's menu image list (tree rows, HTML images of the rows, quick-access panels and buttons,
// popup items). A number the list does not hold gives an empty picture.
QPixmap DeviceMenuImage(int index);

// The 64 × 64 picture of a device or transceiver module by its number in the device windows' image
// list (a device type's number comes from GetDeviceImageIndex): a drawing of the device's family
// (programmer kit, USB gateway, GSM, Ethernet or Wi-Fi gateway, transceiver module). Number 0 and
// numbers the list does not hold give an empty picture.
QPixmap DevicePictureImage(int index);
