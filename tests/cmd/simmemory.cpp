/*
 * Answers a simulated module's programming-mode frames from in-memory images, so that a test can
 * inspect what was written and prepare what is read back. Write frames change the images and,
 * except for short 0xF3 writes, mark the module busy for WriteBusyMs. Read frames queue their
 * bytes on the module. 16-bit addresses arrive low byte first.
 */
#include "simmemory.h"

namespace {
uint8_t At(const QByteArray& b, int i) {
    return uint8_t(b[i]);
}
} // namespace

// The handlers capture this, so the model must outlive their use by the module and must not be
// moved.
void SimMemoryModel::Attach(SimModule& module) {
    module.SetFrameHandler(0xF6, [this](SimModule& m, const SimModule::Frame& f) {
        if (!f.Write() || f.Data.size() < 2)
            return false;
        const int address = At(f.Data, 0) | At(f.Data, 1) << 8;
        const QByteArray bytes = f.Data.mid(2);
        if (bytes.isEmpty()) {
            // Read-back request of the external EEPROM.
            const bool block = address < 0x800;
            // Block numbers count 32-byte units from 0x400, the others 16-byte units from 0x800:
            // 0x401 reads from byte 32, 0x802 also from byte 32.
            const int offset = block ? (address - 0x400) << 5 : (address - 0x800) << 4;
            m.QueueData(ExtEeprom.mid(offset, block ? 32 : 16));
            return true;
        }
        // Must be tested before the ranges, or 0x0900 would overwrite Flash from byte 0x1200.
        if (address == 0x0900) {
            Security = bytes;
        } else if (address < 0x0800) {
            const int offset = BlockAddressing ? address << 5 : address;
            ExtEeprom.replace(offset, bytes.size(), bytes);
        } else {
            Flash.replace(address * 2, bytes.size(), bytes);
        }
        m.MarkBusy(WriteBusyMs);
        return true;
    });
    module.SetFrameHandler(0xFC, [this](SimModule& m, const SimModule::Frame& f) {
        const int word = At(f.Data, 0) | At(f.Data, 1) << 8;
        QByteArray x(32, '\0');
        // Each answer byte is the XOR of a word's two bytes, so 32 words fit in 32 bytes: FF 3F
        // gives C0, an erased word gives 0.
        for (int k = 0; k < 32; ++k)
            x[k] = char(At(Flash, (word + k) * 2) ^ At(Flash, (word + k) * 2 + 1));
        if (CorruptFlashReads > 0) {
            --CorruptFlashReads;
            // The complement differs from the true value whatever the Flash holds.
            x[0] = char(~x[0]);
        }
        m.QueueData(x);
        return true;
    });
    module.SetFrameHandler(0xF3, [this](SimModule& m, const SimModule::Frame& f) {
        if (f.Data.size() < 2)
            return false;
        const uint8_t target = At(f.Data, 0);
        const QByteArray bytes = f.Data.mid(2, At(f.Data, 1));
        // Comes before the slot test, because 0xDE is also above 0xC0 and would be stored.
        if (target == 0xDE) {
            m.Restart(SimModule::Mode::Communication, m.GetTiming().LeaveProgMs);
            return true;
        }
        if (target >= 0xC0)
            Slots[target] = bytes;
        else
            Eeprom.replace(target, bytes.size(), bytes);
        // A few bytes go into the module's write buffer at once; more keep it busy.
        if (bytes.size() > 16)
            m.MarkBusy(WriteBusyMs);
        return true;
    });
    module.SetFrameHandler(0xF2, [this](SimModule& m, const SimModule::Frame& f) {
        const uint8_t address = At(f.Data, 0);
        if (address >= 0xC0) {
            QByteArray id(32, '\0');
            id[0] = char(ExtendedIdByte);  // newer OS: first byte
            id[11] = char(ExtendedIdByte); // older OS: twelfth byte
            m.QueueData(id);
        } else {
            m.QueueData(Eeprom.mid(address, 32).leftJustified(32, '\0'));
        }
        return true;
    });
    module.SetFrameHandler(0xF9, [this](SimModule& m, const SimModule::Frame& f) {
        Plugins.push_back(f.Data);
        m.MarkBusy(WriteBusyMs);
        return true;
    });
}

QByteArray Identification8(uint8_t osB, uint8_t mcuByte, uint16_t build) {
    QByteArray d(8, '\0');
    d[0] = char(0x81);
    d[1] = char(0x02);
    d[2] = char(0x3A);
    d[3] = char(0x5C);
    d[4] = char(osB);
    d[5] = char(mcuByte);
    d[6] = char(build & 0xFF);
    d[7] = char(build >> 8);
    return d;
}
