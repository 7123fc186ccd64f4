#include "network/ui/menuimages.h"

#include <QApplication>
#include <QStyle>

QPixmap MenuImage(int index) {
    QStyle* style = QApplication::style();
    QStyle::StandardPixmap which;
    switch (index) {
    case 151:
        which = QStyle::SP_ArrowRight;
        break; // step in progress
    case 68:
        which = QStyle::SP_DialogApplyButton;
        break; // step ended well
    case 5:
        which = QStyle::SP_DialogYesButton;
        break; // all rows checked
    case 6:
        which = QStyle::SP_DialogNoButton;
        break; // all rows unchecked
    case 148:
        which = QStyle::SP_FileDialogInfoView;
        break; // prebonded module
    case 13:
        which = QStyle::SP_ArrowDown;
        break; // detail row open
    case 14:
        which = QStyle::SP_ArrowRight;
        break; // detail row closed
    case 157:
        which = QStyle::SP_MessageBoxWarning;
        break; // step ended with nodes left out
    case 20:
        which = QStyle::SP_MessageBoxCritical;
        break; // failed in the node
    case 1:
        which = QStyle::SP_DialogApplyButton;
        break; // accessible
    case 2:
        which = QStyle::SP_MessageBoxQuestion;
        break; // read earlier
    case 19:
        which = QStyle::SP_DialogApplyButton;
        break; // discovered
    case 0:
        which = QStyle::SP_DialogCancelButton;
        break; // not accessible
    case 40:
        which = QStyle::SP_FileDialogContentsView;
        break; // TR configuration
    case 41:
        which = QStyle::SP_DriveHDIcon;
        break; // hardware peripherals
    case 48:
        which = QStyle::SP_MessageBoxWarning;
        break; // enabled, yet missing
    case 49:
        which = QStyle::SP_MessageBoxInformation;
        break; // present, yet not enabled
    case 87:
        which = QStyle::SP_ComputerIcon;
        break; // TR module
    case 144:
        which = QStyle::SP_DriveNetIcon;
        break; // network information
    default:
        return QPixmap();
    }
    return style->standardIcon(which).pixmap(16, 16);
}
