#pragma once

#include <QByteArray>

#include <cstdint>

// The copy of a KRO request that goes to the terminal log: the 16 key bytes of every request that
// sets an access password or a user key (the OS peripheral's command 6), also inside a batch, an
// acknowledged FRC broadcast or a forward request, are replaced by '*'. headerOffset is 2 when the
// requests carry the hardware profile id.
QByteArray MaskKROSecrets(const uint8_t* packet, int length, int headerOffset);
