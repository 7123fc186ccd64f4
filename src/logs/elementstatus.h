#pragma once

#include <QString>

// One code text of a gateway description: a status, error or log event code.
struct TElementStatus {
    int ID = 0;
    QString Message;
    int Color = 0; // display attribute: the icon and colour the views give the code
};
