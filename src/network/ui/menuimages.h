#pragma once

#include <QPixmap>

// The pictures the network manager shows by their index in the program's image list (step lines,
// tree rows, the check-all corner). An index the list does not hold gives an empty picture.
QPixmap MenuImage(int index);
