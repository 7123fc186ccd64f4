/*
 * Stands in for the USB programmer between the host and a simulated module. Transfer applies the
 * planned faults and latency, lets Process carry out the packet, and then spends the resulting
 * time on Clock(). Process offers a packet to the bootloader, if that is active, then to the
 * gateway, and last to the command switch, where SPI packets go byte by byte through FEngine.
 * FMutex covers the processing but not the waiting, so other threads can query the programmer
 * during a delay.
 */
#include "sim/simprogrammer.h"

#include "platform/clock.h"

SimProgrammer::SimProgrammer(QString key, Identity identity)
    : FKey(std::move(key)), FIdentity(std::move(identity)) {
    // From here on the switch lives in FFastSPI: command 0xEF changes that and not the identity.
    FFastSPI.store(FIdentity.FastSPIMode);
}

std::vector<QByteArray> SimProgrammer::FirmwareRecords() const {
    std::lock_guard lock(FMutex);
    return FRecords;
}

SimProgrammer::Identity SimProgrammer::GetIdentity() const {
    std::lock_guard lock(FMutex);
    return FIdentity;
}

bool SimProgrammer::Attached() const {
    // Two separate reasons for being gone: unplugged, or still within a restart that ends by
    // itself with time.
    return FAttached.load() && Clock().NowMs() >= FAbsentUntilMs.load();
}

void SimProgrammer::Restart() {
    // Clearing the flag keeps the device away even after the restart time has passed.
    if (FBootFault.load() == BootFault::VanishesOnRestart)
        FAttached.store(false);
    FAbsentUntilMs.store(Clock().NowMs() + FRestartMs.load());
    FInUse.store(false);
}

uint32_t SimProgrammer::DeviceID() const {
    const Identity id = GetIdentity();
    // The type fills the top byte and the serial number the lower 24 bits: type 0x12 with serial
    // 0x345678 gives 0x12345678.
    return uint32_t(id.DType) << 24 | (id.Serial & 0xFFFFFF);
}

void SimProgrammer::SetLatency(int minMs, int maxMs, unsigned seed) {
    std::lock_guard lock(FMutex);
    FLatencyMin = minMs;
    // Raises the maximum to the minimum if needed, because the distribution requires an ordered
    // range. A maximum of 0 switches latency off, and a fixed seed repeats the same sequence.
    FLatencyMax = std::max(minMs, maxMs);
    FRandom.seed(seed);
}

QByteArray SimProgrammer::SpiExchange(const QByteArray& packet, bool corruptCrcs) {
    // Reply byte k is what the module sent while SPI byte k (packet byte k + 1) went out.
    const bool poll = !FEngine.InFrame() && packet.size() > 1 && uint8_t(packet[1]) == 0x00;
    if (corruptCrcs)
        FEngine.CorruptNextCrcs();
    QByteArray reply(UsbPacketSize, '\0');
    for (int i = 1; i < packet.size(); ++i)
        reply[i - 1] = static_cast<char>(FEngine.Exchange(uint8_t(packet[i])));
    // Whether this was a poll is decided before the exchange, which changes the engine's state,
    // but counted after it, so the poll itself still meets the old count.
    if (poll)
        FModule.OnStatusPoll();
    return reply;
}

// An empty result means the programmer sends nothing back; Transfer turns that into a read timeout
// if the caller wanted a reply.
std::optional<QByteArray> SimProgrammer::Process(const QByteArray& packet, bool corruptCrcs) {
    if (packet.isEmpty())
        return std::nullopt;
    const uint8_t cmd = uint8_t(packet[0]);
    auto byteAt = [&packet](int i) { return i < packet.size() ? uint8_t(packet[i]) : uint8_t(0); };
    QByteArray reply(UsbPacketSize, '\0');
    reply[0] = static_cast<char>(cmd);
    if (FIdentity.BootLoader) {
        // Records are recognised by their length alone, before the command byte is looked at,
        // since their first byte can have any value.
        if (packet.size() == 50) { // one firmware record
            // The count before the push is this record's index from zero: a fail record of 2
            // rejects the third one. A rejected record is kept in the list as well.
            reply[0] = char(int(FRecords.size()) == FFailRecord.load() ? 5 : 0);
            FRecords.push_back(packet);
            return reply;
        }
        if (cmd == 0xF3) {
            // XOR of 0x5F and the first five bytes must equal the sixth: F3 00 00 00 00 needs
            // 0xAC.
            uint8_t check = 0x5F;
            for (int i = 0; i < 5; ++i)
                check ^= byteAt(i);
            reply[0] = char(check == byteAt(5) ? 0xFA : 0x00);
            if (check == byteAt(5)) {
                FErased.store(true);
                FRecords.clear();
            }
            return reply;
        }
        if (cmd == 0xFC) {
            reply[0] = char(0xFC);
            return reply;
        }
        if (cmd == 0xFF) {
            // With the StaysInBootloader fault the device still restarts, but comes back as a
            // bootloader.
            if (FBootFault.load() != BootFault::StaysInBootloader)
                FIdentity.BootLoader = false;
            Restart();
            return reply;
        }
    }
    if (std::optional<QByteArray> gw = FGateway.Process(packet))
        return gw;
    switch (cmd) {
    case 0x01:
        return SpiExchange(packet, corruptCrcs);
    case 0x07:
        // In programming mode the programmer clocks a whole packet: a shorter write is padded with
        // zero bytes, so the reply ends with the module's status after the frame.
        return SpiExchange(packet.leftJustified(UsbPacketSize, '\0'), corruptCrcs);
    case 0x02:
        // Module control: a code and its check (code XOR 0x5F).
        if ((byteAt(1) ^ 0x5F) == byteAt(2)) {
            // 0xE6 needs the check 0xB9 and 0x8B needs 0xD4. A wrong check skips the request, yet
            // the engine is reset either way.
            if (byteAt(1) == 0xE6)
                FModule.EnterProgrammingRequest();
            else if (byteAt(1) == 0x8B)
                FModule.ResetRequest();
        }
        FEngine.Reset();
        return std::nullopt;
    case 0x10:
        FEngine.Reset();
        return std::nullopt;
    case 0xEE:
        reply[1] = FFastSPI.load() ? 1 : 0;
        return reply;
    case 0xEF:
        FFastSPI.store(byteAt(1) == 1);
        return std::nullopt;
    case 0xF0:
        reply[1] = static_cast<char>(FIdentity.Version >> 8);
        reply[2] = static_cast<char>(FIdentity.Version & 0xFF);
        return reply;
    case 0xF8:
        reply[1] = static_cast<char>(FIdentity.DType);
        reply[2] = static_cast<char>((FIdentity.Serial >> 16) & 0xFF);
        reply[3] = static_cast<char>((FIdentity.Serial >> 8) & 0xFF);
        reply[4] = static_cast<char>(FIdentity.Serial & 0xFF);
        return reply;
    case 0xFB:
        ++FIndicated;
        return std::nullopt;
    case 0xFA: // the bootloader-entry frame: restart into the bootloader
        // The reply goes out whether or not the entry was accepted, so the host can tell success
        // only by the device restarting as a bootloader.
        if (packet.size() >= 10 && byteAt(1) == 0x04 && byteAt(2) == 0xF0 && byteAt(3) == 0xAA &&
            FBootFault.load() != BootFault::IgnoresBootEntry) {
            FIdentity.BootLoader = true;
            FEngine.Reset();
            Restart();
        }
        return reply;
    case 0xFD:
        if (byteAt(1) == 0x01)
            FInUse.store(true);
        else if (byteAt(1) == 0xFF)
            FInUse.store(false);
        return std::nullopt;
    case 0xFF:
        // Resets the gateway and the SPI framing without calling Restart, so the device stays
        // attached.
        ++FResets;
        FInUse.store(false);
        FGateway.Restart();
        FEngine.Reset();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

TUsbTransfer SimProgrammer::Transfer(const QByteArray& write, int writeTimeoutMs, int readLen,
                                     int readTimeoutMs) {
    TUsbTransfer t;
    // Every transfer takes a number, failed ones included, so faults planned by index count those
    // too.
    const int index = FTransfers.fetch_add(1);
    std::vector<SimFault> faults = FFaults.Take(index, write);
    int delay = 0;
    bool noReply = false, corrupt = false;
    int shortLen = -1;
    for (const SimFault& f : faults) {
        switch (f.Type) {
        case SimFault::NoReply:
            noReply = true;
            break;
        case SimFault::ShortReply:
            shortLen = f.Arg;
            break;
        case SimFault::Delay:
            delay += f.Arg;
            break;
        case SimFault::BadCheckByte:
            corrupt = true;
            break;
        case SimFault::BusyPolls:
            FModule.SetBusyPolls(f.Arg);
            break;
        case SimFault::Disconnect:
            // Unplugging happens before the Attached check below, so this very transfer already
            // fails.
            Unplug();
            break;
        case SimFault::ReadBackMismatch:
            FModule.CorruptNextReadBack();
            break;
        }
    }
    if (!Attached()) {
        // Spends a little time, so a caller that retries until a deadline moves forward on a
        // virtual clock.
        Clock().SleepMs(1);
        t.Status = USB_WRITE_ERROR;
        return t;
    }
    (void)writeTimeoutMs;
    std::optional<QByteArray> reply;
    {
        std::lock_guard lock(FMutex);
        if (FLatencyMax > 0) {
            const int latency = std::uniform_int_distribution<int>(FLatencyMin, FLatencyMax)(FRandom);
            delay += latency;
            FLatencyTotal += latency;
        }
        // The packet takes effect before any delay or lost reply, so a caller that repeats it
        // after a timeout makes the module see it twice.
        reply = Process(write.left(UsbPacketSize), corrupt);
    }
    if (readLen <= 0) {
        Clock().SleepMs(delay);
        t.Status = USB_OK;
        return t;
    }
    // A delay equal to the timeout already counts as too late, and then just the timeout is spent,
    // not the whole delay.
    if (!reply || noReply || delay >= readTimeoutMs) {
        Clock().SleepMs(readTimeoutMs);
        t.Status = USB_READ_ERROR;
        return t;
    }
    Clock().SleepMs(delay);
    // A shortened reply still reports USB_OK, so the caller must check the length. The start value
    // -1 means no shortening, while 0 gives an empty reply.
    t.Reply = reply->left(shortLen >= 0 ? std::min(shortLen, readLen) : readLen);
    t.Status = USB_OK;
    return t;
}
