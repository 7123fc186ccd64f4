#pragma once

#include <QString>

#include <cstdint>

// The last user name used with an NG gateway.
struct TGWUser {
    int32_t ID = 0;
    QString UserName;
};
