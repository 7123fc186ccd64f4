#pragma once

#include "platform/clock.h"
#include "sim/simbus.h"
#include "sim/simtransferport.h"

#include <QByteArray>

// The identification answers of the module forms.
QByteArray Identification8(uint8_t osB, uint8_t mcuByte, uint16_t build);
